// What one navigation key costs on a long score: the moves along a line walk
// from the cursor, the others scan the whole event list (there is no index
// by staff, voice or measure); counting the distinct measure numbers is what
// a move's wording would cost without the count the analysis keeps.
#include "brisel/navigation/navigation_moves.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace brisel;

// A piano piece of 2,000 measures: per measure four right-hand quarter notes,
// two left-hand half notes and a second right-hand voice's whole note.
std::vector<ScoreEvent> long_piano_score() {
    std::vector<ScoreEvent> events;
    auto add = [&](int measure, double offset, int staff, const char* voice, int pitch) {
        ScoreEvent event;
        event.index = static_cast<int>(events.size());
        event.part_name = "Piano";
        event.staff_number = staff;
        event.voice_id = voice;
        event.measure_number = measure;
        event.offset_in_measure = offset;
        event.pitches_midi = {pitch};
        event.pitches_spoken = {"C4"};
        events.push_back(event);
    };
    for (int measure = 1; measure <= 2000; ++measure) {
        for (int beat = 0; beat < 4; ++beat) {
            add(measure, beat, 1, "1", 72 + beat);
            if (beat == 0) add(measure, beat, 1, "2", 64);
            if (beat % 2 == 0) add(measure, beat, 2, "5", 48);
        }
    }
    return events;
}

const std::vector<ScoreEvent>& score() {
    static const std::vector<ScoreEvent> events = long_piano_score();
    return events;
}

const ScoreEvent& middle() { return score()[score().size() / 2]; }

void move_along_the_line(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(navigation::along_current_line(score(), middle(), 1));
}
BENCHMARK(move_along_the_line)->Unit(benchmark::kMicrosecond);

void move_to_the_line_end(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(navigation::to_line_boundary(score(), middle(), 1, false));
}
BENCHMARK(move_to_the_line_end)->Unit(benchmark::kMicrosecond);

void switch_staff(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(navigation::to_other_staff(score(), middle(), 1));
}
BENCHMARK(switch_staff)->Unit(benchmark::kMicrosecond);

void count_measures(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(brisel::measures_moved_through(score()));
}
BENCHMARK(count_measures)->Unit(benchmark::kMicrosecond);

}  // namespace
