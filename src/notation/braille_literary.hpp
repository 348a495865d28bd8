// Text in braille: the heading's literary braille through liblouis, and the
// letters of word-sign expressions inside the music (inside the translator;
// callers use notation/braille.hpp).
#pragma once

#include "notation/braille_cells.hpp"

#include <string>
#include <string_view>

namespace notation::braille {

// The literary braille table: Unified English Braille, grade 1 (see
// docs/braille.md for why).
inline constexpr const char* literary_table = "en-ueb-g1.ctb";

// `text` (UTF-8) in literary braille, spaces as blank cells. A character the
// table cannot write raises BrailleError: 'The character "X" (U+0058) in the
// `what` cannot be transcribed into braille.'
Cells literary_braille(std::string_view text, std::string_view what);
// The same, leaving out the characters the table cannot write.
Cells literary_braille_lenient(std::string_view text);

// The text of a word-sign expression: letters without their accents, digits
// as numbers, a full stop as ⠄, other punctuation as literary braille writes
// it (a comma ⠂, "!" ⠖, parentheses ⠐⠣ … ⠐⠜), words separated by blank
// cells; anything else is left out.
struct ExpressionText {
    Cells cells;
    // It holds punctuation other than full stops and apostrophes: a reader
    // could take such a cell for a sign of the music, so the expression is
    // enclosed.
    bool punctuated = false;
};
ExpressionText expression_text(std::string_view text);

// UTF-8 and cells: only the edges of the translator convert.
std::string to_utf8(const Cells& cells);
Cells from_utf8(std::string_view text);

}  // namespace notation::braille
