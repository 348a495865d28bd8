// A scheduler whose tasks run on one background thread that it owns, for
// timers that must fire while the main thread is busy. Tasks hand their
// results to the main thread themselves (through a MainThreadPoster).
#pragma once

#include "brisel/support/clock.hpp"

#include <condition_variable>
#include <cstdint>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace brisel {

class TimerThread final : public Scheduler {
public:
    // `name` names the thread in the crash log.
    explicit TimerThread(std::string name);
    ~TimerThread() override;  // stops
    TimerThread(const TimerThread&) = delete;
    TimerThread& operator=(const TimerThread&) = delete;

    // The thread starts with the first task after construction or `stop`.
    // A task that throws is logged as an error of this thread; later tasks
    // still run. Tasks run without any lock of this scheduler held, so a task
    // may schedule and cancel freely.
    TaskId call_later(double seconds, std::function<void()> task) override;
    // A task that has not begun never runs; one already running finishes.
    void cancel(TaskId id) override;

    // Drops the pending tasks, waits for a running one to finish and joins
    // the thread. Never call it from a task.
    void stop();

    std::size_t pending() const;
    bool running() const;

private:
    using TimePoint = std::chrono::steady_clock::time_point;
    struct Pending {
        TimePoint due;
        std::function<void()> task;
    };
    void run(std::uint64_t generation);

    const std::string name_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::map<TaskId, Pending> tasks_;
    TaskId next_id_ = 1;
    std::uint64_t generation_ = 0;  // raised by stop: a thread runs while its generation is current
    std::thread thread_;
};

}  // namespace brisel
