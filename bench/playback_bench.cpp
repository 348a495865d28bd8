// How far note-ons fall from their schedule while a two-hand fixture plays
// through the real FluidSynth (rendering nothing, so only our timing and
// the synthesizer's note-on cost count). Reported as counters in
// milliseconds: mean, 95th percentile and worst lateness, and the earliest
// (a negative value would mean a note struck before its time). And what one
// position of a followed play costs the main thread on the largest corpus
// score: the report's trip through the follower and the silent cursor move.
#include "brisel/navigation/score_cursor.hpp"
#include "brisel/sound/playback.hpp"
#include "brisel/sound/playback_follow.hpp"
#include "brisel/sound/playback_fluidsynth.hpp"
#include "brisel/sound/playback_timeline.hpp"
#include "brisel/support/clock.hpp"
#include "corpus_files.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>

namespace {
using namespace brisel;

const char* const SOUNDFONT = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr double FIXTURE_BPM = 240.0;

// Four bars of 4/4: a right-hand scale in sixteenths over left-hand chords in quarters.
std::vector<ScoreEvent> two_hand_fixture() {
    std::vector<ScoreEvent> events;
    const int scale[] = {60, 62, 64, 65, 67, 69, 71, 72, 74, 72, 71, 69, 67, 65, 64, 62};
    const std::vector<int> chords[] = {{36, 48, 52, 55}, {41, 48, 53, 57}, {43, 47, 50, 55}, {36, 48, 52, 55}};
    for (int quarter = 0; quarter < 16; ++quarter) {
        ScoreEvent chord;
        chord.absolute_offset = quarter;
        chord.duration_quarters = 1.0;
        chord.pitches_midi = chords[quarter / 4];
        chord.staff_number = 2;
        events.push_back(chord);
        for (int sixteenth = 0; sixteenth < 4; ++sixteenth) {
            ScoreEvent note;
            note.absolute_offset = quarter + sixteenth * 0.25;
            note.duration_quarters = 0.25;
            note.pitches_midi = {scale[(quarter * 4 + sixteenth) % 16]};
            note.midi_channel = 1;
            events.push_back(note);
        }
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const auto& a, const auto& b) { return a.absolute_offset < b.absolute_offset; });
    for (std::size_t i = 0; i < events.size(); ++i) events[i].index = static_cast<int>(i);
    return events;
}

// The steady clock, remembering its first reading: the worker's start of the pass.
class FirstReadingClock final : public PlaybackClock {
public:
    double monotonic() override {
        const double now = steady_.monotonic();
        double unset = -1.0;
        first_.compare_exchange_strong(unset, now);
        return now;
    }
    void wait(StopFlag& flag, double seconds) override { steady_.wait(flag, seconds); }
    double first() const { return first_.load(); }

private:
    SteadyPlaybackClock steady_;
    std::atomic<double> first_{-1.0};
};

// Notes each note-on's time on the steady clock, then passes it to FluidSynth.
class StampingSynthesizer final : public Synthesizer {
public:
    StampingSynthesizer(std::unique_ptr<Synthesizer> inner, std::vector<double>& stamps, std::mutex& mutex)
        : inner_(std::move(inner)), stamps_(stamps), mutex_(mutex) {}
    void start_audio() override { inner_->start_audio(); }
    int load_soundfont(const std::string& path) override { return inner_->load_soundfont(path); }
    void program_select(int c, int s, int b, int p) override { inner_->program_select(c, s, b, p); }
    void note_on(int channel, int key, int velocity) override {
        const double now = SystemClock().monotonic();
        inner_->note_on(channel, key, velocity);
        std::lock_guard lock(mutex_);
        stamps_.push_back(now);
    }
    void note_off(int channel, int key) override { inner_->note_off(channel, key); }
    void control_change(int c, int n, int v) override { inner_->control_change(c, n, v); }

private:
    std::unique_ptr<Synthesizer> inner_;
    std::vector<double>& stamps_;
    std::mutex& mutex_;
};

class StampingEngine final : public SynthesizerEngine {
public:
    void load_library() override { real_.load_library(); }
    std::unique_ptr<Synthesizer> create_synthesizer() override {
        return std::make_unique<StampingSynthesizer>(real_.create_synthesizer(), stamps, mutex);
    }
    std::vector<double> stamps;
    std::mutex mutex;

private:
    FluidSynthEngine real_{FluidSynthOptions{.audio_drivers = {}}};
};

