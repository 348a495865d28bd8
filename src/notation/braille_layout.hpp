// Laying braille music out in lines (inside the translator; callers use
// notation/braille.hpp): a single staff line by line, several staves bar over
// bar, centred heading lines, and the text with or without explanations.
#pragma once

#include "notation/braille_measure.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace notation::braille {

// A line of braille as its signs; blank cells are signs without a meaning.
using Line = std::vector<Sign>;

Sign blank_sign(std::size_t count = 1);
// What sets a unit apart from the unit before it: a blank cell, after the
// music hyphen where the blank lies inside the measure; nothing without a blank.
std::vector<Sign> space_signs(const Unit& unit);

// One measure of one staff, ready to be laid out: the signs that stand alone
// before it (a key or time signature, a metronome mark) are its first units.
struct MeasureBlock {
    int number = 0;
    std::vector<Unit> units;
};

struct LayoutOptions {
    std::size_t width = 40;
    bool number_first = true;  // the first line's measure number
};

// Line by line: each line that begins a measure begins with its number;
// measures move to the next line whole when they fit there, and are divided
// with the music hyphen when they do not.
std::vector<Line> lay_out_line_by_line(const std::vector<MeasureBlock>& blocks, const LayoutOptions& options);

// Bar over bar: `columns[m][s]` is measure m of staff s; each staff's lines
// open with `openings[s]` (a hand or clef sign).
std::vector<Line> lay_out_bar_over_bar(const std::vector<std::vector<MeasureBlock>>& columns,
                                       const std::vector<Sign>& openings, const LayoutOptions& options);

// Literary text centred, wrapped at blanks into lines of at most `width` cells.
std::vector<Line> centred_lines(const Cells& text, const std::string& meaning, std::size_t width);

// The lines as UTF-8, each without blanks at its end; in explanation mode each
// line is followed by its explained signs.
std::string render_lines(const std::vector<Line>& lines, bool explanation);

}  // namespace notation::braille
