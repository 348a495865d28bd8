// The lenient number readers: one table of values read under each set of
// rules the program's readers use, so that a difference between them is a
// difference of their options and nothing else.
#include "brisel/support/lenient_numbers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace brisel {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

constexpr double INF = std::numeric_limits<double>::infinity();
// As a double this rounds up to 2^63, one past the largest integer. The row for the largest 64-bit
// integer therefore expects different values as a real and as a whole number.
constexpr std::int64_t INT64_MAX_VALUE = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t INT64_MIN_VALUE = std::numeric_limits<std::int64_t>::min();
// Typed empty values for the tables below, one for each kind of result, so a row can say that
// nothing is read.
const std::optional<double> NO_REAL;
const std::optional<std::int64_t> NO_WHOLE;

// Equal, with not-a-number equal to itself.
bool same(std::optional<double> a, std::optional<double> b) {
    // A NaN is unequal to itself, so comparing the optionals directly would fail the rows where
    // NaN is the right answer.
    if (a && b && std::isnan(*a) && std::isnan(*b)) return true;
    return a == b;
}

// Each text is read twice, without and with the special words. A number too large for a double is
// not a special word: "1e400" gives infinity under both rules and "1e-400" gives zero, while "inf"
// is refused unless allowed. The whole text must be a number, so "1e400x" and "12.5s" give
// nothing.
TEST(ParseDecimal, DigitsWithSignPointAndExponentAndTheSpecialWordsOnlyWhenAllowed) {
    const struct {
        const char* text;
        std::optional<double> plain;
        std::optional<double> with_specials;
    } cases[] = {
        {"12.5", 12.5, 12.5},
        {" \t12.5\n", 12.5, 12.5},
        {"+2", 2.0, 2.0},
        {"-1", -1.0, -1.0},
        {".5", 0.5, 0.5},
        {"-.5", -0.5, -0.5},
        {"1e3", 1000.0, 1000.0},
        {"1E-2", 0.01, 0.01},
        {"1e400", INF, INF},
        {"-1e400", -INF, -INF},
        {"1e-400", 0.0, 0.0},
        {"inf", NO_REAL, INF},
        {"-Infinity", NO_REAL, -INF},
        {"NaN", NO_REAL, std::nan("")},
        {"", NO_REAL, NO_REAL},
        {"  ", NO_REAL, NO_REAL},
        {"+", NO_REAL, NO_REAL},
        {".", NO_REAL, NO_REAL},
        {"--5", NO_REAL, NO_REAL},
        {"+-5", NO_REAL, NO_REAL},
        {"12.5s", NO_REAL, NO_REAL},
        {"1e400x", NO_REAL, NO_REAL},
        {"0x10", NO_REAL, NO_REAL},
        {"fast", NO_REAL, NO_REAL},
        {"1 000", NO_REAL, NO_REAL},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(same(parse_decimal(c.text), c.plain)) << '"' << c.text << '"';
        EXPECT_TRUE(same(parse_decimal(c.text, {.infinity_and_nan = true}), c.with_specials)) << '"' << c.text << '"';
    }
}

// The rules each reader of the program keeps.
const NumberRules STRICT{};
// Takes special words as text, so "-inf" reads as a real; as a whole number it still gives
// nothing, since no integer stands for it.
const NumberRules INTERVAL{.booleans = true, .text = NumberText::decimal_or_special};
// Clamping works on numbers, not on texts: 1e300 becomes the largest 64-bit integer, but the text
// "99999999999999999999" is refused.
const NumberRules WIDTH{.booleans = true, .text = NumberText::whole, .clamp_whole_numbers = true};
// Like WIDTH without the clamp, so a pair of rows with the same value shows what the clamp alone
// changes: 1e300 has no whole number here.
const NumberRules COUNT{.booleans = true, .text = NumberText::whole};
// Texts may have a point or an exponent and are then cut toward zero for a whole number: " 4.5 "
// gives 4. Booleans stay refused, as in STRICT.
const NumberRules SCORE_FIELD{.text = NumberText::decimal};
// Takes texts with whole numbers only, and no booleans. Values out of range are refused: the
// largest unsigned 64-bit integer still reads as a real but has no whole number.
const NumberRules MARK{.text = NumberText::whole};

