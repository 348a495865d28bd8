/*
 * Gives the playback worker a sleep that another thread can cut short: set() stores the flag and
 * wakes all waiters, and the steady clock's wait is such a sleep.
 */
#include "brisel/sound/playback_clock.hpp"

#include "brisel/support/clock.hpp"

#include <chrono>

namespace brisel {

void StopFlag::set() {
    {
        // Storing under the mutex keeps a waiter from missing the notification between testing the
        // flag and going to sleep.
        std::lock_guard lock(mutex_);
        set_.store(true);
    }
    changed_.notify_all();
}

bool StopFlag::wait_for(double seconds) {
    std::unique_lock lock(mutex_);
    if (seconds > 0.0) changed_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return set_.load(); });
    return set_.load();
}

double SteadyPlaybackClock::monotonic() { return SystemClock().monotonic(); }

void SteadyPlaybackClock::wait(StopFlag& flag, double seconds) { flag.wait_for(seconds); }

}  // namespace brisel
