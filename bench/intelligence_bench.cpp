// How long the whole-score analysis takes on a long piano score (it runs on
// the loading thread before the user hears "Loaded"), and how long each
// explanation command then takes at the cursor (each answers a key press).
#include "brisel/analysis/conductor.hpp"
#include "brisel/analysis/intelligence.hpp"
#include "brisel/analysis/wow_similar.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using brisel::ScoreDocument;
using brisel::ScoreEvent;

// A two-staff piano score of `count` events: a right hand of eighth notes that
// varies a figure from bar to bar (a few chords and rests among them) over a
// left hand of broken chords, eight events per staff and 4/4 bar.
std::shared_ptr<const ScoreDocument> long_piano_score(int count) {
    auto document = std::make_shared<ScoreDocument>();
    document->title = "Long study";
    document->key_signatures[1] = "C major";
    document->time_signatures[1] = "4/4";
    static const int figure[] = {0, 2, 4, 5, 7, 5, 4, 2};
    static const int broken[] = {0, 7, 12, 7, 0, 7, 12, 7};
    static const int roots[] = {48, 53, 55, 45, 50, 43, 48, 52};
    for (int i = 0; static_cast<int>(document->events.size()) < count; ++i) {
        const int measure = i / 8 + 1;
        const int step = i % 8;
        const double onset = (measure - 1) * 4.0 + step * 0.5;
        const int root = roots[measure % 8];
        ScoreEvent right{.part_name = "Piano",
                         .staff_number = 1,
                         .voice_id = "1",
                         .measure_number = measure,
                         .offset_in_measure = step * 0.5,
                         .absolute_offset = onset,
                         .duration_quarters = 0.5};
        if ((measure + step) % 13 == 0) {
            right.is_rest = true;
        } else if (step == 0 && measure % 3 == 0) {
            right.pitches_midi = {root + 24, root + 28, root + 31};
        } else {
            right.pitches_midi = {root + 24 + figure[(step + measure) % 8]};
        }
        for (int pitch : right.pitches_midi) right.pitches_spoken.push_back("pitch " + std::to_string(pitch));
        ScoreEvent left = right;
        left.staff_number = 2;
        left.voice_id = "5";
        left.is_rest = false;
        left.pitches_midi = {root + broken[step]};
        left.pitches_spoken = {"pitch " + std::to_string(left.pitches_midi.front())};
        document->events.push_back(right);
        document->events.push_back(left);
    }
    document->events.resize(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < document->events.size(); ++i) document->events[i].index = static_cast<int>(i);
    return document;
}

void analyse_long_score(benchmark::State& state) {
    const auto document = long_piano_score(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(brisel::analyse_score(document));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(analyse_long_score)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond);

// The profile and the insight at one event, as the summary and GPS commands ask them.
void queries_on_long_score(benchmark::State& state) {
    const auto analysis = brisel::analyse_score(long_piano_score(static_cast<int>(state.range(0))));
    const ScoreEvent& middle = analysis.document->events[analysis.document->events.size() / 2];
    for (auto _ : state) {
        benchmark::DoNotOptimize(analysis.profile());
        benchmark::DoNotOptimize(analysis.current_insight(middle));
    }
}
BENCHMARK(queries_on_long_score)->Arg(20000)->Unit(benchmark::kMillisecond);

// Every explanation command at one event: each scans the whole score afresh.
void explanations_on_long_score(benchmark::State& state) {
    const auto document = long_piano_score(static_cast<int>(state.range(0)));
    const auto analysis = std::make_shared<const brisel::ScoreAnalysis>(brisel::analyse_score(document));
    const brisel::Conductor conductor(document, analysis);
    const ScoreEvent& middle = document->events[document->events.size() / 2];
    for (auto _ : state) {
        benchmark::DoNotOptimize(conductor.gps(middle, 2));
        benchmark::DoNotOptimize(conductor.explain(middle));
        benchmark::DoNotOptimize(conductor.context(middle));
        benchmark::DoNotOptimize(conductor.harmony_description(middle, 2));
    }
}
BENCHMARK(explanations_on_long_score)->Arg(20000)->Unit(benchmark::kMillisecond);

// The find-similar command compares the cursor's run with every other run.
void similar_passage_on_long_score(benchmark::State& state) {
    const auto document = long_piano_score(static_cast<int>(state.range(0)));
    const ScoreEvent& middle = document->events[document->events.size() / 2];
    for (auto _ : state) benchmark::DoNotOptimize(brisel::find_similar_passage(*document, middle));
}
BENCHMARK(similar_passage_on_long_score)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
