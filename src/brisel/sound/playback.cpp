#include "brisel/sound/playback.hpp"

#include "brisel/foundations/paths.hpp"
#include "brisel/sound/playback_library_locator.hpp"
#include "brisel/support/text.hpp"
#include "crash_log.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace brisel {
namespace fs = std::filesystem;

namespace {

// The sixteen channels of scores and the live channel after them.
constexpr int CHANNELS_SILENCED_BY_STOP = LIVE_CHANNEL + 1;
constexpr int ALL_NOTES_OFF = 123;
constexpr int ALL_SOUND_OFF = 120;
constexpr int SUSTAIN_PEDAL = 64;

constexpr int PREVIEW_ARPEGGIO_VELOCITY = 92;
constexpr double PREVIEW_ARPEGGIO_SECONDS = 0.28;
constexpr int PREVIEW_CHORD_VELOCITY = 82;
constexpr double PREVIEW_CHORD_SECONDS = 0.8;
constexpr int PREVIEW_ARPEGGIO[] = {60, 64, 67, 72};
constexpr int PREVIEW_CHORD[] = {60, 64, 67};

// A MIDI value from whatever number the caller has: the fraction dropped
// towards zero, then kept within [low, high].
int midi_value(double value, int low, int high) {
    if (!std::isfinite(value))
        throw std::invalid_argument(std::string("cannot convert ") + (std::isnan(value) ? "NaN" : "infinity") +
                                    " to an integer");
    return static_cast<int>(std::clamp(std::trunc(value), static_cast<double>(low), static_cast<double>(high)));
}

std::string library_missing_message(const synth_library::LibraryNotFoundError& missing) {
    std::vector<std::string> searched;
    for (const auto& folder : missing.searched()) searched.push_back(folder.string());
    return "FluidSynth could not be loaded. Searched " +
           (searched.empty() ? std::string("no bundled directories") : join(searched, ", ")) +
           " and the system's libraries. Install FluidSynth system-wide (on Debian or Ubuntu, the package "
           "libfluidsynth3), or place libfluidsynth.so.3 in " +
           FluidSynthPlayer::bundled_bin_directory().string() + ".";
}

}  // namespace

FluidSynthPlayer::FluidSynthPlayer(std::shared_ptr<SynthesizerEngine> engine, std::shared_ptr<PlaybackClock> clock)
    : engine_(std::move(engine)), clock_(std::move(clock)) {}

FluidSynthPlayer::~FluidSynthPlayer() { close(); }

bool FluidSynthPlayer::ready() const {
    Lock lock(synth_lock_);
    return synth_ && soundfont_id_;
}

std::optional<fs::path> FluidSynthPlayer::current_soundfont() const {
    Lock lock(synth_lock_);
    return soundfont_path_;
}

std::optional<fs::path> FluidSynthPlayer::loading_soundfont() const {
    Lock lock(synth_lock_);
    if (!loading_) return std::nullopt;
    return loading_->second;
}

fs::path FluidSynthPlayer::bundled_bin_directory() { return paths::application_directory() / "bin"; }

