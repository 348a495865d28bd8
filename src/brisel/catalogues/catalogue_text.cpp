#include "brisel/catalogues/catalogue_text.hpp"

#include "brisel/support/number_format.hpp"
#include "brisel/support/text.hpp"
#include "brisel/base/utf8.hpp"

#include <cmath>

namespace brisel::catalogues {

namespace {

bool is_control(char32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

// The marks, embeddings, overrides and isolates that change the direction in
// which the text around them is shown.
bool is_direction_formatting(char32_t code) {
    return code == 0x061C || code == 0x200E || code == 0x200F || (code >= 0x202A && code <= 0x202E) ||
           (code >= 0x2066 && code <= 0x2069);
}

}  // namespace

std::string shown_text(std::string_view text) {
    std::u32string kept;
    for (const char32_t code : to_utf32(text)) {
        if (is_direction_formatting(code)) continue;
        kept.push_back(is_control(code) ? U' ' : code);
    }
    std::u32string cleaned = to_utf32(collapse_white_space(to_utf8(kept)));
    if (cleaned.size() <= MAX_SHOWN_CHARACTERS) return to_utf8(cleaned);
    cleaned.resize(MAX_SHOWN_CHARACTERS);
    while (!cleaned.empty() && is_white_space(cleaned.back())) cleaned.pop_back();
    return to_utf8(cleaned) + "\u2026";
}

std::string shown_number(std::optional<double> value) {
    if (!value) return {};
    return std::isfinite(*value) ? general_number(*value) : "unknown";
}

}  // namespace brisel::catalogues
