// The three questions a reader asks about the event under the cursor, each
// answered with one text to speak and braille: where it lies (the Musical
// GPS), what it is (the explanation) and what surrounds it (the context).
// They share one heuristic, whether the event belongs to the melody. Pure
// functions of the score (a document, or a document with its index) and the
// event, beside the harmony recognition of wow.hpp.
#pragma once

#include "brisel/analysis/score_index.hpp"
#include "brisel/model/model.hpp"

#include <string>

namespace brisel {

// True when the event is pitched, sounds the highest note of its instant, and
// lies on the upper staff of those sounding.
bool is_estimated_melody(ScoreLookup score, const ScoreEvent& event);

// Level 0: measure, beat, event and hand. Level 1: title, measure, beat,
// hand, voice, event, length, role, harmony and phrase region. Any other
// level: level 1 followed by key, time signature, tempo and the markings
// (ending with a blank).
std::string musical_gps(ScoreLookup score, const ScoreEvent& event, int level = 1);

// A few whole sentences: the event, its role, its harmony, its phrase region,
// and its dynamic and articulations when marked.
std::string explain_event(ScoreLookup score, const ScoreEvent& event);

// The phrase region and what remains of it, the direction of the nearby line,
// how many lines sound, the harmony and the role.
std::string context_description(ScoreLookup score, const ScoreEvent& event);

}  // namespace brisel