std::optional<fs::path> FluidSynthPlayer::load_soundfont(const fs::path& path, std::uint64_t claimed) {
    // Claimed when the load was chosen, so that a later choice wins even over
    // an earlier one that is further along.
    const std::uint64_t generation = claimed;
    const auto overtaken = [&] { return load_generation_.load() != generation; };
    std::error_code error;
    if (!fs::is_regular_file(path, error)) throw PlaybackError("SoundFont not found: " + path.string());
    const fs::path resolved = fs::weakly_canonical(fs::absolute(path));
    {
        Lock lock(synth_lock_);
        if (!overtaken()) loading_.emplace(generation, resolved);
    }
    // However this load ends, it no longer runs.
    struct Ended {
        FluidSynthPlayer& player;
        std::uint64_t generation;
        ~Ended() {
            Lock lock(player.synth_lock_);
            if (player.loading_ && player.loading_->first == generation) player.loading_.reset();
        }
    } ended{*this, generation};
    try {
        engine_->load_library();
    } catch (const synth_library::LibraryNotFoundError& missing) {
        std::throw_with_nested(PlaybackError(library_missing_message(missing)));
    }

    // The new synthesizer is made, filled and given its audio output without
    // the lock, while the old one goes on sounding: a file that turns out not
    // to be a SoundFont, or an audio output that cannot be opened, leaves the
    // working SoundFont loaded (and the preference that names it true). No
    // other thread can reach the new synthesizer before the switch below, so
    // reading a large file here holds up nobody.
    std::unique_ptr<Synthesizer> synth = engine_->create_synthesizer();
    const int soundfont_id = synth->load_soundfont(path.string());
    if (soundfont_id < 0) throw PlaybackError("FluidSynth could not load " + path.string());
    synth->program_select(0, soundfont_id, 0, 0);
    try {
        synth->start_audio();
    } catch (const AudioOutputError& error) {
        Lock lock(synth_lock_);
        if (!synth_ && !overtaken()) unavailable_reason_ = error.what();
        throw;
    }

    std::unique_ptr<Synthesizer> old;
    bool kept = false;
    {
        Lock lock(synth_lock_);
        // Looked at under the lock, where every switch and `close` happen:
        // of two loads, the later one's synthesizer is the one kept.
        if (overtaken()) {
            old = std::move(synth);
        } else {
            kept = true;
            stop();
            old = std::exchange(synth_, std::move(synth));
            soundfont_id_ = soundfont_id;
            soundfont_path_ = resolved;
            configured_programs_ = {{0, 0}};
            unavailable_reason_.reset();
        }
    }
    // Deleted outside the lock: closing its audio output waits for the output's thread.
    old.reset();
    if (!kept) return std::nullopt;
    return resolved;
}

PlaybackError FluidSynthPlayer::_not_ready_error(const std::string& without_soundfont) const {
    Lock lock(synth_lock_);
    // Without an audio output the SoundFont is not what is missing.
    return PlaybackError(unavailable_reason_.value_or(without_soundfont));
}

std::optional<std::string> FluidSynthPlayer::unavailable_reason() const {
    Lock lock(synth_lock_);
    return unavailable_reason_;
}

void FluidSynthPlayer::_clear_synthesizer() {
    Lock lock(synth_lock_);
    loading_.reset();
    synth_.reset();
    soundfont_id_.reset();
    soundfont_path_.reset();
    configured_programs_.clear();
}

void FluidSynthPlayer::close() {
    // A load still running is dropped when it is ready, rather than filling
    // the closed player again.
    ++load_generation_;
    std::lock_guard workers(worker_mutex_);
    stop();
    _join_workers();
    _clear_synthesizer();
}

std::shared_ptr<StopFlag> FluidSynthPlayer::_current_stop_flag() {
    std::lock_guard lock(stop_flag_mutex_);
    return stop_flag_;
}

void FluidSynthPlayer::stop() {
    _current_stop_flag()->set();
    Lock lock(synth_lock_);
    if (!synth_) return;
    for (int channel = 0; channel < CHANNELS_SILENCED_BY_STOP; ++channel) {
        try {
            synth_->control_change(channel, ALL_NOTES_OFF, 0);
            synth_->control_change(channel, ALL_SOUND_OFF, 0);
        } catch (...) {
            // A synthesizer that refuses the control changes is silenced note by note.
            for (int note = 0; note <= 127; ++note) {
                try {
                    synth_->note_off(channel, note);
                } catch (...) {
                }
            }
        }
    }
}

void FluidSynthPlayer::_select_program(int channel, int program) {
    Lock lock(synth_lock_);
    if (!synth_ || !soundfont_id_) return;
    if (channel == PERCUSSION_CHANNEL) {
        try {
            synth_->program_select(channel, *soundfont_id_, PERCUSSION_BANK, program);
        } catch (...) {
            synth_->program_select(channel, *soundfont_id_, 0, program);
        }
    } else {
        synth_->program_select(channel, *soundfont_id_, 0, program);
    }
    configured_programs_[channel] = program;
}

void FluidSynthPlayer::_join_workers() {
    const auto self = std::this_thread::get_id();
    if (thread_.joinable()) {
        if (thread_.get_id() == self)
            unjoined_.push_back(std::move(thread_));
        else
            thread_.join();
    }
    for (auto it = unjoined_.begin(); it != unjoined_.end();) {
        if (it->get_id() == self) {
            ++it;
            continue;
        }
        it->join();
        it = unjoined_.erase(it);
    }
}

