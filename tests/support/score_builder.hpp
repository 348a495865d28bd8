// Hand-built scores for the analysis tests: notes and rests are added in any
// order and come out as a document ordered and numbered the way the loader
// orders a score (onset, part, staff, voice, order added).
#pragma once

#include "brisel/model/model.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace brisel::test {

// Where an event lies; without a measure number it is worked out from a 4/4 bar.
struct Place {
    int part = 0;
    int staff = 1;
    std::string voice = "1";
    std::optional<int> measure;
    std::string part_name = "Piano";
};

// "C4", "C sharp 4", "B flat 3", as the loader speaks a pitch.
inline std::string spoken_pitch(int midi) {
    static const std::array<const char*, 12> names = {"C",        "C sharp ", "D",       "E flat ", "E",       "F",
                                                      "F sharp ", "G",        "A flat ", "A",       "B flat ", "B"};
    const int octave = (midi >= 0 ? midi / 12 : (midi - 11) / 12) - 1;
    return names[static_cast<std::size_t>(((midi % 12) + 12) % 12)] + std::to_string(octave);
}

class ScoreBuilder {
public:
    explicit ScoreBuilder(std::string title = "Study") { document_.title = std::move(title); }

    // A note (one pitch) or chord (several) at `onset` quarter notes from the start.
    ScoreBuilder& notes(std::vector<int> midi, double onset, double duration, Place place = {}) {
        ScoreEvent event = base(onset, duration, place);
        for (int pitch : midi) event.pitches_spoken.push_back(spoken_pitch(pitch));
        event.pitches_midi = std::move(midi);
        return add(std::move(event));
    }
    ScoreBuilder& note(int midi, double onset, double duration, Place place = {}) {
        return notes({midi}, onset, duration, std::move(place));
    }
    ScoreBuilder& rest(double onset, double duration, Place place = {}) {
        ScoreEvent event = base(onset, duration, place);
        event.is_rest = true;
        return add(std::move(event));
    }
    // Any event exactly as given (for fields the helpers above do not set).
    ScoreBuilder& add(ScoreEvent event) {
        added_.push_back(std::move(event));
        return *this;
    }
    ScoreBuilder& key(int measure, std::string text) {
        document_.key_signatures[measure] = std::move(text);
        return *this;
    }
    ScoreBuilder& time(int measure, std::string text) {
        document_.time_signatures[measure] = std::move(text);
        return *this;
    }

    ScoreDocument document() const {
        ScoreDocument built = document_;
        std::vector<ScoreEvent> events = added_;
        std::stable_sort(events.begin(), events.end(), [](const ScoreEvent& a, const ScoreEvent& b) {
            if (a.absolute_offset != b.absolute_offset) return a.absolute_offset < b.absolute_offset;
            if (a.part_index != b.part_index) return a.part_index < b.part_index;
            if (a.staff_number != b.staff_number) return a.staff_number < b.staff_number;
            return a.voice_id < b.voice_id;
        });
        for (std::size_t i = 0; i < events.size(); ++i) events[i].index = static_cast<int>(i);
        built.events = std::move(events);
        return built;
    }
    std::shared_ptr<const ScoreDocument> shared() const { return std::make_shared<const ScoreDocument>(document()); }

private:
    static ScoreEvent base(double onset, double duration, const Place& place) {
        ScoreEvent event;
        event.part_index = place.part;
        event.part_name = place.part_name;
        event.staff_number = place.staff;
        event.voice_id = place.voice;
        event.measure_number = place.measure ? *place.measure : static_cast<int>(std::floor(onset / 4.0)) + 1;
        event.absolute_offset = onset;
        event.offset_in_measure = place.measure ? 0.0 : onset - 4.0 * (event.measure_number - 1);
        event.duration_quarters = duration;
        return event;
    }

    ScoreDocument document_;
    std::vector<ScoreEvent> added_;
};

// The first event of the document at `onset` on `staff` (the test's own lookup).
inline const ScoreEvent& event_at(const ScoreDocument& document, double onset, int staff = 1) {
    for (const auto& event : document.events)
        if (event.absolute_offset == onset && event.staff_number == staff) return event;
    throw std::out_of_range("no event at that onset on that staff");
}

}  // namespace brisel::test
