#include "notation/braille.hpp"

#include <array>

namespace notation::braille {

namespace {

// Row: the dots of the right column (4, 5, 6); column: those of the left
// column (1, 2, 3). Cell U+2800 + 8 * row + column.
constexpr std::array<char, 64> ascii_table = {
    ' ', 'A', '1', 'B', '\'', 'K', '2', 'L',  //
    '@', 'C', 'I', 'F', '/',  'M', 'S', 'P',  //
    '"', 'E', '3', 'H', '9',  'O', '6', 'R',  //
    '^', 'D', 'J', 'G', '>',  'N', 'T', 'Q',  //
    ',', '*', '5', '<', '-',  'U', '8', 'V',  //
    '.', '%', '[', '$', '+',  'X', '!', '&',  //
    ';', ':', '4', '\\', '0', 'Z', '7', '(',  //
    '_', '?', 'W', ']', '#',  'Y', ')', '=',  //
};

}  // namespace

std::string to_braille_ascii(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        // A six-dot cell is E2 A0 80 to E2 A0 BF in UTF-8.
        const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
        if (i + 2 < text.size() && byte(i) == 0xE2 && byte(i + 1) == 0xA0 && byte(i + 2) >= 0x80 &&
            byte(i + 2) <= 0xBF) {
            result += ascii_table[byte(i + 2) - 0x80];
            i += 3;
            continue;
        }
        result += text[i];
        ++i;
    }
    return result;
}

std::size_t cell_count(std::string_view braille) {
    std::size_t count = 0;
    // Every byte that does not continue a UTF-8 sequence starts a character.
    for (const char byte : braille)
        if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) ++count;
    return count;
}

}  // namespace notation::braille