void FluidSynthPlayer::_start_run(std::string thread_name, std::function<void(StopFlag&)> body) {
    std::lock_guard workers(worker_mutex_);
    stop();
    // The run before ends at its next look at its own flag, but the list of
    // a long play takes a while to make, time and free whatever the flag
    // says. The new worker waits for it, so that two runs never sound
    // together, and the caller (the window, on its main thread) does not.
    // Joined wherever it ends: by the new worker, or here when no new
    // worker could be started.
    struct JoinedOnEnd {
        std::thread thread;
        JoinedOnEnd() = default;
        JoinedOnEnd(JoinedOnEnd&&) = default;
        ~JoinedOnEnd() {
            if (thread.joinable()) thread.join();
        }
    } previous;
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id())
            unjoined_.push_back(std::move(thread_));
        else
            previous.thread = std::move(thread_);
    }
    _join_workers();
    auto stop_flag = std::make_shared<StopFlag>();
    auto active = std::make_shared<std::atomic<bool>>(true);
    {
        std::lock_guard lock(stop_flag_mutex_);
        stop_flag_ = stop_flag;
        run_active_ = active;
    }
    thread_ = crash_log::start_thread(
        std::move(thread_name),
        [previous = std::move(previous), stop_flag, active, body = std::move(body)]() mutable {
            // Ended however the body ends, a failure included.
            struct Ended {
                std::atomic<bool>& active;
                ~Ended() { active.store(false); }
            } ended{*active};
            if (previous.thread.joinable()) previous.thread.join();
            body(*stop_flag);
        });
}

bool FluidSynthPlayer::playing() const {
    std::lock_guard lock(stop_flag_mutex_);
    return run_active_ && run_active_->load() && !stop_flag_->is_set();
}

void FluidSynthPlayer::wait_for_worker() {
    std::lock_guard workers(worker_mutex_);
    _join_workers();
}

void FluidSynthPlayer::play_events(std::vector<ScoreEvent> events, PlayOptions options) {
    if (!ready()) throw _not_ready_error("Choose a SoundFont from the Playback menu first.");
    _start_run("playback", [this, events = std::move(events), options = std::move(options)](StopFlag& stop_flag) {
        _play_worker(stop_flag, events, options);
    });
}

void FluidSynthPlayer::play_made_events(std::function<std::vector<ScoreEvent>()> make_events, PlayOptions options) {
    if (!ready()) throw _not_ready_error("Choose a SoundFont from the Playback menu first.");
    _start_run("playback", [this, make_events = std::move(make_events), options = std::move(options)](StopFlag& stop_flag) {
        // A play replaced while it waited for the one before makes no list.
        if (stop_flag.is_set()) return;
        const std::vector<ScoreEvent> events = make_events();
        if (!stop_flag.is_set()) _play_worker(stop_flag, events, options);
    });
}

void FluidSynthPlayer::play_event(const ScoreEvent& event, double seconds) {
    play_events({event}, {.bpm = DEFAULT_TEMPO_BPM, .fixed_duration = seconds});
}

bool FluidSynthPlayer::_wait_until(StopFlag& stop_flag, double deadline) {
    for (;;) {
        if (stop_flag.is_set()) return false;
        const double remaining = deadline - clock_->monotonic();
        // A group already due plays at once: late groups follow one another, none is skipped.
        if (remaining <= 0.0) return true;
        clock_->wait(stop_flag, std::min(remaining, LONGEST_WAIT_SLICE));
    }
}

