#include "brisel/support/path_text.hpp"

#include "brisel/base/utf8.hpp"

namespace brisel {

namespace {

constexpr char marker = '\0';

bool stored_as_is(std::string_view path) {
    if (path.find(marker) != std::string_view::npos) return false;
    // Decoding turns each bad byte into U+FFFD, so only valid UTF-8 survives the round trip.
    return to_utf8(to_utf32(path)) == path;
}

int hex_value(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    return -1;
}

}  // namespace

std::string path_to_text(std::string_view path) {
    if (stored_as_is(path)) return std::string(path);
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text(1, marker);
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '%') {
            text += c;
        } else {
            text += '%';
            text += digits[byte >> 4];
            text += digits[byte & 0xF];
        }
    }
    return text;
}

std::string path_from_text(std::string_view text) {
    if (text.empty() || text.front() != marker) return std::string(text);
    std::string path;
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            path += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            path += text[i];
        }
    }
    return path;
}

}  // namespace brisel
