// Test doubles for the player: a synthesizer that writes down every call it
// gets (stamped with the test's clock), an engine that makes such
// synthesizers or fails as told, and clocks that move only when the test
// or the worker's waits move them.
#pragma once

#include "brisel/sound/playback.hpp"
#include "brisel/sound/playback_library_locator.hpp"
#include "brisel/support/number_format.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace playback_test {

// The calls of every synthesizer of one engine, in order, from any thread.
class CallLog {
public:
    void add(const std::string& entry) {
        std::lock_guard lock(mutex_);
        const std::string stamp = time_ ? brisel::general_number((*time_)()) + " " : std::string();
        entries_.push_back(stamp + entry);
    }
    std::vector<std::string> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    std::vector<std::string> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(entries_, {});
    }
    // Entries are stamped with this time from now on.
    void stamp_with(std::function<double()> time) {
        std::lock_guard lock(mutex_);
        time_ = std::move(time);
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> entries_;
    std::optional<std::function<double()>> time_;
};

// Holds a synthesizer's SoundFont load until the test lets it go, so that a
// test can act while a load runs (no timing involved). Each path has a gate
// of its own, closed until `open` is called for it.
class LoadGate {
public:
    // Called by the loading synthesizer.
    void pass(const std::string& path) {
        std::unique_lock lock(mutex_);
        waiting_.insert(path);
        changed_.notify_all();
        changed_.wait(lock, [&] { return opened_.count(path) > 0; });
        waiting_.erase(path);
    }
    void open(const std::string& path) {
        std::lock_guard lock(mutex_);
        opened_.insert(path);
        changed_.notify_all();
    }
    // True once a load of `path` waits at the gate, within a generous deadline.
    bool wait_for_load(const std::string& path) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return waiting_.count(path) > 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::string> waiting_;
    std::set<std::string> opened_;
};

// How the engine's next synthesizers behave.
struct FakeBehaviour {
    bool audio_fails = false;
    int soundfont_id = 1;                 // negative: the SoundFont does not load
    bool soundfont_load_throws = false;
    bool percussion_bank_throws = false;  // selecting bank 128 raises
    std::set<int> control_changes_throw_on;  // channels whose control changes raise
    bool note_on_throws = false;
    std::shared_ptr<LoadGate> load_gate;  // set: every SoundFont load waits there
    std::set<std::string> failing_soundfonts;  // paths whose load returns -1
};

class RecordingSynthesizer final : public brisel::Synthesizer {
public:
    RecordingSynthesizer(std::shared_ptr<CallLog> log, FakeBehaviour behaviour, int serial)
        : log_(std::move(log)), behaviour_(std::move(behaviour)), serial_(serial) {}
    ~RecordingSynthesizer() override { log_->add("delete synth " + std::to_string(serial_)); }

    void start_audio() override {
        if (behaviour_.audio_fails)
            throw brisel::AudioOutputError("Playback is unavailable: no audio output could be opened: the fake driver.");
        log_->add("audio " + std::to_string(serial_));
    }
    int load_soundfont(const std::string& path) override {
        log_->add("sfload " + path);
        if (behaviour_.load_gate) behaviour_.load_gate->pass(path);
        if (behaviour_.soundfont_load_throws) throw std::runtime_error("the SoundFont file could not be read");
        if (behaviour_.failing_soundfonts.count(path)) return -1;
        return behaviour_.soundfont_id;
    }
    void program_select(int channel, int soundfont_id, int bank, int program) override {
        if (bank == brisel::PERCUSSION_BANK && behaviour_.percussion_bank_throws)
            throw std::runtime_error("no percussion bank");
        log_->add("program " + std::to_string(channel) + " " + std::to_string(bank) + " " + std::to_string(program) +
                  (soundfont_id == behaviour_.soundfont_id ? "" : " (wrong SoundFont id)"));
    }
    void note_on(int channel, int key, int velocity) override {
        if (behaviour_.note_on_throws) throw std::runtime_error("note on refused");
        log_->add("on " + std::to_string(channel) + " " + std::to_string(key) + " " + std::to_string(velocity));
    }
    void note_off(int channel, int key) override {
        log_->add("off " + std::to_string(channel) + " " + std::to_string(key));
    }
    void control_change(int channel, int control, int value) override {
        if (behaviour_.control_changes_throw_on.count(channel)) throw std::runtime_error("control change refused");
        log_->add("cc " + std::to_string(channel) + " " + std::to_string(control) + " " + std::to_string(value));
    }

private:
    std::shared_ptr<CallLog> log_;
    FakeBehaviour behaviour_;
    int serial_;
};

