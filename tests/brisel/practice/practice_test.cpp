// The practice store's tables, its file and the recording operations.
#include "brisel/practice/practice.hpp"
#include "brisel/second_process.hpp"
#include "support/fake_time.hpp"
#include "support/test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace brisel {
namespace {
namespace fs = std::filesystem;
using test_support::ManualClock;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;
using ::testing::ElementsAre;
using ::testing::StartsWith;

const std::string SONATINE = "/home/ana/Scores/Sonatine.musicxml";
const std::string ELISE = "/home/ana/Scores/F\xC3\xBCr Elise \xF0\x9D\x84\x9E.mxl";  // ü and a G clef sign (above U+FFFF)

std::chrono::system_clock::time_point pi_day() {
    using namespace std::chrono;
    return sys_days{year{2026} / March / 14} + hours{9} + minutes{26} + seconds{53};
}

class PracticeStoreTest : public ::testing::Test {
protected:
    TempDir dir;
    ManualClock clock{0.0, pi_day()};
    fs::path file() const { return dir / "practice.json"; }

    // Every file in the folder but the practice file itself.
    std::vector<fs::path> other_files() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            if (entry.path().filename() != "practice.json") found.push_back(entry.path());
        return found;
    }
};

bool tables_empty(const PracticeStore& store) {
    return store.data().empty() && store.rehearsal().empty() && store.sessions().empty();
}

Mistake mistake(int measure, std::string kind, std::string expected = "", std::string actual = "",
                std::optional<std::int64_t> timing = std::nullopt) {
    return Mistake{measure, std::move(kind), std::move(expected), std::move(actual), timing, ""};
}

PracticeSessionRecord session(std::string mode, std::int64_t completed) {
    return PracticeSessionRecord{std::move(mode), "current_staff", completed, completed + 2, completed, 2, 3,
                                 "2026-03-14T09:00:00+00:00", ""};
}

TEST_F(PracticeStoreTest, AFixedSequenceWritesTheExpectedBytesAndReadsThemBackUnchanged) {
    PracticeStore store(file(), clock);
    store.record_attempt(SONATINE, 12, 90.0, true);
    clock.advance(1.5);
    store.record_attempt(SONATINE, 12, 110.0, false);
    clock.advance(2.0);
    store.record_attempt(SONATINE, 3, 97.5, true);
    clock.advance(0.25);
    store.add_mistake(SONATINE, mistake(12, "Wrong pitch", "C4", "D4"));
    store.add_mistake(SONATINE, mistake(7, "Rhythm", "a \"dotted\" note\\rest", "", -35));
    store.summary(ELISE, 5);  // an empty entry, written by the next save
    clock.advance(60.0);
    for (const int measure : {12, 4, 9, 9}) store.toggle_rehearsal(SONATINE, measure);
    store.toggle_rehearsal(ELISE, 2);
    store.toggle_rehearsal(ELISE, 2);
    store.record_session(ELISE, {"listen_repeat", "measure_range", 8, 10, 8, 2, 5, "2026-03-14T09:20:00+00:00", ""});

    const std::string expected = read_file(test_support::fixtures_dir() / "practice" / "sequence.json");
    ASSERT_EQ(read_file(file()), expected);
    EXPECT_TRUE(other_files().empty()) << "no temporary file is left behind";

    ManualClock later{0.0, pi_day() + std::chrono::hours(24)};
    PracticeStore reloaded(file(), later);
    EXPECT_EQ(reloaded.data(), store.data());
    EXPECT_EQ(reloaded.rehearsal(), store.rehearsal());
    EXPECT_EQ(reloaded.sessions(), store.sessions());
    ASSERT_NE(reloaded.data().find(ELISE), nullptr) << "the non-ASCII key reads back as the same text";
    reloaded.save();
    EXPECT_EQ(read_file(file()), expected);
}

