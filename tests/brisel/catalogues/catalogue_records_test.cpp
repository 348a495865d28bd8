// Reading the catalogue's score and SoundFont objects leniently, and the
// texts the catalogue dialogs show for them.
#include "brisel/catalogues/orvessa.hpp"
#include "brisel/catalogues/soundfonts.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

using brisel::catalogues::Json;
using brisel::orvessa::ScoreRecord;
using brisel::soundfonts::SoundFontRecord;

Json parse(const std::string& text) { return Json::parse(text); }

TEST(OrvessaReaders, ReadLenientlyAndNeverFail) {
    struct Case {
        const char* json;
        std::string text;
        std::optional<double> real;
        std::optional<std::int64_t> whole;
        std::optional<bool> truth;
    };
    const Case cases[] = {
        {"null", "", std::nullopt, std::nullopt, std::nullopt},
        {"\"\"", "", std::nullopt, std::nullopt, std::nullopt},
        {"\"  piano \"", "piano", std::nullopt, std::nullopt, std::nullopt},
        {"\" 4.5 \"", "4.5", 4.5, 4, true},
        {"\"12.9\"", "12.9", 12.9, 12, true},
        {"-3.7", "-3.7", -3.7, -3, true},
        {"\"1e3\"", "1e3", 1000.0, 1000, true},
        {"42", "42", 42.0, 42, true},
        {"\"2.5\"", "2.5", 2.5, 2, true},
        {"\"0\"", "0", 0.0, 0, false},
        {"0.4", "0.4", 0.4, 0, false},
        {"\"abc\"", "abc", std::nullopt, std::nullopt, std::nullopt},
        {"\"yes\"", "yes", std::nullopt, std::nullopt, std::nullopt},
        {"\"true\"", "true", std::nullopt, std::nullopt, std::nullopt},
        {"\"inf\"", "inf", std::nullopt, std::nullopt, std::nullopt},
        {"true", "true", std::nullopt, std::nullopt, std::nullopt},
        {"false", "false", std::nullopt, std::nullopt, std::nullopt},
        {"[1]", "[1]", std::nullopt, std::nullopt, std::nullopt},
        {"{\"a\":1}", "{\"a\":1}", std::nullopt, std::nullopt, std::nullopt},
        {"\"1e400\"", "1e400", HUGE_VAL, std::nullopt, std::nullopt},
        {"1e300", "1e+300", 1e300, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const Json value = parse(c.json);
        EXPECT_EQ(brisel::orvessa::_as_text(value), c.text) << c.json;
        EXPECT_EQ(brisel::orvessa::_as_float(value), c.real) << c.json;
        EXPECT_EQ(brisel::orvessa::_as_int(value), c.whole) << c.json;
        EXPECT_EQ(brisel::orvessa::_as_bool(value), c.truth) << c.json;
    }
}

TEST(ScoreRecords, FieldsAndDetailsFromCatalogueObjects) {
    struct Case {
        const char* name;
        const char* json;
        std::string details;
    };
    const Case cases[] = {
        {"empty object", "{}",
         "Untitled score\nComposer: Unknown\nInstrumentation: Not specified\nGenre or tags: Not specified\n"
         "Licence: Not specified by catalogue\nOrvessa score ID: 0"},
        {"every field",
         R"({"id": 42, "title": "Ave Maria", "subtitle": "for voice", "composer": "Schubert", "tracks": "Voice, Piano",
             "genres": "Lied", "song_length_bars": 64, "n_notes": 1234567, "complexity": 0.00001, "rating": 4.5,
             "n_ratings": 1234, "has_lyrics": 1, "license": "CC0"})",
         "Ave Maria\nfor voice\nComposer: Schubert\nInstrumentation: Voice, Piano\nGenre or tags: Lied\n"
         "Approximate measures: 64\nNotes: 1,234,567\nDataset complexity: 1e-05\nRating: 4.5 from 1,234 ratings\n"
         "Lyrics: yes\nLicence: CC0\nOrvessa score ID: 42"},
        {"text id, blank title, tags stand in for genres", R"({"id": "42", "title": "   ", "genres": "", "tags": "piano"})",
         "Untitled score\nComposer: Unknown\nInstrumentation: Not specified\nGenre or tags: piano\n"
         "Licence: Not specified by catalogue\nOrvessa score ID: 42"},
        {"real id, numeric title, no notes counted, rating without count",
         R"({"id": 42.9, "title": 7, "n_notes": 0, "rating": 4.5, "n_ratings": 0, "has_lyrics": 0, "licence": "MIT"})",
         "7\nComposer: Unknown\nInstrumentation: Not specified\nGenre or tags: Not specified\nNotes: 0\n"
         "Rating: 4.5\nLyrics: no\nLicence: Not specified by catalogue\nOrvessa score ID: 42"},
        {"unreadable id, one rating, truth values are not lyrics",
         R"({"id": "abc", "title": "Etude", "rating": 3.14159265, "n_ratings": 1, "has_lyrics": true, "genres": "",
             "tags": "", "groups": ["a"]})",
         "Etude\nComposer: Unknown\nInstrumentation: Not specified\nGenre or tags: [\"a\"]\n"
         "Rating: 3.14159 from 1 rating\nLicence: Not specified by catalogue\nOrvessa score ID: 0"},
    };
    for (const auto& c : cases) {
        const ScoreRecord record = ScoreRecord::from_json(parse(c.json));
        EXPECT_EQ(record.details_text(), c.details) << c.name;
        EXPECT_EQ(record.raw, parse(c.json)) << c.name;
    }
    const ScoreRecord empty = ScoreRecord::from_json(Json::object());
    EXPECT_EQ(empty.id, 0);
    EXPECT_FALSE(empty.rating || empty.rating_count || empty.complexity || empty.measures || empty.notes || empty.has_lyrics);
    EXPECT_EQ(ScoreRecord::from_json(parse(R"({"song_length_bars": 64})")).measures, 64.0);
    EXPECT_EQ(ScoreRecord::from_json(parse(R"({"genres": "", "tags": ""})")).genres, "");
}

