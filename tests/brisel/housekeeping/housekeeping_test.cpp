// Housekeeping of the data folder with a fixed clock and modification times
// set by the test: the measurement by category, the cleaning operations
// (with chosen deletions and listings made to fail), real SQLite files, and
// the weekly rule of the automatic run with its state file.
#include "brisel/housekeeping/housekeeping.hpp"
#include "support/fake_time.hpp"
#include "support/test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <set>

namespace brisel::housekeeping {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono;
using test_support::ManualClock;
using test_support::read_file;
using test_support::ScopedEnv;
using test_support::TempDir;
using test_support::write_file;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

constexpr double DAY = 86400;

system_clock::time_point test_now() { return sys_days{year{2026} / June / 1} + hours{12}; }

// File operations that fail for the paths a test names and record every deletion tried.
class FailingFiles final : public FileOperations {
public:
    std::set<fs::path> failing_deletes, failing_lists;
    mutable std::vector<fs::path> deletes_tried;

    std::vector<fs::directory_entry> list(const fs::path& folder) const override {
        if (failing_lists.contains(folder)) fail(folder);
        return FileOperations::list(folder);
    }
    void remove_file(const fs::path& path) const override {
        deletes_tried.push_back(path);
        if (failing_deletes.contains(path)) fail(path);
        FileOperations::remove_file(path);
    }
    void remove_tree(const fs::path& path) const override {
        deletes_tried.push_back(path);
        if (failing_deletes.contains(path)) fail(path);
        FileOperations::remove_tree(path);
    }

private:
    [[noreturn]] static void fail(const fs::path& path) {
        throw fs::filesystem_error("refused by the test", path, std::make_error_code(std::errc::device_or_resource_busy));
    }
};

class HousekeepingTest : public ::testing::Test {
public:
    TempDir roaming, outside;
    ScopedEnv appdata{"APPDATA", roaming.path().string()};
    ManualClock clock{0.0, test_now()};
    FailingFiles files;
    Housekeeper keeper{clock, files};
    const fs::path data = roaming / "Bexmoor/Lirovel";

    // A file of `size` bytes at `relative` in the data folder, last modified `age` seconds before now.
    fs::path file(const fs::path& relative, std::size_t size, double age = 0) const {
        const fs::path path = data / relative;
        write_file(path, std::string(size, 'x'));
        age_file(path, age);
        return path;
    }
    void age_file(const fs::path& path, double age) const {
        const auto when = test_now() - duration_cast<system_clock::duration>(duration<double>(age));
        fs::last_write_time(path, file_clock::from_sys(when));
    }
    fs::path link(const fs::path& relative, const fs::path& target) const {
        const fs::path path = data / relative;
        fs::create_directories(path.parent_path());
        fs::create_symlink(target, path);
        return path;
    }
    bool present(const fs::path& relative) const { return fs::exists(fs::symlink_status(data / relative)); }
    std::string state_file_text() const { return read_file(data / "housekeeping.json"); }
};

// --- Wording ---

TEST(FormatSizeTest, ChoosesTheUnitOnTheUnroundedAmountAndRoundsTiesToEven) {
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {0, "0 bytes"},          {-5, "0 bytes"},           {1, "1 bytes"},
        {1023, "1023 bytes"},    {1024, "1.0 KB"},          {1025, "1.0 KB"},
        {1280, "1.2 KB"},        {1536, "1.5 KB"},          {1792, "1.8 KB"},
        {1048575, "1024.0 KB"},  {1048576, "1.0 MB"},       {123456789, "117.7 MB"},
        {1099511627776, "1.0 TB"}, {1125899906842624, "1024.0 TB"}};
    for (const auto& [size, text] : cases) EXPECT_EQ(format_size(size), text) << size;
}

