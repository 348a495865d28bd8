#include "brisel/speech_braille/braille_keepalive.hpp"

#include "brisel/support/lenient_numbers.hpp"
#include "brisel/support/timer_thread.hpp"

#include <cmath>
#include <utility>

namespace brisel {
namespace {

constexpr const char* TIMER_THREAD_NAME = "braille-keepalive";

}  // namespace

double BrailleKeepAlive::validated_interval(const nlohmann::json& value) {
    const auto number = json_real(value, {.booleans = true, .text = NumberText::decimal_or_special});
    if (!number) return DEFAULT_INTERVAL;
    // The upper bound first, so that not-a-number ends at the upper bound.
    const double at_most = std::isnan(*number) ? MAXIMUM_INTERVAL : std::min(*number, MAXIMUM_INTERVAL);
    return std::max(at_most, 0.0);
}

BrailleKeepAlive::BrailleKeepAlive(SendFunction send, MainThreadPoster& main_thread, const nlohmann::json& interval_seconds)
    : BrailleKeepAlive(std::move(send), main_thread, nullptr, interval_seconds) {}

BrailleKeepAlive::BrailleKeepAlive(SendFunction send, MainThreadPoster& main_thread, Scheduler& timers,
                                   const nlohmann::json& interval_seconds)
    : BrailleKeepAlive(std::move(send), main_thread, &timers, interval_seconds) {}

BrailleKeepAlive::BrailleKeepAlive(SendFunction send, MainThreadPoster& main_thread, Scheduler* timers,
                                   const nlohmann::json& interval_seconds)
    : send_(std::move(send)),
      main_thread_(main_thread),
      own_timers_(timers ? nullptr : std::make_unique<TimerThread>(TIMER_THREAD_NAME)),
      timers_(timers ? *timers : *own_timers_),
      interval_(validated_interval(interval_seconds)) {}

BrailleKeepAlive::~BrailleKeepAlive() { stop(); }

double BrailleKeepAlive::interval_seconds() const {
    std::lock_guard lock(lock_);
    return interval_;
}

std::string BrailleKeepAlive::viewport() const {
    std::lock_guard lock(lock_);
    return viewport_;
}

bool BrailleKeepAlive::enabled() const {
    std::lock_guard lock(lock_);
    return enabled_;
}

// ---------------------------------------------------------------------------
// Timer and send helpers; the caller holds the lock.

bool BrailleKeepAlive::timer_wanted_locked() const {
    return enabled_ && !suspended_ && !viewport_.empty() && interval_ > 0.0;
}

void BrailleKeepAlive::restart_timer_locked() {
    cancel_timer_locked();
    if (!timer_wanted_locked()) return;
    const std::uint64_t arming = ++armings_;
    timer_ = timers_.call_later(interval_, [this, arming] { timer_fired(arming); });
}

void BrailleKeepAlive::cancel_timer_locked() {
    if (const auto armed = std::exchange(timer_, std::nullopt)) timers_.cancel(*armed);
}

void BrailleKeepAlive::safe_send_locked() {
    try {
        send_(viewport_);
    } catch (...) {
        // A display that refuses one window gets the next one; nothing to report.
    }
}

// ---------------------------------------------------------------------------
// Public operations: each holds the lock from start to end.

void BrailleKeepAlive::configure(bool enabled, const nlohmann::json& interval_seconds) {
    std::lock_guard lock(lock_);
    enabled_ = enabled;
    interval_ = validated_interval(interval_seconds);
    if (enabled_) {
        restart_timer_locked();
    } else {
        cancel_timer_locked();
    }
}

void BrailleKeepAlive::update(std::string_view viewport) {
    std::string text(viewport);
    std::lock_guard lock(lock_);
    viewport_ = std::move(text);
    if (!enabled_ || viewport_.empty()) {
        cancel_timer_locked();
        return;
    }
    safe_send_locked();
    restart_timer_locked();
}

bool BrailleKeepAlive::refresh_now() {
    std::lock_guard lock(lock_);
    if (!enabled_ || viewport_.empty()) return false;
    safe_send_locked();
    restart_timer_locked();
    return true;
}

void BrailleKeepAlive::clear() {
    std::lock_guard lock(lock_);
    viewport_.clear();
    cancel_timer_locked();
}

void BrailleKeepAlive::suspend() {
    std::lock_guard lock(lock_);
    suspended_ = true;
    cancel_timer_locked();
}

void BrailleKeepAlive::resume(bool refresh) {
    std::lock_guard lock(lock_);
    suspended_ = false;
    if (!enabled_ || viewport_.empty()) return;
    if (refresh) safe_send_locked();
    restart_timer_locked();
}

void BrailleKeepAlive::stop() {
    {
        std::lock_guard lock(lock_);
        enabled_ = false;
        cancel_timer_locked();
    }
    // Joined outside the lock: a firing may be waiting for it, and finds the
    // keep-alive disabled once it gets it.
    if (own_timers_) own_timers_->stop();
}

// ---------------------------------------------------------------------------
// The timer's side, and the main thread's serving of its requests.

void BrailleKeepAlive::timer_fired(std::uint64_t arming) {
    std::lock_guard lock(lock_);
    // A firing whose time ran out while the main thread held the lock to
    // cancel or replace its timer is no longer the armed one: it does
    // nothing, so the timer armed meanwhile stays the only one.
    if (!timer_ || arming != armings_) return;
    timer_.reset();
    if (!timer_wanted_locked()) return;
    post_if_alive(main_thread_, alive_, [this, text = viewport_] { send_from_ui_thread(text); });
    restart_timer_locked();
}

void BrailleKeepAlive::send_from_ui_thread(const std::string& viewport) {
    {
        std::lock_guard lock(lock_);
        if (!enabled_ || suspended_ || viewport.empty() || viewport != viewport_) return;
    }
    try {
        send_(viewport);
    } catch (...) {
        // As for the immediate sends: the next firing tries again.
    }
}

}  // namespace brisel