TEST(SearchResults, TheMessageSaysTheCountsThatCanBeRight) {
    const auto page = [](std::int64_t page, std::int64_t pages, std::int64_t total, std::size_t on_page) {
        brisel::orvessa::SearchPage result;
        result.items.resize(on_page);
        result.page = page;
        result.pages = pages;
        result.total = total;
        return result;
    };
    const struct {
        brisel::orvessa::SearchPage result;
        const char* message;
    } cases[] = {
        {page(2, 25, 1234, 50), "1,234 scores found. Page 2 of 25."},
        {page(1, 1, 1, 1), "1 score found. Page 1 of 1."},
        // No page count: one page, as ever.
        {page(1, 0, 5, 5), "5 scores found. Page 1 of 1."},
        {page(1, 0, 0, 0), "No scores found."},
        // A total that cannot be right: what the page holds, and the page when it can be.
        {page(-5, 9223372036854775807, -1, 2), "2 scores on this page."},
        {page(3, 9, 1, 2), "2 scores on this page. Page 3."},
        {page(1, 1, -1, 1), "1 score on this page. Page 1."},
        {page(1, 1, -7, 0), "No scores found."},
        // A page or a page count that cannot be right beside a true total.
        {page(0, 3, 120, 50), "120 scores found."},
        {page(9223372036854775807, 3, 120, 0), "120 scores found."},
        {page(2, 9223372036854775807, 120, 50), "120 scores found. Page 2."},
        {page(4, 3, 120, 50), "120 scores found. Page 4."},
        {page(2, -1, 120, 50), "120 scores found. Page 2."},
    };
    for (const auto& c : cases) EXPECT_EQ(brisel::orvessa::search_result_message(c.result), c.message);
}

