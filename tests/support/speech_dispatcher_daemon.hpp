// A private speech-dispatcher for tests: its own configuration folder, socket,
// HOME and runtime folder, and recording output modules, which append every
// text they are asked to speak (one line each) to a file instead of making
// sound, and note with it the client that asked: the program ("lirovel"),
// the screen reader ("orca"), or "other". Each object is independent, so
// tests may run side by side.
#pragma once

#include "support/test_support.hpp"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

class PrivateSpeechDispatcher {
public:
    // Starts the daemon and waits until it accepts connections; throws
    // std::runtime_error with the daemon's log when it does not come up.
    // The recorder takes `seconds_per_text` to "say" each text before writing
    // it down, so that a text can be cut off while it is being spoken; it
    // notes each text as begun when it starts saying it.
    explicit PrivateSpeechDispatcher(double seconds_per_text = 0.0);
    ~PrivateSpeechDispatcher();
    PrivateSpeechDispatcher(const PrivateSpeechDispatcher&) = delete;
    PrivateSpeechDispatcher& operator=(const PrivateSpeechDispatcher&) = delete;

    const std::filesystem::path& socket_path() const { return socket_; }
    // The same, in the form of $SPEECHD_ADDRESS.
    std::string address() const { return "unix_socket:" + socket_.string(); }
    const std::filesystem::path& recorder_file() const { return recorder_; }

    // Every text spoken to its end so far, oldest first, by any client.
    std::vector<std::string> spoken_texts() const;
    // The same for one client: "lirovel", "orca" or "other". A text with line
    // breaks is one entry.
    std::vector<std::string> spoken_by(std::string_view client) const;
    // Waits until `text` has been spoken.
    bool wait_until_spoken(std::string_view text, std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
    // The same for the texts whose speaking has begun.
    std::vector<std::string> begun_texts() const;
    bool wait_until_begun(std::string_view text, std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

    bool running() const;
    // Ends the daemon (and its module); safe to call twice.
    void stop();
    // Ends it at once, as a crash would.
    void kill();

private:
    std::string log_text() const;

    TempDir folder_;
    std::filesystem::path socket_;
    std::filesystem::path recorder_;
    std::filesystem::path begun_;
    std::filesystem::path by_client_;
    std::unique_ptr<ChildProcess> daemon_;
};

}  // namespace test_support
