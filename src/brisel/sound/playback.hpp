// The program's one synthesizer player: one SoundFont at a time in a
// synthesizer of its own, played three ways: score events on a worker
// thread with position reports, a short SoundFont audition on a worker
// thread, and live notes from a MIDI keyboard.
//
// Threads: the main thread calls everything; background threads may call
// `load_soundfont` (so that a large SoundFont never holds up the window) and
// `preview`. One re-entrant
// lock guards the synthesizer; it is held only for single synthesizer calls
// or one group of them, never while a file loads, a worker waits or a
// callback runs. Every run (play or audition) has a stop flag of its own:
// starting a run stops the one before and waits for its worker to end, so
// two runs never sound together.
#pragma once

#include "brisel/model/model.hpp"
#include "brisel/sound/playback_clock.hpp"
#include "brisel/sound/playback_fluidsynth.hpp"
#include "brisel/sound/playback_synthesizer.hpp"
#include "brisel/sound/playback_timeline.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace brisel {

inline constexpr double DEFAULT_EVENT_SECONDS = 0.6;
inline constexpr int TIMELINE_VELOCITY = 95;
inline constexpr double LONGEST_WAIT_SLICE = 0.02;
inline constexpr int PERCUSSION_CHANNEL = 9;
inline constexpr int PERCUSSION_BANK = 128;
// The channel of live keyboard notes and of the SoundFont audition: past the
// sixteen (0-15) that a score's parts use, on a synthesizer that has more, so
// that a key struck during a play never changes a part's instrument.
inline constexpr int LIVE_CHANNEL = 16;

// Both run on the worker thread. They must only hand their work to the main
// thread (see playback_follow.hpp): starting, stopping or closing the player
// from inside one is not supported. An error they raise is ignored.
using PositionCallback = std::function<void(const ScoreEvent&)>;
using CompletionCallback = std::function<void()>;

struct PlayOptions {
    double bpm = DEFAULT_TEMPO_BPM;       // the one tempo of the whole list, speed already applied
    std::optional<double> fixed_duration;  // seconds for every event instead of its score length
    bool repeat = false;                   // over and over until stopped; never completes
    CompletionCallback on_complete;        // once, when a play that does not repeat ends normally
    PositionCallback on_position;          // at each time where an event starts
};

class FluidSynthPlayer {
public:
    explicit FluidSynthPlayer(std::shared_ptr<SynthesizerEngine> engine = FluidSynthEngine::shared(),
                              std::shared_ptr<PlaybackClock> clock = std::make_shared<SteadyPlaybackClock>());
    ~FluidSynthPlayer();
    FluidSynthPlayer(const FluidSynthPlayer&) = delete;
    FluidSynthPlayer& operator=(const FluidSynthPlayer&) = delete;

    // True when a synthesizer with a SoundFont is loaded.
    bool ready() const;
    // The loaded SoundFont, absolute with links resolved.
    std::optional<std::filesystem::path> current_soundfont() const;
    // The SoundFont the latest load is still reading, absolute with links
    // resolved; nothing once that load has ended (or `close` came after it).
    std::optional<std::filesystem::path> loading_soundfont() const;
    // "bin" inside the application folder; it need not exist.
    static std::filesystem::path bundled_bin_directory();

