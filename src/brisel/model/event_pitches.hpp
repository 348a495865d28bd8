// Small facts about one score event that the analysis and explanation code
// asks again and again.
#pragma once

#include "brisel/model/model.hpp"
#include "brisel/support/number_format.hpp"

#include <algorithm>
#include <tuple>

namespace brisel {

// A note or chord with at least one MIDI note: the events that sound.
inline bool is_pitched(const ScoreEvent& event) { return !event.is_rest && !event.sounding_pitches().empty(); }

// The greatest and smallest MIDI note of an event that has notes.
inline int top_pitch(const ScoreEvent& event) {
    return *std::max_element(event.sounding_pitches().begin(), event.sounding_pitches().end());
}
inline int bottom_pitch(const ScoreEvent& event) {
    return *std::min_element(event.sounding_pitches().begin(), event.sounding_pitches().end());
}

// The length in quarter notes rounded to thousandths, so that a triplet eighth
// stored as 0.33333 and one stored as 0.333334 compare equal.
inline double rounded_length(const ScoreEvent& event) { return round_half_even(event.duration_quarters, 3); }

// Events of one line share part, staff and voice.
inline auto line_of(const ScoreEvent& event) {
    return std::tie(event.part_index, event.staff_number, event.voice_id);
}

}  // namespace brisel
