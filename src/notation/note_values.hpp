// Written note values: which note type and dots a length is written as.
//
// note_type_duration (marks.hpp) goes from a written value to its length;
// these go the other way, for scores whose lengths came from somewhere other
// than written notes (a MIDI file, a tree built in code).
#pragma once

#include "notation/rational.hpp"

#include <optional>
#include <string>
#include <vector>

namespace notation {

struct NoteValue {
    std::string type;  // "quarter", "eighth", … as MusicXML names them
    int dots = 0;

    friend bool operator==(const NoteValue&, const NoteValue&) = default;
};

// The single note (from a maxima to a 1024th, with up to `max_dots` dots)
// that lasts exactly `length` quarter notes; nullopt when there is none.
std::optional<NoteValue> note_value_of(Rational length, int max_dots = 3);

// `length` as a sum of single notes with at most one dot, the longest first
// (the greedy choice: 7/2 is a dotted half and an eighth). Lengths that no sum of
// notes down to the 1024th can make exactly end with what is left over as a
// piece of no type.
struct NoteValuePiece {
    NoteValue value;
    Rational length;

    friend bool operator==(const NoteValuePiece&, const NoteValuePiece&) = default;
};
std::vector<NoteValuePiece> split_into_note_values(Rational length);

}  // namespace notation