// Each row gives one value under one set of rules and what both readers make of it. The two can
// differ: "1e19" is a fine real but lies above 2^63, about 9.22e18, so it has no whole number.
TEST(JsonNumbers, EachRuleTakesWhatItNamesAndNothingElse) {
    const struct {
        const char* what;
        json value;
        NumberRules rules;
        std::optional<double> real;
        std::optional<std::int64_t> whole;
    } cases[] = {
        {"an integer", 42, STRICT, 42.0, 42},
        {"a negative integer", -7, STRICT, -7.0, -7},
        {"a real, cut toward zero", -12.9, STRICT, -12.9, -12},
        {"a real below one", 0.4, STRICT, 0.4, 0},
        {"null", json(), INTERVAL, NO_REAL, NO_WHOLE},
        {"an array", json::array({1}), INTERVAL, NO_REAL, NO_WHOLE},
        {"an object", json::object(), INTERVAL, NO_REAL, NO_WHOLE},
        {"true without booleans", true, STRICT, NO_REAL, NO_WHOLE},
        {"true with booleans", true, COUNT, 1.0, 1},
        {"false with booleans", false, WIDTH, 0.0, 0},
        {"a text without texts", "3", STRICT, NO_REAL, NO_WHOLE},
        {"a whole text", " 30 ", WIDTH, 30.0, 30},
        {"a decimal text where whole numbers are read", "20.5", COUNT, NO_REAL, NO_WHOLE},
        {"an exponent where whole numbers are read", "1e3", COUNT, NO_REAL, NO_WHOLE},
        {"a decimal text", " 4.5 ", SCORE_FIELD, 4.5, 4},
        {"an exponent text", "1e3", SCORE_FIELD, 1000.0, 1000},
        {"an empty text", "", SCORE_FIELD, NO_REAL, NO_WHOLE},
        {"a word", "abc", SCORE_FIELD, NO_REAL, NO_WHOLE},
        {"a special word refused", "inf", SCORE_FIELD, NO_REAL, NO_WHOLE},
        {"a special word allowed", "-inf", INTERVAL, -INF, NO_WHOLE},
        {"not-a-number allowed", "nan", INTERVAL, std::nan(""), NO_WHOLE},
        {"a text too large for a double", "1e400", SCORE_FIELD, INF, NO_WHOLE},
        {"an infinite real", INF, WIDTH, INF, NO_WHOLE},
        {"not-a-number", std::nan(""), WIDTH, std::nan(""), NO_WHOLE},
        {"a real past the range, refused", 1e300, COUNT, 1e300, NO_WHOLE},
        {"a real past the range, clamped", 1e300, WIDTH, 1e300, INT64_MAX_VALUE},
        {"a negative real past the range, clamped", -1e300, WIDTH, -1e300, INT64_MIN_VALUE},
        {"the largest 64-bit integer", INT64_MAX_VALUE, MARK, static_cast<double>(INT64_MAX_VALUE), INT64_MAX_VALUE},
        {"an unsigned integer past the range, refused", std::numeric_limits<std::uint64_t>::max(), MARK,
         18446744073709551615.0, NO_WHOLE},
        {"an unsigned integer past the range, clamped", std::numeric_limits<std::uint64_t>::max(), WIDTH,
         18446744073709551615.0, INT64_MAX_VALUE},
        {"a whole text past the range, clamped or not", "99999999999999999999", WIDTH, NO_REAL, NO_WHOLE},
        {"a decimal text past the range", "1e19", SCORE_FIELD, 1e19, NO_WHOLE},
    };
    for (const auto& c : cases) {
        // The real is compared through same because some rows expect NaN.
        EXPECT_TRUE(same(json_real(c.value, c.rules), c.real)) << c.what;
        EXPECT_EQ(json_whole(c.value, c.rules), c.whole) << c.what;
        // Both JSON types read alike.
        const ordered_json ordered = ordered_json::parse(c.value.dump());
        // JSON text has no infinity or NaN; the library writes them as null. The copy would then
        // no longer be the number the row is about, so those rows are left out.
        if (!c.value.is_number_float() || std::isfinite(c.value.get<double>())) {
            EXPECT_EQ(json_whole(ordered, c.rules), c.whole) << c.what << " (ordered)";
        }
    }
}

}  // namespace
}  // namespace brisel
