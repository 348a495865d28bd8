/*
 * Checks the helpers that round, print and parse numbers and divide with rounding down. Most tests
 * run a table of values with their exact results. The rounding to decimal places is also compared
 * with printf over many thousands of values, since printf rounds the exact stored value and so
 * gives an independent answer.
 */
#include "brisel/support/number_format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <utility>
#include <vector>

namespace brisel {
namespace {

// The exponent form begins at one million and below 0.0001, as with printf's %g: 999999 stays
// plain, 1000000 becomes "1e+06" and 0.00001 becomes "1e-05".
TEST(GeneralNumber, SixSignificantDigitsWithoutTrailingZeros) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {4.0, "4"},         {1.5, "1.5"},       {2.5, "2.5"},       {1.0 / 3.0, "0.333333"}, {0.0, "0"},
        {-0.5, "-0.5"},     {120.0, "120"},     {0.0001, "0.0001"}, {0.00001, "1e-05"},      {999999.0, "999999"},
        {1000000.0, "1e+06"}, {123456.7, "123457"}, {2.0 / 3.0, "0.666667"}, {0.125, "0.125"},
    };
    for (const auto& c : cases) EXPECT_EQ(general_number(c.value), c.text) << c.value;
}

TEST(Rounding, HalvesFollowTheStoredValueAndExactTiesGoToEven) {
    const struct {
        double value;
        int places;
        double expected;
    } cases[] = {
        {2.675, 2, 2.67},  // stored just below 2.675
        {0.125, 2, 0.12},  // exact tie: even
        {0.375, 2, 0.38},  // exact tie: even
        {2.5, 0, 2.0},     {3.5, 0, 4.0},     {-2.5, 0, -2.0},  {1.005, 2, 1.0},
        {0.1 + 0.2, 1, 0.3}, {66.666666, 1, 66.7}, {-0.0, 2, -0.0},
    };
    // This comparison takes -0.0 and 0.0 as equal, so it cannot tell whether the sign of zero is
    // kept. The comparison with printf below does, through same_bits.
    for (const auto& c : cases) EXPECT_EQ(round_half_even(c.value, c.places), c.expected) << c.value;
    EXPECT_TRUE(std::isnan(round_half_even(NAN, 2)));
}

// What printf makes of the stored value, read back: the rule round_half_even keeps.
double printed_and_read(double value, int places) {
    // Large enough for the longest case: 1e300 with two places takes 301 digits, a point, two
    // digits and the end mark, 305 characters in all.
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%.*f", places, value);
    return std::strtod(buffer, nullptr);
}

// The same double, bit for bit (so -0 and 0 differ).
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(Rounding, AgreesWithPrintfOnValuesOfEverySizeAndRightAtTheHalves) {
    std::vector<std::pair<double, int>> cases;
    // A fixed seed, so a failing value comes up again on the next run.
    std::mt19937_64 random(46);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    // Powers of two for ldexp. With a mantissa up to 10 the values reach 10 * 2^16 = 655360.
    std::uniform_int_distribution<int> exponent(-12, 16);
    std::uniform_int_distribution<int> places(0, 8);
    for (int i = 0; i < 20000; ++i)
        cases.emplace_back(std::ldexp(mantissa(random), exponent(random)), places(random));
    // Halves in decimal, and their neighbours a few units in the last place away.
    for (int place = 0; place <= 6; ++place) {
        for (long long k = -2000; k <= 2000; k += 7) {
            // With k = 5 and two places this is 0.055, which a double cannot hold exactly. The
            // stored value lies a little to one side, and that side decides the rounding.
            const double half = (static_cast<double>(k) + 0.5) / std::pow(10.0, place);
            double below = half, above = half;
            // The first pass adds the half itself, the next three the doubles one, two and three
            // steps away on both sides, where a scaled product could round to the wrong side.
            for (int step = 0; step < 4; ++step) {
                cases.emplace_back(below, place);
                cases.emplace_back(above, place);
                below = std::nextafter(below, -INFINITY);
                above = std::nextafter(above, INFINITY);
            }
        }
    }
    // Lengths and onsets as scores hold them: thirds, fifths, sevenths of quarters.
    for (int numerator = -50; numerator <= 400; ++numerator)
        for (int denominator : {3, 5, 6, 7, 12, 24, 480})
            for (int place : {3, 4}) cases.emplace_back(static_cast<double>(numerator) / denominator, place);
    cases.emplace_back(-0.0, 3);
    // Rounds to zero but must keep its minus sign, as printf writes "-0.000".
    cases.emplace_back(-0.0004, 3);
    // A double this large has no digits after the point, so it must come back unchanged.
    cases.emplace_back(1e300, 2);
    for (const auto& [value, place] : cases) {
        const double expected = printed_and_read(value, place);
        const double rounded = round_half_even(value, place);
        // Compared bit for bit: a result one step away from the decimal printf gives would count
        // as wrong.
        EXPECT_TRUE(same_bits(rounded, expected)) << value << " to " << place << " places: " << rounded << " not " << expected;
    }
}

