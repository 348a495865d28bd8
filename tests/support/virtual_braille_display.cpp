#include "support/virtual_braille_display.hpp"

#include "brisel/base/utf8.hpp"

#include <brlapi.h>  // BRLAPI_SOCKETPATH only; nothing here links BrlAPI
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <stdexcept>

namespace test_support {
namespace fs = std::filesystem;

namespace {

// BrlAPI's local sockets live here, one per host number, shared by every
// BRLTTY on the machine; BRLTTY keeps its own lock file ".N" beside each.
const fs::path BRLAPI_FOLDER = BRLAPI_SOCKETPATH;

// The dots of a `Braille "1|12| |..."` line as Unicode braille: each cell is
// the numbers of its raised dots, cells are parted by '|', blanks are ignored.
std::string decode_cells(std::string_view dots) {
    std::u32string cells;
    char32_t cell = 0;
    for (char c : dots) {
        if (c == '|') {
            cells.push_back(0x2800 + cell);
            cell = 0;
        } else if (c >= '1' && c <= '8') {
            cell |= 1u << (c - '1');
        }
    }
    cells.push_back(0x2800 + cell);
    return brisel::to_utf8(cells);
}

std::string random_key() {
    std::random_device random;
    std::string key;
    for (int i = 0; i < 32; ++i) key += "0123456789abcdef"[random() % 16];
    return key;
}

}  // namespace

VirtualBrailleDisplay::VirtualBrailleDisplay(int columns) : columns_(columns), key_file_(folder_ / "brlapi.key") {
    try {
        start();
    } catch (...) {
        stop();  // the reader thread and the host number go with the failure
        throw;
    }
}

void VirtualBrailleDisplay::start() {
    write_file(key_file_, random_key());
    listener_ = std::make_unique<UnixListener>(folder_ / "display.sock");
    if (::pipe2(wake_pipe_, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    reader_ = std::thread([this] { read_display(); });
    claim_host_number();

    brltty_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"brltty", "--no-daemon", "--standard-error", "--quiet",
                                 "--braille-driver=vr", "--braille-device=client:" + listener_->path().string(),
                                 "--screen-driver=no", "--speech-driver=no",
                                 "--configuration-file=/dev/null",
                                 "--preferences-file=" + (folder_ / "brltty.prefs").string(),
                                 "--pid-file=" + (folder_ / "brltty.pid").string(),
                                 "--updatable-directory=" + folder_.path().string(),
                                 "--writable-directory=" + folder_.path().string(),
                                 "--api-parameters=host=" + host() + ",auth=" + auth()},
        std::map<std::string, std::optional<std::string>>{{"HOME", folder_.path().string()},
                                                          {"BRLAPI_HOST", std::nullopt}},
        folder_ / "brltty.log");
    const fs::path api_socket = BRLAPI_FOLDER / std::to_string(host_number_);
    const bool ready = eventually([&] {
        return !brltty_->running() || (!cells().empty() && unix_socket_accepts(api_socket));
    });
    if (!ready || !brltty_->running())
        throw std::runtime_error("BRLTTY with the virtual display did not start:\n" + log_text());
}

VirtualBrailleDisplay::~VirtualBrailleDisplay() { stop(); }

void VirtualBrailleDisplay::claim_host_number() {
    // Host numbers are shared by every test on the machine: a number is ours
    // while we hold a lock on its file and BRLTTY has no socket for it yet.
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> numbers(1000, 29999);
    for (int attempt = 0; attempt < 500; ++attempt) {
        const int number = numbers(random);
        const fs::path lock = BRLAPI_FOLDER / ("lirovel-test-" + std::to_string(number) + ".lock");
        const int fd = ::open(lock.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
        if (fd < 0) throw std::runtime_error("cannot create " + lock.string() + ": " + std::strerror(errno));
        struct stat held {}, named {};
        const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        // The previous holder may have removed the file between our open and our lock.
        const bool same_file = locked && ::fstat(fd, &held) == 0 && ::stat(lock.c_str(), &named) == 0 &&
                               held.st_ino == named.st_ino && held.st_dev == named.st_dev;
        if (!same_file) {
            ::close(fd);
            continue;
        }
        std::error_code ignored;
        if (fs::exists(BRLAPI_FOLDER / std::to_string(number), ignored) ||
            fs::exists(BRLAPI_FOLDER / ("." + std::to_string(number)), ignored)) {
            fs::remove(lock, ignored);
            ::close(fd);
            continue;
        }
        host_number_ = number;
        host_lock_ = lock;
        host_lock_fd_ = fd;
        return;
    }
    throw std::runtime_error("no free BrlAPI host number");
}

void VirtualBrailleDisplay::release_host_number() {
    if (host_lock_fd_ < 0) return;
    // A BRLTTY that had to be killed leaves its socket and lock file behind.
    std::error_code ignored;
    fs::remove(BRLAPI_FOLDER / std::to_string(host_number_), ignored);
    fs::remove(BRLAPI_FOLDER / ("." + std::to_string(host_number_)), ignored);
    fs::remove(host_lock_, ignored);
    ::close(host_lock_fd_);
    host_lock_fd_ = -1;
}

void VirtualBrailleDisplay::stop() {
    if (brltty_) {
        if (brltty_->running()) {
            brltty_->send_signal(SIGTERM);
            if (!brltty_->wait_for(std::chrono::seconds(10))) brltty_->send_signal(SIGKILL);
        }
        brltty_.reset();  // waits for a killed child
    }
    release_host_number();
    if (reader_.joinable()) {
        const char wake = 'x';
        [[maybe_unused]] const auto written = ::write(wake_pipe_[1], &wake, 1);
        reader_.join();
    }
    for (int& fd : wake_pipe_) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    listener_.reset();
}

std::string VirtualBrailleDisplay::cells() const {
    std::lock_guard lock(mutex_);
    return lines_.empty() ? std::string() : lines_.back();
}

std::vector<std::string> VirtualBrailleDisplay::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

bool VirtualBrailleDisplay::wait_for_cells(const std::function<bool(const std::string&)>& condition,
                                           std::chrono::milliseconds limit) const {
    return eventually([&] { return condition(cells()); }, limit);
}

bool VirtualBrailleDisplay::wait_until_shown(std::string_view text, std::chrono::milliseconds limit) const {
    const std::string expected = padded(text);
    return wait_for_cells([&](const std::string& shown) { return shown == expected; }, limit);
}

std::string VirtualBrailleDisplay::padded(std::string_view text) const {
    std::u32string cells = brisel::to_utf32(text);
    if (cells.size() < static_cast<std::size_t>(columns_)) cells.append(columns_ - cells.size(), U'\u2800');
    return brisel::to_utf8(cells);
}

bool VirtualBrailleDisplay::wait_for_line(const std::string& line, std::chrono::milliseconds limit) const {
    return wait_for_cells([&](const std::string& shown) { return without_cursor(shown) == line; }, limit);
}

std::string VirtualBrailleDisplay::without_cursor(const std::string& shown) {
    std::u32string cells = brisel::to_utf32(shown);
    for (char32_t& cell : cells) cell &= ~char32_t{0xC0};
    return brisel::to_utf8(cells);
}

void VirtualBrailleDisplay::handle_line(const std::string& line) {
    // Only the text cells matter: `Braille "DOTS"`.
    constexpr std::string_view prefix = "Braille \"";
    if (!line.starts_with(prefix)) return;
    const auto end = line.rfind('"');
    if (end < prefix.size()) return;
    std::string cells = decode_cells(std::string_view(line).substr(prefix.size(), end - prefix.size()));
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(cells));
}

void VirtualBrailleDisplay::read_display() {
    // BRLTTY connects (and reconnects after a restart); the display first
    // tells its size, then reads command lines.
    for (;;) {
        pollfd waiting[2] = {{listener_->fd(), POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
        if (::poll(waiting, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (waiting[1].revents) return;
        const int connection = ::accept4(listener_->fd(), nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        const std::string size = "cells " + std::to_string(columns_) + "\n";
        [[maybe_unused]] const auto sent = ::send(connection, size.data(), size.size(), MSG_NOSIGNAL);
        std::string pending;
        for (;;) {
            pollfd reading[2] = {{connection, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
            if (::poll(reading, 2, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (reading[1].revents) {
                ::close(connection);
                return;
            }
            char buffer[4096];
            const auto count = ::read(connection, buffer, sizeof(buffer));
            if (count <= 0) break;
            pending.append(buffer, static_cast<std::size_t>(count));
            for (auto newline = pending.find('\n'); newline != std::string::npos; newline = pending.find('\n')) {
                std::string line = pending.substr(0, newline);
                pending.erase(0, newline + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                handle_line(line);
            }
        }
        ::close(connection);
    }
}

std::string VirtualBrailleDisplay::log_text() const {
    try {
        return read_file(folder_ / "brltty.log");
    } catch (const std::exception&) {
        return "(no log)";
    }
}

}  // namespace test_support
