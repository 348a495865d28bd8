#include "brisel/support/quoting.hpp"

#include <gtest/gtest.h>

namespace brisel {
namespace {

TEST(QuoteName, ShowsEveryCharacterOfANameUnmistakably) {
    const struct {
        std::string text;
        std::string quoted;
    } cases[] = {
        {"Keystation 61:0", "'Keystation 61:0'"},
        {"", "''"},
        {"Ana's piano", "\"Ana's piano\""},
        {"say \"hi\"", "'say \"hi\"'"},
        {"Ana's \"big\" piano", "'Ana\\'s \"big\" piano'"},
        {"C:\\ports\\one", "'C:\\\\ports\\\\one'"},
        {"tab\there\nline\rend", "'tab\\there\\nline\\rend'"},
        {std::string("nul\0bell\x07 del\x7F", 14), "'nul\\x00bell\\x07 del\\x7f'"},
        // Printable letters of any script stay as they are.
        {"Clavi\xC3\xA9r \xE2\x80\x93 Port 1", "'Clavi\xC3\xA9r \xE2\x80\x93 Port 1'"},
        // Blanks that look like a space, invisible format characters and C1 controls are shown.
        {"no\xC2\xA0" "break", "'no\\xa0break'"},
        {"zero\xE2\x80\x8Bwidth", "'zero\\u200bwidth'"},
        {"c1\xC2\x85", "'c1\\x85'"},
        {"private\xF3\xB0\x80\x80", "'private\\U000f0000'"},
        // Bytes that are not UTF-8 are shown byte by byte.
        {"bad\xFF\xC3", "'bad\\xff\\xc3'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(quote_name(c.text), c.quoted);
    }
}

}  // namespace
}  // namespace brisel