TEST(Rounding, ToTheNearestWholeNumber) {
    EXPECT_EQ(round_to_integer(2.5), 2);
    EXPECT_EQ(round_to_integer(3.5), 4);
    // Ties go to the even neighbour below zero too. Here that is -2, and 2.5 above gives 2, so
    // halves do not simply move away from zero.
    EXPECT_EQ(round_to_integer(-1.5), -2);
    EXPECT_EQ(round_to_integer(2.4999), 2);
}

// 97.5 goes up to 98 and 96.5 down to 96, both to the even side. 1e20 does not fit in 64 bits and
// must still print all its digits, and -0.4 keeps its sign as "-0".
TEST(FixedNumber, RoundsTheStoredValueWithTiesToEvenAtAnySize) {
    const struct {
        double value;
        int places;
        const char* text;
    } cases[] = {
        {97.5, 0, "98"}, {96.5, 0, "96"}, {0.5, 0, "0"}, {62.5, 0, "62"}, {87.5, 0, "88"}, {100.0 / 3.0, 0, "33"},
        {1e20, 0, "100000000000000000000"}, {2.675, 2, "2.67"}, {120.0, 1, "120.0"}, {-0.4, 0, "-0"},
    };
    for (const auto& c : cases) EXPECT_EQ(fixed_number(c.value, c.places), c.text) << c.value;
}

// The whole text must be one integer: after the white space at the ends is dropped, a point, a
// letter or a second sign refuses it. One more than the largest 64-bit value gives nothing and
// does not wrap around.
TEST(ParseInteger, DecimalIntegersWithSignAndSurroundingWhiteSpace) {
    const struct {
        const char* text;
        std::optional<std::int64_t> value;
    } cases[] = {
        {"7", 7}, {" 8 ", 8}, {"\t-12\n", -12}, {"+5", 5}, {"007", 7}, {"9223372036854775807", INT64_MAX},
        {"", std::nullopt}, {" ", std::nullopt}, {"4.0", std::nullopt}, {"7a", std::nullopt}, {"1 2", std::nullopt},
        {"+-3", std::nullopt}, {"--3", std::nullopt}, {"+", std::nullopt}, {"0x10", std::nullopt},
        {"9223372036854775808", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_integer(c.text), c.value) << "\"" << c.text << "\"";
}

TEST(GroupedInteger, CommasBetweenGroupsOfThree) {
    const struct {
        std::int64_t value;
        const char* text;
    } cases[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}, {-1000, "-1,000"}, {-999, "-999"},
                 {INT64_MIN, "-9,223,372,036,854,775,808"}};
    // The smallest 64-bit integer has no positive counterpart in the same type, so its digits
    // cannot be had by negating it. -999 shows that no comma follows the sign.
    for (const auto& c : cases) EXPECT_EQ(grouped_integer(c.value), c.text);
}

TEST(FloorDivision, RoundsDownAndTheRemainderTakesTheDivisorsSign) {
    // Quotient times divisor plus remainder gives back the dividend: -7 = -4 * 2 + 1, where plain
    // C++ division would give -3 and -1.
    const struct {
        std::int64_t a, b, quotient, remainder;
    } cases[] = {{7, 2, 3, 1}, {-7, 2, -4, 1}, {7, -2, -4, -1}, {-7, -2, 3, -1}, {-12, 12, -1, 0}, {-1, 12, -1, 11}};
    for (const auto& c : cases) {
        EXPECT_EQ(floor_div(c.a, c.b), c.quotient) << c.a << "/" << c.b;
        // Despite its name the result can be negative: 7 with divisor -2 gives -1. It is never
        // negative when the divisor is positive, as with -1 and 12, which give 11.
        EXPECT_EQ(non_negative_mod(c.a, c.b), c.remainder) << c.a << "%" << c.b;
    }
    EXPECT_EQ(floor_div(-0.5, 4.0), -1.0);
    // The same rule for doubles: -0.5 / 4 rounds down to -1, and -0.5 + 4 = 3.5 is left.
    EXPECT_EQ(non_negative_mod(-0.5, 4.0), 3.5);
    EXPECT_EQ(non_negative_mod(9.0, 4.0), 1.0);
}

}  // namespace
}  // namespace brisel
