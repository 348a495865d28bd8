// Ctrl+C (SIGINT) reaches the watcher whichever thread the system hands it
// to, and ends the process when the program does not. Each case runs in a
// child process of its own (a death test), since a signal handler and the
// received mark belong to the whole process.
#include "brisel/foundations/console_interrupt.hpp"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace brisel {
namespace {

// What the watcher's callback does in these cases: end the child with a code
// of its own, so that the parent sees that it ran.
constexpr int CALLED_BACK = 42;
constexpr int INTERRUPTED = 130;

[[noreturn]] void call_back() { std::_Exit(CALLED_BACK); }

// Waits, without a deadline, for what ends the child process.
[[noreturn]] void wait_for_the_end() {
    std::mutex mutex;
    std::condition_variable never;
    std::unique_lock lock(mutex);
    for (;;) never.wait(lock);
}

// A thread that lets every signal in, as some libraries' threads do.
pthread_t start_open_thread() {
    pthread_t thread;
    pthread_create(
        &thread, nullptr,
        [](void*) -> void* {
            sigset_t none;
            sigemptyset(&none);
            pthread_sigmask(SIG_SETMASK, &none, nullptr);
            for (;;) pause();
        },
        nullptr);
    return thread;
}

class ConsoleInterrupt : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ConsoleInterrupt, ACtrlCTakenByALibrarysThreadStillReachesTheWatcher) {
    EXPECT_EXIT(
        {
            const pthread_t open = start_open_thread();
            ConsoleInterruptWatcher watcher(call_back, 600.0);
            pthread_kill(open, SIGINT);  // handed to that thread, not to the watcher's
            wait_for_the_end();
        },
        ::testing::ExitedWithCode(CALLED_BACK), "");
}

TEST_F(ConsoleInterrupt, ACtrlCBeforeTheWatcherStartsWaitsForIt) {
    EXPECT_EXIT(
        {
            console_interrupt::install();
            kill(getpid(), SIGINT);  // no thread lets it in yet: it waits
            ConsoleInterruptWatcher watcher(call_back, 600.0);
            wait_for_the_end();
        },
        ::testing::ExitedWithCode(CALLED_BACK), "");
}

TEST_F(ConsoleInterrupt, AProgramStartedWithCtrlCIgnoredStillHearsIt) {
    EXPECT_EXIT(
        {
            signal(SIGINT, SIG_IGN);  // as a background job of a script starts
            ConsoleInterruptWatcher watcher(call_back, 600.0);
            kill(getpid(), SIGINT);
            wait_for_the_end();
        },
        ::testing::ExitedWithCode(CALLED_BACK), "");
}

TEST_F(ConsoleInterrupt, WhenTheProgramDoesNotEndInTimeTheProcessEndsWith130) {
    EXPECT_EXIT(
        {
            ConsoleInterruptWatcher watcher([] {}, 0.2);  // a main thread held by a modal dialog, say
            kill(getpid(), SIGINT);
            wait_for_the_end();
        },
        ::testing::ExitedWithCode(INTERRUPTED), "");
}

TEST_F(ConsoleInterrupt, ASecondCtrlCEndsTheProcessAtOnceWith130) {
    EXPECT_EXIT(
        {
            ConsoleInterruptWatcher watcher([] { kill(getpid(), SIGINT); }, 600.0);
            kill(getpid(), SIGINT);
            wait_for_the_end();
        },
        ::testing::ExitedWithCode(INTERRUPTED), "");
}

TEST_F(ConsoleInterrupt, AStoppedWatcherCallsNothingAndTheMarkStaysUnset) {
    EXPECT_EXIT(
        {
            {
                ConsoleInterruptWatcher watcher(call_back, 600.0);
                watcher.stop();
                watcher.stop();
            }
            std::_Exit(console_interrupt::received() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace brisel
