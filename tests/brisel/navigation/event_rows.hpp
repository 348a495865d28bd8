// Scores written as event lists, one row per event in list order, for the
// tests of the cursor and its moves: what they read (part, staff, voice,
// measure, position, pitches) is what a row says.
#pragma once

#include "brisel/model/model.hpp"
#include "support/score_builder.hpp"

#include <memory>
#include <string>
#include <vector>

namespace brisel::test {

struct EventRow {
    int part = 0;
    int staff = 1;
    std::string voice = "1";
    int measure = 1;
    double offset = 0.0;      // quarter notes into the measure
    std::vector<int> pitches;  // MIDI numbers; none for a rest
    double duration = 1.0;
};

// Each row's index is its place in the list; a 4/4 bar gives the absolute offsets.
inline std::shared_ptr<const ScoreDocument> rows_document(const std::vector<EventRow>& rows) {
    ScoreDocument document;
    document.title = "Rows";
    for (const auto& row : rows) {
        ScoreEvent event;
        event.index = static_cast<int>(document.events.size());
        event.part_index = row.part;
        event.part_name = row.part == 0 ? "Piano" : "Flute";
        event.staff_number = row.staff;
        event.voice_id = row.voice;
        event.measure_number = row.measure;
        event.offset_in_measure = row.offset;
        event.absolute_offset = 4.0 * (row.measure - 1) + row.offset;
        event.duration_quarters = row.duration;
        event.pitches_midi = row.pitches;
        for (int pitch : row.pitches) event.pitches_spoken.push_back(spoken_pitch(pitch));
        event.is_rest = row.pitches.empty();
        document.events.push_back(std::move(event));
    }
    return std::make_shared<const ScoreDocument>(std::move(document));
}

}  // namespace brisel::test
