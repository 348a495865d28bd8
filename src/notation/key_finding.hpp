// Major or minor: a key signature is shared by a major key and its relative
// minor (three flats: E flat major and C minor). Most files do not say which
// (MusicXML's <mode> is optional), so when the mode is not stated it is read
// from the music the signature governs, by a small fixed rule of three votes:
//
//   1. the lowest note sounding at the first onset of the passage,
//   2. the lowest note sounding at its last onset,
//      each voting for the key whose tonic it is (neither votes otherwise);
//   3. the seventh degree of the minor: the raised form (the leading tone, G
//      sharp in A minor) sounding more often than the natural form (G) votes
//      minor, less often votes major; as often (or neither) does not vote.
//
// More votes for minor than for major gives minor; a tie stays major. A
// stated mode always wins. The rule and its limits: docs/musical_analysis.md.
#pragma once

#include "notation/key.hpp"
#include "notation/marks.hpp"

#include <span>

namespace notation {

// A note as the rule hears it: when it begins and how long it lasts (in any
// one unit, quarter notes for instance) and its MIDI number.
struct SoundingNote {
    double onset = 0;
    double duration = 0;
    int midi = 60;
};

// Major or minor for a signature of `fifths` sharps (negative for flats) from
// the notes of the passage it governs, in any order; major for no notes.
Mode major_or_minor(int fifths, std::span<const SoundingNote> passage);

// The key of `signature` for its passage: the stated mode when the file
// states one, else major_or_minor. Raises KeyError as KeySignature::key does.
Key key_for_passage(const KeySignature& signature, std::span<const SoundingNote> passage);

}  // namespace notation