TEST(HealthLinesTest, ListsEachNonZeroIssueInItsOrder) {
    const std::vector<std::pair<StorageSnapshot, std::vector<std::string>>> cases = {
        {{}, {"Everything looks tidy."}},
        {{.settings = 500, .other = 9000}, {"Everything looks tidy."}},
        {{.temporary = 1}, {"1 bytes in temporary files"}},
        {{.temporary = 500, .stale_partial_files = 1}, {"1 stale partial download file", "500 bytes in temporary files"}},
        {{.temporary = 1536, .stale_partial_files = 3, .old_logs = 1, .crash_dumps_over_limit = 2},
         {"3 stale partial download files", "1 old log file", "2 old crash dumps", "1.5 KB in temporary files"}},
    };
    for (const auto& [info, lines] : cases) EXPECT_EQ(health_lines(info), lines);
}

TEST(NameSuffixTest, IsTakenFromTheLastDotUnlessItStartsOrEndsTheName) {
    EXPECT_EQ(name_suffix("song.musicxml.part"), ".part");
    EXPECT_EQ(name_suffix(".tmp"), "");
    EXPECT_EQ(name_suffix("notes."), "");
    EXPECT_EQ(name_suffix("X.TMP"), ".TMP");
}

// --- Measuring ---

TEST_F(HousekeepingTest, AFreshDataFolderCountsOnlyTheSettingsAndCreatesOnlyItsTwoManagedFolders) {
    file("preferences.json", 321);
    const StorageSnapshot info = keeper.snapshot();
    EXPECT_EQ(info, StorageSnapshot{.settings = 321});
    EXPECT_EQ(info.total(), 321u);
    EXPECT_THAT(keeper.health_lines(), ElementsAre("Everything looks tidy."));
    EXPECT_TRUE(fs::is_directory(data / "downloads"));
    EXPECT_TRUE(fs::is_directory(data / "soundfonts"));
    for (const char* folder : {"logs", "temp", "crash", "backups"}) EXPECT_FALSE(present(folder)) << folder;
}

