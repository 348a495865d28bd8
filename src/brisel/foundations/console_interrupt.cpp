#include "brisel/foundations/console_interrupt.hpp"

#include "crash_log.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace brisel {

namespace {

constexpr int INTERRUPTED_EXIT_CODE = 130;

// Written by the handler, read by the watcher; -1 until installed.
int interrupt_pipe[2] = {-1, -1};
volatile sig_atomic_t interrupt_received = 0;

void on_sigint(int) {
    const int saved = errno;
    interrupt_received = 1;
    const char byte = 'i';
    // Non-blocking: a full pipe already holds an unread interrupt.
    [[maybe_unused]] const ssize_t written = write(interrupt_pipe[1], &byte, 1);
    errno = saved;
}

sigset_t sigint_only() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    return signals;
}

// Reads every byte waiting in the pipe; how many there were.
int drain(int fd) {
    int count = 0;
    char bytes[16];
    for (;;) {
        const ssize_t got = read(fd, bytes, sizeof bytes);
        if (got > 0) {
            count += static_cast<int>(got);
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            return count;
        }
    }
}

}  // namespace

void console_interrupt::install() noexcept {
    if (interrupt_pipe[0] != -1) return;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    interrupt_pipe[0] = fds[0];
    interrupt_pipe[1] = fds[1];
    struct sigaction action {};
    action.sa_handler = on_sigint;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // Also when the program was started with SIGINT ignored (a background
    // job of a script): Ctrl+C, or kill -INT, is how it is asked to end.
    sigaction(SIGINT, &action, nullptr);
    const sigset_t signals = sigint_only();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

bool console_interrupt::received() noexcept { return interrupt_received != 0; }

ConsoleInterruptWatcher::ConsoleInterruptWatcher(std::function<void()> on_interrupt, double grace_seconds)
    : on_interrupt_(std::move(on_interrupt)), grace_seconds_(grace_seconds) {
    console_interrupt::install();
    stop_event_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stop_event_ < 0) throw std::runtime_error("The console interrupt watcher could not be started.");
    thread_ = crash_log::start_thread("console interrupt", [this] { watch(); });
}

ConsoleInterruptWatcher::~ConsoleInterruptWatcher() { stop(); }

void ConsoleInterruptWatcher::stop() {
    if (thread_.joinable()) {
        const eventfd_t one = 1;
        [[maybe_unused]] const ssize_t written = write(stop_event_, &one, sizeof one);
        thread_.join();
    }
    if (stop_event_ >= 0) {
        close(stop_event_);
        stop_event_ = -1;
    }
}

void ConsoleInterruptWatcher::watch() {
    // The one thread that lets SIGINT in; the handler runs here, unless the
    // system picked a library's thread that lets it in too.
    const sigset_t signals = sigint_only();
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);

    using Clock = std::chrono::steady_clock;
    bool interrupted = false;
    Clock::time_point deadline;
    for (;;) {
        int timeout = -1;
        if (interrupted) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) _exit(INTERRUPTED_EXIT_CODE);
            timeout = static_cast<int>(left);
        }
        pollfd watched[2] = {{stop_event_, POLLIN, 0}, {interrupt_pipe[0], POLLIN, 0}};
        const int ready = poll(watched, interrupt_pipe[0] >= 0 ? 2 : 1, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (watched[0].revents != 0) return;
        if (ready == 0 || watched[1].revents == 0) continue;
        const int interrupts = drain(interrupt_pipe[0]);
        if (interrupts == 0) continue;
        // Ctrl+C pressed again: the user does not wait for the window any longer.
        if (interrupted || interrupts > 1) _exit(INTERRUPTED_EXIT_CODE);
        interrupted = true;
        deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(grace_seconds_));
        on_interrupt_();
    }
}

}  // namespace brisel
