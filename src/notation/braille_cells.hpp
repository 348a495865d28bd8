// Braille cells and the small signs built from them (inside the translator;
// callers use notation/braille.hpp).
//
// A cell is one character of the Unicode braille block: U+2800 plus one bit
// per dot (dot 1 is 0x01 … dot 6 is 0x20). The translator works on
// std::u32string, one character per cell, and turns it into UTF-8 only at its
// public edge.
#pragma once

#include "notation/key.hpp"
#include "notation/marks.hpp"
#include "notation/pitch.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace notation::braille {

using Cells = std::u32string;

inline constexpr char32_t blank_cell = U'\u2800';

// The cell of the dots named by their numbers: dots("145") is ⠙.
constexpr char32_t dots(std::string_view numbers) {
    char32_t cell = blank_cell;
    for (const char number : numbers)
        if (number >= '1' && number <= '8') cell |= char32_t{1} << (number - '1');
    return cell;
}

bool is_braille_cell(char32_t character);
// "no", "one", … "twelve", then digits: counts in explanations.
std::string number_words(int number);
// True when the cell has dot 1, 2 or 3: after a hand sign, clef sign, ending
// number or word-sign expression such a cell needs the separator ⠄ before it.
bool has_lower_dots(char32_t cell);

inline constexpr char32_t number_sign = dots("3456");
// 1234567890 as ⠁⠃⠉⠙⠑⠋⠛⠓⠊⠚ (upper) or ⠂⠆⠒⠲⠢⠖⠶⠦⠔⠴ (lower).
Cells upper_digits(std::uint64_t number);
Cells lower_digits(std::uint64_t number);
// The number sign and upper digits: ⠼⠁⠃ is 12.
Cells numeral(std::uint64_t number);
// a to z (either case) as literary braille letters; 0 for anything else.
char32_t letter_cell(char letter);

// Note values. A level counts halvings from the whole note: -1 breve, 0 whole,
// 1 half, 2 quarter, 3 eighth, … 8 the 256th.
inline constexpr int breve_level = -1;
inline constexpr int shortest_level = 8;
Rational level_length(int level, int dots = 0);
// "whole", "half", "quarter", "eighth", "16th", … "256th", "breve".
std::string level_name(int level);
// The written level of a MusicXML note type ("quarter" is 2); nullopt for a
// type braille music has no value for (long, maxima, 512th, …) or "".
std::optional<int> level_of_type(std::string_view type);

// The note cell of a letter in the value class of `level` (the whole note and
// the 16th share a cell, the half and the 32nd, …).
char32_t note_cell(char step, int level);
char32_t rest_cell(int level);

// The octave mark of a scientific octave (4 is middle C's, ⠐); below 1 and
// above 7 the first or seventh mark doubled.
Cells octave_mark(int octave);
// "the fourth octave", "the octave below the first", …
std::string octave_words(int octave);

// The accidental of an alteration in semitones (to the nearest quarter tone);
// "" for 0 unless `natural` asks for the natural sign.
Cells accidental_sign(double alter, bool natural);
// "sharp", "flat", "natural", "double sharp", "quarter-tone sharp", …
std::string accidental_words(double alter);

// The interval sign of a reduced interval number 2 to 8 (8 the octave, also
// written for a unison).
char32_t interval_cell(int number);
// "second", … "seventh", "octave", "unison".
std::string interval_words(int number);

// Signatures. `previous` is the key in force before (nullptr at the start);
// naturals cancel what the new key drops.
Cells key_signature_sign(const KeySignature& key, const KeySignature* previous);
std::string key_signature_words(const KeySignature& key, const KeySignature* previous);
Cells time_signature_sign(const TimeSignature& time);
std::string time_signature_words(const TimeSignature& time);

// A metronome mark: the C note cell of the beat unit with its dots, ⠶, and the
// number; empty when the mark has no beat unit or number.
Cells metronome_sign(const TempoMark& tempo);
std::string metronome_words(const TempoMark& tempo);

}  // namespace notation::braille
