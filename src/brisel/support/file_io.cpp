#include "brisel/support/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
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

void replace_file(const fs::path& target, std::string_view bytes, MissingFolder missing_folder) {
    if (missing_folder == MissingFolder::create && target.has_parent_path()) fs::create_directories(target.parent_path());
    std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) fail("cannot write", target, errno);
    ::fchmod(fd, 0644);
    finish(fd, bytes, pattern, target);
}

}  // namespace brisel