TEST_F(PracticeStoreTest, WithoutAFileTheFirstRecordingCreatesTheFolderAndTheFile) {
    const fs::path deep = dir / "Bexmoor" / "Lirovel" / "practice.json";
    PracticeStore store(deep, clock);
    EXPECT_TRUE(tables_empty(store));
    EXPECT_FALSE(fs::exists(deep.parent_path())) << "loading creates nothing";

    const MeasurePractice entry = store.record_attempt(SONATINE, 12, 90.0, true);
    EXPECT_EQ(entry.attempts, 1);
    EXPECT_EQ(entry.last_practiced, "2026-03-14T09:26:53+00:00");
    EXPECT_EQ(read_file(deep),
              "{\n"
              "  \"practice\": {\n"
              "    \"/home/ana/Scores/Sonatine.musicxml\": {\n"
              "      \"12\": {\n"
              "        \"attempts\": 1,\n"
              "        \"successful_attempts\": 1,\n"
              "        \"total_tempo\": 90.0,\n"
              "        \"best_tempo\": 90.0,\n"
              "        \"last_practiced\": \"2026-03-14T09:26:53+00:00\",\n"
              "        \"mistakes\": []\n"
              "      }\n"
              "    }\n"
              "  },\n"
              "  \"rehearsal\": {},\n"
              "  \"sessions\": {}\n"
              "}");
}

TEST_F(PracticeStoreTest, AttemptsAddUpUnderTheDecimalMeasureKey) {
    PracticeStore store(file(), clock);
    store.record_attempt(SONATINE, 12, 90.0, true);
    const MeasurePractice entry = store.record_attempt(SONATINE, 12, 110.0, false);
    EXPECT_EQ(entry.attempts, 2);
    EXPECT_EQ(entry.successful_attempts, 1);
    EXPECT_EQ(entry.total_tempo, 200.0);
    EXPECT_EQ(entry.best_tempo, 110.0);
    EXPECT_EQ(store.data().at(SONATINE).at("12"), entry);

    // A slower attempt keeps the best tempo; a mistake touches no counter and no time.
    store.record_attempt(SONATINE, 12, 60.0, true);
    EXPECT_EQ(store.data().at(SONATINE).at("12").best_tempo, 110.0);
    clock.advance(5.0);
    store.add_mistake(SONATINE, mistake(8, "Wrong pitch"));
    const MeasurePractice& eight = store.data().at(SONATINE).at("8");
    EXPECT_EQ(eight.attempts, 0);
    EXPECT_EQ(eight.last_practiced, "");
    ASSERT_EQ(eight.mistakes.size(), 1u);
    EXPECT_EQ(eight.mistakes[0].created_at, "2026-03-14T09:26:58+00:00");

    // A time the caller did give is kept.
    Mistake dated = mistake(8, "Rhythm");
    dated.created_at = "2025-01-01T00:00:00+00:00";
    store.add_mistake(SONATINE, dated);
    EXPECT_EQ(store.data().at(SONATINE).at("8").mistakes[1].created_at, "2025-01-01T00:00:00+00:00");
}

