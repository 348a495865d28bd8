// Writing a score tree as MusicXML 4.0 (partwise), for the engraver to draw
// scores that come from other formats (a MIDI file) and for other programs.
//
// Our own reader reads the text back to the same notes, rests, marks and
// positions: one <divisions> per part fine enough for every length of the
// score, voices one after another with <backup> between them, marks where
// they stand, and every note written with its type, dots, tuplet, ties,
// slurs, articulations and staff. Where the tree gives no note type (a tree
// built in code), the type comes from the length.
#pragma once

#include "notation/score.hpp"

#include <filesystem>
#include <stdexcept>
#include <string>

namespace notation {

class WriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The MusicXML text, UTF-8. Raises WriteError when the score's lengths are
// too finely divided to be written as whole numbers of divisions.
std::string write_musicxml(const Score& score);

// Writes the text over `path` (creating the file or replacing its content)
// and returns the path written. Raises WriteError "Could not write NAME: …".
std::filesystem::path write_musicxml_file(const Score& score, const std::filesystem::path& path);

}  // namespace notation