void FluidSynthPlayer::_play_worker(StopFlag& stop_flag, const std::vector<ScoreEvent>& events,
                                    const PlayOptions& options) {
    const Timeline timeline = build_timeline(events, options.bpm, options.fixed_duration);
    if (timeline.groups.empty()) return;

    // The first event met on a channel sets its program for the whole play.
    std::vector<std::pair<int, int>> channel_programs;
    for (const auto& event : events) {
        const bool met = std::any_of(channel_programs.begin(), channel_programs.end(),
                                     [&](const auto& entry) { return entry.first == event.midi_channel; });
        if (!met) channel_programs.emplace_back(event.midi_channel, event.midi_program);
    }
    {
        Lock lock(synth_lock_);
        if (!synth_) return;
        for (const auto& [channel, program] : channel_programs) _select_program(channel, program);
    }

    while (!stop_flag.is_set()) {
        // How many timeline notes hold each (channel, key) down: a key is
        // struck when the first takes it and released when the last lets go.
        std::map<std::pair<int, int>, int> active_counts;
        const double start_clock = clock_->monotonic();
        for (const TimelineGroup& group : timeline.groups) {
            if (!_wait_until(stop_flag, start_clock + group.time)) return;
            if (options.on_position) {
                try {
                    if (const auto reported = representative(events, group)) options.on_position(events[*reported]);
                } catch (...) {
                    // A failing listener must not end the music.
                }
            }
            Lock lock(synth_lock_);
            // Looked at under the lock: once stop has silenced the channels, nothing of this run sounds again.
            if (stop_flag.is_set() || !synth_) return;
            for (const TimedNote& timed : group.off) {
                const int channel = events[timed.event].midi_channel;
                int& count = active_counts[{channel, timed.note}];
                if (count > 0 && --count == 0) synth_->note_off(channel, timed.note);
            }
            for (const TimedNote& timed : group.on) {
                const int channel = events[timed.event].midi_channel;
                int& count = active_counts[{channel, timed.note}];
                if (count == 0) synth_->note_on(channel, timed.note, TIMELINE_VELOCITY);
                ++count;
            }
        }
        _wait_until(stop_flag, start_clock + timeline.end_time);
        {
            // Notes whose end fell at or before their start (a fixed length of 0 or less) end with the pass.
            Lock lock(synth_lock_);
            if (synth_) {
                for (const auto& [key, count] : active_counts) {
                    if (count != 0) synth_->note_off(key.first, key.second);
                }
            }
        }
        if (!options.repeat) {
            if (options.on_complete && !stop_flag.is_set()) {
                try {
                    options.on_complete();
                } catch (...) {
                }
            }
            return;
        }
    }
}

void FluidSynthPlayer::live_note_on(double note, double velocity, int program) {
    if (!ready()) throw _not_ready_error("Choose a SoundFont before using a MIDI keyboard.");
    const int key = midi_value(note, 0, 127);
    const int strength = midi_value(velocity, 1, 127);  // 0 would act as a note-off
    Lock lock(synth_lock_);
    if (!synth_) return;
    const auto configured = configured_programs_.find(LIVE_CHANNEL);
    if (configured == configured_programs_.end() || configured->second != program) _select_program(LIVE_CHANNEL, program);
    synth_->note_on(LIVE_CHANNEL, key, strength);
}

void FluidSynthPlayer::live_note_off(double note) {
    const int key = midi_value(note, 0, 127);
    Lock lock(synth_lock_);
    if (synth_) synth_->note_off(LIVE_CHANNEL, key);
}

void FluidSynthPlayer::live_sustain(bool down) {
    Lock lock(synth_lock_);
    if (synth_) synth_->control_change(LIVE_CHANNEL, SUSTAIN_PEDAL, down ? 127 : 0);
}

void FluidSynthPlayer::preview() {
    if (!ready()) throw _not_ready_error("No SoundFont is loaded.");
    _start_run("SoundFont audition", [this](StopFlag& stop_flag) { _preview_worker(stop_flag); });
}

void FluidSynthPlayer::_preview_worker(StopFlag& stop_flag) {
    {
        Lock lock(synth_lock_);
        _select_program(LIVE_CHANNEL, 0);
    }
    for (int note : PREVIEW_ARPEGGIO) {
        {
            Lock lock(synth_lock_);
            if (stop_flag.is_set() || !synth_) return;
            synth_->note_on(LIVE_CHANNEL, note, PREVIEW_ARPEGGIO_VELOCITY);
        }
        clock_->wait(stop_flag, PREVIEW_ARPEGGIO_SECONDS);
        if (stop_flag.is_set()) return;  // stop has silenced the channels already
        Lock lock(synth_lock_);
        if (synth_) synth_->note_off(LIVE_CHANNEL, note);
    }
    {
        Lock lock(synth_lock_);
        if (stop_flag.is_set() || !synth_) return;
        for (int note : PREVIEW_CHORD) synth_->note_on(LIVE_CHANNEL, note, PREVIEW_CHORD_VELOCITY);
    }
    clock_->wait(stop_flag, PREVIEW_CHORD_SECONDS);
    if (stop_flag.is_set()) return;
    Lock lock(synth_lock_);
    if (synth_) {
        for (int note : PREVIEW_CHORD) synth_->note_off(LIVE_CHANNEL, note);
    }
}

}  // namespace brisel
