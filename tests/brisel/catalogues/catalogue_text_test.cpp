// What of a catalogue's words is shown and spoken: control characters and
// direction overrides never pass, a long text is cut to a sentence's length,
// and a number that is not finite is "unknown"; then the same for the records
// and the error messages the service sends, through a real local server.
#include "catalogue_fixture.hpp"

#include "brisel/catalogues/catalogue_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using brisel::catalogues::Json;
using brisel::catalogues::shown_number;
using brisel::catalogues::shown_text;
using catalogue_tests::CatalogueTest;
using catalogue_tests::orvessa_message;

const std::string RIGHT_TO_LEFT_OVERRIDE = "\u202E";
const std::string ELLIPSIS = "\u2026";

std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

TEST(CatalogueText, ControlAndDirectionCharactersNeverPassAndLongTextsAreCut) {
    const std::string three_hundred(300, 'a');
    struct Case {
        const char* name;
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"plain", "Ave Maria", "Ave Maria"},
        {"bell and null", std::string("Ave\aMaria\0", 10), "Ave Maria"},
        {"line breaks between words", "First line\r\nSecond\tline", "First line Second line"},
        {"a C1 control", "Etude\u0085No. 1", "Etude No. 1"},
        {"right-to-left override", "Sonata " + RIGHT_TO_LEFT_OVERRIDE + "fdp.exe", "Sonata fdp.exe"},
        {"embeddings, isolates and marks", "\u202Aa\u202Bb\u202Cc\u202Dd\u2066e\u2067f\u2068g\u2069h\u200Ei\u200Fj\u061Ck",
         "abcdefghijk"},
        {"letters of other scripts stay", "Für Élise, 月光, \u05E9\u05DC\u05D5\u05DD", "Für Élise, 月光, \u05E9\u05DC\u05D5\u05DD"},
        {"nothing but controls", "\a\a\x1B", ""},
        {"exactly 300 characters", three_hundred, three_hundred},
        {"301 characters", three_hundred + "b", three_hundred + ELLIPSIS},
        {"cut after blanks", std::string(299, 'a') + " bbb", std::string(299, 'a') + ELLIPSIS},
        {"characters, not bytes", repeated("\u00E9", 301), repeated("\u00E9", 300) + ELLIPSIS},
    };
    for (const Case& c : cases) EXPECT_EQ(shown_text(c.text), c.shown) << c.name;
}

TEST(CatalogueText, NumbersThatAreNotFiniteShowAsUnknown) {
    EXPECT_EQ(shown_number(std::nullopt), "");
    EXPECT_EQ(shown_number(4.25), "4.25");
    EXPECT_EQ(shown_number(4.0), "4");
    EXPECT_EQ(shown_number(std::numeric_limits<double>::infinity()), "unknown");
    EXPECT_EQ(shown_number(-std::numeric_limits<double>::infinity()), "unknown");
    EXPECT_EQ(shown_number(std::nan("")), "unknown");
}

TEST(CatalogueText, RecordsKeepOnlyWhatCanBeShown) {
    const Json score = Json::parse(R"({"id": 3, "title": "Nocturne\u0000\u0007 \u202Eop. 9", "composer": "Chopin\u0007",
                                       "rating": "1e999", "song_length_bars": "-1e400", "complexity": 2.5})");
    const auto record = brisel::orvessa::ScoreRecord::from_json(score);
    EXPECT_EQ(record.title, "Nocturne op. 9");
    EXPECT_EQ(record.composer, "Chopin");
    const std::string details = record.details_text();
    EXPECT_NE(details.find("Rating: unknown"), std::string::npos) << details;
    EXPECT_NE(details.find("Approximate measures: unknown"), std::string::npos) << details;
    EXPECT_NE(details.find("Dataset complexity: 2.5"), std::string::npos) << details;

    const Json font = Json{{"id", "gm"}, {"name", std::string(400, 'n')}, {"description", "Full\aset"},
                           {"homepage", "https://example.org/" + std::string(400, 'p')}};
    const auto soundfont = brisel::soundfonts::SoundFontRecord::from_json(font);
    EXPECT_EQ(soundfont.name, std::string(300, 'n') + ELLIPSIS);
    EXPECT_EQ(soundfont.description, "Full set");
    // The address opened in the browser is kept whole; only its shown form is cut.
    EXPECT_EQ(soundfont.homepage, "https://example.org/" + std::string(400, 'p'));
    EXPECT_NE(soundfont.details_text().find("Publisher page: https://example.org/" + std::string(280, 'p') + ELLIPSIS),
              std::string::npos);
}

class CatalogueMessagesTest : public CatalogueTest {};

TEST_F(CatalogueMessagesTest, AServersMessageIsCleanedAndCutBeforeItIsShown) {
    const std::string long_message = "Too many requests\a " + RIGHT_TO_LEFT_OVERRIDE + std::string(3030, 'z');
    const std::string shown = "Too many requests " + std::string(282, 'z') + ELLIPSIS;
    const std::string body = Json{{"ok", false}, {"error", {{"message", long_message}}}}.dump();
    struct Case {
        const char* name;
        test_support::ScriptedAnswer answer;
        std::function<void()> request;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"a failed search", {.body = body}, [&] { client().search(); }, shown},
        {"an HTTP error", {.status = 429, .body = body}, [&] { client().search(); }, shown},
        {"a failed SoundFont catalogue", {.body = body},
         [&] { catalogue_tests::soundfont_client_at(server.port()).list(); }, shown},
        {"a message of controls only", {.status = 403, .body = R"({"error":{"message":"\u0007\u0000"}})"},
         [&] { client().search(); }, "The Orvessa API key was rejected."},
    };
    for (const Case& c : cases) {
        server.answer(c.answer);
        EXPECT_EQ(orvessa_message(c.request), c.message) << c.name;
    }
}

}  // namespace