TEST_F(PracticeStoreTest, ATempoThatIsNoFiniteNumberIsRefusedBeforeAnythingChanges) {
    PracticeStore store(file(), clock);
    EXPECT_THROW(store.record_attempt(SONATINE, 1, std::nan(""), true), std::invalid_argument);
    EXPECT_THROW(store.record_attempt(SONATINE, 1, INFINITY, true), std::invalid_argument);
    EXPECT_TRUE(store.data().empty());
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(PracticeStoreTest, OnlyTheLastHundredSessionsOfAScoreAreKept) {
    PracticeStore store(file(), clock);
    store.record_session(ELISE, session("teacher", 500));
    for (int i = 1; i <= 101; ++i) store.record_session(SONATINE, session("teacher", i));
    const auto& kept = store.sessions().at(SONATINE);
    ASSERT_EQ(kept.size(), 100u);
    EXPECT_EQ(kept.front().completed_events, 2) << "the oldest record is dropped";
    EXPECT_EQ(kept.back().completed_events, 101);
    EXPECT_EQ(kept.back().finished_at, "2026-03-14T09:26:53+00:00");
    EXPECT_EQ(store.sessions().at(ELISE).size(), 1u) << "other scores are untouched";
    EXPECT_EQ(PracticeStore(file(), clock).sessions().at(SONATINE), kept);
}

TEST_F(PracticeStoreTest, ASaveThatFailsKeepsTheChangeForTheNextSave) {
    const fs::path blocked = dir / "blocker" / "practice.json";
    write_file(dir / "blocker", "a file where the folder should be");
    PracticeStore store(blocked, clock);
    EXPECT_THROW(store.record_attempt(SONATINE, 4, 80.0, true), fs::filesystem_error);
    EXPECT_EQ(store.data().at(SONATINE).at("4").attempts, 1);

    fs::remove(dir / "blocker");
    store.toggle_rehearsal(SONATINE, 4);
    EXPECT_EQ(PracticeStore(blocked, clock).data().at(SONATINE).at("4").attempts, 1);
}

// A Linux file name need not be UTF-8: its key is written in a reversible form,
// so that its history is found again after a restart and never doubles.
TEST_F(PracticeStoreTest, AScoreKeyThatIsNoValidUtf8ReadsBackAsTheSameKeyAfterASecondStart) {
    const struct {
        std::string key;
        const char* written;  // as the key stands in the file
    } cases[] = {
        {"/home/ana/Scores/caf\xE9.mid", R"("\u0000/home/ana/Scores/caf%E9.mid")"},  // Latin-1 é
        {"/home/ana/Scores/100%\xFF\xFE.mid", R"("\u0000/home/ana/Scores/100%25%FF%FE.mid")"},
        {"/home/ana/Scores/\xC3\xA9t\xE9.mid", R"("\u0000/home/ana/Scores/%C3%A9t%E9.mid")"},  // mixed encodings
        {ELISE, R"("/home/ana/Scores/F\u00fcr Elise \ud834\udd1e.mxl")"},  // valid UTF-8: as it is, escaped as ever
        {"/home/ana/Scores/100%.mid", R"("/home/ana/Scores/100%.mid")"},
    };
    for (const auto& c : cases) {
        fs::remove(file());
        {
            PracticeStore first(file(), clock);
            first.record_attempt(c.key, 3, 100.0, true);
            first.toggle_rehearsal(c.key, 3);
            first.record_session(c.key, session("teacher", 4));
        }
        const std::string text = read_file(file());
        EXPECT_NE(text.find(c.written), std::string::npos) << text;
        {
            PracticeStore second(file(), clock);  // a second start finds the history and adds to it
            ASSERT_NE(second.data().find(c.key), nullptr) << text;
            EXPECT_EQ(second.data().at(c.key).at("3").attempts, 1);
            EXPECT_EQ(second.rehearsal().at(c.key), std::vector<int>{3});
            EXPECT_EQ(second.sessions().at(c.key).size(), 1u);
            second.record_attempt(c.key, 3, 110.0, true);
        }
        const PracticeStore third(file(), clock);
        EXPECT_EQ(third.data().size(), 1u) << read_file(file());
        EXPECT_EQ(third.data().at(c.key).at("3").attempts, 2);
    }
}

TEST_F(PracticeStoreTest, TwoLatin1NamesThatDifferOnlyInTheirBadBytesKeepTwoHistories) {
    {
        PracticeStore store(file(), clock);
        store.record_attempt("/s/caf\xE9.mid", 1, 100.0, true);
        store.record_attempt("/s/caf\xE8.mid", 1, 100.0, false);
    }
    const PracticeStore reloaded(file(), clock);
    EXPECT_EQ(reloaded.data().at("/s/caf\xE9.mid").at("1").successful_attempts, 1);
    EXPECT_EQ(reloaded.data().at("/s/caf\xE8.mid").at("1").successful_attempts, 0);
}

TEST_F(PracticeStoreTest, LoadingFillsDefaultsAndConvertsRehearsalMarks) {
    write_file(file(), R"({
  "rehearsal": {"a": [3, 4.9, "7", " 8 ", -2.5, 1], "b": []},
  "practice": {
    "a": {
      "07": {"attempts": 1},
      "7": {"total_tempo": 200, "mistakes": [{"measure": 7, "kind": "Rhythm"}]}
    }
  },
  "sessions": {"a": [{"mode": "teacher", "scope": "entire_score", "completed_events": 1, "attempts": 2,
                      "correct_attempts": 1, "retries": 1, "longest_streak": 1, "started_at": "x"}]},
  "comment": "members other than the three are dropped"
})");
    clock.advance(0.5);
    PracticeStore store(file(), clock);
    const std::string loading_time = "2026-03-14T09:26:53.500000+00:00";

    EXPECT_THAT(store.rehearsal().at("a"), ElementsAre(3, 4, 7, 8, -2, 1)) << "converted, in the file's order";
    EXPECT_TRUE(store.rehearsal().at("b").empty());

    const auto& measures = store.data().at("a");
    ASSERT_EQ(measures.size(), 2u);
    EXPECT_EQ(measures.at("07").attempts, 1) << "07 is a key of its own";
    EXPECT_EQ(measures.at("07").total_tempo, 0.0);
    EXPECT_EQ(measures.at("7").attempts, 0);
    EXPECT_EQ(measures.at("7").total_tempo, 200.0) << "an integer is a real number too";
    ASSERT_EQ(measures.at("7").mistakes.size(), 1u);
    EXPECT_EQ(measures.at("7").mistakes[0], (Mistake{7, "Rhythm", "", "", std::nullopt, loading_time}));

    const auto& records = store.sessions().at("a");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].finished_at, loading_time) << "a missing end time is the time of loading";

    store.save();
    const std::string saved = read_file(file());
    EXPECT_THAT(saved, ::testing::HasSubstr("\"finished_at\": \"" + loading_time + "\""));
    EXPECT_THAT(saved, ::testing::HasSubstr("\"total_tempo\": 200.0"));
    EXPECT_THAT(saved, ::testing::Not(::testing::HasSubstr("comment")));
}

