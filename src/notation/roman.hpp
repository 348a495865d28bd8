// Roman numerals: a chord read as a scale degree of a key.
//
// The chord's root is the one chord.hpp chooses, so a numeral always agrees
// with the chord's spoken name. The degree of a root spelled as the score
// writes it is its letter counted from the tonic's letter, and its alteration
// the difference from that letter in the key's scale: F sharp in B flat major
// is a raised fifth degree, never a lowered sixth. A root known only by its
// pitch class is read from one fixed table for major and one for minor.
// Church modes read as the major or minor key of their tonic, by their third;
// chromatic roots carry "flat " or "sharp " in words. The numeral's case gives the quality (upper case major,
// lower case minor) with marks for the rest ("o" diminished, "ø"
// half-diminished, "+" augmented, "maj" a major seventh); inversions are
// figured 6 and 6/4 for triads, 7, 6/5, 4/3 and 4/2 for seventh chords. The
// rules with examples: docs/roman-numerals.md.
#pragma once

#include "notation/chord.hpp"
#include "notation/key.hpp"

#include <string>

namespace notation {

// Where a root stands in a key: scale degree 1 to 7, and its alteration in
// semitones against the key's own reading of that degree (-1 flat, +1 sharp,
// -2 and +2 for a double flat or sharp of a spelled root).
struct ScaleDegree {
    int degree = 1;
    int alteration = 0;

    friend bool operator==(const ScaleDegree&, const ScaleDegree&) = default;
};

struct RomanNumeral {
    std::string figure;  // "V6/5", "viio7", "flat VI", "Imaj7", "Vsus4"
    ScaleDegree root;    // the root's degree (1 to 7) and its alteration

    int scale_degree() const { return root.degree; }

    friend bool operator==(const RomanNumeral&, const RomanNumeral&) = default;
};

// The degree of a root pitch class (0 to 11, C = 0) in `key`.
ScaleDegree degree_of_root(int root_pitch_class, const Key& key);
// The degree of a root as it is spelled: by its letter and alteration against
// the key's scale. In minor the leading tone (G sharp in A minor) is the
// seventh degree itself, as the subtonic is. A root altered by more than a
// double sharp or flat from its degree, or by a quarter-tone, is read by its
// pitch class.
ScaleDegree degree_of_root(const Pitch& root, const Key& key);

// The chord read in `key`, its root known by its pitch class. Raises
// ChordError when the notes form no chord of the table (chord.hpp).
RomanNumeral roman_numeral(const Chord& chord, const Key& key);
// The same, its root spelled as the score writes it: `spelled_root` when it
// is of the root's pitch class (any octave), else the root's pitch class.
RomanNumeral roman_numeral(const Chord& chord, const Key& key, const Pitch& spelled_root);

}  // namespace notation
