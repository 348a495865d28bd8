// Exact fractions for offsets and durations in quarter notes.
//
// MusicXML positions are whole numbers of "divisions" per quarter note, and
// tuplets, <backup> and <forward> mix them freely; doubles would drift (three
// triplet eighths must add up to exactly one quarter). Every offset and
// duration of the score tree is a Rational; turn it into a double only where a
// number leaves the toolkit.
#pragma once

#include <compare>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace notation {

// Raised when a result does not fit 64-bit numerator and denominator; its
// message is written for the user, since only absurd files get there.
class RationalOverflow : public std::overflow_error {
public:
    RationalOverflow();
};

class Rational {
public:
    constexpr Rational() = default;
    // Implicit, so that whole numbers read naturally: `Rational offset = 2;`.
    constexpr Rational(std::int64_t whole) : numerator_(whole) {}
    // Reduced to lowest terms with a positive denominator; a zero denominator
    // raises std::domain_error.
    Rational(std::int64_t numerator, std::int64_t denominator);

    std::int64_t numerator() const { return numerator_; }
    std::int64_t denominator() const { return denominator_; }
    double to_double() const { return static_cast<double>(numerator_) / static_cast<double>(denominator_); }
    bool is_zero() const { return numerator_ == 0; }

    // A decimal text as MusicXML writes durations and divisions: "3", "1.5",
    // "-0.25", "+2". Anything else (blanks, exponents, several points) raises
    // std::invalid_argument; too many digits raise RationalOverflow.
    static Rational parse_decimal(std::string_view text);
    // The fraction nearest to `value` whose denominator is at most
    // `max_denominator` (at most 1000000), for lengths that arrive as doubles
    // (1/3 from 0.333333). Magnitudes above 1e9 raise RationalOverflow.
    static Rational nearest(double value, std::int64_t max_denominator = 1024);

    // "3/2", "-1/3", or "4" for a whole number.
    std::string text() const;

    friend Rational operator+(Rational a, Rational b);
    friend Rational operator-(Rational a, Rational b);
    friend Rational operator*(Rational a, Rational b);
    friend Rational operator/(Rational a, Rational b);  // division by zero raises std::domain_error
    Rational operator-() const;
    Rational& operator+=(Rational other) { return *this = *this + other; }
    Rational& operator-=(Rational other) { return *this = *this - other; }
    Rational& operator*=(Rational other) { return *this = *this * other; }
    Rational& operator/=(Rational other) { return *this = *this / other; }

    friend bool operator==(Rational a, Rational b) = default;
    friend std::strong_ordering operator<=>(Rational a, Rational b);

private:
    std::int64_t numerator_ = 0;
    std::int64_t denominator_ = 1;
};

}  // namespace notation