class RecordingEngine final : public brisel::SynthesizerEngine {
public:
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    FakeBehaviour behaviour;
    // Thrown by load_library when set.
    std::function<void()> library_failure;

    void load_library() override {
        if (library_failure) library_failure();
    }
    std::unique_ptr<brisel::Synthesizer> create_synthesizer() override {
        const int serial = ++serial_;
        log->add("create synth " + std::to_string(serial));
        return std::make_unique<RecordingSynthesizer>(log, behaviour, serial);
    }

private:
    std::atomic<int> serial_{0};  // loads may run on several threads
};

// Moves on by each wait it is asked for, so a whole play runs at once on
// the worker thread. Actions (such as a stop) run inside the wait during
// which their time comes, as if they had happened on another thread then.
class SteppingClock final : public brisel::PlaybackClock {
public:
    double monotonic() override {
        std::lock_guard lock(mutex_);
        return now_;
    }
    void wait(brisel::StopFlag& flag, double seconds) override {
        std::function<void()> action;
        {
            std::lock_guard lock(mutex_);
            waits_.push_back(seconds);
            if (flag.is_set()) return;
            const double target = now_ + seconds;
            if (!actions_.empty() && actions_.front().first <= target) {
                now_ = std::max(now_, actions_.front().first);
                action = std::move(actions_.front().second);
                actions_.erase(actions_.begin());
            } else {
                now_ = target;
            }
        }
        if (action) action();
    }
    // `action` runs during the wait in which the clock reaches `time`; actions in time order.
    void at(double time, std::function<void()> action) {
        std::lock_guard lock(mutex_);
        actions_.emplace_back(time, std::move(action));
    }
    // Back to 0 between plays, so each play's stamps count from its start.
    void rewind() {
        std::lock_guard lock(mutex_);
        now_ = 0.0;
        waits_.clear();
    }
    std::vector<double> waits() const {
        std::lock_guard lock(mutex_);
        return waits_;
    }

private:
    mutable std::mutex mutex_;
    double now_ = 0.0;
    std::vector<double> waits_;
    std::vector<std::pair<double, std::function<void()>>> actions_;
};

// Moves only when the test says; `advance_to` returns once the worker has
// done everything due by then and waits again (or has finished), so the
// test can render audio for exactly the time the worker has played.
class LockstepClock final : public brisel::PlaybackClock {
public:
    double monotonic() override {
        std::lock_guard lock(mutex_);
        return now_;
    }
    void wait(brisel::StopFlag& flag, double seconds) override {
        std::unique_lock lock(mutex_);
        const double wake = now_ + seconds;
        parked_until_ = wake;
        changed_.notify_all();
        // The stop flag does not know this clock, so it is looked at every few milliseconds.
        while (!changed_.wait_for(lock, std::chrono::milliseconds(2), [&] { return flag.is_set() || now_ >= wake; })) {
        }
        parked_until_.reset();
    }
    void advance_to(double time) {
        std::unique_lock lock(mutex_);
        now_ = time;
        changed_.notify_all();
        changed_.wait(lock, [&] { return finished_ || (parked_until_ && *parked_until_ > now_); });
    }
    // Called from a completion callback: the worker will not wait again.
    void finish() {
        std::lock_guard lock(mutex_);
        finished_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    double now_ = 0.0;
    std::optional<double> parked_until_;
    bool finished_ = false;
};

inline brisel::ScoreEvent note_event(int index, double offset, double quarters, std::vector<int> pitches,
                                     int channel = 0, int program = 0) {
    brisel::ScoreEvent event;
    event.index = index;
    event.absolute_offset = offset;
    event.duration_quarters = quarters;
    event.pitches_midi = std::move(pitches);
    event.midi_channel = channel;
    event.midi_program = program;
    return event;
}

inline brisel::ScoreEvent rest_event(int index, double offset, double quarters) {
    brisel::ScoreEvent event;
    event.index = index;
    event.absolute_offset = offset;
    event.duration_quarters = quarters;
    event.is_rest = true;
    return event;
}

}  // namespace playback_test
