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

// Starts `test` ("Suite.DISABLED_Name") of this program in a child process.
inline std::unique_ptr<test_support::ChildProcess> start(
    const std::string& test, const std::map<std::string, std::optional<std::string>>& environment) {
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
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

// The value of a variable the parent set; fails the child's test when missing.
inline std::string setting(const char* name) {
    const char* value = std::getenv(name);
    if (!value) ADD_FAILURE() << name << " is not set";
    return value ? value : "";
}

}  // namespace second_process
