#include "brisel/support/path_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace brisel {
namespace {

using namespace std::string_literals;

TEST(PathText, ValidUtf8IsKeptAndEveryOtherPathIsMarkedAndEscapedReversibly) {
    const struct {
        std::string path;
        std::string text;
    } cases[] = {
        {"", ""},
        {"/home/ana/Scores/Sonatine.musicxml", "/home/ana/Scores/Sonatine.musicxml"},
        {"/s/\xC3\xA9t\xC3\xA9 100%.mid", "/s/\xC3\xA9t\xC3\xA9 100%.mid"},       // valid UTF-8, "%" and all
        {"/s/\xF0\x9D\x84\x9E.mxl", "/s/\xF0\x9D\x84\x9E.mxl"},                   // above U+FFFF
        {"/s/caf\xE9.mid", "\0/s/caf%E9.mid"s},                                      // Latin-1
        {"/s/100%\xFF.mid", "\0/s/100%25%FF.mid"s},                                  // "%" escaped once marked
        {"/s/\xC3\xA9\xE9", "\0/s/%C3%A9%E9"s},                                      // every byte above ASCII
        {"/s/\xED\xA0\x80.mid", "\0/s/%ED%A0%80.mid"s},                              // an encoded surrogate
        {"/s/\xC0\xAF", "\0/s/%C0%AF"s},                                             // an overlong form
        {"/s/a\tb\x7F", "/s/a\tb\x7F"},                                              // controls in valid UTF-8 too
        {"/s/a\tb\x7F\xE9", "\0/s/a%09b%7F%E9"s},                                  // escaped once marked
        {"a\0b"s, "\0a%00b"s},                                                       // a key holding U+0000
        {"\0"s, "\0%00"s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(path_to_text(c.path), c.text) << c.path;
        EXPECT_EQ(path_from_text(c.text), c.path) << c.path;
    }
}

TEST(PathText, AMarkedTextWithAStrayPercentKeepsIt) {
    const struct {
        std::string text;
        std::string path;
    } cases[] = {
        {"\0/s/50%"s, "/s/50%"},
        {"\0/s/%G1%e9"s, "/s/%G1\xE9"},  // lower-case digits read too
        {"\0/s/%4"s, "/s/%4"},
        {"\0"s, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(path_from_text(c.text), c.path) << c.text;
}

}  // namespace
}  // namespace brisel