TEST_F(PracticeStoreTest, AFileWithPracticeOnlyLoadsItsMeasures) {
    write_file(file(), R"({"practice": {"a": {"1": {"attempts": 4, "successful_attempts": 3}}}})");
    PracticeStore store(file(), clock);
    EXPECT_EQ(store.data().at("a").at("1").successful_attempts, 3);
    EXPECT_TRUE(store.rehearsal().empty());
    EXPECT_TRUE(store.sessions().empty());
    EXPECT_TRUE(PracticeStore(dir / "none.json", clock).data().empty());
}

// Files that cannot be loaded: all three tables start empty, the file stays as
// it is until the first save, and that save renames it aside.
TEST_F(PracticeStoreTest, AnUnloadableFileIsKeptAsideByTheFirstSave) {
    const std::string session_members =
        R"("mode": "teacher", "scope": "current_staff", "completed_events": 1, "attempts": 1, "correct_attempts": 1, "retries": 0, "longest_streak": 1)";
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"invalid JSON", R"({"practice": {)"},
        {"empty file", ""},
        {"byte-order mark", "\xEF\xBB\xBF{\"practice\": {}}"},
        {"invalid UTF-8", "{\"practice\": {\"caf\xE9\": {}}}"},
        {"top level is an array", "[]"},
        {"top level is null", "null"},
        {"extra member in a measure", R"({"practice": {"a": {"1": {"attempts": 1, "tempo": 90.0}}}})"},
        {"mistake without kind", R"({"practice": {"a": {"1": {"mistakes": [{"measure": 1}]}}}})"},
        {"mistake without measure", R"({"practice": {"a": {"1": {"mistakes": [{"kind": "Rhythm"}]}}}})"},
        {"extra member in a mistake", R"({"practice": {"a": {"1": {"mistakes": [{"measure": 1, "kind": "x", "hand": "left"}]}}}})"},
        {"session without started_at", "{\"sessions\": {\"a\": [{" + session_members + "}]}}"},
        {"extra member in a session", "{\"sessions\": {\"a\": [{" + session_members + R"(, "started_at": "x", "bpm": 1}]}})"},
        {"count as text", R"({"practice": {"a": {"1": {"attempts": "3"}}}})"},
        {"count as real number", R"({"practice": {"a": {"1": {"attempts": 3.0}}}})"},
        {"count as boolean", R"({"practice": {"a": {"1": {"successful_attempts": true}}}})"},
        {"tempo as text", R"({"practice": {"a": {"1": {"best_tempo": "fast"}}}})"},
        {"time as null", R"({"practice": {"a": {"1": {"last_practiced": null}}}})"},
        {"mistakes as object", R"({"practice": {"a": {"1": {"mistakes": {}}}}})"},
        {"mistake as text", R"({"practice": {"a": {"1": {"mistakes": ["Rhythm"]}}}})"},
        {"kind as number", R"({"practice": {"a": {"1": {"mistakes": [{"measure": 1, "kind": 5}]}}}})"},
        {"timing as real number", R"({"practice": {"a": {"1": {"mistakes": [{"measure": 1, "kind": "x", "timing_ms": 1.5}]}}}})"},
        {"measure beyond int", R"({"practice": {"a": {"1": {"mistakes": [{"measure": 99999999999, "kind": "x"}]}}}})"},
        {"session count as text", "{\"sessions\": {\"a\": [{" + session_members + R"(, "started_at": 5}]}})"},
        {"measures as array", R"({"practice": {"a": []}})"},
        {"practice as array", R"({"practice": []})"},
        {"sessions as array", R"({"sessions": []})"},
        {"session list as object", R"({"sessions": {"a": {}}})"},
        {"rehearsal list as text", R"({"rehearsal": {"a": "37"}})"},
        {"rehearsal mark as text of a real number", R"({"rehearsal": {"a": ["4.5"]}})"},
        {"rehearsal mark as boolean", R"({"rehearsal": {"a": [true]}})"},
        {"rehearsal mark as null", R"({"rehearsal": {"a": [null]}})"},
        {"rehearsal mark beyond int", R"({"rehearsal": {"a": [1e12]}})"},
        // Valid parts before the fault are discarded too.
        {"good measures, then a fault", R"({"practice": {"a": {"1": {"attempts": 2}}}, "rehearsal": {"a": [1, "x"]}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        const fs::path path = folder / "practice.json";
        write_file(path, c.bytes);
        PracticeStore store(path, clock);
        EXPECT_TRUE(tables_empty(store));
        EXPECT_EQ(read_file(path), c.bytes) << "loading leaves the file as it was";

        store.record_attempt(SONATINE, 1, 100.0, true);
        const fs::path aside = folder / "practice.json.unreadable-20260314T092653Z";
        ASSERT_EQ(store.unreadable_file_kept(), aside);
        EXPECT_EQ(read_file(aside), c.bytes) << "the old file is kept whole";
        EXPECT_EQ(PracticeStore(path, clock).data().at(SONATINE).at("1").attempts, 1);

        store.record_attempt(SONATINE, 1, 100.0, true);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 2)
            << "later saves simply replace the file";
    }
}

