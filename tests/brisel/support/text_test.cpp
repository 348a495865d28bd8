#include "brisel/support/text.hpp"

#include <gtest/gtest.h>

namespace brisel {
namespace {

TEST(Text, CapitaliseUppersTheFirstCharacterAndLowersTheRest) {
    EXPECT_EQ(capitalise("right hand"), "Right hand");
    EXPECT_EQ(capitalise("RIGHT HAND"), "Right hand");
    EXPECT_EQ(capitalise(""), "");
    EXPECT_EQ(capitalise("élan VITAL"), "Élan vital");
    EXPECT_EQ(capitalise("1st VIOLIN"), "1st violin");
}

TEST(Text, TitleCaseStartsEveryWord) {
    EXPECT_EQ(title_case("listen repeat"), "Listen Repeat");
    EXPECT_EQ(title_case("TEACHER"), "Teacher");
    EXPECT_EQ(title_case("\xC3\xA9tude lente"), "\xC3\x89tude Lente");
    EXPECT_EQ(title_case(""), "");
}

TEST(Text, CaseMappingIsUnicodeAware) {
    EXPECT_EQ(to_lower("ÉTUDE No. 3"), "étude no. 3");
    EXPECT_EQ(case_fold("Straße"), "strasse");
    EXPECT_EQ(case_fold("ΣΊΣΥΦΟΣ"), case_fold("σίσυφος"));
}

TEST(Text, WhiteSpaceIsUnicodeWhiteSpace) {
    EXPECT_EQ(trim("\u00a0\t Allegro\u2003\n"), "Allegro");
    EXPECT_EQ(collapse_white_space("  Loading \n\n  Sonata\u3000 in C  "), "Loading Sonata in C");
    EXPECT_EQ(split_white_space("a\x1f" "b  c"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(split_white_space(" \t ").empty());
}

TEST(Text, Utf8RoundTripAndInvalidBytes) {
    EXPECT_EQ(to_utf8(to_utf32("C♯ 𝄞")), "C♯ 𝄞");
    EXPECT_EQ(to_utf32("a\xFF" "b"), U"a\uFFFDb");
    EXPECT_EQ(to_utf32("\xC0\xAF"), U"\uFFFD\uFFFD") << "overlong form";
    EXPECT_EQ(to_utf32("\xED\xA0\x80"), U"\uFFFD\uFFFD\uFFFD") << "surrogate";
    EXPECT_EQ(to_utf32("\xE2\x99"), U"\uFFFD\uFFFD") << "cut short";
    for (const char* strict : {"", "plain", "C\xE2\x99\xAF", "\xF0\x9D\x84\x9E", "\xEF\xBF\xBD"})
        EXPECT_TRUE(is_strict_utf8(strict)) << strict;
    for (const char* loose : {"a\xFF", "\xC0\xAF", "\xED\xA0\x80", "\xE2\x99", "\xF4\x90\x80\x80", "\x80"})
        EXPECT_FALSE(is_strict_utf8(loose)) << loose;
}

TEST(Text, ReplaceAllLeftToRightWithoutOverlaps) {
    EXPECT_EQ(replace_all("F sharp and C sharp", " sharp", "#"), "F# and C#");
    EXPECT_EQ(replace_all("aaaa", "aa", "b"), "bb");
    EXPECT_EQ(replace_all("E flat major", " minor", ""), "E flat major");
    EXPECT_EQ(replace_all("abc", "", "x"), "abc");
    EXPECT_EQ(replace_all("", "a", "b"), "");
}

TEST(Text, ACountAgreesWithItsNoun) {
    const struct {
        std::string said;
        const char* expected;
    } cases[] = {
        {counted(1, "attempt"), "1 attempt"},
        {counted(0, "attempt"), "0 attempts"},
        {counted(2, "recorded mistake"), "2 recorded mistakes"},
        {counted(1, "staff", "staves"), "1 staff"},
        {counted(3, "staff", "staves"), "3 staves"},
        {counted(-1, "sharp"), "-1 sharps"},
        // A number already written out: only "1" is one.
        {counted("1", "quarter note"), "1 quarter note"},
        {counted("1.5", "quarter note"), "1.5 quarter notes"},
        {counted("1,234", "score"), "1,234 scores"},
        {counted("0.5", "second"), "0.5 seconds"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.said, c.expected);
}

TEST(Text, FullStopsAtTheEnd) {
    EXPECT_EQ(with_full_stop("G4"), "G4.");
    EXPECT_EQ(with_full_stop("Violoncello."), "Violoncello.");
    EXPECT_EQ(with_full_stop(""), ".");
    EXPECT_EQ(without_full_stop("Violoncello.."), "Violoncello");
    EXPECT_EQ(without_full_stop("St. Cecilia"), "St. Cecilia");
    EXPECT_EQ(without_full_stop("."), "");
}

}  // namespace
}  // namespace brisel
