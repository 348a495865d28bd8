// Small Unix-domain socket helpers for tests that talk to daemons.
#pragma once

#include <filesystem>

namespace test_support {

// True when something listens on `path` (a connection is made and closed).
bool unix_socket_accepts(const std::filesystem::path& path);

// A listening socket at `path`, removed again when the object goes.
class UnixListener {
public:
    explicit UnixListener(std::filesystem::path path);
    ~UnixListener();
    UnixListener(const UnixListener&) = delete;
    UnixListener& operator=(const UnixListener&) = delete;

    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    int fd_ = -1;
};

}  // namespace test_support