void BM_NoteOnLateness(benchmark::State& state) {
    const auto events = two_hand_fixture();
    std::vector<double> scheduled;
    for (const auto& group : build_timeline(events, FIXTURE_BPM).groups)
        for (std::size_t i = 0; i < group.on.size(); ++i) scheduled.push_back(group.time);

    std::vector<double> lateness;
    for (auto _ : state) {
        auto engine = std::make_shared<StampingEngine>();
        auto clock = std::make_shared<FirstReadingClock>();
        FluidSynthPlayer player(engine, clock);
        try {
            player.load_soundfont(SOUNDFONT);
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            return;
        }
        player.play_events(events, {.bpm = FIXTURE_BPM});
        player.wait_for_worker();
        const double start = clock->first();
        const std::size_t count = std::min(scheduled.size(), engine->stamps.size());
        for (std::size_t i = 0; i < count; ++i) lateness.push_back((engine->stamps[i] - start - scheduled[i]) * 1000.0);
        player.close();
    }
    if (lateness.empty()) return;
    std::sort(lateness.begin(), lateness.end());
    double sum = 0;
    for (double late : lateness) sum += late;
    state.counters["notes"] = static_cast<double>(lateness.size());
    state.counters["mean_late_ms"] = sum / static_cast<double>(lateness.size());
    state.counters["p95_late_ms"] = lateness[lateness.size() * 95 / 100];
    state.counters["worst_late_ms"] = lateness.back();
    state.counters["earliest_ms"] = lateness.front();
}
BENCHMARK(BM_NoteOnLateness)->Iterations(2)->Unit(benchmark::kMillisecond);

// Building the timeline of the fixture: done once per play before the first note.
void BM_BuildTimeline(benchmark::State& state) {
    const auto events = two_hand_fixture();
    for (auto _ : state) benchmark::DoNotOptimize(build_timeline(events, FIXTURE_BPM));
}
BENCHMARK(BM_BuildTimeline);

// A cursor whose window parts keep what they are given, as the real window's
// status bar, details pane, navigator and engraved view do; a silent move
// uses nothing else.
class FollowingCursor final : public ScoreCursor {
public:
    explicit FollowingCursor(ScoreDocument document) : document_(std::move(document)) {}
    const ScoreDocument& document() const { return document_; }
    std::string status, details, navigator_label;
    int shown = -1;

protected:
    const ScoreDocument* _cursor_document() const override { return &document_; }
    bool _cursor_plays_on_navigation() const override { return false; }
    SpeechService& _cursor_speech() override { throw std::logic_error("a silent move speaks"); }
    AnnouncementService& _cursor_announcer() override { throw std::logic_error("a silent move announces"); }
    EarconPlayer& _cursor_earcons() override { throw std::logic_error("a silent move plays a cue"); }
    NavigationAnnouncementFormatter& _cursor_formatter() override { throw std::logic_error("a silent move is worded"); }
    void _set_status_text(const std::string& text) override { status = text; }
    void _set_details_text(const std::string& text) override { details = text; }
    void _show_event_in_navigator(const ScoreEvent* event) override { navigator_label = event ? event->brief() : ""; }
    void _describe_event_for_screen_reader(std::string_view) override {}
    void _sync_mix_menu() override {}
    void _show_event_in_score_view(const ScoreEvent& event) override { shown = event.index; }
    void _show_braille_line(const ScoreEvent&) override {}
    void _force_braille_context(const ScoreEvent&) override {}
    void _play_current_note_or_chord() override {}

private:
    ScoreDocument document_;
};

// Runs each posted call at once, as the main thread would when it is idle.
class InlinePoster final : public MainThreadPoster {
public:
    void post(std::function<void()> call) override { call(); }
};

void BM_FollowedPositionOnTheLargestCorpusScore(benchmark::State& state) {
    FollowingCursor cursor(load_score(bench_corpus::largest_musicxml_file()));
    const std::vector<ScoreEvent>& events = cursor.document().events;
    if (events.empty()) {
        state.SkipWithError("the largest corpus score has no events");
        return;
    }
    InlinePoster main_thread;
    const AliveToken alive = make_alive_token();
    PlaybackFollower follower(main_thread, alive);
    const std::uint64_t generation = follower.raise();
    const PositionCallback report = follower.positions(generation, [&](const ScoreEvent& event) {
        if (generation == follower.current()) cursor._place_cursor(event.index);
    });
    std::size_t next = 0;
    for (auto _ : state) {
        report(events[next]);
        next = (next + 1) % events.size();
    }
    benchmark::DoNotOptimize(cursor.details);
    state.counters["events"] = static_cast<double>(events.size());
}
BENCHMARK(BM_FollowedPositionOnTheLargestCorpusScore)->Unit(benchmark::kMicrosecond);

}  // namespace
