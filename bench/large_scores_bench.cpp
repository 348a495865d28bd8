// How the work grows with the score, on real scores repeated to 10,000,
// 100,000 and 1,000,000 events (scaled_scores.hpp), in one long part and in
// 22 parts:
// - load/...: reading the file into a document; "per_event" is the time per
//   event, "bytes_per_event" what the loaded document holds per event (the
//   allocator's count), "resident_per_event" how much the first load grew
//   the process (the reader's tree, freed after the load, included);
// - analysis/...: the whole-score analysis made at load, and its parts, with
//   the time per event and what the analysis holds per event;
// - key/...: the work of one reading key at the cursor, the cursor moving
//   over events spread through the whole score from one press to the next;
//   key/braille_first_line is the first braille line shown on the cursor's
//   staff, with what the loading thread prepares already done;
//   key/braille_first_line_other_width the same on a display of another
//   width than the load prepared the pages for;
//   analysis/braille_staves is that preparation, with what it holds per event.
//
// Run one layout at a time, for instance:
//   bench_large_scores --benchmark_filter='/one_part/' --benchmark_repetitions=3
//       --benchmark_report_aggregates_only=true
// A million events hold gigabytes: only one score is kept loaded at a time.
#include "brisel/analysis/conductor.hpp"
#include "brisel/analysis/intelligence.hpp"
#include "brisel/analysis/score_facts.hpp"
#include "brisel/analysis/wow_similar.hpp"
#include "brisel/navigation/reading_texts.hpp"
#include "brisel/model/score_search.hpp"
#include "brisel/speech_braille/live_braille.hpp"
#include "scaled_scores.hpp"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using bench_scores::Layout;
using bench_scores::ScaledScoreFile;
using brisel::ScoreAnalysis;
using brisel::ScoreDocument;
using brisel::ScoreEvent;

constexpr std::size_t sizes[] = {10'000, 100'000, 1'000'000};
constexpr Layout layouts[] = {Layout::one_long_part, Layout::twenty_two_parts};
// How many places of the score the cursor visits in turn.
constexpr std::size_t cursor_places = 64;

std::string short_name(Layout layout) { return layout == Layout::one_long_part ? "one_part" : "22_parts"; }

// What the allocator has handed out and not taken back: small blocks and mapped ones.
double bytes_in_use() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

