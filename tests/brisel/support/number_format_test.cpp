#include "brisel/support/number_format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>

namespace brisel {
namespace {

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
    for (const auto& c : cases) EXPECT_EQ(round_half_even(c.value, c.places), c.expected) << c.value;
    EXPECT_TRUE(std::isnan(round_half_even(NAN, 2)));
}

TEST(Rounding, ToTheNearestWholeNumber) {
    EXPECT_EQ(round_to_integer(2.5), 2);
    EXPECT_EQ(round_to_integer(3.5), 4);
    EXPECT_EQ(round_to_integer(-1.5), -2);
    EXPECT_EQ(round_to_integer(2.4999), 2);
}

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
    for (const auto& c : cases) EXPECT_EQ(grouped_integer(c.value), c.text);
}

TEST(FloorDivision, RoundsDownAndTheRemainderTakesTheDivisorsSign) {
    const struct {
        std::int64_t a, b, quotient, remainder;
    } cases[] = {{7, 2, 3, 1}, {-7, 2, -4, 1}, {7, -2, -4, -1}, {-7, -2, 3, -1}, {-12, 12, -1, 0}, {-1, 12, -1, 11}};
    for (const auto& c : cases) {
        EXPECT_EQ(floor_div(c.a, c.b), c.quotient) << c.a << "/" << c.b;
        EXPECT_EQ(non_negative_mod(c.a, c.b), c.remainder) << c.a << "%" << c.b;
    }
    EXPECT_EQ(floor_div(-0.5, 4.0), -1.0);
    EXPECT_EQ(non_negative_mod(-0.5, 4.0), 3.5);
    EXPECT_EQ(non_negative_mod(9.0, 4.0), 1.0);
}

}  // namespace
}  // namespace brisel
