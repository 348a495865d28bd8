#include "crash_log.hpp"
#include "support/test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <stdexcept>
#include <string>
#include <vector>


namespace {
namespace fs = std::filesystem;
using test_support::ScopedEnv;
using test_support::TempDir;
using ::testing::HasSubstr;

class CrashLogTest : public ::testing::Test {
protected:
    TempDir local, home;
    ScopedEnv local_env{"LOCALAPPDATA", local.path().string()};
    ScopedEnv home_env{"HOME", home.path().string()};
    fs::path log_file() const { return local / "Bexmoor" / "Lirovel" / "logs" / "lirovel.log"; }
    std::string log_text() const { return fs::exists(log_file()) ? test_support::read_file(log_file()) : ""; }
};

TEST_F(CrashLogTest, LogFolderFollowsTheEnvironment) {
    TempDir roaming;
    const struct {
        const char* what;
        std::optional<std::string> local_value, roaming_value;
        fs::path expected;
    } cases[] = {
        {"LOCALAPPDATA", local.path().string(), roaming.path().string(), local / "Bexmoor/Lirovel/logs"},
        {"LOCALAPPDATA empty", "", roaming.path().string(), roaming / "Bexmoor/Lirovel/logs"},
        {"only APPDATA", std::nullopt, roaming.path().string(), roaming / "Bexmoor/Lirovel/logs"},
        {"neither", std::nullopt, "", home / ".bexmoor/lirovel/logs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv l("LOCALAPPDATA", c.local_value), r("APPDATA", c.roaming_value);
        EXPECT_EQ(crash_log::log_directory(), c.expected);
        EXPECT_EQ(crash_log::log_path(), c.expected / "lirovel.log");
    }
}

TEST_F(CrashLogTest, HeaderIsEightLinesWithTheTitleTimeAndVersions) {
    const std::string header = crash_log::header("Some title");
    const std::string rule(72, '=');
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = header.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(header.substr(start, end - start));
    ASSERT_TRUE(header.ends_with("\n"));
    ASSERT_EQ(lines.size(), 8u) << header;
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], rule);
    EXPECT_EQ(lines[2], "Some title");
    EXPECT_EQ(lines[3], "Time: " + crash_log::timestamp()) << "unless the second turned just now";
    EXPECT_EQ(lines[4], "Lirovel version: 1.0");
    EXPECT_THAT(lines[5], ::testing::MatchesRegex("C\\+\\+ runtime: .*wxWidgets 3\\.2.*"));
    EXPECT_THAT(lines[6], ::testing::StartsWith("Windows: Linux "));
    EXPECT_EQ(lines[7], rule);
    // 2026-03-01T15:05:09+01:00
    EXPECT_THAT(lines[3], ::testing::MatchesRegex("Time: [0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[+-][0-9]{2}:[0-9]{2}"));
}

TEST_F(CrashLogTest, TimestampCarriesTheLocalOffsetWithAColon) {
    const struct {
        const char* zone;
        const char* offset;
    } cases[] = {{"UTC0", "+00:00"}, {"IST-5:30", "+05:30"}, {"NST3:30", "-03:30"}};
    for (const auto& c : cases) {
        ScopedEnv tz("TZ", c.zone);
        tzset();
        EXPECT_TRUE(crash_log::timestamp().ends_with(c.offset)) << c.zone << " " << crash_log::timestamp();
    }
    tzset();
}

TEST_F(CrashLogTest, WriteAddsOneLineFeedOnlyWhenMissing) {
    crash_log::write("");
    EXPECT_TRUE(fs::exists(log_file()));
    EXPECT_EQ(log_text(), "");
    crash_log::write("no line end");
    crash_log::write("has one\n");
    crash_log::write("bad byte \xFF here");
    EXPECT_EQ(log_text(), "no line end\nhas one\nbad byte \xEF\xBF\xBD here\n");
}

TEST_F(CrashLogTest, WriteNeverFailsWhenTheFileCannotBeWritten) {
    test_support::write_file(local / "Bexmoor", "a file where the folder should be");
    EXPECT_NO_THROW(crash_log::write("lost"));
    EXPECT_NO_THROW(crash_log::log_current_exception("lost too"));
}

// Throws from functions of their own, so that the log can be searched for
// their names; not inlined, so that they stand in the chain of calls.
[[gnu::noinline]] void open_the_score_that_cannot_be_parsed() {
    throw std::runtime_error("the score could not be parsed");
}

[[gnu::noinline]] void render_in_the_named_worker() { throw std::logic_error("no soundfont"); }

// The lines of a report's chain of calls, from its heading to the error's line.
std::vector<std::string> chain_of_calls(const std::string& text, const std::string& error_line) {
    const std::string heading = "Chain of calls (most recent call first):\n";
    const std::size_t end = text.rfind(error_line);
    const std::size_t start = text.rfind(heading, end);
    if (end == std::string::npos || start == std::string::npos) return {};
    std::vector<std::string> lines;
    const std::string calls = text.substr(start + heading.size(), end - start - heading.size());
    for (std::size_t at = 0, next; (next = calls.find('\n', at)) != std::string::npos; at = next + 1)
        lines.push_back(calls.substr(at, next - at));
    return lines;
}