TEST_F(PracticeStoreTest, AnEarlierKeptFileIsNeverOverwritten) {
    write_file(dir / "practice.json.unreadable-20260314T092653Z", "older");
    write_file(file(), "not JSON");
    PracticeStore store(file(), clock);
    store.toggle_rehearsal(SONATINE, 3);
    EXPECT_EQ(store.unreadable_file_kept(), dir / "practice.json.unreadable-20260314T092653Z-2");
    EXPECT_EQ(read_file(dir / "practice.json.unreadable-20260314T092653Z"), "older");
    EXPECT_EQ(read_file(dir / "practice.json.unreadable-20260314T092653Z-2"), "not JSON");
}

TEST_F(PracticeStoreTest, AFolderInPlaceOfTheFileIsUnreadableAndMovedAside) {
    fs::create_directories(file() / "inside");
    PracticeStore store(file(), clock);
    EXPECT_TRUE(tables_empty(store));
    store.record_attempt(SONATINE, 2, 100.0, true);
    EXPECT_TRUE(fs::is_directory(dir / "practice.json.unreadable-20260314T092653Z" / "inside"));
    EXPECT_TRUE(fs::is_regular_file(file()));
}

TEST_F(PracticeStoreTest, AnUnreadableFileThatVanishedBeforeTheSaveIsNoError) {
    write_file(file(), "{");
    PracticeStore store(file(), clock);
    fs::remove(file());
    store.record_attempt(SONATINE, 2, 100.0, true);
    EXPECT_FALSE(store.unreadable_file_kept().has_value());
    EXPECT_TRUE(other_files().empty());
}

// A file that another program (or a hand edit) spoiled while this one ran is
// kept aside by the next save, which writes what this store holds.
TEST_F(PracticeStoreTest, AFileSpoiledMeanwhileIsKeptAsideAndTheRecordsWrittenAgain) {
    PracticeStore store(file(), clock);
    store.record_attempt(SONATINE, 1, 90.0, true);
    write_file(file(), "{\"practice\": {\"/home/ana/Sc");
    store.record_attempt(SONATINE, 2, 90.0, true);
    ASSERT_EQ(store.unreadable_file_kept(), dir / "practice.json.unreadable-20260314T092653Z");
    EXPECT_EQ(read_file(dir / "practice.json.unreadable-20260314T092653Z"), "{\"practice\": {\"/home/ana/Sc");
    const PracticeStore reloaded(file(), clock);
    EXPECT_EQ(reloaded.data().at(SONATINE).at("1").attempts, 1);
    EXPECT_EQ(reloaded.data().at(SONATINE).at("2").attempts, 1);
}

TEST_F(PracticeStoreTest, OnlyARecordThatNoSaveWroteLeavesTheStoreUnsaved) {
    const fs::path blocked = dir / "blocker" / "practice.json";
    write_file(dir / "blocker", "a file where the folder should be");
    PracticeStore store(blocked, clock);
    store.summary(SONATINE, 3);
    EXPECT_FALSE(store.has_unsaved_changes()) << "an empty entry is no record";
    EXPECT_THROW(store.toggle_rehearsal(SONATINE, 3), fs::filesystem_error);
    EXPECT_TRUE(store.has_unsaved_changes());
    fs::remove(dir / "blocker");
    store.save();
    EXPECT_FALSE(store.has_unsaved_changes());
    EXPECT_EQ(PracticeStore(blocked, clock).rehearsal().at(SONATINE), std::vector<int>{3});
}

