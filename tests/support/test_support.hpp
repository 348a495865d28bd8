// Helpers shared by the tests.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

std::filesystem::path source_dir();
// The public test files we did not write (never copied into the project).
std::filesystem::path corpus_dir();
std::filesystem::path fixtures_dir();
// The built application folder (the program, sounds/, assets/, verovio/).
std::filesystem::path app_dir();

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);
// The SHA-256 of the bytes in lower-case hexadecimal, worked out here rather
// than by the code under test.
std::string sha256_hex(std::string_view bytes);

// A fresh folder, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& child) const { return path_ / child; }

private:
    std::filesystem::path path_;
};

// Sets (or, with nullopt, removes) an environment variable for the scope.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

// A child process with its own environment (the parent's, changed by `environment`:
// a nullopt value removes the variable).
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& arguments,
                 const std::map<std::string, std::optional<std::string>>& environment = {},
                 const std::optional<std::filesystem::path>& output_file = std::nullopt);
    ~ChildProcess();  // kills the child if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // The raw wait status once the child ended within `limit`, else nullopt.
    std::optional<int> wait_for(std::chrono::milliseconds limit);
    bool running();
    void send_signal(int signal_number);

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// Polls `condition` until it holds or `limit` passes; for waiting on real
// processes and daemons, never for timing the program's own behaviour.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::seconds(60));

}  // namespace test_support
