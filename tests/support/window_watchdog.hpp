// How long a program's window leaves events unanswered, measured as a window
// manager tells a hung window: a _NET_WM_PING message every 10 ms, which the
// window toolkit (GTK) answers from its main loop. The wait for each answer
// is how long the program's main thread kept the window from its events,
// keys and screen-reader queries included.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace test_support {

class WindowWatchdog {
public:
    // Starts pinging the window `window` on the X display `display`; throws
    // std::runtime_error when the display cannot be opened.
    WindowWatchdog(const std::string& display, unsigned long window);
    ~WindowWatchdog();
    WindowWatchdog(const WindowWatchdog&) = delete;
    WindowWatchdog& operator=(const WindowWatchdog&) = delete;

    // Stops pinging; a ping still unanswered counts with the time waited so far.
    void stop();
    // The longest wait for an answer, in seconds.
    double longest_wait() const;
    // The longest wait since the last call (or since the start), which
    // starts a new period: the share of one step of a longer run. A ping
    // still unanswered counts in the period in which its answer comes.
    double take_longest_wait();
    // How many pings were answered.
    int answers() const;

private:
    void run();

    void* display_ = nullptr;  // Display*
    unsigned long window_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    double longest_ = 0;
    double period_longest_ = 0;
    int answers_ = 0;
    std::thread thread_;
};

}  // namespace test_support
