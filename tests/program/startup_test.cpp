// The built program, started for real under the test's X display.
#include "support/accessibility_bus.hpp"
#include "support/private_x_display.hpp"
#include "support/test_support.hpp"
#include "support/window_manager.hpp"
#include "support/x11_windows.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/wait.h>

#include <functional>
#include <optional>
#include <sstream>

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::ChildProcess;
using test_support::TempDir;
using ::testing::HasSubstr;

constexpr const char* TITLE = "Bexmoor Lirovel 1.0";

class ProgramTest : public ::testing::Test {
protected:
    TempDir home, roaming, local;

    std::map<std::string, std::optional<std::string>> environment() const {
        return {{"HOME", home.path().string()},
                {"APPDATA", roaming.path().string()},
                {"LOCALAPPDATA", local.path().string()},
                {"NO_AT_BRIDGE", "1"},
                {"ASAN_OPTIONS", "detect_leaks=0"}};  // GTK keeps allocations until exit
    }
    fs::path log_file() const { return local / "Bexmoor/Lirovel/logs/lirovel.log"; }
    std::string log_text() const { return fs::exists(log_file()) ? test_support::read_file(log_file()) : ""; }
    static int count(const std::string& text, const std::string& what) {
        int n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
    // Waits for the program's main window; fails with what the program said when it ended instead.
    void wait_for_window(ChildProcess& program) {
        ASSERT_TRUE(test_support::eventually([&] { return test_support::window_exists(TITLE, program.pid()) || !program.running(); }, 60s));
        ASSERT_TRUE(program.running()) << test_support::read_file(home / "output.txt") << log_text();
    }
    std::unique_ptr<ChildProcess> start(std::map<std::string, std::optional<std::string>> changes = {}) {
        auto env = environment();
        for (auto& [k, v] : changes) env[k] = v;
        return std::make_unique<ChildProcess>(std::vector<std::string>{(test_support::app_dir() / "lirovel").string()},
                                              env, home / "output.txt");
    }
};

TEST_F(ProgramTest, ClosingTheWindowEndsWithZeroAndSavesTheWindowSize) {
    auto program = start();
    ASSERT_NO_FATAL_FAILURE(wait_for_window(*program));
    ASSERT_TRUE(test_support::request_window_close(TITLE, program->pid()));
    const auto status = program->wait_for(60s);
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(WIFEXITED(*status)) << test_support::read_file(home / "output.txt");
    EXPECT_EQ(WEXITSTATUS(*status), 0) << test_support::read_file(home / "output.txt") << log_text();

    const auto saved = nlohmann::json::parse(test_support::read_file(roaming / "Bexmoor/Lirovel/preferences.json"));
    EXPECT_GE(saved["window_width"].get<int>(), 700);
    EXPECT_GE(saved["window_height"].get<int>(), 500);
    EXPECT_EQ(count(log_text(), "Fault handler enabled"), 1);
    EXPECT_EQ(count(log_text(), std::string(72, '=') + "\n"), 2) << "one entry only: " << log_text();
}

// --- Ctrl+C from the console ---

// The program on a display of its own, with no other window on it (and no
// window manager unless a test starts one).
class OwnDisplayTest : public ProgramTest {
protected:
    test_support::PrivateXDisplay display;
    test_support::ScopedEnv display_env{"DISPLAY", display.name()};

