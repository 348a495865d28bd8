#include "brisel/speech_dispatcher.hpp"

#include "brisel/screen_reader_kit.hpp"
#include "brisel/support/broken_pipe.hpp"
#include "brisel/support/text.hpp"

#include <libspeechd.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

namespace brisel {

struct SpeechDispatcherConnection::Connection {
    SPDConnection* handle = nullptr;
};

namespace {

constexpr const char* CLIENT_NAME = "lirovel";
constexpr const char* CONNECTION_NAME = "main";

// Takes ownership of a message that libspeechd allocated.
std::string take_message(char* message) {
    std::string text = message ? trim(message) : std::string();
    std::free(message);
    return text.empty() ? "no reason was given" : text;
}

[[noreturn]] void fail_to_connect(const std::string& reason) {
    throw ScreenReaderKitError("Speech Dispatcher could not be reached: " + reason);
}

}  // namespace

SpeechDispatcherConnection::SpeechDispatcherConnection(const std::optional<std::filesystem::path>& socket)
    : connection_(std::make_unique<Connection>()) {
    const IgnoreBrokenPipe ignore_broken_pipe;
    char* error = nullptr;
    SPDConnection*& handle = connection_->handle;
    if (socket) {
        std::string socket_name = socket->string();
        SPDConnectionAddress address{};
        address.method = SPD_METHOD_UNIX_SOCKET;
        address.unix_socket_name = socket_name.data();
        handle = spd_open2(CLIENT_NAME, CONNECTION_NAME, nullptr, SPD_MODE_SINGLE, &address, 0, &error);
    } else {
        std::unique_ptr<SPDConnectionAddress, decltype(&SPDConnectionAddress__free)> address(
            spd_get_default_address(&error), &SPDConnectionAddress__free);
        if (!address) fail_to_connect(take_message(error));
        handle = spd_open2(CLIENT_NAME, CONNECTION_NAME, nullptr, SPD_MODE_SINGLE, address.get(), 0, &error);
    }
    if (!handle) fail_to_connect(take_message(error));
    std::free(error);
}

SpeechDispatcherConnection::~SpeechDispatcherConnection() {
    if (!connection_->handle) return;
    const IgnoreBrokenPipe ignore_broken_pipe;
    spd_close(connection_->handle);
}

void SpeechDispatcherConnection::say(std::string_view text, bool interrupt) {
    const IgnoreBrokenPipe ignore_broken_pipe;
    // Message priority keeps this program's texts in order; an interruption
    // cancels only what this program itself is saying.
    if (interrupt && spd_cancel(connection_->handle) != 0) throw std::runtime_error("Speech Dispatcher refused to stop speaking.");
    const std::string copy(text);
    if (spd_say(connection_->handle, SPD_MESSAGE, copy.c_str()) < 0) throw std::runtime_error("Speech Dispatcher refused the text.");
}

}  // namespace brisel
