// Another copy of the program, played by this test program started again in
// a child process to run one test that a plain run passes over (its name
// begins with DISABLED_). What it is to do reaches it through the environment.
#pragma once

#include "support/test_support.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace second_process {

// What a child is told through its environment.
inline constexpr const char* FILE_VARIABLE = "LIROVEL_TEST_FILE";  // the file both copies share
inline constexpr const char* ROLE_VARIABLE = "LIROVEL_TEST_ROLE";  // what the child is to do
inline constexpr const char* GO_VARIABLE = "LIROVEL_TEST_GO";      // a file whose making starts it

// Starts `test` ("Suite.DISABLED_Name") of this program in a child process,
// with the shared file, its role and, when given, the file it waits for.
inline std::unique_ptr<test_support::ChildProcess> start(const std::string& test, const std::filesystem::path& file,
                                                         const std::string& role,
                                                         const std::optional<std::filesystem::path>& go = {}) {
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
    std::map<std::string, std::optional<std::string>> environment{{FILE_VARIABLE, file.string()},
                                                                   {ROLE_VARIABLE, role}};
    if (go) environment[GO_VARIABLE] = go->string();
    return std::make_unique<test_support::ChildProcess>(
        std::vector<std::string>{program.string(), "--gtest_filter=" + test, "--gtest_also_run_disabled_tests"},
        environment);
}

// Whether the child ran its test to a pass within a minute.
inline ::testing::AssertionResult passed(test_support::ChildProcess& child) {
    const std::optional<int> status = child.wait_for(std::chrono::minutes(1));
    if (!status) return ::testing::AssertionFailure() << "the child process did not end";
    if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
        return ::testing::AssertionFailure() << "the child process's test failed (wait status " << *status << ")";
    return ::testing::AssertionSuccess();
}

// In the child: the value of a variable the parent set; fails its test when missing.
inline std::string setting(const char* name) {
    const char* value = std::getenv(name);
    if (!value) ADD_FAILURE() << name << " is not set";
    return value ? value : "";
}

// In the child: waits until the parent makes the file that starts the
// children together; false when it never comes.
inline bool wait_for_go() {
    const std::filesystem::path go = setting(GO_VARIABLE);
    return test_support::eventually([&] { return std::filesystem::exists(go); });
}

}  // namespace second_process
