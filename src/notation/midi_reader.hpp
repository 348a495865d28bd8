// Turning the messages of a Standard MIDI File into the score tree: parts
// from tracks and channels, measures from the time signatures, keys and
// tempo marks from the meta events, and written rhythm from performed times.
// docs/midi-reading.md gives every rule, with examples that the tests check.
#pragma once

#include "notation/midi_parser.hpp"
#include "notation/score.hpp"

namespace notation::midi {

// Raises std::runtime_error with a reason a user understands ("it holds no
// notes", "its music lasts more than 10000 measures, …").
Score read_score(const File& file);

}  // namespace notation::midi