// --- Two copies of the program on one file ---

constexpr const char* SECOND_COPY = "PracticeStoreSecondCopy.DISABLED_Records";
constexpr int ATTEMPTS_AT_ONCE = 60;

// What the other copy records; its role says which test it serves.
TEST(PracticeStoreSecondCopy, DISABLED_Records) {
    const fs::path path = second_process::setting(second_process::FILE_VARIABLE);
    const std::string role = second_process::setting(second_process::ROLE_VARIABLE);
    ManualClock clock{0.0, pi_day()};
    PracticeStore store(path, clock);
    if (role == "measure 2") {
        ASSERT_NO_THROW(store.record_attempt(SONATINE, 2, 80.0, false));
        ASSERT_NO_THROW(store.add_mistake(SONATINE, mistake(2, "Wrong pitch", "D5", "E5")));
        ASSERT_NO_THROW(store.toggle_rehearsal(SONATINE, 2));
        ASSERT_NO_THROW(store.record_session(SONATINE, session("teacher", 2)));
        return;
    }
    ASSERT_TRUE(second_process::wait_for_go());
    for (int attempt = 0; attempt < ATTEMPTS_AT_ONCE; ++attempt)
        ASSERT_NO_THROW(store.record_attempt(ELISE, 1, 60.0, role == "successful")) << "attempt " << attempt;
}

TEST_F(PracticeStoreTest, TwoCopiesOnOneFileKeepEachOthersRecords) {
    PracticeStore store(file(), clock);  // read before the other copy records anything
    store.record_attempt(SONATINE, 1, 90.0, true);

    const auto other = second_process::start(SECOND_COPY, file(), "measure 2");
    ASSERT_TRUE(second_process::passed(*other));

    store.add_mistake(SONATINE, mistake(1, "Rhythm"));
    store.toggle_rehearsal(SONATINE, 1);
    store.record_attempt(SONATINE, 3, 100.0, true);
    store.toggle_rehearsal(SONATINE, 3);
    store.record_session(SONATINE, session("listen_repeat", 5));

    const auto check = [](const PracticeStore& seen) {
        const auto& measures = seen.data().at(SONATINE);
        EXPECT_EQ(measures.at("1").attempts, 1);
        EXPECT_EQ(measures.at("1").mistakes.size(), 1u);
        EXPECT_EQ(measures.at("2").attempts, 1);
        ASSERT_EQ(measures.at("2").mistakes.size(), 1u);
        EXPECT_EQ(measures.at("2").mistakes[0].actual, "E5");
        EXPECT_EQ(measures.at("3").attempts, 1);
        EXPECT_EQ(seen.rehearsal().at(SONATINE), (std::vector<int>{1, 2, 3}));
        ASSERT_EQ(seen.sessions().at(SONATINE).size(), 2u);
        EXPECT_EQ(seen.sessions().at(SONATINE)[0].mode, "teacher");
        EXPECT_EQ(seen.sessions().at(SONATINE)[1].mode, "listen_repeat");
    };
    {
        SCOPED_TRACE("the file");
        check(PracticeStore(file(), clock));
    }
    {
        SCOPED_TRACE("this copy's tables");
        check(store);
    }
}

TEST_F(PracticeStoreTest, TwoCopiesRecordingAtOnceLoseNoAttempt) {
    const fs::path go = dir / "go";
    const auto first = second_process::start(SECOND_COPY, file(), "successful", go);
    const auto second = second_process::start(SECOND_COPY, file(), "unsuccessful", go);
    write_file(go, "");
    EXPECT_TRUE(second_process::passed(*first));
    EXPECT_TRUE(second_process::passed(*second));
    const MeasurePractice stats = PracticeStore(file(), clock).data().at(ELISE).at("1");
    EXPECT_EQ(stats.attempts, 2 * ATTEMPTS_AT_ONCE);
    EXPECT_EQ(stats.successful_attempts, ATTEMPTS_AT_ONCE);
    EXPECT_EQ(other_files(), std::vector<fs::path>{go}) << "no temporary or kept-aside file";
}

}  // namespace
}  // namespace brisel