    // Replaces the synthesizer by a new one holding this SoundFont, once that
    // one has loaded and opened its audio output; until then, and whenever
    // the new one fails, the old one stays loaded and goes on playing.
    // Throws PlaybackError (AudioOutputError when no audio output opens), or
    // the locator's LibraryLoadError when a library file was found but would
    // not load: callers catch every error here.
    // Loads may run on several threads at once: the one whose place was
    // claimed last wins. A load that a later one, or `close`, overtook changes
    // nothing (its new synthesizer is thrown away) and returns nothing;
    // otherwise it returns the SoundFont now loaded, absolute with links
    // resolved.
    std::optional<std::filesystem::path> load_soundfont(const std::filesystem::path& path) {
        return load_soundfont(path, claim_soundfont_load());
    }
    // A load's place among the loads, claimed where the choices are made (the
    // main thread) before the load goes to a worker: a worker that starts
    // late must not overtake a choice made after it.
    std::uint64_t claim_soundfont_load() { return ++load_generation_; }
    std::optional<std::filesystem::path> load_soundfont(const std::filesystem::path& path, std::uint64_t claimed);
    // Why nothing can be played while no SoundFont is loaded, when that is
    // not the missing SoundFont: the audio output that the last load could
    // not open. Plays, live notes and auditions are refused with it.
    std::optional<std::string> unavailable_reason() const;
    // Stops everything, waits for the worker and deletes the synthesizer.
    // A closed player can load a SoundFont again.
    void close();
    // Ends the running play or audition and silences every channel, the
    // live one included. Safe from any thread at any time; does not wait for
    // the worker.
    void stop();
    // True from the start of a play or audition until it ends by itself or
    // is stopped; live notes do not count.
    bool playing() const;

    // Starts playing on a worker thread and returns at once. Throws
    // PlaybackError when no SoundFont is loaded (a running play goes on).
    void play_events(std::vector<ScoreEvent> events, PlayOptions options = {});
    // The same with the list made by `make_events` on the worker thread
    // before it plays, for a list too long to copy on the caller's thread
    // (the rest of a long score). A play stopped meanwhile plays nothing.
    void play_made_events(std::function<std::vector<ScoreEvent>()> make_events, PlayOptions options = {});
    void play_event(const ScoreEvent& event, double seconds = DEFAULT_EVENT_SECONDS);

    // Live keyboard notes, on LIVE_CHANNEL. Values are truncated towards
    // zero and kept in range (note 0-127, velocity 1-127); a value that is
    // not a finite number throws std::invalid_argument before anything is
    // sent. The program is selected only when the channel's program changes.
    void live_note_on(double note, double velocity = 90, int program = 0);
    void live_note_off(double note);
    void live_sustain(bool down);

    // Plays a C major arpeggio and chord on LIVE_CHANNEL, on a worker
    // thread; returns at once.
    void preview();

    // Blocks until the last worker has ended. A repeating play ends only when stopped.
    void wait_for_worker();

private:
    using Lock = std::lock_guard<std::recursive_mutex>;

    void _select_program(int channel, int program);
    void _clear_synthesizer();
    PlaybackError _not_ready_error(const std::string& without_soundfont) const;
    std::shared_ptr<StopFlag> _current_stop_flag();
    void _start_run(std::string thread_name, std::function<void(StopFlag&)> body);
    void _join_workers();
    bool _wait_until(StopFlag& stop_flag, double deadline);
    void _play_worker(StopFlag& stop_flag, const std::vector<ScoreEvent>& events, const PlayOptions& options);
    void _preview_worker(StopFlag& stop_flag);

    const std::shared_ptr<SynthesizerEngine> engine_;
    const std::shared_ptr<PlaybackClock> clock_;

    mutable std::recursive_mutex synth_lock_;
    std::unique_ptr<Synthesizer> synth_;
    std::optional<int> soundfont_id_;
    std::optional<std::filesystem::path> soundfont_path_;
    std::map<int, int> configured_programs_;
    std::optional<std::string> unavailable_reason_;
    // Raised by every load as it begins and by `close`: a load whose number
    // is no longer the latest when its synthesizer is ready is dropped.
    std::atomic<std::uint64_t> load_generation_{0};
    // The latest load's number and file while it runs; under the lock.
    std::optional<std::pair<std::uint64_t, std::filesystem::path>> loading_;

    mutable std::mutex stop_flag_mutex_;  // guards only the two pointers below
    std::shared_ptr<StopFlag> stop_flag_ = std::make_shared<StopFlag>();
    // False once the latest run's body has returned.
    std::shared_ptr<const std::atomic<bool>> run_active_;

    std::mutex worker_mutex_;  // guards the threads; never taken by a worker
    std::thread thread_;
    std::vector<std::thread> unjoined_;  // workers that started the next run themselves
};

}  // namespace brisel
