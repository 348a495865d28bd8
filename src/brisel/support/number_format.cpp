#include "brisel/support/number_format.hpp"

#include "brisel/support/text.hpp"

#include <charconv>
#include <cmath>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace brisel {

std::string general_number(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

namespace {

// The decimal scales that a double holds exactly.
constexpr double exact_scales[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The quick way, for the analysis rounds lengths and onsets of every event:
// the value times the scale, rounded to the nearest whole number, divided by
// the scale. Division rounds correctly, as strtod does, so the result is
// printf's whenever the product's fraction lies clearly off one half, where
// the product's own rounding error cannot change the direction; otherwise
// nullopt, and printf decides.
std::optional<double> quick_round(double value, int places) {
    if (places < 0 || places >= static_cast<int>(std::size(exact_scales))) return std::nullopt;
    const double scale = exact_scales[places];
    const double scaled = value * scale;
    if (!(std::abs(scaled) < 0x1p52)) return std::nullopt;
    const double whole = std::floor(scaled);
    const double fraction = scaled - whole;  // exact below 2^52
    // The product is within half a unit in the last place of the exact one;
    // 2^-50 of it is more than two such units.
    if (!(std::abs(fraction - 0.5) > std::abs(scaled) * 0x1p-50)) return std::nullopt;
    const double rounded = fraction < 0.5 ? whole : whole + 1;
    // printf keeps the sign of a negative value that rounds to zero ("-0.00").
    if (rounded == 0) return std::copysign(0.0, value);
    return rounded / scale;
}

}  // namespace

double round_half_even(double value, int places) {
    if (!std::isfinite(value)) return value;
    if (const std::optional<double> quick = quick_round(value, places)) return *quick;
    // printf rounds the exact binary value, so halves that are not exact in
    // binary go the way their stored value lies, and exact ties go to even.
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%.*f", places, value);
    return std::strtod(buffer, nullptr);
}

std::int64_t round_to_integer(double value) { return static_cast<std::int64_t>(std::nearbyint(value)); }

std::string fixed_number(double value, int places) {
    // printf rounds the exact binary value, exact ties to even, at any magnitude.
    const int length = std::snprintf(nullptr, 0, "%.*f", places, value);
    std::string text(static_cast<std::size_t>(length), '\0');
    std::snprintf(text.data(), text.size() + 1, "%.*f", places, value);
    return text;
}

std::string grouped_integer(std::int64_t value) {
    const std::string digits = std::to_string(value);
    const std::size_t start = digits.front() == '-' ? 1 : 0;
    std::string text = digits.substr(0, start);
    for (std::size_t i = start; i < digits.size(); ++i) {
        if (i > start && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text;
}

std::optional<std::int64_t> parse_integer(std::string_view text) {
    const std::string trimmed = trim(text);
    std::string_view digits = trimmed;
    if (digits.starts_with('+')) {  // from_chars takes a "-" but no "+"
        digits.remove_prefix(1);
        if (digits.starts_with('-')) return std::nullopt;
    }
    std::int64_t value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (result.ec != std::errc{} || result.ptr != digits.data() + digits.size()) return std::nullopt;
    return value;
}

std::int64_t floor_div(std::int64_t numerator, std::int64_t denominator) {
    std::int64_t quotient = numerator / denominator;
    if ((numerator % denominator != 0) && ((numerator < 0) != (denominator < 0))) --quotient;
    return quotient;
}

double floor_div(double numerator, double denominator) { return std::floor(numerator / denominator); }

std::int64_t non_negative_mod(std::int64_t value, std::int64_t modulus) {
    std::int64_t remainder = value % modulus;
    if (remainder != 0 && ((remainder < 0) != (modulus < 0))) remainder += modulus;
    return remainder;
}

double non_negative_mod(double value, double modulus) {
    double remainder = std::fmod(value, modulus);
    if (remainder != 0 && ((remainder < 0) != (modulus < 0))) remainder += modulus;
    return remainder;
}

}  // namespace brisel
