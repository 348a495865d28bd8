#include "brisel/support/file_io.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <system_error>
#include <thread>
#include <vector>

namespace brisel {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& what, const fs::path& path, int error_number) {
    throw fs::filesystem_error(what, path, std::error_code(error_number, std::generic_category()));
}

void write_all(int fd, std::string_view bytes, const fs::path& path) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            fail("cannot write", path, errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Writes, flushes to disk and renames; removes the temporary file on failure.
void finish(int fd, std::string_view bytes, const fs::path& temporary, const fs::path& target) {
    try {
        write_all(fd, bytes, temporary);
        if (::fsync(fd) != 0) fail("cannot write", temporary, errno);
        if (::close(fd) != 0) {
            fd = -1;
            fail("cannot write", temporary, errno);
        }
        fd = -1;
        fs::rename(temporary, target);
    } catch (...) {
        if (fd >= 0) ::close(fd);
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
}

}  // namespace

std::string read_file(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("cannot read", path, errno);
    std::string bytes;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            const int error_number = errno;
            ::close(fd);
            fail("cannot read", path, error_number);
        }
        if (got == 0) break;
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
    }
    ::close(fd);
    return bytes;
}

void replace_file(const fs::path& target, std::string_view bytes, const fs::path& temporary) {
    if (target.has_parent_path()) fs::create_directories(target.parent_path());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) fail("cannot write", temporary, errno);
    finish(fd, bytes, temporary, target);
}

namespace {

// mkostemp fills these six characters with letters and digits.
constexpr std::string_view UNIQUE_PART = "XXXXXX";

}  // namespace

void replace_file(const fs::path& target, std::string_view bytes, MissingFolder missing_folder) {
    if (missing_folder == MissingFolder::create && target.has_parent_path()) fs::create_directories(target.parent_path());
    std::string pattern =
        (target.parent_path() / ("." + target.filename().string() + "." + std::string(UNIQUE_PART))).string();
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) fail("cannot write", target, errno);
    ::fchmod(fd, 0644);
    finish(fd, bytes, pattern, target);
}

std::optional<std::string> replaced_file_name(std::string_view name) {
    // "." + a name of at least one character + "." + the unique part.
    if (name.size() < 3 + UNIQUE_PART.size() || name.front() != '.') return std::nullopt;
    const std::string_view unique = name.substr(name.size() - UNIQUE_PART.size());
    if (name[name.size() - UNIQUE_PART.size() - 1] != '.') return std::nullopt;
    if (!std::all_of(unique.begin(), unique.end(), [](unsigned char c) { return std::isalnum(c); }))
        return std::nullopt;
    return std::string(name.substr(1, name.size() - UNIQUE_PART.size() - 2));
}

namespace {

// A UTC time for a file name, without the colons some file systems refuse: "20261217T110008Z".
std::string file_name_time(std::chrono::system_clock::time_point when) {
    const std::time_t whole = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    gmtime_r(&whole, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

}  // namespace

fs::path set_aside_unreadable(const fs::path& file, std::chrono::system_clock::time_point when) {
    const std::string base = file.filename().string() + ".unreadable-" + file_name_time(when);
    fs::path aside = file.parent_path() / base;
    for (int number = 2; fs::exists(fs::symlink_status(aside)); ++number)
        aside = file.parent_path() / (base + "-" + std::to_string(number));
    fs::rename(file, aside);
    return aside;
}

namespace {

// Long enough for any other holder to read, merge and write a data file;
// short enough that a holder stopped in a debugger never hangs this one.
constexpr auto LOCK_PATIENCE = std::chrono::seconds(5);
constexpr auto LOCK_RETRY = std::chrono::milliseconds(5);

}  // namespace

FolderLock::FolderLock(const fs::path& folder) {
    fd_ = ::open((folder.empty() ? fs::path(".") : folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    const auto give_up = std::chrono::steady_clock::now() + LOCK_PATIENCE;
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= give_up) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
        std::this_thread::sleep_for(LOCK_RETRY);
    }
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing the descriptor releases the lock
}

}  // namespace brisel