TEST(ScoreRecords, DisplayTitleAndEqualityIgnoreTheRawObject) {
    const ScoreRecord with = ScoreRecord::from_json(parse(R"({"id": 1, "title": "Ave Maria", "composer": "Schubert"})"));
    EXPECT_EQ(with.display_title(), "Ave Maria \u2014 Schubert");
    EXPECT_EQ(ScoreRecord::from_json(parse(R"({"title": "Ave Maria"})")).display_title(), "Ave Maria");
    const ScoreRecord extra =
        ScoreRecord::from_json(parse(R"({"id": 1, "title": "Ave Maria", "composer": "Schubert", "unmapped": [1, 2]})"));
    EXPECT_EQ(with, extra);
    EXPECT_EQ(extra.raw["unmapped"], parse("[1, 2]"));
}

TEST(SoundFontRecords, FieldsAndDetailsFromCatalogueObjects) {
    struct Case {
        const char* name;
        const char* json;
        bool installed;
        std::string details;
    };
    const Case cases[] = {
        {"only an id", R"({"id": "gm"})", false,
         "Unnamed SoundFont\nOptional SoundFont.\nStatus: Not currently available from this server\n"
         "Licence: See the publisher documentation"},
        {"everything",
         R"({"id": "gm", "name": "General", "version": "2", "description": "A full set.", "license": "GPL",
             "licence_url": "https://example.org/l", "homepage": "https://example.org", "size": "2048",
             "recommended": "false", "available": 1, "tags": ["piano", " ", 5, " strings "]})",
         false,
         "General\nVersion: 2\nRecommended default.\nStatus: Available to download\nDownload size: 2.0 KB\n"
         "A full set.\nLicence: GPL\nPublisher page: https://example.org\nLicence page: https://example.org/l\n"
         "Tags: piano, 5, strings"},
        {"installed though the server has it not", R"({"id": "gm", "name": "General", "available": false, "size": "2.5e3"})",
         true, "General\nOptional SoundFont.\nStatus: Installed\nLicence: See the publisher documentation"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SoundFontRecord::from_json(parse(c.json)).details_text(c.installed), c.details) << c.name;
    }
    const SoundFontRecord both = SoundFontRecord::from_json(
        parse(R"({"id": 7, "licence": "CC-BY", "license": "GPL", "sha256": "  ABCDEF01  ", "size": true, "tags": "piano"})"));
    EXPECT_EQ(both.id, "7");
    EXPECT_EQ(both.licence, "CC-BY");
    EXPECT_EQ(both.sha256, "abcdef01");
    EXPECT_EQ(both.size, 1);
    EXPECT_TRUE(both.tags.empty());
    // A name with nothing to show is read out as no name at all would be.
    EXPECT_EQ(SoundFontRecord::from_json(parse(R"({"name": "   "})")).name, "Unnamed SoundFont");
    EXPECT_FALSE(SoundFontRecord::from_json(parse(R"({"size": "2.5e3"})")).size);
}

TEST(SoundFontReaders, WholeNumbersOnlyAndTruthValues) {
    struct Case {
        const char* json;
        std::optional<std::int64_t> whole;
    };
    const Case cases[] = {
        {"null", std::nullopt}, {"\"\"", std::nullopt},  {"1024", 1024},         {"\" 1024 \"", 1024},
        {"-12.9", -12},        {"true", 1},              {"false", 0},           {"\"12.5\"", std::nullopt},
        {"\"1e3\"", std::nullopt}, {"[1]", std::nullopt}, {"{}", std::nullopt},   {"1e300", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(brisel::soundfonts::_as_int(parse(c.json)), c.whole) << c.json;
}

TEST(SoundFontReaders, FormatBytesRoundsHalfToEven) {
    struct Case {
        std::int64_t bytes;
        const char* text;
    };
    const Case cases[] = {
        {0, "0.0 bytes"},        {512, "512.0 bytes"},    {1023, "1023.0 bytes"}, {1280, "1.2 KB"},
        {1536, "1.5 KB"},        {1048575, "1024.0 KB"},  {1048576, "1.0 MB"},    {1344, "1.3 KB"},
        {std::int64_t{5} << 40, "5120.0 GB"},
    };
    for (const auto& c : cases) EXPECT_EQ(brisel::soundfonts::_format_bytes(c.bytes), c.text) << c.bytes;
}

}  // namespace
