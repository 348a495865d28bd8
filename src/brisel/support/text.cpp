#include "brisel/support/text.hpp"

#include <algorithm>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace brisel {
namespace {

icu::UnicodeString from_utf8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8_of(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace

std::string capitalise(std::string_view text) {
    icu::UnicodeString whole = from_utf8(text);
    if (whole.isEmpty()) return {};
    const int32_t first_length = U16_LENGTH(whole.char32At(0));
    icu::UnicodeString first(whole, 0, first_length);
    icu::UnicodeString rest(whole, first_length);
    first.toTitle(nullptr, icu::Locale::getRoot(), U_TITLECASE_NO_LOWERCASE | U_TITLECASE_NO_BREAK_ADJUSTMENT);
    rest.toLower(icu::Locale::getRoot());
    return utf8_of(first + rest);
}

std::string title_case(std::string_view text) {
    icu::UnicodeString whole = from_utf8(text);
    // No break iterator given: ICU finds the words with its own word rules.
    whole.toTitle(nullptr, icu::Locale::getRoot());
    return utf8_of(whole);
}

std::string to_lower(std::string_view text) {
    // Plain ASCII lower-cases letter by letter, as the root locale does it, without the round trip through UTF-16.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string lower(text);
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return lower;
    }
    return utf8_of(from_utf8(text).toLower(icu::Locale::getRoot()));
}

std::string to_upper(std::string_view text) { return utf8_of(from_utf8(text).toUpper(icu::Locale::getRoot())); }

std::string case_fold(std::string_view text) { return utf8_of(from_utf8(text).foldCase(U_FOLD_CASE_DEFAULT)); }

bool is_white_space(char32_t code_point) {
    return u_isUWhiteSpace(static_cast<UChar32>(code_point)) || (code_point >= 0x1C && code_point <= 0x1F);
}

std::vector<std::string> split_white_space(std::string_view text) {
    std::vector<std::string> pieces;
    std::u32string current;
    for (char32_t c : to_utf32(text)) {
        if (is_white_space(c)) {
            if (!current.empty()) pieces.push_back(to_utf8(current));
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) pieces.push_back(to_utf8(current));
    return pieces;
}

std::string trim(std::string_view text) {
    const std::u32string wide = to_utf32(text);
    std::size_t begin = 0, end = wide.size();
    while (begin < end && is_white_space(wide[begin])) ++begin;
    while (end > begin && is_white_space(wide[end - 1])) --end;
    return to_utf8(std::u32string_view(wide).substr(begin, end - begin));
}

std::string collapse_white_space(std::string_view text) { return join(split_white_space(text), " "); }

std::string join(const std::vector<std::string>& pieces, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i) out += separator;
        out += pieces[i];
    }
    return out;
}

std::string with_full_stop(std::string_view text) {
    std::string out(text);
    if (!out.ends_with('.')) out += '.';
    return out;
}

std::string without_full_stop(std::string_view text) {
    while (text.ends_with('.')) text.remove_suffix(1);
    return std::string(text);
}

std::string noun_for(long long count, std::string_view singular, std::string_view plural) {
    if (count == 1) return std::string(singular);
    return plural.empty() ? std::string(singular) + "s" : std::string(plural);
}

std::string counted(long long count, std::string_view singular, std::string_view plural) {
    return std::to_string(count) + " " + noun_for(count, singular, plural);
}

std::string counted(std::string_view number, std::string_view singular, std::string_view plural) {
    return std::string(number) + " " + noun_for(number == "1" ? 1 : 2, singular, plural);
}

std::string join_list(const std::vector<std::string>& pieces, std::string_view last_word) {
    if (pieces.size() < 2) return join(pieces, "");
    const std::vector<std::string> leading(pieces.begin(), pieces.end() - 1);
    return join(leading, ", ") + " " + std::string(last_word) + " " + pieces.back();
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }
bool ends_with(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    if (from.empty()) return std::string(text);
    std::string out;
    std::size_t start = 0;
    for (std::size_t found = text.find(from); found != std::string_view::npos; found = text.find(from, start)) {
        out.append(text.substr(start, found - start));
        out.append(to);
        start = found + from.size();
    }
    out.append(text.substr(start));
    return out;
}

bool has_control_character(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return true;
    }
    return false;
}

}  // namespace brisel
