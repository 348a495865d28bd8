// Time and timers behind small interfaces, so that timer-driven behaviour
// (MIDI grouping, practice prompts, keep-alive, teacher mode) is tested with
// a hand-driven clock instead of sleeping.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace brisel {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds on a monotonic scale, for measuring intervals.
    virtual double monotonic() const = 0;
    // Wall-clock time, for texts and records that carry a date.
    virtual std::chrono::system_clock::time_point now() const = 0;
};

class SystemClock final : public Clock {
public:
    double monotonic() const override;
    std::chrono::system_clock::time_point now() const override;
};

// Runs tasks later on the scheduler's own thread (the main thread for the
// program's scheduler). `cancel` of a task that already ran or was cancelled
// does nothing.
class Scheduler {
public:
    using TaskId = std::uint64_t;
    virtual ~Scheduler() = default;
    virtual TaskId call_later(double seconds, std::function<void()> task) = 0;
    virtual void cancel(TaskId id) = 0;
};

}  // namespace brisel
