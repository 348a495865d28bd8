// Inside of the reader (not for other callers): MusicXML text to a score tree.
#pragma once

#include "notation/score.hpp"

#include <string_view>

namespace notation::musicxml {

// Partwise or timewise MusicXML. Raises std::runtime_error whose message is
// the reason written for the user, with the part and measure where it lies
// ("in measure 3 of part Flute, a note has no pitch, rest or unpitched element").
Score parse(std::string_view bytes);

}  // namespace notation::musicxml
