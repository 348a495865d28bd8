// The playback worker's sense of time: a stop flag that can be waited on,
// and a clock that reads seconds and waits on that flag. The program uses
// the steady clock; tests drive a clock of their own without sleeping.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace brisel {

// Set once to end one play or audition; each run has its own, so a run
// that has been stopped can never be revived by the next run's start.
class StopFlag {
public:
    void set();
    bool is_set() const { return set_.load(); }
    // Waits up to `seconds`, ending early when the flag is set. Returns is_set().
    bool wait_for(double seconds);

private:
    std::atomic<bool> set_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
};

class PlaybackClock {
public:
    virtual ~PlaybackClock() = default;
    // Monotonic seconds.
    virtual double monotonic() = 0;
    // Waits up to `seconds`, or less when `flag` is set meanwhile.
    virtual void wait(StopFlag& flag, double seconds) = 0;
};

class SteadyPlaybackClock final : public PlaybackClock {
public:
    double monotonic() override;
    void wait(StopFlag& flag, double seconds) override;
};

}  // namespace brisel
