// The speech half of the system screen-reader kit: one connection to
// speech-dispatcher. It is never started on demand: a program that finds no
// daemon stays silent instead of hanging on a daemon that cannot open audio.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace brisel {

class SpeechDispatcherConnection {
public:
    // Connects to `socket`, or to the default address ($SPEECHD_ADDRESS, else
    // the session's socket). Throws ScreenReaderKitError when that fails.
    explicit SpeechDispatcherConnection(const std::optional<std::filesystem::path>& socket);
    ~SpeechDispatcherConnection();
    SpeechDispatcherConnection(const SpeechDispatcherConnection&) = delete;
    SpeechDispatcherConnection& operator=(const SpeechDispatcherConnection&) = delete;

    // Queues `text` after what this program is saying; with `interrupt`, first
    // cancels this program's speech in progress and queued. Throws
    // std::runtime_error when the daemon refuses or has gone.
    void say(std::string_view text, bool interrupt);

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
};

}  // namespace brisel
