#include "brisel/model/model.hpp"
#include "brisel/model/score_search.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brisel {
namespace {

// The queries below are plain ASCII with blanks around them only at the ends.
std::string to_lower_ascii_for_test(std::string text) {
    while (!text.empty() && text.front() == ' ') text.erase(text.begin());
    while (!text.empty() && text.back() == ' ') text.pop_back();
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

struct Row {
    int measure;
    int part_index;
    int staff;
    std::string voice;
    std::vector<int> midi;
    double duration;
    std::string dynamic = "";
    double offset = 0.0;
    std::vector<std::string> articulations = {};
    std::string part_name = "Piano";
};

ScoreEvent make_event(int index, const Row& s) {
    std::vector<std::string> spoken;
    for (int pitch : s.midi) spoken.push_back("P" + std::to_string(pitch));
    const char* label = s.part_index == 0 ? (s.staff == 1 ? "right hand" : "left hand") : "";
    return ScoreEvent{.index = index, .part_index = s.part_index, .part_name = s.part_name, .staff_number = s.staff,
                      .voice_id = s.voice, .measure_number = s.measure, .offset_in_measure = s.offset,
                      .duration_quarters = s.duration, .pitches_midi = s.midi, .pitches_spoken = spoken,
                      .is_rest = s.midi.empty(), .dynamic = s.dynamic, .articulations = s.articulations,
                      .staff_label = s.part_index == 0 ? label : s.part_name};
}

ScoreDocument document_of(std::string title, const std::vector<Row>& rows) {
    ScoreDocument document{.path = "/scores/x.musicxml", .title = std::move(title)};
    for (const Row& row : rows) document.events.push_back(make_event(static_cast<int>(document.events.size()), row));
    return document;
}

// Two parts that share the name Piano (three staves between them), measures
// 3, 4 and 30, a three-note chord and two rests.
ScoreDocument etude() {
    ScoreDocument document = document_of(
        "Etude", {
                     {3, 0, 1, "1", {60, 64, 67}, 0.5, "mf", 0.0, {"staccato"}},
                     {3, 0, 2, "10", {}, 1.0},
                     {3, 1, 1, "2", {72}, 1.0, "p", 0.5},
                     {4, 0, 1, "1", {59}, 0.5, "p"},
                     {30, 0, 1, "1", {62}, 1.0, "p", 2.5},
                     {30, 0, 2, "10", {}, 0.5},
                 });
    document.key_signatures = {{1, "C major"}, {4, "G major"}, {30, "D major"}};
    document.time_signatures = {{3, "3/4"}};
    return document;
}

TEST(ScoreSummary, CountsMeasuresPartsStavesAndEventsAndNamesTheOpening) {
    EXPECT_EQ(etude().summary(),
              "Etude. 3 measures, 1 part, and 3 staves. 4 sounding events, 1 chord, and 2 rests. "
              "Opening key C major, time 3/4, tempo 120 beats per minute.");
    ScoreDocument marked = etude();
    marked.tempos = {{2, 96.5}, {4, 60.0}};
    EXPECT_EQ(marked.summary().substr(marked.summary().find("Opening")),
              "Opening key C major, time 3/4, tempo 96.5 beats per minute.");
}

TEST(ScoreStatistics, GivesTheSummaryThenOneItemALine) {
    EXPECT_EQ(etude().statistics(),
              "Etude. 3 measures, 1 part, and 3 staves. 4 sounding events, 1 chord, and 2 rests. "
              "Opening key C major, time 3/4, tempo 120 beats per minute.\n"
              "Pitch range: MIDI 59 through 72, spanning 13 semitones.\n"
              "Most common duration: 0.5 quarter notes, used 3 times.\n"
              "Voices found: 1, 10, 2.\n"
              "Key changes: 2. Time-signature changes: 0. Tempo changes: 0.\n"
              "Dynamics used: p (3), mf (1).");
}

TEST(ScoreStatistics, RestsOnlyLeaveOutPitchRangeAndDynamics) {
    const ScoreDocument rests = document_of("Rests", {{1, 0, 1, "1", {}, 4.0}, {2, 0, 1, "1", {}, 4.0}});
    EXPECT_EQ(rests.statistics(),
              "Rests. 2 measures, 1 part, and 1 staff. 0 sounding events, 0 chords, and 2 rests. "
              "Opening key unknown, time unknown, tempo 120 beats per minute.\n"
              "Most common duration: 4 quarter notes, used 2 times.\n"
              "Voices found: 1.\n"
              "Key changes: 0. Time-signature changes: 0. Tempo changes: 0.");
}

TEST(ScoreStatistics, TiesGoToWhatCameFirst) {
    const auto line = [](const ScoreDocument& document, const std::string& start) {
        const std::string text = document.statistics();
        const std::size_t at = text.find(start);
        return at == std::string::npos ? std::string("missing") : text.substr(at, text.find('\n', at) - at);
    };
    ScoreDocument document = document_of("T", {{1, 0, 1, "1", {60}, 1.0, "ff"},
                                               {1, 0, 1, "1", {62}, 0.5, "pp"},
                                               {1, 0, 1, "1", {64}, 0.5, "ff"},
                                               {1, 0, 1, "1", {65}, 1.0, "pp"}});
    EXPECT_EQ(line(document, "Most common"), "Most common duration: 1 quarter note, used 2 times.");
    EXPECT_EQ(line(document, "Dynamics"), "Dynamics used: ff (2), pp (2).");
    document.key_signatures = {{1, "C major"}};
    document.tempos = {{1, 60.0}, {5, 90.0}};
    document.time_signatures = {{1, "4/4"}, {2, "3/4"}, {3, "2/4"}, {9, "6/8"}};
    EXPECT_EQ(line(document, "Key changes"), "Key changes: 0. Time-signature changes: 3. Tempo changes: 1.");
}

TEST(ScoreDocumentQueries, EmptyDocumentHasFixedTextsAndNeverMatches) {
    const ScoreDocument empty{.path = "/scores/empty.musicxml", .title = "Empty"};
    EXPECT_EQ(empty.summary(), "Empty. No notes or rests were found.");
    EXPECT_EQ(empty.statistics(), "No score statistics are available.");
    EXPECT_TRUE(empty.search_matches("rest").empty());
    EXPECT_EQ(empty.search("rest"), std::nullopt);
    EXPECT_EQ(empty.search("rest", 3), std::nullopt);
}

TEST(ScoreSearch, MatchesAContainedRunOfTheJoinedLowerCaseText) {
    const ScoreDocument document = etude();
    const struct {
        const char* query;
        std::vector<int> matches;
    } cases[] = {
        // A containment test: measure 3 also finds measure 30.
        {"  MEASURE 3 ", {0, 1, 2, 4, 5}},
        {"measure 4", {3}},
        {"Rest", {1, 5}},
        {"chord: p60", {0}},
        {"g major", {3}},
        {"beat 1.5", {2}},
        {"left hand 10", {1, 5}},
        // Texts run into their neighbours; empty dynamics and articulations leave blanks.
        {"staccato c major 3/4", {0}},
        {"beat 1   c major", {1}},
        {"p  g major", {3}},
        {"", {}},
        {" \t ", {}},
        {"tuba", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(document.search_matches(c.query), c.matches) << '"' << c.query << '"';
}

TEST(ScoreSearch, LowerCasesBeyondAscii) {
    const ScoreDocument document = document_of("Chœur", {{1, 1, 1, "1", {60}, 1.0, "", 0.0, {}, "Chœur ÉLAN"}});
    EXPECT_EQ(document.search_matches(" élan "), std::vector<int>{0});
    EXPECT_EQ(document.search_matches("CHŒUR"), std::vector<int>{0});
}

TEST(ScoreSearch, NextMatchAfterThePositionWrapsToTheFirst) {
    const ScoreDocument document = etude();
    const struct {
        int start;
        std::optional<int> found;
    } cases[] = {{-1, 1}, {-5, 1}, {0, 1}, {1, 5}, {4, 5}, {5, 1}, {100, 1}};
    for (const auto& c : cases) EXPECT_EQ(document.search("rest", c.start), c.found) << c.start;
    EXPECT_EQ(document.search("rest"), 1);
    EXPECT_EQ(document.search("tuba", 0), std::nullopt);
}

// The texts made once at load find what each event's own text holds: a match
// never runs from one event's text into the next, and every event counts once.
TEST(ScoreSearchTest, MatchesAreThoseOfEachEventsOwnText) {
    const ScoreDocument document = load_score(test_support::corpus_dir() / "tonal-dev" / "bwv1.6.mxl");
    const ScoreSearch search(document);
    const std::string queries[] = {"c",       "measure 1", "4 measure 1",  " Beat 1 ", "F SHARP", "major 4/4",
                                   "quarter", "soprano",   "1 soprano",    "e",        "4/4 chord", "zzz"};
    for (const std::string& query : queries) {
        std::vector<int> expected;
        const std::string needle = to_lower_ascii_for_test(query);
        for (const ScoreEvent& event : document.events)
            if (search_text(document, event).find(needle) != std::string::npos) expected.push_back(event.index);
        EXPECT_EQ(search.matches(query), expected) << '"' << query << '"';
    }
    // No event's text holds a NUL: such a query cannot join two events' texts.
    EXPECT_TRUE(search.matches(std::string("4/4\0", 4)).empty());
}

// A large score is searched in stretches side by side: the matches are the
// same, in order, each once, whichever stretch holds them. The last search's
// matches are kept for Find Next, and a query written differently finds the
// same ones; another query never gets the kept matches.
TEST(ScoreSearchTest, ALargeScoreGivesTheMatchesInOrderAcrossItsStretches) {
    const ScoreDocument source = load_score(test_support::corpus_dir() / "tonal-dev" / "bwv1.6.mxl");
    ScoreDocument large = source;
    large.events.clear();
    for (int copy = 0; large.events.size() < 120'000; ++copy)
        for (ScoreEvent event : source.events) {
            event.index = static_cast<int>(large.events.size());
            event.measure_number += copy * 100;
            large.events.push_back(std::move(event));
        }
    const ScoreSearch search(large);
    for (const std::string query : {"measure 1", "measure 1", " MEASURE 1", "e", "major", "measure 1"}) {
        const std::string needle = to_lower_ascii_for_test(query.substr(query.find_first_not_of(' ')));
        std::vector<int> expected;
        for (const ScoreEvent& event : large.events)
            if (search_text(large, event).find(needle) != std::string::npos) expected.push_back(event.index);
        EXPECT_EQ(search.matches(query), expected) << query;
    }
}

}  // namespace
}  // namespace brisel