TEST_F(CrashLogTest, LogsTheExceptionBeingHandledBelowTheCallsThatThrewIt) {
    try {
        open_the_score_that_cannot_be_parsed();
    } catch (...) {
        crash_log::log_current_exception("Lirovel failed to start.");
    }
    const std::string text = log_text();
    EXPECT_TRUE(text.starts_with("\n" + std::string(72, '=') + "\nLirovel failed to start.\n")) << text;
    EXPECT_TRUE(text.ends_with("\nstd::runtime_error: the score could not be parsed\n")) << text;
    // The chain stands between the header and the error's line, most recent call first.
    EXPECT_NE(text.find(std::string(72, '=') + "\nChain of calls (most recent call first):\n"), std::string::npos) << text;
    const std::vector<std::string> calls = chain_of_calls(text, "std::runtime_error: the score could not be parsed");
    ASSERT_GE(calls.size(), 2u) << text;
    EXPECT_THAT(calls[0], HasSubstr("open_the_score_that_cannot_be_parsed")) << text;
    EXPECT_THAT(calls[0], HasSubstr("crash_log_test.cpp:")) << text;
    EXPECT_THAT(calls[1], HasSubstr("LogsTheExceptionBeingHandledBelowTheCallsThatThrewIt")) << text;
}

TEST_F(CrashLogTest, AnExceptionEscapingAWorkerThreadIsLoggedWithTheFunctionThatThrewIt) {
    auto worker = crash_log::start_thread("renderer", [] { render_in_the_named_worker(); });
    worker.join();
    const std::string text = log_text();
    EXPECT_THAT(text, HasSubstr("\nUnhandled exception in thread renderer\n"));
    const std::vector<std::string> calls = chain_of_calls(text, "std::logic_error: no soundfont\n");
    ASSERT_FALSE(calls.empty()) << text;
    EXPECT_THAT(calls[0], HasSubstr("render_in_the_named_worker")) << text;
}

TEST_F(CrashLogTest, WithNoExceptionAtHandSaysSo) {
    crash_log::log_current_exception();
    const std::string text = log_text();
    EXPECT_THAT(text, HasSubstr("\nUnhandled exception\n"));
    EXPECT_TRUE(text.ends_with(std::string(72, '=') + "\nNo active exception was available.\n"));
}

TEST_F(CrashLogTest, NestedCausesAreListed) {
    try {
        try {
            throw std::out_of_range("measure 99");
        } catch (...) {
            std::throw_with_nested(std::runtime_error("cannot play"));
        }
    } catch (...) {
        crash_log::log_current_exception();
    }
    // The causes come first, each below the calls that threw it; the last
    // line names the error itself, by the type the program threw.
    const std::string text = log_text();
    const std::size_t cause = text.find("\nstd::out_of_range: measure 99\n\n"
                                        "The above exception was the direct cause of the following exception:\n\n"
                                        "Chain of calls (most recent call first):\n");
    EXPECT_NE(cause, std::string::npos) << text;
    EXPECT_LT(text.find("Chain of calls"), cause) << text;
    EXPECT_TRUE(text.ends_with("\nstd::runtime_error: cannot play\n")) << text;
}

TEST_F(CrashLogTest, AnExceptionEscapingANamedThreadIsLoggedAndTheProgramRunsOn) {
    auto worker = crash_log::start_thread("worker", [] { throw std::logic_error("no score"); });
    worker.join();
    const std::string text = log_text();
    EXPECT_THAT(text, HasSubstr("\nUnhandled exception in thread worker\n"));
    EXPECT_THAT(text, HasSubstr("std::logic_error: no score\n"));
    // Still here: the test process carries on after the thread's failure.
    auto second = crash_log::start_thread("second", [] { throw 42; });
    second.join();
    EXPECT_THAT(log_text(), HasSubstr("\nUnhandled exception in thread second\n"));
    EXPECT_THAT(log_text(), HasSubstr("int: (no description)\n"));
}

TEST_F(CrashLogTest, InstallIsEffectiveOnceAndFailsWithoutItsFolder) {
    {
        test_support::write_file(home / "blocker", "x");
        ScopedEnv blocked("LOCALAPPDATA", (home / "blocker").string());
        EXPECT_THROW(crash_log::install(), fs::filesystem_error);
    }
    EXPECT_EQ(crash_log::install(), log_file());
    const std::string after_first = log_text();
    EXPECT_EQ(after_first.find("Fault handler enabled"), after_first.rfind("Fault handler enabled"));
    EXPECT_NE(after_first.find("\nFault handler enabled\n"), std::string::npos);
    EXPECT_EQ(crash_log::install(), log_file());
    EXPECT_EQ(log_text(), after_first);
}

TEST_F(CrashLogTest, ANativeFaultIsDumpedIntoTheLog) {
    GTEST_FLAG_SET(death_test_style, "fast");  // the child must share this fixture's folders
    EXPECT_EXIT(
        {
            crash_log::install();
            raise(SIGSEGV);
        },
        [](int) { return true; }, "");
    const std::string text = log_text();
    EXPECT_THAT(text, HasSubstr("\nFault handler enabled\n"));
    EXPECT_THAT(text, HasSubstr("Fatal error: Segmentation fault"));
    EXPECT_THAT(text, HasSubstr("most recent call first"));
}

}  // namespace
