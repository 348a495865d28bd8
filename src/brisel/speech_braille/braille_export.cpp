#include "brisel/speech_braille/braille_export.hpp"

#include "brisel/support/file_io.hpp"
#include "brisel/support/number_format.hpp"
#include "brisel/support/text.hpp"
#include "brisel/model/toolkit_items.hpp"
#include "brisel/base/utf8.hpp"
#include "notation/braille.hpp"
#include "notation/score_reader.hpp"

#include <unicode/uchar.h>

#include <exception>
#include <system_error>

namespace brisel {

namespace fs = std::filesystem;
namespace braille = notation::braille;

namespace {

// Raises `message` as a BrailleExportError carrying the error being handled
// as its cause. Call only inside a catch block.
[[noreturn]] void fail_with_cause(const std::string& message) {
    std::throw_with_nested(BrailleExportError(message));
}

bool mentions_untranscribable_text(std::string_view error_text) {
    const std::string lower = to_lower(error_text);
    return lower.find("cannot be transcribed") != std::string::npos || lower.find("character") != std::string::npos;
}

// Every line break, however it came, as CR LF.
std::string with_crlf_line_ends(std::string_view text) {
    std::string lf = replace_all(replace_all(text, "\r\n", "\n"), "\r", "\n");
    return replace_all(lf, "\n", "\r\n");
}

// 7-bit ASCII: a character ASCII cannot hold becomes "?".
std::string as_ascii(std::string_view text) {
    std::string ascii;
    ascii.reserve(text.size());
    for (const char32_t c : to_utf32(text)) ascii += c < 0x80 ? static_cast<char>(c) : '?';
    return ascii;
}

bool is_letter_or_digit(char32_t c) {
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

std::string translated_score_text(const ScoreDocument& document, int max_line_length,
                                  std::vector<std::string>* unwritten) {
    try {
        notation::Score score = notation::read_score_file(document.path);
        _sanitize_braille_metadata(score, document.path);
        braille::Options options = braille::transcriber_options(max_line_length);
        braille::Translation translation;
        try {
            translation = braille::translate_score_noting(score, options);
        } catch (const std::exception& error) {
            // Literary braille could not write some text of the heading: the
            // music is still worth having, without the heading.
            if (!mentions_untranscribable_text(error.what())) throw;
            options.show_heading = false;
            translation = braille::translate_score_noting(score, options);
        }
        if (unwritten != nullptr) *unwritten = std::move(translation.unwritten);
        return braille::to_braille_ascii(translation.braille);
    } catch (const std::exception& error) {
        fail_with_cause("Braille music export failed: " + std::string(error.what()));
    }
}

}  // namespace

std::string _braille_safe_text(std::string_view value) {
    const std::string spaced = collapse_white_space(replace_all(replace_all(value, "_", " "), "-", " "));
    std::u32string kept;
    for (const char32_t c : to_utf32(spaced))
        if (is_letter_or_digit(c) || c == U' ' || c == U'.' || c == U',' || c == U'\'' || c == U'(' || c == U')')
            kept += c;
    return to_utf8(kept);
}

void _sanitize_braille_metadata(notation::Score& score, const fs::path& source_path) {
    std::string fallback_title = _braille_safe_text(source_path.stem().string());
    if (fallback_title.empty()) fallback_title = "Music score";
    notation::Metadata& metadata = score.metadata;
    for (std::string* field :
         {&metadata.work_title, &metadata.movement_title, &metadata.movement_number, &metadata.composer})
        if (!field->empty()) *field = _braille_safe_text(*field);
    // The translator's title is the work title, else the movement's.
    if (metadata.title().empty()) metadata.work_title = fallback_title;
}

fs::path export_score_to_brf(const ScoreDocument& document, const fs::path& destination, int max_line_length,
                             std::vector<std::string>* unwritten) {
    const fs::path output_path = destination;
    const std::string braille_ascii = translated_score_text(document, max_line_length, unwritten);
    // The file's name as the user chose it; a path ending in a separator has none.
    const std::string name = output_path.has_filename() ? output_path.filename().string() : output_path.string();
    try {
        // A temporary file beside the destination, renamed into place: a
        // failure never leaves a truncated file. The folder is the user's
        // choice, so a missing one is an error rather than made.
        replace_file(output_path, as_ascii(with_crlf_line_ends(braille_ascii)), MissingFolder::fail);
    } catch (const fs::filesystem_error& error) {
        fail_with_cause("Could not write " + name + ": " + error.code().message());
    } catch (const std::exception& error) {
        fail_with_cause("Could not write " + name + ": " + error.what());
    }
    return output_path;
}

FocusedBraille focused_item_to_braille(const ScoreDocument& document, const ScoreEvent& event) {
    notation::Measure measure(event.measure_number);
    // A signature the toolkit does not accept is left out of the preview.
    try {
        if (const auto time = time_signature_from_text(document.time_signature_for(event)))
            measure.insert(notation::Rational(), *time);
    } catch (const std::exception&) {
    }
    try {
        if (const auto key = key_signature_from_text(document.written_key_for(event)))
            measure.insert(notation::Rational(), *key);
    } catch (const std::exception&) {
    }
    // The event alone and untied: a tie would point at a note the preview lacks.
    measure.insert(toolkit_offset(event), event_to_toolkit_item(event, false));
    notation::Part part;
    part.insert(notation::Rational(), measure);

    FocusedBraille result;
    try {
        // The preview is of one item: a value braille cannot write is the
        // failure to report, not a transcriber's note.
        const braille::Translation translation = braille::translate_part_noting(part, music_alone_options(BRF_LINE_LENGTH));
        if (!translation.unwritten.empty()) throw braille::BrailleError(translation.unwritten.front());
        result.unicode_braille = trim(translation.braille);
        result.ascii_braille = trim(braille::to_braille_ascii(result.unicode_braille));
        result.explanation = trim(braille::translate_part(part, music_alone_options(BRF_LINE_LENGTH, true)));
    } catch (const std::exception& error) {
        fail_with_cause("Could not translate the focused item: " + std::string(error.what()));
    }
    return result;
}

std::string FocusedBraille::display_text(const ScoreEvent& event) const {
    const auto or_else = [](const std::string& text, const char* missing) { return text.empty() ? std::string(missing) : text; };
    const std::vector<std::string> entries = {
        "Focused item: " + event.event_name(),
        "Measure " + std::to_string(event.measure_number) + ", beat " + general_number(event.beat_number()) + "; " +
            event.hand_name() + "; voice " + event.voice_id + ".",
        "",
        "Unicode Braille:",
        or_else(unicode_braille, "No Braille cells were produced."),
        "",
        "BRF / ASCII Braille:",
        or_else(ascii_braille, "No ASCII Braille was produced."),
        "",
        "Translation explanation:",
        or_else(explanation, "No explanation was produced."),
        "",
        "Note: Braille music is contextual. The full-score export may include octave, hand, signature, grouping, and "
        "continuation signs that are not needed in this isolated preview.",
    };
    return join(entries, "\n");
}

}  // namespace brisel