TEST_F(HousekeepingTest, EachFileCountsUnderTheFiguresItsPlaceAndNameGiveIt) {
    struct Case {
        std::string name;
        std::function<void(const HousekeepingTest&)> make;
        StorageSnapshot expected;
    };
    const std::vector<Case> cases = {
        {"stale temporary file in temp", [](auto& t) { t.file("temp/a.tmp", 100, 2 * DAY); },
         {.temporary = 100, .stale_partial_files = 1}},
        {"old file of another suffix in temp", [](auto& t) { t.file("temp/cache.bin", 70, 3 * DAY); },
         {.temporary = 70}},
        {"partial download", [](auto& t) { t.file("downloads/score.musicxml.part", 500, 25 * 3600); },
         {.downloaded_scores = 500, .temporary = 500, .stale_partial_files = 1}},
        {"exactly one day old", [](auto& t) { t.file("temp/a.tmp", 10, DAY); }, {.temporary = 10}},
        {"one second more", [](auto& t) { t.file("temp/a.tmp", 10, DAY + 1); },
         {.temporary = 10, .stale_partial_files = 1}},
        {"upper-case suffix in backups", [](auto& t) { t.file("backups/X.TMP", 40, 0); },
         {.temporary = 40, .other = 40}},
        {"a name that is only a suffix", [](auto& t) { t.file(".tmp", 30, 5 * DAY); }, {.other = 30}},
        {"twelve logs of today",
         [](auto& t) {
             for (int i = 0; i < 12; ++i) t.file("logs/log" + std::to_string(i) + ".txt", 10, i * 60);
         },
         {.logs = 120, .old_logs = 2}},
        {"three logs, one 31 days old",
         [](auto& t) {
             t.file("logs/a.log", 5, 0);
             t.file("logs/b.log", 5, DAY);
             t.file("logs/old/c.log", 5, 31 * DAY);
         },
         {.logs = 15, .old_logs = 1}},
        {"seven crash dumps",
         [](auto& t) {
             for (int i = 0; i < 7; ++i) t.file("crash/dump" + std::to_string(i) + ".dmp", 1000, i * DAY);
         },
         {.crash_dumps_over_limit = 2}},
        {"three crash dumps with a temporary file and a database among them",
         [](auto& t) {
             t.file("crash/dump.dmp", 1000, 0);
             t.file("crash/dump.part", 20, 0);
             t.file("crash/state.db", 30, 0);
         },
         {.temporary = 20, .databases = 30}},
        {"databases wherever they lie",
         [](auto& t) {
             t.file("app.sqlite", 11, 0);
             t.file("backups/app.db", 13, 0);
             t.file("backups/copy.json", 17, 0);
             t.file("downloads/app.DB", 19, 0);
         },
         {.downloaded_scores = 19, .databases = 43, .other = 17}},
        {"the state file and an unknown file",
         [](auto& t) {
             t.file("housekeeping.json", 40, 0);
             t.file("notes.txt", 2, 0);
             t.file("practice.json", 7, 0);
         },
         {.practice = 7, .other = 42}},
        {"links inside downloads",
         [](auto& t) {
             write_file(t.outside / "big.bin", std::string(1000, 'b'));
             fs::create_directories(t.outside / "folder");
             write_file(t.outside / "folder/inner.bin", std::string(300, 'c'));
             t.link("downloads/big.musicxml", t.outside / "big.bin");
             t.link("downloads/folder", t.outside / "folder");
         },
         {.downloaded_scores = 1000}},
        // What the cleaning leaves alone is not the program's to count either.
        {"linked managed folders, a linked database and a linked folder at the top",
         [](auto& t) {
             for (const char* folder : {"temp", "logs", "crash", "downloads", "soundfonts", "mine"}) {
                 for (int i = 0; i < 12; ++i) {
                     const fs::path inside = t.outside / folder / ("f" + std::to_string(i) + ".tmp");
                     write_file(inside, std::string(60, 't'));
                     t.age_file(inside, 40 * DAY);
                 }
                 t.link(folder, t.outside / folder);
             }
             write_file(t.outside / "address.db", std::string(90, 'd'));
             t.link("address.db", t.outside / "address.db");
             t.link("backups/address.sqlite", t.outside / "address.db");
         },
         {}},
        {"leftover copies of the data files",
         [](auto& t) {
             t.file(".practice.json.Ab12Cd", 800, 2 * DAY);
             t.file(".preferences.json.x9Y8z7", 20, 0);
             t.file("backups/.housekeeping.json.QwErTy", 5, 2 * DAY);
         },
         {.temporary = 825, .other = 825, .stale_partial_files = 2}},
        {"names that only look like such copies",
         [](auto& t) {
             t.file(".notes.txt.Ab12Cd", 1, 2 * DAY);
             t.file(".practice.json.Ab12C", 2, 2 * DAY);
             t.file(".practice.json.Ab-2Cd", 4, 2 * DAY);
             t.file("practice.json.Ab12Cd", 8, 2 * DAY);
             t.file("practice.json.unreadable-20260601T120000Z", 16, 2 * DAY);
         },
         {.other = 31}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(data);
        c.make(*this);
        EXPECT_EQ(keeper.snapshot(), c.expected);
    }
}

TEST_F(HousekeepingTest, APartialDownloadIsWordedAsStaleAndTemporary) {
    file("downloads/score.musicxml.part", 500, 25 * 3600);
    EXPECT_THAT(keeper.health_lines(), ElementsAre("1 stale partial download file", "500 bytes in temporary files"));
}

TEST_F(HousekeepingTest, ADataFolderThatCannotBeListedReachesTheCaller) {
    fs::create_directories(data);
    files.failing_lists.insert(data);
    EXPECT_THROW(keeper.snapshot(), fs::filesystem_error);
}

// --- Cleaning ---

TEST_F(HousekeepingTest, TemporaryFilesGoWhenStaleOrWhenRecentOnesAreIncluded) {
    for (const bool include_recent : {false, true}) {
        SCOPED_TRACE(include_recent);
        fs::remove_all(data);
        file("temp/day.tmp", 10, DAY);
        file("temp/older.tmp", 20, DAY + 1);
        file("downloads/score.musicxml.PART", 40, 2 * DAY);
        file("soundfonts/piano.sf2.download", 80, 2 * DAY);
        file("backups/.tmp", 160, 2 * DAY);
        file("temp/nested/plain.bin", 320, 2 * DAY);
        const CleanResult result = keeper.clean_temporary_files(include_recent);
        EXPECT_EQ(present("temp/day.tmp"), !include_recent);
        EXPECT_FALSE(present("temp/older.tmp"));
        EXPECT_FALSE(present("downloads/score.musicxml.PART"));
        EXPECT_FALSE(present("soundfonts/piano.sf2.download"));
        EXPECT_TRUE(present("backups/.tmp"));
        EXPECT_FALSE(present("temp/nested")) << "emptied folders are swept";
        EXPECT_TRUE(present("temp"));
        EXPECT_EQ(result, (include_recent ? CleanResult{5, 470} : CleanResult{4, 460}));
    }
}

TEST_F(HousekeepingTest, TheSweepRemovesEmptyChainsButKeepsCoreNamesAndLinks) {
    fs::create_directories(data / "temp/a/b/c");
    fs::create_directories(data / "temp/Logs");
    fs::create_directories(data / "temp/logs");
    fs::create_directories(data / "soundfonts/x/logs");
    fs::create_directories(outside / "empty");
    link("temp/linked", outside / "empty");
    keeper._remove_empty_directories(data);
    EXPECT_FALSE(present("temp/a"));
    EXPECT_FALSE(present("temp/Logs"));
    EXPECT_TRUE(present("temp/logs"));
    EXPECT_TRUE(present("soundfonts/x/logs"));
    EXPECT_TRUE(present("temp/linked")) << "a link is never removed by the sweep";
    EXPECT_TRUE(fs::is_directory(outside / "empty"));
    EXPECT_TRUE(present("temp"));
}

TEST_F(HousekeepingTest, LogsKeepTheNewestTenYoungerThanThirtyDays) {
    std::vector<fs::path> logs;
    for (int i = 0; i < 11; ++i) logs.push_back(file("logs/log" + std::to_string(i) + ".txt", 100 + i, i * DAY));
    EXPECT_EQ(keeper.clean_logs(), (CleanResult{1, 110}));
    EXPECT_FALSE(fs::exists(logs.back()));

    fs::remove_all(data / "logs");
    file("logs/a.log", 1, 0);
    file("logs/b.log", 2, DAY);
    file("logs/sub/old.log", 4, 31 * DAY);
    EXPECT_EQ(keeper.clean_logs(), (CleanResult{1, 4}));
    EXPECT_FALSE(present("logs/sub")) << "the emptied subfolder is swept";
    EXPECT_TRUE(present("logs/a.log"));
}

TEST_F(HousekeepingTest, CrashDumpsKeepTheNewestFiveWhateverTheirAge) {
    for (int i = 0; i < 5; ++i) file("crash/d" + std::to_string(i) + ".dmp", 10, (i + 100) * DAY);
    EXPECT_EQ(keeper.clean_crash_dumps(), (CleanResult{}));
    file("crash/new.dmp", 10, 0);
    EXPECT_EQ(keeper.clean_crash_dumps(), (CleanResult{1, 10}));
    EXPECT_FALSE(present("crash/d4.dmp"));
}

TEST_F(HousekeepingTest, MissingLogAndCrashFoldersGiveNothingAndAreNotCreated) {
    fs::create_directories(data);
    EXPECT_EQ(keeper.clean_logs(), (CleanResult{}));
    EXPECT_EQ(keeper.clean_crash_dumps(), (CleanResult{}));
    EXPECT_FALSE(present("logs"));
    EXPECT_FALSE(present("crash"));
}

TEST_F(HousekeepingTest, LinkedCleaningFoldersLeaveTheirTargetsUntouched) {
    for (const char* folder : {"temp", "logs", "crash"}) {
        const fs::path target = outside / folder;
        for (int i = 0; i < 12; ++i) {
            write_file(target / ("f" + std::to_string(i) + ".tmp"), "x");
            age_file(target / ("f" + std::to_string(i) + ".tmp"), 40 * DAY + i);
        }
        fs::create_directories(target / "empty");
        link(folder, target);
    }
    keeper.clean_temporary_files(true);
    keeper.clean_logs();
    keeper.clean_crash_dumps();
    keeper.automatic_housekeeping();
    for (const char* folder : {"temp", "logs", "crash"}) {
        EXPECT_EQ(std::distance(fs::directory_iterator(outside / folder), fs::directory_iterator{}), 13) << folder;
        EXPECT_TRUE(fs::is_symlink(data / folder)) << folder;
    }
}

// A crash while a data file is written leaves its temporary copy under a
// name of its own, with no temporary suffix.
TEST_F(HousekeepingTest, TheLightCleanRemovesStaleLeftoverCopiesOfTheDataFiles) {
    file(".practice.json.Ab12Cd", 800, 2 * DAY);
    file(".preferences.json.x9Y8z7", 20, 2 * DAY);
    file(".housekeeping.json.QwErTy", 5, 2 * 3600);  // perhaps another copy of the program writing now
    file(".notes.txt.Ab12Cd", 1, 2 * DAY);           // not the program's
    EXPECT_THAT(health_lines(keeper.snapshot()), Contains("2 stale partial download files"));
    const HousekeepingResult removed = keeper.automatic_housekeeping();
    EXPECT_EQ(removed, (HousekeepingResult{2, 820}));
    EXPECT_FALSE(present(".practice.json.Ab12Cd"));
    EXPECT_FALSE(present(".preferences.json.x9Y8z7"));
    EXPECT_TRUE(present(".housekeeping.json.QwErTy"));
    EXPECT_TRUE(present(".notes.txt.Ab12Cd"));
}

TEST_F(HousekeepingTest, AFailedDeleteStaysUncountedAndTheNextFileStillGoes) {
    const fs::path held = file("logs/held.log", 100, 40 * DAY);
    const fs::path next = file("logs/next.log", 50, 41 * DAY);
    files.failing_deletes.insert(held);
    EXPECT_EQ(keeper.clean_logs(), (CleanResult{1, 50}));
    EXPECT_TRUE(fs::exists(held));
    EXPECT_FALSE(fs::exists(next));
    EXPECT_THAT(files.deletes_tried, ElementsAre(held, next));
}

TEST_F(HousekeepingTest, AnEmptyFileFreesNothingButCountsAsRemoved) {
    file("temp/empty.tmp", 0, 2 * DAY);
    EXPECT_EQ(keeper.clean_temporary_files(false), (CleanResult{1, 0}));
}

TEST_F(HousekeepingTest, ClearingDownloadsReportsWhatWentAndLeavesTheFolder) {
    EXPECT_EQ(keeper.clear_downloaded_scores(), (CleanResult{}));
    file("downloads/set/a.musicxml", 10);
    file("downloads/set/b.musicxml", 20);
    file("downloads/set/logs/c.mid", 30);
    file("downloads/top.mxl", 40);
    files.failing_deletes.insert(data / "downloads/top.mxl");
    EXPECT_EQ(keeper.clear_downloaded_scores(), (CleanResult{3, 60}));
    EXPECT_TRUE(present("downloads/top.mxl"));
    EXPECT_FALSE(present("downloads/set"));
    files.failing_deletes.clear();
    EXPECT_EQ(keeper.clear_downloaded_scores(), (CleanResult{1, 40}));
    EXPECT_TRUE(fs::is_directory(data / "downloads"));
    EXPECT_TRUE(fs::is_empty(data / "downloads"));
}

TEST_F(HousekeepingTest, ADownloadsFolderThatCannotBeListedReachesTheCaller) {
    file("downloads/a.musicxml", 10);
    files.failing_lists.insert(data / "downloads");
    EXPECT_THROW(keeper.clear_downloaded_scores(), fs::filesystem_error);
    EXPECT_TRUE(present("downloads/a.musicxml"));
}

TEST_F(HousekeepingTest, ClearingSoundFontsSparesTheCurrentOneHoweverItsPathIsWritten) {
    const auto make = [&] {
        fs::remove_all(data / "soundfonts");
        file("soundfonts/piano.sf2", 100);
        file("soundfonts/ORGAN.SF2", 200);
        file("soundfonts/readme.txt", 1);
        file("soundfonts/sub/deep.sf2", 400);
    };
    make();
    EXPECT_EQ(keeper.clear_managed_soundfonts(), (CleanResult{2, 300}));
    EXPECT_TRUE(present("soundfonts/readme.txt"));
    EXPECT_TRUE(present("soundfonts/sub/deep.sf2"));

    const fs::path working = fs::current_path();
    fs::current_path(data);
    const std::vector<std::string> spellings = {(data / "soundfonts/piano.sf2").string(), "soundfonts/piano.sf2",
                                                "downloads/../soundfonts/./piano.sf2"};
    fs::create_directories(data / "downloads");
    for (const auto& spelling : spellings) {
        SCOPED_TRACE(spelling);
        make();
        EXPECT_EQ(keeper.clear_managed_soundfonts(spelling), (CleanResult{1, 200}));
        EXPECT_TRUE(present("soundfonts/piano.sf2"));
    }
    fs::current_path(working);
}

// --- Databases ---

void run_sql(const fs::path& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

std::string integrity(const fs::path& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::string answer;
    sqlite3_exec(
        db, "PRAGMA integrity_check",
        [](void* out, int, char** values, char**) {
            *static_cast<std::string*>(out) += values[0];
            return 0;
        },
        &answer, nullptr);
    sqlite3_close(db);
    return answer;
}

TEST_F(HousekeepingTest, ARealDatabaseWithDeletedRowsShrinksAndStaysSound) {
    fs::create_directories(data / "backups");
    EXPECT_EQ(keeper.compact_databases(), (CompactResult{}));
    const fs::path path = data / "backups/records.sqlite3";
    run_sql(path,
            "CREATE TABLE t(x BLOB);"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)"
            " INSERT INTO t SELECT randomblob(1000) FROM n;"
            "DELETE FROM t WHERE rowid > 10;");
    const auto before = fs::file_size(path);
    EXPECT_EQ(keeper.compact_databases(), (CompactResult{1, {}}));
    EXPECT_LT(fs::file_size(path) * 10, before);
    EXPECT_EQ(integrity(path), "ok");
}

TEST_F(HousekeepingTest, FilesThatAreNoUsableDatabaseGiveOneErrorEachAndStayAsTheyWere) {
    write_file(data / "notes.db", "These are my notes, not a database.\n");
    link("ghost.db", outside / "nowhere.db");  // a link is passed over, broken or not
    const CompactResult result = keeper.compact_databases();
    EXPECT_EQ(result.compacted, 0u);
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_THAT(result.errors[0], StartsWith("notes.db: "));
    EXPECT_EQ(read_file(data / "notes.db"), "These are my notes, not a database.\n");
    EXPECT_FALSE(fs::exists(outside / "nowhere.db"));
    EXPECT_FALSE(fs::exists(data / "notes.db-journal"));
}

TEST_F(HousekeepingTest, ADatabaseLockedByAnotherConnectionGivesAnErrorWithinTwoSeconds) {
    const fs::path path = data / "locked.db";
    fs::create_directories(data);
    run_sql(path, "CREATE TABLE t(x); INSERT INTO t VALUES (1);");
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE; INSERT INTO t VALUES (2);", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto started = steady_clock::now();
    const CompactResult result = keeper.compact_databases();
    const auto took = steady_clock::now() - started;
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_LT(took, seconds(2));
    EXPECT_EQ(result.compacted, 0u);
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_THAT(result.errors[0], StartsWith("locked.db: "));
}

// A user who keeps downloaded scores, SoundFonts or an address book on
// another disk through a link in the data folder keeps them whatever the
// storage manager is asked to do.
TEST_F(HousekeepingTest, ClearingAndCompactingNeverReachThroughALink) {
    write_file(outside / "scores/a.musicxml", "a");
    write_file(outside / "scores/set/b.musicxml", "bb");
    write_file(outside / "fonts/piano.sf2", "RIFF");
    fs::create_directories(data);
    link("downloads", outside / "scores");
    link("soundfonts", outside / "fonts");
    const fs::path address_book = outside / "address.db";
    run_sql(address_book,
            "CREATE TABLE t(x BLOB);"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100)"
            " INSERT INTO t SELECT randomblob(1000) FROM n;"
            "DELETE FROM t;");
    const auto address_book_size = fs::file_size(address_book);
    link("address.db", address_book);

    EXPECT_EQ(keeper.clear_downloaded_scores(), (CleanResult{}));
    EXPECT_EQ(keeper.clear_managed_soundfonts(), (CleanResult{}));
    EXPECT_EQ(keeper.compact_databases(), (CompactResult{}));
    EXPECT_EQ(keeper.clean_temporary_files(true), (CleanResult{}));

    EXPECT_EQ(read_file(outside / "scores/a.musicxml"), "a");
    EXPECT_EQ(read_file(outside / "scores/set/b.musicxml"), "bb");
    EXPECT_EQ(read_file(outside / "fonts/piano.sf2"), "RIFF");
    EXPECT_EQ(fs::file_size(address_book), address_book_size) << "the linked database was compacted";
    for (const char* name : {"downloads", "soundfonts", "address.db"}) EXPECT_TRUE(fs::is_symlink(data / name)) << name;
    EXPECT_THAT(health_lines(keeper.snapshot()), ElementsAre("Everything looks tidy."));
}

