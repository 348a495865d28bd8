// Texts whose bytes come in an encoding other than UTF-8: MIDI meta texts,
// which state none, and score files stored as UTF-16 or in a charset their
// XML declaration names. Everything comes out as UTF-8. Uses ICU.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace notation::text_encoding {

// Whether the bytes are well-formed UTF-8.
bool is_utf8(std::string_view bytes);

// Every byte as the Unicode character of that number (ISO 8859-1), as UTF-8.
std::string from_latin1(std::string_view bytes);

// The bytes read as `charset` (a name ICU knows: "UTF-16LE", "Shift_JIS",
// "windows-1252"), as UTF-8; none when the charset is unknown or any byte
// sequence is invalid or unmapped in it.
std::optional<std::string> decode(std::string_view bytes, std::string_view charset);

// The charset of texts that state none, judged on all of them together (a
// short name alone says too little): ICU's charset detection, taking the
// likeliest candidate that reads every text without an invalid sequence and
// without characters that only misread bytes produce (C1 controls, private
// use, box drawing, U+FFFD). UTF-8 and the UTF-16/32 forms are not
// candidates: texts that hold no zero bytes and are not UTF-8 are neither.
// None when nothing fits.
std::optional<std::string> detect_charset(const std::vector<std::string>& texts);

}  // namespace notation::text_encoding
