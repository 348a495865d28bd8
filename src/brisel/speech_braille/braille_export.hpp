// Braille for the reading commands: the open score exported as a
// braille-ready file (BRF), and the braille of the focused item.
//
// The export reads the score file again, cleans its title and composer texts
// so that literary braille can write them, translates the whole score and
// writes it as Braille ASCII: 7-bit ASCII, at most 40 cells a line, CR LF line
// ends. The file is written to a temporary file beside the destination and
// renamed into place, so a failed export never leaves a truncated file.
#pragma once

#include "brisel/model/model.hpp"
#include "notation/score.hpp"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace brisel {

// What went wrong, in words shown to the user unchanged. The causing error
// stays reachable through std::rethrow_if_nested.
class BrailleExportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The braille of one focused note, chord or rest, alone in its measure with
// the time and key signatures in force.
struct FocusedBraille {
    std::string unicode_braille;  // trimmed of white space; blank cells stay
    std::string ascii_braille;    // the same cells in Braille ASCII, trimmed
    std::string explanation;      // the translator's account of its reading, trimmed

    // Thirteen lines for a read-only window: the item, where it is, the
    // Unicode braille, the Braille ASCII, the explanation and a note.
    std::string display_text(const ScoreEvent& event) const;

    friend bool operator==(const FocusedBraille&, const FocusedBraille&) = default;
};

inline constexpr int BRF_LINE_LENGTH = 40;

// Writes the score file of `document` as a BRF file at `destination` (an
// existing file is replaced; no extension is added) and returns the path
// written. Safe on a background thread: it reads only the document's path.
// Raises BrailleExportError: "Braille music export failed: …" when the score
// cannot be read or translated, "Could not write NAME: …" when the file
// cannot be written. The export writes the transcriber's compact forms. A
// measure holding a value braille music cannot write does not stop it: the
// file has a transcriber's note in that measure's place, and each such
// measure is told in `unwritten` when given ("Measure 12 of the part Flute
// has …, which braille music cannot write.").
std::filesystem::path export_score_to_brf(const ScoreDocument& document, const std::filesystem::path& destination,
                                          int max_line_length = BRF_LINE_LENGTH,
                                          std::vector<std::string>* unwritten = nullptr);

// The focused event's braille. Raises BrailleExportError "Could not translate
// the focused item: …" when the translator fails; an error of the toolkit
// while making the event's item reaches the caller unchanged.
FocusedBraille focused_item_to_braille(const ScoreDocument& document, const ScoreEvent& event);

// Only letters, digits, spaces and . , ' ( ) of a text, after "_" and "-"
// became spaces and white space was collapsed: what literary braille can
// always write in a heading.
std::string _braille_safe_text(std::string_view value);

// Cleans the title, movement name, movement number and composer of the
// parsed score; an empty title becomes the cleaned file name of
// `source_path` without its extension, or "Music score".
void _sanitize_braille_metadata(notation::Score& score, const std::filesystem::path& source_path);

}  // namespace brisel
