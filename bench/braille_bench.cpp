// The braille translator's cost where users wait for it: translating and
// exporting a whole score, and the live braille line's first visit of a measure (one translation
// of the measure and one without each of its events).
#include "notation/braille.hpp"
#include "notation/score_reader.hpp"

#include "corpus_files.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace notation;

void translate_largest_corpus_score(benchmark::State& state) {
    const Score score = read_score_file(bench_corpus::largest_musicxml_file());
    for (auto _ : state) benchmark::DoNotOptimize(braille::translate_score(score));
}
BENCHMARK(translate_largest_corpus_score)->Unit(benchmark::kMillisecond);

// The same score as the braille export writes it, with the transcriber's
// compact forms (doubling, measure repeats, grouping).
void export_largest_corpus_score(benchmark::State& state) {
    const Score score = read_score_file(bench_corpus::largest_musicxml_file());
    const braille::Options options = braille::transcriber_options();
    for (auto _ : state) benchmark::DoNotOptimize(braille::translate_score(score, options));
}
BENCHMARK(export_largest_corpus_score)->Unit(benchmark::kMillisecond);

// Sixteen events as the live line builds them: notes, a chord, a rest and a
// tie, from MIDI numbers, in 4/4 sixteenths and eighths.
Measure sixteen_events() {
    Measure measure(12);
    Rational at;
    for (int i = 0; i < 16; ++i) {
        const Rational length(1, 4);
        Event event = i == 5    ? Event::chord_from_midi({60, 64, 67}, length)
                      : i == 9  ? Event::rest(length)
                                : Event::note_from_midi(60 + (i * 5) % 17, length);
        if (i == 14) event.set_tie(Tie::from_type("start"));
        measure.insert(at, event);
        at += length;
    }
    return measure;
}

std::string translate_alone(const Measure& measure) {
    Part part;
    part.insert(Rational(), measure);
    braille::Options options;
    options.show_heading = false;
    options.show_first_measure_number = false;
    options.max_line_length = 200;
    return braille::translate_part(part, options);
}

void first_visit_of_a_measure_of_sixteen_events(benchmark::State& state) {
    const Measure measure = sixteen_events();
    for (auto _ : state) {
        benchmark::DoNotOptimize(translate_alone(measure));
        for (std::size_t i = 0; i < measure.events.size(); ++i) {
            Measure reduced = measure;
            reduced.events.erase(reduced.events.begin() + static_cast<std::ptrdiff_t>(i));
            benchmark::DoNotOptimize(translate_alone(reduced));
        }
    }
}
BENCHMARK(first_visit_of_a_measure_of_sixteen_events)->Unit(benchmark::kMicrosecond);

}  // namespace