// --- Automatic housekeeping ---

TEST_F(HousekeepingTest, AFirstRunTrimsTheLogsAndWritesTheStateFileExactly) {
    for (int i = 0; i < 11; ++i) file("logs/log" + std::to_string(i) + ".txt", 10, i * 60);
    clock.advance(0.25);
    const HousekeepingResult result = keeper.automatic_housekeeping();
    EXPECT_EQ(result, (HousekeepingResult{1, 10}));
    EXPECT_EQ(state_file_text(), "{\n  \"last_deep_clean\": \"2026-06-01T12:00:00.250000+00:00\"\n}");
    EXPECT_FALSE(present("housekeeping.json.tmp"));
}

TEST_F(HousekeepingTest, TheDeepCleanRunsOnlyWithoutAUsableTimeOrMoreThanAWeekAfterIt) {
    struct Case {
        std::string name;
        std::optional<std::string> state;  // none: no state file
        bool deep;
    };
    const std::vector<Case> cases = {
        {"no state file", std::nullopt, true},
        {"three days ago", R"({"last_deep_clean": "2026-05-29T12:00:00+00:00"})", false},
        {"exactly seven days ago", R"({"last_deep_clean": "2026-05-25T12:00:00+00:00"})", false},
        {"seven days and a second ago", R"({"last_deep_clean": "2026-05-25T11:59:59+00:00"})", true},
        {"other members are ignored", R"({"x": 1, "last_deep_clean": "2026-05-29T12:00:00.5+00:00"})", false},
        {"written with Z", R"({"last_deep_clean": "2026-05-29T12:00:00Z"})", false},
        {"+02:00 names the instant two hours earlier in UTC", R"({"last_deep_clean": "2026-05-25T13:00:00+02:00"})",
         true},
        {"-02:00 names the instant two hours later", R"({"last_deep_clean": "2026-05-25T11:00:00-02:00"})", false},
        {"a year in the future", R"({"last_deep_clean": "2027-06-01T12:00:00+00:00"})", false},
        {"empty", "", true},
        {"an array", R"(["2026-05-29T12:00:00+00:00"])", true},
        {"no such member", R"({"last": "2026-05-29T12:00:00+00:00"})", true},
        {"a number", R"({"last_deep_clean": 1780000000})", true},
        {"not a date", R"({"last_deep_clean": "last Tuesday"})", true},
        {"no offset", R"({"last_deep_clean": "2026-05-29T12:00:00"})", true},
        {"a byte-order mark", "\xEF\xBB\xBF{\"last_deep_clean\": \"2026-05-29T12:00:00+00:00\"}", true},
        {"not UTF-8", "{\"last_deep_clean\": \"2026-05-29T12:00:00+00:00\xFF\"}", true},
    };
    const std::string written = "{\n  \"last_deep_clean\": \"2026-06-01T12:00:00+00:00\"\n}";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(data);
        for (int i = 0; i < 11; ++i) file("logs/log" + std::to_string(i) + ".txt", 10, i * 60);
        if (c.state) {
            write_file(data / "housekeeping.json", *c.state);
            age_file(data / "housekeeping.json", 3 * DAY);
        }
        const auto state_time = c.state ? fs::last_write_time(data / "housekeeping.json") : fs::file_time_type{};

        const HousekeepingResult result = keeper.automatic_housekeeping();
        EXPECT_EQ(result, (c.deep ? HousekeepingResult{1, 10} : HousekeepingResult{}));
        if (c.deep) {
            EXPECT_EQ(state_file_text(), written);
        } else {
            EXPECT_EQ(state_file_text(), *c.state);
            EXPECT_EQ(fs::last_write_time(data / "housekeeping.json"), state_time);
        }
    }
}

