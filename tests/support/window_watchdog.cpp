#include "support/window_watchdog.hpp"

#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <stdexcept>
#include <utility>

namespace test_support {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto PING_INTERVAL = std::chrono::milliseconds(10);

}  // namespace

WindowWatchdog::WindowWatchdog(const std::string& display, unsigned long window) : window_(window) {
    display_ = XOpenDisplay(display.c_str());
    if (!display_) throw std::runtime_error("the watchdog cannot open display " + display);
    thread_ = std::thread([this] { run(); });
}

WindowWatchdog::~WindowWatchdog() {
    stop();
    XCloseDisplay(static_cast<Display*>(display_));
}

void WindowWatchdog::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

double WindowWatchdog::longest_wait() const {
    std::lock_guard lock(mutex_);
    return longest_;
}

double WindowWatchdog::take_longest_wait() {
    std::lock_guard lock(mutex_);
    return std::exchange(period_longest_, 0.0);
}

int WindowWatchdog::answers() const {
    std::lock_guard lock(mutex_);
    return answers_;
}

void WindowWatchdog::run() {
    Display* display = static_cast<Display*>(display_);
    const Window root = DefaultRootWindow(display);
    // The toolkit sends its answer to the root window, as to a window manager.
    XSelectInput(display, root, SubstructureNotifyMask);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    const auto stopping = [this] {
        std::lock_guard lock(mutex_);
        return stopping_;
    };
    for (long serial = 1; !stopping(); ++serial) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window_;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(ping);
        event.xclient.data.l[1] = serial;  // the timestamp field, echoed back
        event.xclient.data.l[2] = static_cast<long>(window_);
        const auto sent = Clock::now();
        XSendEvent(display, window_, False, NoEventMask, &event);
        XFlush(display);
        bool answered = false;
        while (!answered && !stopping()) {
            while (!answered && XPending(display) > 0) {
                XEvent reply;
                XNextEvent(display, &reply);
                answered = reply.type == ClientMessage && static_cast<Atom>(reply.xclient.data.l[0]) == ping &&
                           reply.xclient.data.l[1] == serial;
            }
            if (!answered) {
                pollfd readable{ConnectionNumber(display), POLLIN, 0};
                poll(&readable, 1, 10);  // a look at the stop request every 10 ms
            }
        }
        const double waited = std::chrono::duration<double>(Clock::now() - sent).count();
        std::unique_lock lock(mutex_);
        if (waited > longest_) longest_ = waited;
        if (waited > period_longest_) period_longest_ = waited;
        if (answered) ++answers_;
        wake_.wait_for(lock, PING_INTERVAL, [this] { return stopping_; });
    }
}

}  // namespace test_support
