// Flattening the toolkit's score tree into a ScoreDocument.
//
// load_score (model.hpp) reads a file and hands the tree to
// document_from_score; every reader of the toolkit (MusicXML, compressed
// MusicXML, and Standard MIDI Files once it reads them) comes in through that
// one tree, so the flattening rules below hold for every format.
#pragma once

#include "brisel/model/model.hpp"
#include "notation/score.hpp"

#include <filesystem>
#include <string>

namespace brisel {

// Every note, chord and rest of every part, sorted by time, part, staff and
// voice and numbered in that order, with the marks written in each measure.
// `path` becomes the document's path, and its file name the title when the
// score has none.
ScoreDocument document_from_score(const notation::Score& score, const std::filesystem::path& path);

// A pitch as speech names it: "C sharp 4", "B flat 3", and "C4" for a
// natural. Each sign of the toolkit's name ("#", "-", "~") becomes its word
// with a blank on both sides, so a double sharp leaves two blanks between the
// words; the half flat's own sign stays as it is. The octave is appended as a
// number, so octave -1 (MIDI 0 to 11) reads "C-1", never "C flat 1".
std::string spoken_pitch_name(const notation::Pitch& pitch);

}  // namespace brisel
