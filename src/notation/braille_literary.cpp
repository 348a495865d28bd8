#include "notation/braille_literary.hpp"

#include "notation/braille.hpp"

#include <liblouis.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <mutex>
#include <optional>
#include <vector>

namespace notation::braille {

namespace {

static_assert(sizeof(widechar) == sizeof(char32_t), "liblouis is built with 32-bit characters on this system");

// liblouis compiles its tables on first use into global state and is not
// thread-safe doing so; every call goes through this one lock.
std::mutex& louis_lock() {
    static std::mutex lock;
    return lock;
}

// One translation; nullopt when liblouis fails (a missing table). With
// `drop_undefined` the characters the table does not define are left out;
// without it they come back as an escape made of other cells.
std::optional<Cells> louis(const std::u32string& text, bool drop_undefined) {
    if (text.empty()) return Cells();
    std::vector<widechar> input(text.begin(), text.end());
    int input_length = static_cast<int>(input.size());
    int output_length = input_length * 16 + 16;
    std::vector<widechar> output(static_cast<std::size_t>(output_length));
    const int mode = dotsIO | ucBrl | (drop_undefined ? noUndefined : 0);
    const std::lock_guard guard(louis_lock());
    if (lou_translateString(literary_table, input.data(), &input_length, output.data(), &output_length, nullptr,
                            nullptr, mode) == 0)
        return std::nullopt;
    Cells cells;
    for (int i = 0; i < output_length; ++i) {
        const char32_t cell = static_cast<char32_t>(output[static_cast<std::size_t>(i)]);
        // Dots 7 and 8 have no place in six-dot braille.
        if (!is_braille_cell(cell) || cell > 0x283F) return std::nullopt;
        cells += cell;
    }
    return cells;
}

bool is_white_space(char32_t character) { return u_isUWhiteSpace(static_cast<UChar32>(character)) != 0; }

// White space of any kind as one space, none at either end.
std::u32string normalised_spaces(const std::u32string& text) {
    std::u32string result;
    bool pending = false;
    for (const char32_t character : text) {
        if (is_white_space(character) || u_iscntrl(static_cast<UChar32>(character))) {
            pending = !result.empty();
            continue;
        }
        if (pending) result += U' ';
        pending = false;
        result += character;
    }
    return result;
}

std::string describe_character(char32_t character) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(character));
    return "\"" + to_utf8(Cells(1, character)) + "\" (" + code + ")";
}

}  // namespace

std::string to_utf8(const Cells& cells) {
    std::string result;
    icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(cells.data()), static_cast<int32_t>(cells.size()))
        .toUTF8String(result);
    return result;
}