    // CPU time the process has used, in clock ticks.
    static long cpu_ticks(pid_t pid) {
        std::istringstream fields(test_support::read_file("/proc/" + std::to_string(pid) + "/stat"));
        std::string field;
        long ticks = 0;
        for (int i = 1; fields >> field && i <= 15; ++i)
            if (i == 14 || i == 15) ticks += std::stol(field);
        return ticks;
    }
    // True once the process has used no CPU for `quiet`: its window sits idle.
    static bool idle_for(pid_t pid, std::chrono::milliseconds quiet) {
        long last = -1;
        auto since = std::chrono::steady_clock::now();
        return test_support::eventually([&] {
            const long now = cpu_ticks(pid);
            if (now != last) {
                last = now;
                since = std::chrono::steady_clock::now();
            }
            return std::chrono::steady_clock::now() - since >= quiet;
        }, 120s);
    }
};

// Nothing asks the program anything: only Ctrl+C can wake its event loop.
using ConsoleInterruptTest = OwnDisplayTest;

TEST_F(ConsoleInterruptTest, TheFirstCtrlCEndsTheProgramWith130AtAnyMomentOfItsLife) {
    using Reached = std::function<bool(ChildProcess&)>;
    const Reached started = [&](ChildProcess&) {
        // The process entry has run: the window is still being made.
        return test_support::eventually([&] { return log_text().find("Fault handler enabled") != std::string::npos; });
    };
    const Reached window_shown = [&](ChildProcess& program) {
        return test_support::eventually([&] { return test_support::window_exists(TITLE, program.pid()); }, 60s);
    };
    const Reached idle = [&](ChildProcess& program) { return window_shown(program) && idle_for(program.pid(), 1s); };
    const struct {
        std::string moment;
        Reached reached;
        // A library that, while it loads, starts a thread letting every
        // signal in, as WebKit's allocator does in a build without sanitizers.
        bool with_signal_taking_thread = false;
    } cases[] = {
        {"while it starts", started},
        {"as its window appears", window_shown},
        {"with its window idle", idle},
        {"with its window idle and a library's thread open to signals", idle, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moment);
        std::filesystem::remove(log_file());
        std::map<std::string, std::optional<std::string>> changes = {{"DISPLAY", display.name()}};
        if (c.with_signal_taking_thread) {
            changes["LD_PRELOAD"] = LIROVEL_SIGNAL_TAKING_THREAD;
            // The sanitizer's runtime is then not the first library loaded.
            changes["ASAN_OPTIONS"] = "detect_leaks=0:verify_asan_link_order=0";
        }
        auto program = start(changes);
        ASSERT_TRUE(c.reached(*program)) << test_support::read_file(home / "output.txt") << log_text();
        program->send_signal(SIGINT);
        const auto status = program->wait_for(60s);
        ASSERT_TRUE(status.has_value()) << "still running after Ctrl+C";
        ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status) << "\n"
                                        << test_support::read_file(home / "output.txt");
        EXPECT_EQ(WEXITSTATUS(*status), 130) << test_support::read_file(home / "output.txt") << log_text();
        EXPECT_EQ(count(log_text(), std::string(72, '=') + "\n"), 2) << "only the start entry: " << log_text();
    }
}

TEST_F(OwnDisplayTest, AStartWhileAScreenReaderReadsTheWindowPrintsNoCriticalLine) {
    // A window manager sizes the window as a desktop does, and GTK lays it out
    // again at the size it is given: both layouts must fit what they hold.
    for (const bool with_window_manager : {false, true}) {
        SCOPED_TRACE(with_window_manager ? "with a window manager" : "with no window manager");
        std::optional<test_support::WindowManager> window_manager;
        if (with_window_manager) window_manager.emplace(display.name());
        test_support::PrivateAccessibilityBus accessibility(display.name());
        test_support::ScopedEnv bus_env("DBUS_SESSION_BUS_ADDRESS", accessibility.address());
        auto changes = accessibility.program_environment();
        changes["DISPLAY"] = display.name();
        auto program = start(changes);
        ASSERT_NO_FATAL_FAILURE(wait_for_window(*program));
        ASSERT_TRUE(idle_for(program->pid(), 1s)) << "the window never settled";
        // A screen reader asks every object for its states as it reads the window.
        const auto answered = accessibility.query_every_state(program->pid());
        ASSERT_TRUE(answered.has_value());
        EXPECT_GT(*answered, 5);
        ASSERT_TRUE(test_support::request_window_close(TITLE, program->pid()));
        const auto status = program->wait_for(60s);
        ASSERT_TRUE(status.has_value() && WIFEXITED(*status));
        const std::string output = test_support::read_file(home / "output.txt");
        EXPECT_THAT(output, ::testing::Not(HasSubstr("CRITICAL"))) << output;
        EXPECT_EQ(WEXITSTATUS(*status), 0) << output << log_text();
        fs::remove(home / "output.txt");
    }
}

