// Keeps the most recent braille window visible on the braille display. A new
// window is sent at once and restarts the interval, so re-sends of the same
// text begin only after navigation has been idle for a whole interval and then
// recur every interval while nothing changes. It knows nothing of braille: it
// holds one text and a send function.
//
// Every send happens on the main thread. The timer only posts a re-send
// request carrying the text it was made for; the main thread drops the
// request when the window has meanwhile changed or been cleared, or the
// keep-alive was disabled or suspended.
#pragma once

#include "brisel/support/clock.hpp"
#include "brisel/support/main_thread.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace brisel {

class TimerThread;

class BrailleKeepAlive {
public:
    using SendFunction = std::function<void(const std::string&)>;
    static constexpr double DEFAULT_INTERVAL = 3.0;
    static constexpr double MAXIMUM_INTERVAL = 60.0;

    // Timers run on a thread of the keep-alive's own, started when first
    // armed and joined by `stop` and by destruction; re-send requests are
    // posted to `main_thread`, which must outlive the keep-alive.
    BrailleKeepAlive(SendFunction send, MainThreadPoster& main_thread, const nlohmann::json& interval_seconds = DEFAULT_INTERVAL);
    // Timers from `timers` instead (a test's hand-driven scheduler). Both must
    // outlive the keep-alive, and a scheduler that runs its tasks on a thread
    // of its own must be stopped before the keep-alive goes.
    BrailleKeepAlive(SendFunction send, MainThreadPoster& main_thread, Scheduler& timers,
                     const nlohmann::json& interval_seconds = DEFAULT_INTERVAL);
    ~BrailleKeepAlive();
    BrailleKeepAlive(const BrailleKeepAlive&) = delete;
    BrailleKeepAlive& operator=(const BrailleKeepAlive&) = delete;

    double interval_seconds() const;
    std::string viewport() const;
    bool enabled() const;

    // `interval_seconds` may be any preferences value (number, boolean, text
    // or null); it goes through `validated_interval`. Sends nothing.
    void configure(bool enabled, const nlohmann::json& interval_seconds);
    // Holds `viewport` and, when enabled and not empty, sends it at once and
    // restarts the interval (also while suspended, though no timer is armed then).
    void update(std::string_view viewport);
    // Sends the held window again; false when disabled or none is held.
    bool refresh_now();
    // Forgets the window. Sends nothing: blanking the display is the caller's work.
    void clear();
    // Pauses the periodic re-sends (during playback); the window stays held.
    void suspend();
    void resume(bool refresh = true);
    // Disables it and cancels the timer; the window and the suspended flag stay.
    void stop();

    // A number as it is (true and false as 1 and 0), text read as a decimal
    // number with blanks around it allowed, anything else 3.0; then limited
    // to 0..60 (not-a-number gives 60).
    static double validated_interval(const nlohmann::json& value);

private:
    BrailleKeepAlive(SendFunction send, MainThreadPoster& main_thread, Scheduler* timers,
                     const nlohmann::json& interval_seconds);

    bool timer_wanted_locked() const;
    void restart_timer_locked();
    void cancel_timer_locked();
    void safe_send_locked();
    void timer_fired(std::uint64_t arming);
    void send_from_ui_thread(const std::string& viewport);

    const SendFunction send_;
    MainThreadPoster& main_thread_;
    std::unique_ptr<TimerThread> own_timers_;
    Scheduler& timers_;
    double interval_;
    std::string viewport_;
    bool enabled_ = false;
    bool suspended_ = false;
    std::optional<Scheduler::TaskId> timer_;  // the armed timer
    std::uint64_t armings_ = 0;               // counts armings; a firing knows its own by number
    // Guards every field above; re-entrant because the send function may call back.
    mutable std::recursive_mutex lock_;
    AliveToken alive_ = make_alive_token();
};

}  // namespace brisel
