// Reading a number from what a person or another program wrote: a setting of
// the preferences file, a mark of the practice file, a field of a catalogue's
// answer. Each reader names the rules it keeps; nothing here ever throws.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brisel {

struct DecimalRules {
    // "inf", "infinity" and "nan" in any case (after an optional sign) read
    // as themselves; otherwise a number starts with a digit or a point.
    bool infinity_and_nan = false;
};

// Text as a decimal real number: an optional sign, digits with an optional
// point and exponent, white space around it allowed. A value too large for a
// double reads as infinite, one too small to tell from zero as zero; a second
// sign, hexadecimal digits and anything after the number make it no number.
std::optional<double> parse_decimal(std::string_view text, DecimalRules rules = {});

// How a text is read where a number belongs.
enum class NumberText {
    refused,             // a text is no number
    whole,               // a decimal whole number, as parse_integer reads it
    decimal,             // a decimal real number, as parse_decimal reads it
    decimal_or_special,  // the same, "inf", "infinity" and "nan" included
};

struct NumberRules {
    bool booleans = false;  // true and false read as 1 and 0
    NumberText text = NumberText::refused;
    // A JSON number past the 64-bit range, read as a whole number, is taken
    // as the nearest end of the range instead of refused. A text past the
    // range is refused all the same.
    bool clamp_whole_numbers = false;
};

// One JSON value as the readers below see it, from nlohmann::json and
// nlohmann::ordered_json alike.
struct JsonScalar {
    enum class Kind { other, boolean, integer, unsigned_integer, real, text };
    Kind kind = Kind::other;
    bool boolean = false;
    std::int64_t integer = 0;
    std::uint64_t unsigned_integer = 0;
    double real = 0.0;
    std::string_view text;
};

std::optional<double> real_number(const JsonScalar& value, const NumberRules& rules);
std::optional<std::int64_t> whole_number(const JsonScalar& value, const NumberRules& rules);

template <class Json>
JsonScalar json_scalar(const Json& value) {
    using Kind = JsonScalar::Kind;
    if (value.is_boolean()) return {.kind = Kind::boolean, .boolean = value.template get<bool>()};
    if (value.is_number_unsigned())
        return {.kind = Kind::unsigned_integer, .unsigned_integer = value.template get<std::uint64_t>()};
    if (value.is_number_integer()) return {.kind = Kind::integer, .integer = value.template get<std::int64_t>()};
    if (value.is_number_float()) return {.kind = Kind::real, .real = value.template get<double>()};
    if (value.is_string()) return {.kind = Kind::text, .text = value.template get_ref<const std::string&>()};
    return {};
}

// A JSON value as a real number: any JSON number as it is; null, arrays and
// objects (and, unless the rules take them, booleans and texts) as none.
template <class Json>
std::optional<double> json_real(const Json& value, const NumberRules& rules = {}) {
    return real_number(json_scalar(value), rules);
}

// A JSON value as a whole number: an integer as it is, a real number cut
// toward zero; infinities, not-a-number and (unless clamped) numbers past the
// 64-bit range as none, and the rest as json_real has it.
template <class Json>
std::optional<std::int64_t> json_whole(const Json& value, const NumberRules& rules = {}) {
    return whole_number(json_scalar(value), rules);
}

}  // namespace brisel