TEST_F(ProgramTest, AMainWindowThatCannotBeBuiltEndsWithOneAndOneEntry) {
    test_support::write_file(roaming / "file", "not a folder");
    auto program = start({{"APPDATA", (roaming / "file").string()}});
    const auto status = program->wait_for(60s);
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 1);
    const std::string text = log_text();
    EXPECT_EQ(count(text, "\nLirovel failed to start.\n"), 1) << text;
    EXPECT_THAT(text, HasSubstr("filesystem_error"));
    EXPECT_FALSE(test_support::window_exists(TITLE, program->pid()));
}

TEST_F(ProgramTest, ALogFolderThatCannotBeMadeEndsWithOneAndNothingLogged) {
    test_support::write_file(local / "Bexmoor", "not a folder");
    auto program = start();
    const auto status = program->wait_for(60s);
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 1);
    EXPECT_EQ(test_support::read_file(local / "Bexmoor"), "not a folder");
}

// --- The data folder is tidied while the window is built ---

class StartupHousekeepingTest : public ProgramTest {
protected:
    const fs::path data = roaming / "Bexmoor/Lirovel";

    fs::path aged_file(const fs::path& relative, double age_seconds) const {
        const fs::path path = data / relative;
        test_support::write_file(path, "bytes");
        fs::last_write_time(path, fs::file_time_type::clock::now() -
                                      std::chrono::duration_cast<fs::file_time_type::duration>(
                                          std::chrono::duration<double>(age_seconds)));
        return path;
    }
    void close_and_expect_success(ChildProcess& program) {
        ASSERT_TRUE(test_support::request_window_close(TITLE, program.pid()));
        const auto status = program.wait_for(60s);
        ASSERT_TRUE(status.has_value());
        ASSERT_TRUE(WIFEXITED(*status)) << test_support::read_file(home / "output.txt");
        EXPECT_EQ(WEXITSTATUS(*status), 0) << log_text();
    }
};

TEST_F(StartupHousekeepingTest, StartingRemovesStaleFilesAndTheOldestDumpAndRecordsTheDeepClean) {
    const fs::path old_part = aged_file("downloads/score.musicxml.part", 2 * 86400.0);
    const fs::path young_part = aged_file("downloads/other.musicxml.part", 2 * 3600.0);
    std::vector<fs::path> dumps;
    for (int i = 0; i < 6; ++i) dumps.push_back(aged_file("crash/dump" + std::to_string(i) + ".dmp", (i + 1) * 3600.0));
    auto program = start();
    ASSERT_NO_FATAL_FAILURE(wait_for_window(*program));
    // Done while the window was built, before it was shown.
    EXPECT_FALSE(fs::exists(old_part));
    EXPECT_TRUE(fs::exists(young_part));
    EXPECT_FALSE(fs::exists(dumps.back()));
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(fs::exists(dumps[i])) << i;
    EXPECT_THAT(test_support::read_file(data / "housekeeping.json"), HasSubstr("\"last_deep_clean\": \""));
    close_and_expect_success(*program);
}

TEST_F(StartupHousekeepingTest, AStateFileThatCannotBeWrittenIsLoggedAndTheProgramStillRuns) {
    aged_file("housekeeping.json/kept.txt", 0);  // a folder where the state file belongs
    auto program = start();
    ASSERT_NO_FATAL_FAILURE(wait_for_window(*program));
    close_and_expect_success(*program);
    const std::string text = log_text();
    EXPECT_THAT(text, HasSubstr("housekeeping.json")) << text;
    EXPECT_THAT(text, HasSubstr("filesystem_error")) << text;
    EXPECT_TRUE(fs::is_directory(data / "housekeeping.json"));
}

}  // namespace
