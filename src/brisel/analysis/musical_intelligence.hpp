// Music-theory remarks about the event under the cursor: its Roman numeral
// and harmonic function in the key, the cadence it closes, the texture around
// it, a motif it repeats, and what the notation says about it. Each remark is
// one sentence without its closing full stop, or empty when there is nothing
// to say; rich_explanation adds the full stops. Pure functions of the score
// (a document, or a document with its index) and the event.
#pragma once

#include "brisel/analysis/score_index.hpp"
#include "brisel/model/model.hpp"
#include "notation/key.hpp"

#include <optional>
#include <string>
#include <vector>

namespace brisel {

// "Roman numeral V7, serving a likely dominant function in C major", or
// without the function clause for degrees 3 and 6. The degree is that of the
// root as the score spells it ("sharp vo" for F sharp in B flat major). Empty when fewer than
// three pitch classes sound, the measure's key cannot be read, or the notes
// form no known chord.
std::string harmonic_function(ScoreLookup score, const ScoreEvent& event);

// Whether the step from the previous harmony to this one suggests an
// authentic, half, plagal or deceptive cadence; only the roots count.
std::string cadence_description(ScoreLookup score, const ScoreEvent& event);

// What the notation says about the event: tie, grace note, tuplet, slur,
// clef change, repeat barline, pickup measure, in that order.
std::vector<std::string> notation_facts(const ScoreEvent& event);

// The texture at the event's instant: one line, several parts together or
// independent, or whether the event carries the upper line of its part.
std::string texture_description(ScoreLookup score, const ScoreEvent& event);

// Whether the `length` events of the line starting at the event repeat
// (exactly or transposed) `length` earlier events of the same line.
std::string transposed_motif_description(ScoreLookup score, const ScoreEvent& event, int length = 4);

// `base` followed by every remark above that is not empty, each with its full
// stop, joined by single blanks and trimmed.
std::string rich_explanation(ScoreLookup score, const ScoreEvent& event, const std::string& base);

namespace detail {

// The key in force at the event's measure, read from its key text ("E flat
// major", "D dorian"); nullopt for "unknown", "N sharps" or anything else
// that names no key.
std::optional<notation::Key> key_object(const ScoreDocument& document, const ScoreEvent& event);

// `text` followed by each non-empty remark with a full stop added, joined by
// single blanks, with white space around the whole removed.
std::string with_remarks(const std::string& text, const std::vector<std::string>& remarks);

}  // namespace detail

}  // namespace brisel