// The resident size of the process, as the system counts it.
double resident_bytes() {
    long pages = 0, resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

struct LoadedScore {
    std::shared_ptr<const ScoreDocument> document;
    std::shared_ptr<const ScoreAnalysis> analysis;
    std::optional<brisel::Conductor> conductor;
    std::unique_ptr<brisel::ScoreFacts> facts;
    brisel::detail::Places pitched;
    std::unique_ptr<brisel::ScoreSearch> search;
    std::vector<const ScoreEvent*> cursor;
    // Near each cursor place, an event whose run has no equal elsewhere: the
    // similar-passage search then weighs every distinct fingerprint.
    std::vector<const ScoreEvent*> unmatched_cursor;
};

// One file and one loaded score at a time, for the size being measured.
struct Current {
    Layout layout = Layout::one_long_part;
    std::size_t size = 0;
    std::unique_ptr<ScaledScoreFile> file;
    std::unique_ptr<LoadedScore> score;
};
Current current;

const ScaledScoreFile& file_for(Layout layout, std::size_t size) {
    if (!current.file || current.layout != layout || current.size != size) {
        current.score.reset();
        current.file.reset();
        current.file = std::make_unique<ScaledScoreFile>(layout, size);
        current.layout = layout;
        current.size = size;
    }
    return *current.file;
}

const LoadedScore& loaded(Layout layout, std::size_t size) {
    const ScaledScoreFile& file = file_for(layout, size);
    if (current.score) return *current.score;
    auto score = std::make_unique<LoadedScore>();
    score->document = std::make_shared<const ScoreDocument>(brisel::load_score(file.path()));
    score->analysis = std::make_shared<const ScoreAnalysis>(brisel::analyse_score(score->document));
    score->conductor.emplace(score->document, score->analysis);
    const auto& events = score->document->events;
    score->facts = std::make_unique<brisel::ScoreFacts>(*score->document);
    score->pitched = brisel::detail::pitched_places(*score->facts);
    score->search = std::make_unique<brisel::ScoreSearch>(*score->document);
    for (std::size_t place = 0; place < cursor_places && !events.empty(); ++place)
        score->cursor.push_back(&events[(2 * place + 1) * events.size() / (2 * cursor_places)]);
    for (const ScoreEvent* near : score->cursor) {
        for (std::size_t i = static_cast<std::size_t>(near->index); i < events.size() && i < near->index + 2000u; ++i) {
            const auto match = score->conductor->similar_passage(events[i]);
            if (match && match->score < 1.0) {
                score->unmatched_cursor.push_back(&events[i]);
                break;
            }
        }
    }
    current.score = std::move(score);
    return *current.score;
}

void set_per_event(benchmark::State& state, std::size_t events) {
    state.counters["events"] = static_cast<double>(events);
    state.counters["per_event"] = benchmark::Counter(static_cast<double>(events),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void load(benchmark::State& state, Layout layout, std::size_t size) {
    const ScaledScoreFile& file = file_for(layout, size);
    current.score.reset();  // room for the document being loaded
    std::size_t events = 0;
    double held = 0;
    double resident = -1;
    for (auto _ : state) {
        const double before = bytes_in_use();
        const double resident_before = resident_bytes();
        auto document = std::make_unique<ScoreDocument>(brisel::load_score(file.path()));
        state.PauseTiming();
        held = bytes_in_use() - before;
        // Only the first load grows the process: later ones reuse what the first freed.
        if (resident < 0) resident = resident_bytes() - resident_before;
        events = document->events.size();
        document.reset();
        state.ResumeTiming();
    }
    set_per_event(state, events);
    state.counters["bytes_per_event"] = held / static_cast<double>(events);
    state.counters["resident_per_event"] = resident / static_cast<double>(events);
}

void analyse(benchmark::State& state, Layout layout, std::size_t size) {
    const LoadedScore& score = loaded(layout, size);
    double held = 0;
    for (auto _ : state) {
        const double before = bytes_in_use();
        auto analysis = std::make_unique<ScoreAnalysis>(brisel::analyse_score(score.document));
        state.PauseTiming();
        held = bytes_in_use() - before;
        analysis.reset();
        state.ResumeTiming();
    }
    set_per_event(state, score.document->events.size());
    state.counters["bytes_per_event"] = held / static_cast<double>(score.document->events.size());
}

// One part of the analysis, on the pitched events as analyse_score hands them over.
using AnalysisPart = std::function<void(const LoadedScore&)>;

void analysis_part(benchmark::State& state, Layout layout, std::size_t size, const AnalysisPart& part) {
    const LoadedScore& score = loaded(layout, size);
    for (auto _ : state) part(score);
    set_per_event(state, score.document->events.size());
}

// One press of a reading key at the cursor; the cursor moves on between presses.
using ReadingKey = std::function<void(const LoadedScore&, const ScoreEvent&, std::size_t press)>;

void reading_key(benchmark::State& state, Layout layout, std::size_t size, const ReadingKey& key, bool unmatched) {
    const LoadedScore& score = loaded(layout, size);
    const std::vector<const ScoreEvent*>& cursor = unmatched ? score.unmatched_cursor : score.cursor;
    if (cursor.empty()) {
        state.SkipWithError("no such place in this score");
        return;
    }
    std::size_t press = 0;
    for (auto _ : state) {
        key(score, *cursor[press % cursor.size()], press);
        ++press;
    }
    state.counters["events"] = static_cast<double>(score.document->events.size());
    state.counters["distinct_runs"] = static_cast<double>(score.analysis->index->distinct_runs());
    state.counters["places"] = static_cast<double>(cursor.size());
}

template <class Value>
void keep(Value&& value) {
    benchmark::DoNotOptimize(value);
}

// As analyse_score takes them: the one pass that gathers the events' facts,
// then each step from those facts.
const std::vector<std::pair<std::string, AnalysisPart>> analysis_parts = {
    {"facts", [](const LoadedScore& s) { keep(brisel::ScoreFacts(*s.document)); }},
    {"texture", [](const LoadedScore& s) { keep(brisel::detail::texture_result(*s.facts, s.pitched)); }},
    {"accompaniment",
     [](const LoadedScore& s) {
         keep(brisel::detail::accompaniment_result(*s.facts, s.pitched, s.analysis->melody_staff));
     }},
    {"melodic_figures", [](const LoadedScore& s) { keep(brisel::detail::melodic_pattern_index(*s.facts, s.pitched)); }},
    {"rhythmic_figures",
     [](const LoadedScore& s) { keep(brisel::detail::rhythmic_pattern_index(*s.facts, s.pitched)); }},
    {"index",
     [](const LoadedScore& s) {
         keep(brisel::ScoreIndex(s.document, *s.facts, s.analysis->melodic_patterns, s.analysis->rhythmic_patterns));
     }},
    // Not part of the analysis, made beside it on the loading thread: the texts Find searches.
    {"search_texts", [](const LoadedScore& s) { keep(brisel::ScoreSearch(*s.document)); }},
};

const ReadingKey similar_passage_key = [](const LoadedScore& s, const ScoreEvent& e, std::size_t) {
    keep(s.conductor->similar_passage(e));
};

// The keys as the main window's commands call them.
const std::vector<std::pair<std::string, ReadingKey>> reading_keys = {
    {"gps_0", [](const LoadedScore& s, const ScoreEvent& e, std::size_t) { keep(s.conductor->gps(e, 0)); }},
    {"gps_1", [](const LoadedScore& s, const ScoreEvent& e, std::size_t) { keep(s.conductor->gps(e, 1)); }},
    {"gps_2", [](const LoadedScore& s, const ScoreEvent& e, std::size_t) { keep(s.conductor->gps(e, 2)); }},
    {"explain", [](const LoadedScore& s, const ScoreEvent& e, std::size_t) { keep(s.conductor->explain(e)); }},
    {"context", [](const LoadedScore& s, const ScoreEvent& e, std::size_t) { keep(s.conductor->context(e)); }},
    {"harmony_0",
     [](const LoadedScore& s, const ScoreEvent& e, std::size_t) { keep(s.conductor->harmony_description(e, 0)); }},
    {"harmony_1",
     [](const LoadedScore& s, const ScoreEvent& e, std::size_t) { keep(s.conductor->harmony_description(e, 1)); }},
    {"harmony_2",
     [](const LoadedScore& s, const ScoreEvent& e, std::size_t) { keep(s.conductor->harmony_description(e, 2)); }},
    {"similar_passage", similar_passage_key},
    {"summary", [](const LoadedScore& s, const ScoreEvent&, std::size_t) { keep(s.analysis->profile()); }},
    {"statistics", [](const LoadedScore& s, const ScoreEvent&, std::size_t) { keep(s.conductor->statistics()); }},
    {"curiosity",
     [](const LoadedScore& s, const ScoreEvent&, std::size_t press) {
         keep(s.conductor->interesting(static_cast<long long>(press)));
     }},
    {"information",
     [](const LoadedScore& s, const ScoreEvent& e, std::size_t) {
         for (char letter : {'m', 'n', 'd', 't', 'k', 'v', 'a'}) keep(brisel::information_text(*s.document, e, letter));
         keep(s.document->context_for(e));
     }},
    // Not reading keys of the analysis, measured beside them: a new Find
    // searches every event, once for a rare text and once for one that many
    // events hold (two texts in turn, so that no press finds the last
    // search's matches kept); Find Next searches the same text again.
    {"find",
     [](const LoadedScore& s, const ScoreEvent&, std::size_t press) {
         keep(s.search->matches(press % 2 == 0 ? "measure 12" : "measure 13"));
     }},
    {"find_common",
     [](const LoadedScore& s, const ScoreEvent&, std::size_t press) {
         keep(s.search->matches(press % 2 == 0 ? "beat 1" : "beat 2"));
     }},
    {"find_next", [](const LoadedScore& s, const ScoreEvent&, std::size_t) { keep(s.search->matches("beat 1")); }},
};

// Braille that goes nowhere.
class SilentKit final : public brisel::ScreenReaderKit {
    class Braille final : public brisel::BrailleOutput {
    public:
        void braille(std::string_view) override {}
    };
    class Speech final : public brisel::SpeechOutput {
    public:
        void speak(std::string_view, bool) override {}
        void output(std::string_view, std::optional<bool>) override {}
    };

public:
    std::unique_ptr<brisel::SpeechOutput> create_speech_output() override { return std::make_unique<Speech>(); }
    std::unique_ptr<brisel::BrailleOutput> create_braille_output() override { return std::make_unique<Braille>(); }
};

// The first line on the cursor's staff, `width` cells wide, as the main
// window shows it after a load: a fresh line takes over what the loading
// thread prepared at 40 cells (the first event's line and what every staff's
// line needs), then shows the cursor's event.
void braille_first_line(benchmark::State& state, Layout layout, std::size_t size, int width) {
    const LoadedScore& score = loaded(layout, size);
    SilentKit kit;
    brisel::BrailleService channel(kit);
    std::size_t press = 0;
    std::unique_ptr<brisel::LiveBrailleController> line;
    for (auto _ : state) {
        state.PauseTiming();
        // What a load leaves behind goes with the next load, not with a key.
        line.reset();
        brisel::LiveBrailleController prepared(channel, {.width = 40});
        prepared.configure(true, 40);
        prepared.set_document(score.document);
        prepared.prepare_staves();
        prepared.show_event(&score.document->events.front());
        line = std::make_unique<brisel::LiveBrailleController>(channel, brisel::LiveBrailleSettings{.width = width});
        line->configure(true, width);
        line->set_document(score.document);
        line->adopt_translations(std::move(prepared));
        const ScoreEvent& event = *score.cursor[press++ % score.cursor.size()];
        state.ResumeTiming();
        keep(line->show_event(&event));
    }
    line.reset();
    state.counters["events"] = static_cast<double>(score.document->events.size());
}

// What the loading thread works out for the braille lines of every staff,
// and what it holds ("bytes_per_event").
void braille_staves(benchmark::State& state, Layout layout, std::size_t size) {
    const LoadedScore& score = loaded(layout, size);
    SilentKit kit;
    brisel::BrailleService channel(kit);
    double held = 0;
    for (auto _ : state) {
        const double before = bytes_in_use();
        brisel::LiveBrailleController prepared(channel, {.width = 40});
        prepared.configure(true, 40);
        prepared.set_document(score.document);
        prepared.prepare_staves();
        held = bytes_in_use() - before;
    }
    set_per_event(state, score.document->events.size());
    state.counters["bytes_per_event"] = held / static_cast<double>(score.document->events.size());
}

// Built with += rather than +: GCC 12 warns wrongly about "text" + string.
std::string benchmark_name(const std::string& kind, const std::string& suffix) {
    std::string name = kind;
    name += suffix;
    return name;
}

// Registered in this order so that one score serves every benchmark of its size.
const bool registered = [] {
    for (Layout layout : layouts) {
        for (std::size_t size : sizes) {
            std::string suffix = "/";
            suffix += short_name(layout);
            suffix += "/";
            suffix += std::to_string(size);
            benchmark::RegisterBenchmark(benchmark_name("load", suffix).c_str(), load, layout, size)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark(benchmark_name("analysis/whole", suffix).c_str(), analyse, layout, size)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            for (const auto& [name, part] : analysis_parts)
                benchmark::RegisterBenchmark(benchmark_name("analysis/" + name, suffix).c_str(), analysis_part, layout, size, part)
                    ->Unit(benchmark::kMillisecond);
            for (const auto& [name, key] : reading_keys)
                benchmark::RegisterBenchmark(benchmark_name("key/" + name, suffix).c_str(), reading_key, layout, size,
                                             key, false)
                    ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(benchmark_name("analysis/braille_staves", suffix).c_str(), braille_staves,
                                         layout, size)
                ->Unit(benchmark::kMillisecond);
            // Each press needs a load's preparation first (untimed, but up to a
            // second at a million events): a fixed number of presses.
            benchmark::RegisterBenchmark(benchmark_name("key/braille_first_line", suffix).c_str(), braille_first_line,
                                         layout, size, 40)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(64);
            benchmark::RegisterBenchmark(benchmark_name("key/braille_first_line_other_width", suffix).c_str(),
                                         braille_first_line, layout, size, 32)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(64);
            // The similar-passage key where no run equals the cursor's.
            benchmark::RegisterBenchmark(benchmark_name("key/similar_passage_unmatched", suffix).c_str(), reading_key,
                                         layout, size, similar_passage_key, true)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    return true;
}();

}  // namespace
