#include "brisel/support/lenient_numbers.hpp"

#include "brisel/support/number_format.hpp"
#include "brisel/support/text.hpp"

#include <charconv>
#include <cctype>
#include <cmath>
#include <limits>
#include <system_error>

namespace brisel {
namespace {

constexpr double INT64_END = 9223372036854775808.0;  // 2^63, the first double past the range

// The real number cut toward zero; none when it is not finite, and past the
// 64-bit range none or, with `clamp`, the range's nearest end.
std::optional<std::int64_t> cut_to_whole(double value, bool clamp) {
    const double whole = std::trunc(value);
    if (!std::isfinite(whole)) return std::nullopt;
    if (whole < -INT64_END || whole >= INT64_END) {
        if (!clamp) return std::nullopt;
        return whole < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    }
    return static_cast<std::int64_t>(whole);
}

std::optional<double> text_as_real(std::string_view text, NumberText rule) {
    switch (rule) {
        case NumberText::refused:
            return std::nullopt;
        case NumberText::whole: {
            const auto whole = parse_integer(text);
            if (!whole) return std::nullopt;
            return static_cast<double>(*whole);
        }
        case NumberText::decimal:
            return parse_decimal(text);
        case NumberText::decimal_or_special:
            return parse_decimal(text, {.infinity_and_nan = true});
    }
    return std::nullopt;
}

}  // namespace

std::optional<double> parse_decimal(std::string_view text, DecimalRules rules) {
    const std::string trimmed = trim(text);
    std::string_view rest = trimmed;
    bool negative = false;
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    // from_chars reads no "+" and would take a second "-", so after the sign
    // only a digit, a point or (when allowed) a letter of "inf" or "nan" may come.
    if (rest.empty()) return std::nullopt;
    const bool starts_with_digits = std::isdigit(static_cast<unsigned char>(rest.front())) || rest.front() == '.';
    const bool starts_with_letter = std::isalpha(static_cast<unsigned char>(rest.front()));
    if (!starts_with_digits && !(rules.infinity_and_nan && starts_with_letter)) return std::nullopt;
    double value = 0.0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value, std::chars_format::general);
    if (end != rest.data() + rest.size()) return std::nullopt;
    if (error == std::errc::result_out_of_range) {
        const auto exponent = rest.find_first_of("eE");
        const bool tiny = exponent != std::string_view::npos && rest[exponent + 1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (error != std::errc()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::optional<double> real_number(const JsonScalar& value, const NumberRules& rules) {
    using Kind = JsonScalar::Kind;
    switch (value.kind) {
        case Kind::boolean:
            if (!rules.booleans) return std::nullopt;
            return value.boolean ? 1.0 : 0.0;
        case Kind::integer:
            return static_cast<double>(value.integer);
        case Kind::unsigned_integer:
            return static_cast<double>(value.unsigned_integer);
        case Kind::real:
            return value.real;
        case Kind::text:
            return text_as_real(value.text, rules.text);
        case Kind::other:
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::int64_t> whole_number(const JsonScalar& value, const NumberRules& rules) {
    using Kind = JsonScalar::Kind;
    switch (value.kind) {
        case Kind::boolean:
            if (!rules.booleans) return std::nullopt;
            return value.boolean ? 1 : 0;
        case Kind::integer:
            return value.integer;
        case Kind::unsigned_integer:
            if (value.unsigned_integer <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return static_cast<std::int64_t>(value.unsigned_integer);
            if (!rules.clamp_whole_numbers) return std::nullopt;
            return std::numeric_limits<std::int64_t>::max();
        case Kind::real:
            return cut_to_whole(value.real, rules.clamp_whole_numbers);
        case Kind::text:
            if (rules.text == NumberText::whole) return parse_integer(value.text);
            if (const auto real = text_as_real(value.text, rules.text)) return cut_to_whole(*real, false);
            return std::nullopt;
        case Kind::other:
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace brisel
