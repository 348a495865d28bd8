// The built program tidies its data folder when it starts, and a tidy-up
// that fails is logged without stopping the program.
#include "support/test_support.hpp"
#include "support/x11_windows.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

namespace {
namespace fs = std::filesystem;
using namespace std::chrono;
using test_support::ChildProcess;
using test_support::TempDir;
using ::testing::HasSubstr;

// The wait for the window and the request to close it both look for this title together with the
// process id.
constexpr const char* TITLE = "Bexmoor Lirovel 1.0";

// Runs the program against folders of its own. GoogleTest builds a new fixture for each test, so
// no files carry over. A test lays out aged files with file(), sets checks_while_running if it
// needs a look at the live program, calls run_program_once(), and then reads what was left behind.
class StartupHousekeepingTest : public ::testing::Test {
protected:
    // Declared before data, which is built from roaming: members are initialised in the order of
    // declaration.
    TempDir home, roaming, local;
    const fs::path data = roaming / "Bexmoor/Lirovel";

    fs::path file(const fs::path& relative, double age_seconds) const {
        const fs::path path = data / relative;
        test_support::write_file(path, "bytes");
        // The time is set after the write, since writing would make the file new again. The cast
        // is needed because fractional seconds do not convert implicitly to the file clock's whole
        // ticks.
        fs::last_write_time(path, fs::file_time_type::clock::now() -
                                      duration_cast<fs::file_time_type::duration>(duration<double>(age_seconds)));
        return path;
    }
    std::string log_text() const {
        const fs::path log = local / "Bexmoor/Lirovel/logs/lirovel.log";
        // A missing log reads as empty text, so failure messages can include it even when the
        // program ended before logging.
        return fs::exists(log) ? test_support::read_file(log) : "";
    }
    // Starts the program, waits for its window, closes it and expects a clean end.
    void run_program_once() {
        ChildProcess program({(test_support::app_dir() / "lirovel").string()},
                             {{"HOME", home.path().string()},
                              {"APPDATA", roaming.path().string()},
                              {"LOCALAPPDATA", local.path().string()},
                              {"NO_AT_BRIDGE", "1"},
                              {"ASAN_OPTIONS", "detect_leaks=0"}},
                             home / "output.txt");
        // The wait also ends when the process does, so a crash at start is reported at once by the
        // next check instead of after the full minute.
        ASSERT_TRUE(test_support::eventually(
            [&] { return test_support::window_exists(TITLE, program.pid()) || !program.running(); }, 60s));
        ASSERT_TRUE(program.running()) << test_support::read_file(home / "output.txt") << log_text();
        checks_while_running();
        ASSERT_TRUE(test_support::request_window_close(TITLE, program.pid()));
        const auto status = program.wait_for(60s);
        ASSERT_TRUE(status.has_value());
        // The exit code means something only after a normal exit; death by a signal stops here.
        ASSERT_TRUE(WIFEXITED(*status)) << test_support::read_file(home / "output.txt");
        EXPECT_EQ(WEXITSTATUS(*status), 0) << log_text();
    }
    // Does nothing unless a test replaces it before run_program_once(), which calls it between the
    // window's appearance and the request to close.
    std::function<void()> checks_while_running = [] {};
};

TEST_F(StartupHousekeepingTest, StartingRemovesStaleFilesAndTheOldestDumpAndRecordsTheDeepClean) {
    // The two partial downloads lie on either side of the age limit: two days is stale, two hours
    // is not.
    const fs::path old_part = file("downloads/score.musicxml.part", 2 * 86400.0);
    const fs::path young_part = file("downloads/other.musicxml.part", 2 * 3600.0);
    std::vector<fs::path> dumps;
    // Dump i is i + 1 hours old, so dump5, at six hours, is the oldest and last in the list. It
    // alone must go, leaving the five newest.
    for (int i = 0; i < 6; ++i) dumps.push_back(file("crash/dump" + std::to_string(i) + ".dmp", (i + 1) * 3600.0));
    checks_while_running = [&] {
        // Done while the window was built, before it was shown.
        EXPECT_FALSE(fs::exists(old_part));
        EXPECT_TRUE(fs::exists(young_part));
        EXPECT_FALSE(fs::exists(dumps.back()));
        for (int i = 0; i < 5; ++i) EXPECT_TRUE(fs::exists(dumps[i])) << i;
        // Seen while the program runs, so the state file is written at start and not on closing.
        EXPECT_TRUE(fs::is_regular_file(data / "housekeeping.json"));
    };
    run_program_once();
    // Matches only the key and the opening quote, because the value depends on the run.
    EXPECT_THAT(test_support::read_file(data / "housekeeping.json"), HasSubstr("\"last_deep_clean\": \""));
}

TEST_F(StartupHousekeepingTest, AStateFileThatCannotBeWrittenIsLoggedAndTheProgramStillRuns) {
    file("housekeeping.json/kept.txt", 0);  // a folder where the state file belongs
    // Also expects exit code 0, so the failed write must not show in how the program ends.
    run_program_once();
    const std::string log = log_text();
    EXPECT_THAT(log, HasSubstr("housekeeping.json")) << log;
    EXPECT_THAT(log, HasSubstr("filesystem_error")) << log;
    // The folder in the way must still be there: the program may not clear it to make room for its
    // state file.
    EXPECT_TRUE(fs::is_directory(data / "housekeeping.json"));
}

}  // namespace
