// Ctrl+C from the console that started the program (SIGINT).
//
// The system gives a process-wide SIGINT to any thread that does not block
// it, and libraries start threads of their own, some while they are loaded,
// before main runs (WebKit's allocator does), with whatever signal mask they
// like. So the program does not rely on masks alone: a handler of the process
// takes the signal on whichever thread it lands, and only writes a byte into
// a pipe; the watcher thread reads the pipe and asks the window to end.
// SIGINT is blocked in the thread that installs the handler, so every thread
// started after it (a library's too) leaves it to the watcher, which is the
// one thread that lets it in.
#pragma once

#include <functional>
#include <thread>

namespace brisel {

namespace console_interrupt {

// Installs the handler and blocks SIGINT in the calling thread; once only,
// later calls do nothing. Uses only system calls, so that the process entry
// can run it before the constructors of the libraries (a signal that comes
// meanwhile waits, blocked, for the watcher). Never fails the start: without
// its pipe, Ctrl+C keeps the system's default and still ends the program.
void install() noexcept;

// True once Ctrl+C has come.
bool received() noexcept;

}  // namespace console_interrupt

// Waits for Ctrl+C on a thread of its own. At the first one it calls
// `on_interrupt` there, which is only to ask the main thread to end. A second
// Ctrl+C, or the program still running `grace_seconds` after the first (its
// main thread held by a modal dialog, say), ends the process at once with the
// exit code of an interrupted program, 130.
class ConsoleInterruptWatcher {
public:
    explicit ConsoleInterruptWatcher(std::function<void()> on_interrupt, double grace_seconds = 5.0);
    ~ConsoleInterruptWatcher();
    ConsoleInterruptWatcher(const ConsoleInterruptWatcher&) = delete;
    ConsoleInterruptWatcher& operator=(const ConsoleInterruptWatcher&) = delete;

    // Ends the watcher: what it would call must not outlive the program's
    // window toolkit. Safe to call twice.
    void stop();

private:
    void watch();

    std::function<void()> on_interrupt_;
    double grace_seconds_;
    int stop_event_ = -1;
    std::thread thread_;
};

}  // namespace brisel
