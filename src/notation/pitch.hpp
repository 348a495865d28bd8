// Pitches: letter, alteration and octave, their MIDI numbers and their names.
//
// Names with signs follow one compact notation used throughout the toolkit:
// "#" sharp, "-" flat, "~" half sharp, "`" half flat, a sign written twice for
// a double accidental, then the octave: "C#4", "B-3", "E--4", "C~4", "G#~4".
// Names in words are for listeners: "C sharp", "E flat", "F double sharp".
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace notation {

// A pitch text or value that names no pitch; the message says which.
class PitchError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

struct Pitch {
    char step = 'C';   // 'A' to 'G'
    double alter = 0;  // in semitones: 1 sharp, -1 flat, 0.5 half sharp, -1.5 flat and a half
    int octave = 4;    // scientific octave: middle C is C4

    // Middle C is 60. A quarter-tone counts as the semitone above it (C half
    // sharp 4 is 61, B half flat 3 is 59); any other fraction rounds to the
    // nearest semitone.
    int midi() const;
    // 0 to 11, C = 0, from midi().
    int pitch_class() const;

    // "C#", "B-", "E--", "C~", "B`", "G#~". The alteration is named to the
    // nearest quarter-tone.
    std::string name() const;
    std::string name_with_octave() const;  // "C#4"
    // "C", "C sharp", "E flat", "F double sharp", "C half sharp",
    // "G sharp and a half"; the octave is not spoken.
    std::string name_in_words() const;

    // Reads name() or name_with_octave() back ("F#", "B-3", "c~4", "Bb5"): a
    // letter in either case, then signs ("#", "-", "~", "`", and "b" for flat),
    // then an optional octave of digits (4 when absent; a "-" is always a
    // flat, so octaves below 0 cannot be written). Raises PitchError otherwise.
    static Pitch parse(std::string_view text);

    // Spells a MIDI number for a key signature of `key_fifths` sharps
    // (negative for flats): black keys take sharps in sharp keys and flats in
    // flat keys; with no sharps or flats they read C#, E-, F#, G#, B-.
    // Numbers outside -12 to 143 raise PitchError.
    static Pitch from_midi(int midi, int key_fifths = 0);

    // The pitch `steps` letters and `semitones` semitones away (a B flat
    // clarinet's written D, moved -1 step and -2 semitones, sounds C). When
    // the two disagree by more than a double accidental, or no letter step is
    // given for a shift that is not whole octaves, the MIDI number wins and
    // is spelled as from_midi() does.
    Pitch transposed(int steps, int semitones) const;

    friend bool operator==(const Pitch&, const Pitch&) = default;
};

}  // namespace notation
