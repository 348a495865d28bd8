// The practice store's read-outs: a measure's summary, rehearsal marks and the report.
#include "brisel/practice/practice.hpp"
#include "support/fake_time.hpp"
#include "support/test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace brisel {
namespace {
namespace fs = std::filesystem;
using test_support::ManualClock;
using test_support::TempDir;
using ::testing::ElementsAre;

const std::string SCORE = "/home/ana/Scores/Minuet.musicxml";

class PracticeReportTest : public ::testing::Test {
protected:
    TempDir dir;
    ManualClock clock{0.0, std::chrono::sys_days{std::chrono::year{2026} / 3 / 14}};
    fs::path file() const { return dir / "practice.json"; }
    PracticeStore store{file(), clock};

    void add_mistakes(int measure, int count, const std::string& kind = "Wrong pitch") {
        for (int i = 1; i <= count; ++i)
            store.add_mistake(SCORE, Mistake{measure, kind + " " + std::to_string(i), "", "", std::nullopt, ""});
    }
};

TEST_F(PracticeReportTest, SummaryRoundsTempoAndRateToTheEvenNeighbour) {
    const struct {
        const char* what;
        std::vector<std::pair<double, bool>> attempts;
        int mistakes;
        const char* text;
    } cases[] = {
        {"one attempt at 96.5", {{96.5, true}}, 0,
         "Measure 3: 1 attempt, 100 percent successful, average tempo 96, best tempo 96, and 0 recorded mistakes."},
        {"halfway up to even", {{97.5, false}}, 1,
         "Measure 3: 1 attempt, 0 percent successful, average tempo 98, best tempo 98, and 1 recorded mistake."},
        {"a third", {{90.0, true}, {100.0, false}, {111.0, false}}, 0,
         "Measure 3: 3 attempts, 33 percent successful, average tempo 100, best tempo 111, and 0 recorded mistakes."},
        {"seven in eight is 87.5", {{60, 1}, {60, 1}, {60, 1}, {60, 1}, {60, 1}, {60, 1}, {60, 1}, {60.5, 0}}, 0,
         "Measure 3: 8 attempts, 88 percent successful, average tempo 60, best tempo 60, and 0 recorded mistakes."},
        {"five in eight is 62.5", {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {0, 0}, {0, 0}, {0, 0}}, 0,
         "Measure 3: 8 attempts, 62 percent successful, average tempo 1, best tempo 1, and 0 recorded mistakes."},
        {"average of 0.5 goes to 0", {{0.5, true}}, 0,
         "Measure 3: 1 attempt, 100 percent successful, average tempo 0, best tempo 0, and 0 recorded mistakes."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        PracticeStore fresh(folder / "practice.json", clock);
        for (const auto& [tempo, success] : c.attempts) fresh.record_attempt(SCORE, 3, tempo, success);
        for (int i = 0; i < c.mistakes; ++i) fresh.add_mistake(SCORE, Mistake{3, "Rhythm", "", "", std::nullopt, ""});
        EXPECT_EQ(fresh.summary(SCORE, 3), c.text);
    }
}

TEST_F(PracticeReportTest, MistakesWithoutAttemptsGiveZeroRates) {
    add_mistakes(8, 2);
    EXPECT_EQ(store.summary(SCORE, 8),
              "Measure 8: 0 attempts, 0 percent successful, average tempo 0, best tempo 0, and 2 recorded mistakes.");
}

TEST_F(PracticeReportTest, SummaryOfAnUnpractisedMeasureCreatesAnEntryThatTheNextSaveWrites) {
    EXPECT_EQ(store.summary(SCORE, 5), "Measure 5 has no recorded practice yet.");
    ASSERT_NE(store.data().find(SCORE), nullptr);
    EXPECT_EQ(store.data().at(SCORE).at("5"), MeasurePractice{});
    EXPECT_FALSE(fs::exists(file())) << "a summary alone saves nothing";

    store.toggle_rehearsal("/another/score.mid", 1);
    PracticeStore reloaded(file(), clock);
    EXPECT_EQ(reloaded.data().at(SCORE).at("5"), MeasurePractice{});
    EXPECT_EQ(reloaded.report(SCORE), "Practice report\nMeasure 5 has no recorded practice yet.");
}

TEST_F(PracticeReportTest, RehearsalMarksStaySortedAndTheNextOneWrapsRound) {
    EXPECT_EQ(store.next_rehearsal(SCORE, 1), std::nullopt);
    EXPECT_TRUE(store.toggle_rehearsal(SCORE, 12));
    EXPECT_TRUE(store.toggle_rehearsal(SCORE, 4));
    EXPECT_TRUE(store.toggle_rehearsal(SCORE, 9));
    EXPECT_THAT(store.rehearsal().at(SCORE), ElementsAre(4, 9, 12));
    EXPECT_THAT(PracticeStore(file(), clock).rehearsal().at(SCORE), ElementsAre(4, 9, 12)) << "each toggle saves";

    const std::pair<int, int> next[] = {{4, 9}, {9, 12}, {12, 4}, {1, 4}, {20, 4}, {10, 12}, {-3, 4}};
    for (const auto& [from, to] : next) EXPECT_EQ(store.next_rehearsal(SCORE, from), to) << "from " << from;
    EXPECT_EQ(store.next_rehearsal("/never/marked.mid", 4), std::nullopt);
    EXPECT_EQ(store.rehearsal().find("/never/marked.mid"), nullptr) << "looking creates nothing";

    EXPECT_FALSE(store.toggle_rehearsal(SCORE, 9));
    EXPECT_THAT(store.rehearsal().at(SCORE), ElementsAre(4, 12));
    EXPECT_FALSE(store.toggle_rehearsal(SCORE, 4));
    EXPECT_FALSE(store.toggle_rehearsal(SCORE, 12));
    EXPECT_EQ(store.next_rehearsal(SCORE, 1), std::nullopt);
    EXPECT_THAT(test_support::read_file(file()),
                ::testing::HasSubstr("\"rehearsal\": {\n    \"/home/ana/Scores/Minuet.musicxml\": []\n  }"))
        << "an emptied list is kept";
}

TEST_F(PracticeReportTest, ARehearsalListFromTheFileKeepsItsOrderUntilToggled) {
    test_support::write_file(file(), R"({"rehearsal": {"/home/ana/Scores/Minuet.musicxml": [9, 3, 9]}})");
    PracticeStore loaded(file(), clock);
    EXPECT_EQ(loaded.next_rehearsal(SCORE, 4), 9) << "the first greater mark in list order";
    EXPECT_EQ(loaded.next_rehearsal(SCORE, 9), 9) << "none greater: the list's first";
    EXPECT_FALSE(loaded.toggle_rehearsal(SCORE, 9));
    EXPECT_THAT(loaded.rehearsal().at(SCORE), ElementsAre(3, 9)) << "only the first occurrence goes";
}

TEST_F(PracticeReportTest, TheReportListsMeasuresInNumberOrderWithTheirLastTenMistakesThenRecentSessions) {
    store.record_attempt(SCORE, 10, 100.0, true);
    store.add_mistake(SCORE, Mistake{2, "Wrong pitch", "C4", "", std::nullopt, ""});
    store.add_mistake(SCORE, Mistake{2, "Rhythm", "", "D4", 0, ""});
    store.add_mistake(SCORE, Mistake{2, "Timing", "E4", "F4", 35, ""});
    store.add_mistake(SCORE, Mistake{2, "Late", "", "", -20, ""});
    store.record_attempt(SCORE, 1, 80.0, false);
    add_mistakes(1, 12);
    for (int i = 1; i <= 15; ++i)
        store.record_session(SCORE, PracticeSessionRecord{i % 2 ? "listen_repeat" : "teacher", "current_staff", i,
                                                          i + 1, i, 1, i, "2026-03-14T08:00:00+00:00", ""});
    store.record_session(SCORE, PracticeSessionRecord{"LISTEN_repeat", "measure_range", 0, 0, 0, 0, 0, "", ""});

    EXPECT_EQ(store.report(SCORE),
              "Practice report\n"
              "Measure 1: 1 attempt, 0 percent successful, average tempo 80, best tempo 80, and 12 recorded mistakes.\n"
              "  Wrong pitch 3\n"
              "  Wrong pitch 4\n"
              "  Wrong pitch 5\n"
              "  Wrong pitch 6\n"
              "  Wrong pitch 7\n"
              "  Wrong pitch 8\n"
              "  Wrong pitch 9\n"
              "  Wrong pitch 10\n"
              "  Wrong pitch 11\n"
              "  Wrong pitch 12\n"
              "Measure 2: 0 attempts, 0 percent successful, average tempo 0, best tempo 0, and 4 recorded mistakes.\n"
              "  Wrong pitch; expected C4\n"
              "  Rhythm; played D4; timing +0 milliseconds\n"
              "  Timing; expected E4; played F4; timing +35 milliseconds\n"
              "  Late; timing -20 milliseconds\n"
              "Measure 10: 1 attempt, 100 percent successful, average tempo 100, best tempo 100, and 0 recorded mistakes.\n"
              "\n"
              "Recent practice sessions\n"
              "  Listen Repeat, measure range: 0 items, 0 percent correct, 0 retries, longest streak 0.\n"
              "  Listen Repeat, current staff: 15 items, 94 percent correct, 1 retry, longest streak 15.\n"
              "  Teacher, current staff: 14 items, 93 percent correct, 1 retry, longest streak 14.\n"
              "  Listen Repeat, current staff: 13 items, 93 percent correct, 1 retry, longest streak 13.\n"
              "  Teacher, current staff: 12 items, 92 percent correct, 1 retry, longest streak 12.\n"
              "  Listen Repeat, current staff: 11 items, 92 percent correct, 1 retry, longest streak 11.\n"
              "  Teacher, current staff: 10 items, 91 percent correct, 1 retry, longest streak 10.\n"
              "  Listen Repeat, current staff: 9 items, 90 percent correct, 1 retry, longest streak 9.\n"
              "  Teacher, current staff: 8 items, 89 percent correct, 1 retry, longest streak 8.\n"
              "  Listen Repeat, current staff: 7 items, 88 percent correct, 1 retry, longest streak 7.");
}

TEST_F(PracticeReportTest, ASessionLineReadsAsWritten) {
    store.record_attempt(SCORE, 1, 80.0, true);
    store.record_session(SCORE, {"teacher", "current_staff", 12, 16, 12, 4, 7, "2026-03-14T08:00:00+00:00", ""});
    EXPECT_THAT(store.report(SCORE),
                ::testing::EndsWith("\n\nRecent practice sessions\n"
                                    "  Teacher, current staff: 12 items, 75 percent correct, 4 retries, longest streak 7."));
}

TEST_F(PracticeReportTest, AScoreWithoutMeasureEntriesHasNothingToReport) {
    store.record_session(SCORE, {"teacher", "current_staff", 12, 16, 12, 4, 7, "", ""});
    EXPECT_EQ(store.report(SCORE), "No practice or mistakes have been recorded for this score.");
    EXPECT_EQ(store.report("/never/practised.mid"), "No practice or mistakes have been recorded for this score.");
    EXPECT_EQ(store.data().find("/never/practised.mid"), nullptr) << "the report creates nothing";
}

TEST_F(PracticeReportTest, HandEditedMeasureKeysAreReportedWithTheirOwnEntries) {
    test_support::write_file(file(), R"({"practice": {"s": {
        "bridge": {"attempts": 1, "successful_attempts": 1, "total_tempo": 70.0, "best_tempo": 70.0},
        "10": {"attempts": 1, "total_tempo": 90.0, "best_tempo": 90.0},
        "07": {"attempts": 2, "successful_attempts": 1, "total_tempo": 100.0, "best_tempo": 60.0},
        "2": {}}}})");
    PracticeStore loaded(file(), clock);
    EXPECT_EQ(loaded.report("s"),
              "Practice report\n"
              "Measure 2 has no recorded practice yet.\n"
              "Measure 7: 2 attempts, 50 percent successful, average tempo 50, best tempo 60, and 0 recorded mistakes.\n"
              "Measure 10: 1 attempt, 0 percent successful, average tempo 90, best tempo 90, and 0 recorded mistakes.\n"
              "Measure bridge: 1 attempt, 100 percent successful, average tempo 70, best tempo 70, and 0 recorded mistakes.");
    EXPECT_EQ(loaded.data().at("s").size(), 4u) << "no entry is made for measure 7";
    EXPECT_EQ(loaded.summary("s", 7), "Measure 7 has no recorded practice yet.") << "lookups use the plain key 7";
}

}  // namespace
}  // namespace brisel
