#include "notation/text_encoding.hpp"

#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>
#include <unicode/unistr.h>

#include <memory>

namespace notation::text_encoding {

namespace {

// What no real text of a score holds, but bytes read in the wrong charset
// easily produce.
bool looks_misread(const icu::UnicodeString& text) {
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        i += U16_LENGTH(c);
        if ((c >= 0x80 && c <= 0x9F) || (c >= 0xE000 && c <= 0xF8FF) || (c >= 0x2500 && c <= 0x25FF) ||
            c == 0xFFFD || (c >= 0xF0000))
            return true;
    }
    return false;
}

std::optional<icu::UnicodeString> decode_strictly(std::string_view bytes, std::string_view charset) {
    UErrorCode status = U_ZERO_ERROR;
    const std::string name(charset);
    std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open(name.c_str(), &status), &ucnv_close);
    if (U_FAILURE(status) || !converter) return std::nullopt;
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status)) return std::nullopt;
    icu::UnicodeString text;
    const int32_t capacity = static_cast<int32_t>(bytes.size()) * 2 + 2;
    UChar* buffer = text.getBuffer(capacity);
    const int32_t length = ucnv_toUChars(converter.get(), buffer, capacity, bytes.data(),
                                         static_cast<int32_t>(bytes.size()), &status);
    text.releaseBuffer(U_SUCCESS(status) ? length : 0);
    if (U_FAILURE(status)) return std::nullopt;
    return text;
}

std::string as_utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

bool is_unicode_form(std::string_view name) { return name.starts_with("UTF-"); }

}  // namespace

bool is_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || (length > 1 && lead < 0xC2) || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

std::string from_latin1(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text += c;
        } else {
            text += static_cast<char>(0xC0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

std::optional<std::string> decode(std::string_view bytes, std::string_view charset) {
    const auto text = decode_strictly(bytes, charset);
    if (!text) return std::nullopt;
    return as_utf8(*text);
}

std::optional<std::string> detect_charset(const std::vector<std::string>& texts) {
    std::string sample;
    for (const std::string& text : texts) {
        if (!sample.empty()) sample += ' ';
        sample += text;
    }
    if (sample.empty()) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, decltype(&ucsdet_close)> detector(ucsdet_open(&status), &ucsdet_close);
    if (U_FAILURE(status)) return std::nullopt;
    ucsdet_setText(detector.get(), sample.data(), static_cast<int32_t>(sample.size()), &status);
    int32_t count = 0;
    const UCharsetMatch** matches = ucsdet_detectAll(detector.get(), &count, &status);
    if (U_FAILURE(status)) return std::nullopt;
    for (int32_t i = 0; i < count; ++i) {
        UErrorCode name_status = U_ZERO_ERROR;
        const char* name = ucsdet_getName(matches[i], &name_status);
        if (U_FAILURE(name_status) || name == nullptr || is_unicode_form(name)) continue;
        bool fits = true;
        for (const std::string& text : texts) {
            const auto decoded = decode_strictly(text, name);
            if (!decoded || looks_misread(*decoded)) {
                fits = false;
                break;
            }
        }
        if (fits) return std::string(name);
    }
    return std::nullopt;
}

}  // namespace notation::text_encoding
