// Major or minor: a key signature is shared by a major key and its relative
// minor (three flats: E flat major and C minor). Many files do not say which
// (MusicXML's <mode> is optional), so when the mode is not stated it is read
// from the music the signature governs:
//
//   1. the close: when the lowest note sounding at the passage's last onset
//      is the tonic of either key, that key it is, as a cadence says;
//   2. otherwise three witnesses each name one mode or stay silent:
//      - the close again: the mode whose third above the closing bass the
//        passage sounds longer (a minor third minor, a major third major),
//        as a modal final or a half close shows its mode;
//      - the opening: the lowest note sounding at the first onset, when it is
//        the tonic of either key;
//      - the profile: the passage's pitch classes, weighted by how long they
//        sound, correlate better with the major key's profile or with the
//        minor key's (Aarden's profiles of a large corpus of melodies);
//      the mode named by more witnesses wins; between one and one the close
//      decides, without it the profile; with no witness at all, major.
//
// A stated mode always wins. The rule and its limits: docs/musical_analysis.md.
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
