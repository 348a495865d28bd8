// Keys: a tonic and a mode, named in words a listener understands.
//
// A key signature of f sharps (negative for flats) names a key once its mode
// is known: "E flat major" (-3, major), "F sharp minor" (3, minor), "D dorian"
// (0, dorian). A signature whose file states no mode is named as major. The
// same words parse back, so key texts can travel as text between the parts of
// the program.
#pragma once

#include "notation/pitch.hpp"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace notation {

// A key that cannot be named or a text that names no key.
class KeyError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

enum class Mode { major, minor, ionian, dorian, phrygian, lydian, mixolydian, aeolian, locrian };

// "major", "minor", "dorian", …
std::string mode_name(Mode mode);
// The mode words of mode_name() in any case; nullopt for anything else.
std::optional<Mode> parse_mode(std::string_view text);

struct Key {
    Pitch tonic{'C', 0, 4};  // the octave carries no meaning
    Mode mode = Mode::major;

    // The key of a signature of `fifths` sharps (negative for flats) in
    // `mode`. Raises KeyError when the tonic would need more than a double
    // sharp or flat (beyond about 19 sharps or 15 flats).
    static Key from_signature(int fifths, Mode mode = Mode::major);

    // Reads what name() writes, and the same with signs: "E flat major",
    // "F sharp minor", "C", "e flat", "Bb major", "F# minor", "B- major",
    // "D dorian". A text without a mode word is major. Case and blanks around
    // words do not matter. Raises KeyError for anything else ("unknown",
    // "3 sharps", "H major").
    static Key parse(std::string_view text);

    // The number of sharps of this key's signature (negative for flats).
    int fifths() const;
    // "E flat major", "F sharp minor", "C major", "D dorian".
    std::string name() const;
    // The pitch of scale degree 1 to 7 of the key's own scale (the tonic is
    // degree 1, its dominant degree 5); in octave 4 or the octave above, in
    // ascending order from the tonic. Raises KeyError for other degrees.
    Pitch scale_degree(int degree) const;

    friend bool operator==(const Key&, const Key&) = default;
};

// The signature a transposing part's written signature sounds at concert
// pitch: the part's notes sound `steps` letters and `semitones` semitones
// away from where they are written (a B flat clarinet: -1 and -2, so its
// written D major, two sharps, sounds C major, none). Whole octaves change
// nothing. A shift whose letters and semitones disagree by more than a double
// accidental, or that gives semitones without letters, is taken as the
// interval nearest on the line of fifths (a tritone as six sharps).
int sounding_fifths(int written_fifths, int steps, int semitones);

}  // namespace notation
