// Locale-free number texts and the rounding rules the spoken texts rely on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brisel {

// At most six significant digits, no trailing zeros or point, exponent form
// below 0.0001 and from 1000000 up: 4.0 -> "4", 1.5 -> "1.5", 1/3 -> "0.333333".
std::string general_number(double value);

// Rounds the exact value of the stored double to `places` decimals, an exact
// tie going to the even digit: 2.675 (stored just below) -> 2.67, 0.125 -> 0.12.
double round_half_even(double value, int places);

// The nearest whole number, a tie going to the even one: 2.5 -> 2, 3.5 -> 4.
std::int64_t round_to_integer(double value);

// The value with exactly `places` decimals, rounded as round_half_even does,
// for any finite size: fixed_number(97.5, 0) -> "98", fixed_number(96.5, 0) -> "96".
std::string fixed_number(double value, int places);

// The decimal digits with a comma between groups of three: 1234567 -> "1,234,567",
// -1000 -> "-1,000".
std::string grouped_integer(std::int64_t value);

// A decimal integer with an optional sign, white space around it allowed:
// " 7 " -> 7, "-3" -> -3; nullopt for anything else ("4.0", "", "7a") and
// for a value outside the 64-bit range.
std::optional<std::int64_t> parse_integer(std::string_view text);

// Division rounded towards negative infinity, and the remainder that takes the
// divisor's sign: floor_div(-7, 2) == -4, non_negative_mod(-7, 12) == 5.
std::int64_t floor_div(std::int64_t numerator, std::int64_t denominator);
double floor_div(double numerator, double denominator);
std::int64_t non_negative_mod(std::int64_t value, std::int64_t modulus);
double non_negative_mod(double value, double modulus);

}  // namespace brisel
