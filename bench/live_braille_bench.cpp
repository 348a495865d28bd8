// The live braille line for one move on a keyboard staff of 200 measures: the
// first move on the staff (every measure translated, each once with and once
// without each of its events), the first visit of a single measure, and a move
// once the staff's measures are cached.
#include "brisel/speech_braille/live_braille.hpp"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace brisel;

class SilentKit final : public ScreenReaderKit {
    class Braille final : public BrailleOutput {
    public:
        void braille(std::string_view) override {}
    };
    class Speech final : public SpeechOutput {
    public:
        void speak(std::string_view, bool) override {}
        void output(std::string_view, std::optional<bool>) override {}
    };

public:
    std::unique_ptr<SpeechOutput> create_speech_output() override { return std::make_unique<Speech>(); }
    std::unique_ptr<BrailleOutput> create_braille_output() override { return std::make_unique<Braille>(); }
};

constexpr int MEASURES = 200;

// Right hand: eight eighths a measure with a chord and a tie; left hand: four
// quarter-note chords. In G major, 4/4, ordered as the loader orders a score.
std::shared_ptr<const ScoreDocument> keyboard_piece() {
    auto document = std::make_shared<ScoreDocument>();
    document->key_signatures[1] = "G major";
    document->time_signatures[1] = "4/4";
    const auto add = [&](int measure, double offset, double length, std::vector<int> midi, int staff) {
        ScoreEvent event;
        event.index = static_cast<int>(document->events.size());
        event.measure_number = measure;
        event.offset_in_measure = offset;
        event.absolute_offset = 4.0 * (measure - 1) + offset;
        event.duration_quarters = length;
        event.pitches_midi = std::move(midi);
        event.staff_number = staff;
        event.staff_label = staff == 1 ? "right hand" : "left hand";
        event.voice_id = staff == 1 ? "1" : "5";
        document->events.push_back(std::move(event));
    };
    for (int measure = 1; measure <= MEASURES; ++measure) {
        for (int eighth = 0; eighth < 8; ++eighth) {
            const double offset = eighth * 0.5;
            if (eighth == 3) add(measure, offset, 0.5, {67, 71, 74}, 1);
            else add(measure, offset, 0.5, {67 + (eighth * 5 + measure) % 12}, 1);
            if (eighth == 7) document->events.back().tie_type = "start";
            if (eighth % 2 == 0) add(measure, offset, 1.0, {43 + measure % 5, 50, 55}, 2);
        }
    }
    return document;
}

struct Reader {
    SilentKit kit;
    BrailleService channel{kit};
    LiveBrailleController controller{channel, {.width = 40}};
    std::shared_ptr<const ScoreDocument> document = keyboard_piece();

    Reader() {
        controller.configure(true, 40);
        controller.set_document(document);
    }
    const ScoreEvent& right_hand_event(int measure) const {
        return document->events[static_cast<std::size_t>((measure - 1) * 12)];
    }
};

void first_move_on_a_staff_of_200_measures(benchmark::State& state) {
    Reader reader;
    for (auto _ : state) {
        reader.controller.set_document(reader.document);
        benchmark::DoNotOptimize(reader.controller.show_event(&reader.right_hand_event(100)));
    }
}
BENCHMARK(first_move_on_a_staff_of_200_measures)->Unit(benchmark::kMillisecond);

void first_visit_of_one_measure(benchmark::State& state) {
    Reader reader;
    for (auto _ : state) {
        reader.controller.set_document(reader.document);
        benchmark::DoNotOptimize(reader.controller._measure({0, 1}, 100));
    }
}
BENCHMARK(first_visit_of_one_measure)->Unit(benchmark::kMicrosecond);

void cached_move_on_a_staff_of_200_measures(benchmark::State& state) {
    Reader reader;
    reader.controller.show_event(&reader.right_hand_event(1));
    int measure = 1;
    for (auto _ : state) {
        measure = measure % MEASURES + 1;
        benchmark::DoNotOptimize(reader.controller.show_event(&reader.right_hand_event(measure)));
    }
}
BENCHMARK(cached_move_on_a_staff_of_200_measures)->Unit(benchmark::kMicrosecond);

}  // namespace
