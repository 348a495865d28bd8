/*
 * Checks exact fraction arithmetic: the normal form, decimal parsing, overflow and the
 * approximation of doubles. Values are kept reduced with the sign on top, so equal fractions have
 * one text. Malformed text, a zero denominator and a result too large for 64 bits each raise their
 * own exception type.
 */
#include "notation/rational.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>

namespace notation {
namespace {

TEST(Rational, ReducesAndKeepsTheSignInTheNumerator) {
    EXPECT_EQ(Rational(6, 4).text(), "3/2");
    EXPECT_EQ(Rational(3, -6).text(), "-1/2");
    EXPECT_EQ(Rational(0, -5).text(), "0");
    EXPECT_EQ(Rational(8, 2).text(), "4");
    EXPECT_THROW(Rational(1, 0), std::domain_error);
}

TEST(Rational, TripletsAddUpExactly) {
    const Rational triplet_eighth(1, 3);
    EXPECT_EQ(triplet_eighth + triplet_eighth + triplet_eighth, Rational(1));
    EXPECT_EQ(Rational(7, 6) - Rational(1, 6), Rational(1));
    EXPECT_EQ(Rational(3, 4) * Rational(2, 3), Rational(1, 2));
    EXPECT_EQ(Rational(3, 4) / Rational(3, 8), Rational(2));
    EXPECT_LT(Rational(1, 3), Rational(1, 2));
    EXPECT_GT(Rational(-1, 3), Rational(-1, 2));
    EXPECT_DOUBLE_EQ(Rational(1, 3).to_double(), 1.0 / 3.0);
    EXPECT_THROW(Rational(1) / Rational(0), std::domain_error);
}

TEST(Rational, ParsesTheDecimalsOfMusicXml) {
    const struct {
        const char* text;
        Rational value;
    } cases[] = {
        {"3", Rational(3)},     {"1.5", Rational(3, 2)},   {"-0.25", Rational(-1, 4)},
        {"+2", Rational(2)},    {"0.0", Rational(0)},      {".5", Rational(1, 2)},
        {"12.", Rational(12)},  {"1.500000000000000000000000000000000000", Rational(3, 2)},
    };
    for (const auto& c : cases) EXPECT_EQ(Rational::parse_decimal(c.text), c.value) << c.text;
    for (const char* bad : {"", " 3", "1e3", "1.2.3", "-", ".", "abc", "3/4"})
        EXPECT_THROW(Rational::parse_decimal(bad), std::invalid_argument) << bad;
    // These are well-formed decimals, so the error is RationalOverflow and not invalid_argument.
    // The run of trailing zeros accepted above adds nothing to the value and must not count as
    // overflow.
    EXPECT_THROW(Rational::parse_decimal("123456789012345678901234567890123"), RationalOverflow);
    EXPECT_THROW(Rational::parse_decimal("0.000000000000000000001"), RationalOverflow);
}

// Huge values from a hostile file must raise, never wrap around.
TEST(Rational, OverflowRaisesInsteadOfWrapping) {
    const Rational big(std::numeric_limits<std::int64_t>::max() - 1);
    EXPECT_THROW(big + big, RationalOverflow);
    EXPECT_THROW(big * Rational(2), RationalOverflow);
    const Rational tiny(1, std::numeric_limits<std::int64_t>::max() - 1);
    EXPECT_THROW(tiny * tiny, RationalOverflow);
    // The lowest 64-bit integer has no positive counterpart, so its sign could not be flipped; it
    // is refused even over 1.
    EXPECT_THROW(Rational(std::numeric_limits<std::int64_t>::min(), 1), RationalOverflow);
    // Comparison never overflows.
    EXPECT_LT(tiny, big);
    // Sums that reduce back into range are fine.
    EXPECT_EQ(Rational(1, 3000000000LL) + Rational(2, 3000000000LL), Rational(1, 1000000000LL));
}

TEST(Rational, NearestFractionOfADouble) {
    EXPECT_EQ(Rational::nearest(1.0 / 3.0), Rational(1, 3));
    // Six digits are enough to find 1/3, though 333333/1000000 would match the decimal exactly.
    EXPECT_EQ(Rational::nearest(0.333333), Rational(1, 3));
    EXPECT_EQ(Rational::nearest(0.75), Rational(3, 4));
    EXPECT_EQ(Rational::nearest(-1.5), Rational(-3, 2));
    EXPECT_EQ(Rational::nearest(2.0), Rational(2));
    // The second argument caps the denominator: 1/8 is 0.025 away from 0.1, closer than 1/7 or 0.
    EXPECT_EQ(Rational::nearest(0.1, 8), Rational(1, 8));
    EXPECT_EQ(Rational::nearest(3.14159265, 1000), Rational(355, 113));
    EXPECT_THROW(Rational::nearest(std::numeric_limits<double>::infinity()), RationalOverflow);
}

}  // namespace
}  // namespace notation