Cells from_utf8(std::string_view text) {
    const icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    Cells cells(static_cast<std::size_t>(unicode.countChar32()), U'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        unicode.toUTF32(reinterpret_cast<UChar32*>(cells.data()), static_cast<int32_t>(cells.size()), status);
    cells.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    return cells;
}

Cells literary_braille(std::string_view text, std::string_view what) {
    const std::u32string characters = normalised_spaces(from_utf8(text));
    const std::optional<Cells> whole = louis(characters, false);
    const std::optional<Cells> defined = louis(characters, true);
    if (whole && defined && *whole == *defined) return *whole;
    if (!defined)
        throw BrailleError("The literary braille table " + std::string(literary_table) + " could not be used.");
    // Find the first character the table cannot write, for the message.
    for (const char32_t character : characters) {
        if (character == U' ') continue;
        const std::optional<Cells> alone = louis(std::u32string(1, character), true);
        if (!alone || alone->empty()) {
            throw BrailleError("The character " + describe_character(character) + " in the " + std::string(what) +
                               " cannot be transcribed into braille.");
        }
    }
    throw BrailleError("The " + std::string(what) + " cannot be transcribed into braille.");
}

Cells literary_braille_lenient(std::string_view text) {
    std::u32string kept;
    for (const char32_t character : normalised_spaces(from_utf8(text))) {
        if (character != U' ') {
            const std::optional<Cells> alone = louis(std::u32string(1, character), true);
            if (!alone || alone->empty()) continue;
        }
        kept += character;
    }
    return louis(normalised_spaces(kept), true).value_or(Cells());
}

namespace {

// Punctuation in literary braille (Unified English Braille), as liblouis's
// table writes it inside a word; empty for a character expressions leave
// out. `opening` says a quotation mark opens a quotation, `in_word` that an
// apostrophe-like mark stands between letters.
Cells punctuation_cells(char32_t character, bool opening, bool in_word) {
    switch (character) {
        case U',': return {dots("2")};
        case U';': return {dots("23")};
        case U':': return {dots("25")};
        case U'!': return {dots("235")};
        case U'?': return {dots("236")};
        case U'\'': return {dots("3")};
        case U'-': return {dots("36")};
        case U'*': return {dots("5"), dots("35")};
        case U'\u2013':
        case U'\u2014': return {dots("6"), dots("36")};
        case U'(': return {dots("5"), dots("126")};
        case U')': return {dots("5"), dots("345")};
        case U'[': return {dots("46"), dots("126")};
        case U']': return {dots("46"), dots("345")};
        case U'/': return {dots("456"), dots("34")};
        case U'&': return {dots("4"), dots("12346")};
        case U'"': return {opening ? dots("236") : dots("356")};
        case U'\u201C': return {dots("236")};
        case U'\u201D': return {dots("356")};
        case U'\u2018': return {dots("6"), dots("236")};
        case U'\u2019': return in_word ? Cells{dots("3")} : Cells{dots("6"), dots("356")};
        default: return {};
    }
}

bool is_letter_or_digit(char32_t character) { return u_isalnum(static_cast<UChar32>(character)) != 0; }

bool is_letter(UChar32 code) { return u_isalpha(code) != 0 || u_charType(code) == U_NON_SPACING_MARK; }

// A run of letters as the literary code writes it: capitals with their
// indicators, accented letters with their accent signs. Plain small letters
// are the same cells without liblouis, which most words in music are.
Cells letters_cells(const icu::UnicodeString& letters) {
    Cells plain;
    for (int32_t i = 0; i < letters.length(); ++i) {
        const UChar unit = letters.charAt(i);
        const char32_t cell = unit >= u'a' && unit <= u'z' ? letter_cell(static_cast<char>(unit)) : 0;
        if (cell == 0) {
            std::u32string characters(static_cast<std::size_t>(letters.countChar32()), U'\0');
            UErrorCode status = U_ZERO_ERROR;
            letters.toUTF32(reinterpret_cast<UChar32*>(characters.data()), static_cast<int32_t>(characters.size()),
                            status);
            return U_SUCCESS(status) ? louis(characters, true).value_or(Cells()) : Cells();
        }
        plain += cell;
    }
    return plain;
}

}  // namespace

ExpressionText expression_text(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    // Composed, as the literary table knows accented letters.
    const icu::Normalizer2* composition = icu::Normalizer2::getNFCInstance(status);
    icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    if (U_SUCCESS(status) && composition != nullptr) unicode = composition->normalize(unicode, status);
    ExpressionText result;
    Cells& cells = result.cells;
    bool in_number = false;
    bool pending_blank = false;
    bool after_space = true;  // at the start, or after a blank or an opening bracket
    for (int32_t i = 0; i < unicode.length();) {
        const UChar32 code = unicode.char32At(i);
        if (is_letter(code)) {
            int32_t end = i;
            while (end < unicode.length() && is_letter(unicode.char32At(end))) end += U16_LENGTH(unicode.char32At(end));
            const Cells sign = letters_cells(icu::UnicodeString(unicode, i, end - i));
            i = end;
            if (sign.empty()) continue;
            if (pending_blank) cells += blank_cell;
            pending_blank = false;
            cells += sign;
            in_number = false;
            after_space = false;
            continue;
        }
        i += U16_LENGTH(code);
        if (u_charType(code) == U_NON_SPACING_MARK) continue;
        const auto character = static_cast<char32_t>(code);
        if (is_white_space(character)) {
            pending_blank = !cells.empty();
            in_number = false;
            after_space = true;
            continue;
        }
        Cells sign;
        bool digit = false;
        bool punctuation = false;
        if (character >= U'0' && character <= U'9') {
            sign = in_number ? upper_digits(static_cast<std::uint64_t>(character - U'0'))
                             : numeral(static_cast<std::uint64_t>(character - U'0'));
            digit = true;
        } else if (character == U'.') {
            sign = Cells(1, dots("3"));
        } else {
            const bool in_word = i < unicode.length() && is_letter_or_digit(static_cast<char32_t>(unicode.char32At(i))) &&
                                 !after_space;
            sign = punctuation_cells(character, after_space, in_word);
            // An apostrophe is the cell of the full stop, which no reader takes for music.
            punctuation = !sign.empty() && sign != Cells(1, dots("3"));
        }
        if (sign.empty()) continue;
        if (pending_blank) cells += blank_cell;
        pending_blank = false;
        cells += sign;
        in_number = digit;
        result.punctuated = result.punctuated || punctuation;
        after_space = character == U'(' || character == U'[';
    }
    return result;
}

}  // namespace notation::braille
