// A braille display for tests: BRLTTY runs with its virtual driver in client
// mode, connected to a socket this object listens on, and serves BrlAPI on a
// private host number with a key file of its own. The object reads the cells
// BRLTTY writes to the display. Each object has its own folder, socket and
// host number, so tests may run side by side.
#pragma once

#include "support/test_support.hpp"
#include "support/unix_socket.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace test_support {

class VirtualBrailleDisplay {
public:
    // Starts BRLTTY and waits until the display shows its first line and
    // BrlAPI accepts connections; throws std::runtime_error with BRLTTY's log
    // otherwise.
    explicit VirtualBrailleDisplay(int columns = 40);
    ~VirtualBrailleDisplay();
    VirtualBrailleDisplay(const VirtualBrailleDisplay&) = delete;
    VirtualBrailleDisplay& operator=(const VirtualBrailleDisplay&) = delete;

    int columns() const { return columns_; }
    // BrlAPI's host (":N") and authorisation ("keyfile:PATH") for clients.
    std::string host() const { return ":" + std::to_string(host_number_); }
    std::string auth() const { return "keyfile:" + key_file_.string(); }

    // The cells shown now, as Unicode braille (U+2800 + dots), one character a
    // cell, `columns` characters; empty before the first line.
    std::string cells() const;
    // Every line shown so far, oldest first.
    std::vector<std::string> lines() const;
    // Waits until the cells shown satisfy `condition`.
    bool wait_for_cells(const std::function<bool(const std::string&)>& condition,
                        std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
    // Waits until the cells shown, the cursor aside, are `line`.
    bool wait_for_line(const std::string& line, std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
    // Waits until the display shows `text` from its first cell, blank after it.
    bool wait_until_shown(std::string_view text, std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

    // Ends BRLTTY; safe to call twice.
    void stop();

    // `text` padded with blank cells to the display's width.
    std::string padded(std::string_view text) const;
    // `shown` without the cursor (dots 7 and 8, blinking) that BRLTTY puts on
    // the cell where the program's cursor stands.
    static std::string without_cursor(const std::string& shown);

private:
    void start();
    void claim_host_number();
    void release_host_number();
    void read_display();
    void handle_line(const std::string& line);
    std::string log_text() const;

    const int columns_;
    TempDir folder_;
    std::filesystem::path key_file_;
    int host_number_ = -1;
    int host_lock_fd_ = -1;
    std::filesystem::path host_lock_;
    std::unique_ptr<UnixListener> listener_;
    int wake_pipe_[2] = {-1, -1};
    std::thread reader_;
    std::unique_ptr<ChildProcess> brltty_;

    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace test_support