TEST_F(HousekeepingTest, EveryRunTakesStaleFilesAndSurplusDumpsEvenWithoutADeepClean) {
    write_file(data / "housekeeping.json", R"({"last_deep_clean": "2026-05-31T12:00:00+00:00"})");
    file("downloads/young.part", 7, 2 * 3600);
    file("downloads/old.part", 11, 2 * DAY);
    for (int i = 0; i < 6; ++i) file("crash/d" + std::to_string(i) + ".dmp", 100, i * DAY);
    for (int i = 0; i < 12; ++i) file("logs/log" + std::to_string(i) + ".txt", 1, 0);
    EXPECT_EQ(keeper.automatic_housekeeping(), (HousekeepingResult{2, 111}));
    EXPECT_TRUE(present("downloads/young.part"));
    EXPECT_FALSE(present("downloads/old.part"));
    EXPECT_FALSE(present("crash/d5.dmp"));
    EXPECT_EQ(std::distance(fs::directory_iterator(data / "logs"), fs::directory_iterator{}), 12);
    EXPECT_EQ(keeper.automatic_housekeeping(), (HousekeepingResult{}));
}

TEST_F(HousekeepingTest, AStateFileThatCannotBeWrittenReachesTheCaller) {
    file("housekeeping.json/kept.txt", 1);  // not empty, so the sweep leaves the folder
    EXPECT_THROW(keeper.automatic_housekeeping(), fs::filesystem_error);
    for (const auto& entry : fs::directory_iterator(data))
        EXPECT_THAT(entry.path().filename().string(), Not(StartsWith(".housekeeping.json"))) << "no copy is left";
}

}  // namespace
}  // namespace brisel::housekeeping
