#include "brisel/speech_braille/speech_dispatcher.hpp"

#include "brisel/speech_braille/screen_reader_kit.hpp"
#include "brisel/support/broken_pipe.hpp"
#include "brisel/support/text.hpp"

#include <libspeechd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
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

// Asks the daemon's socket before libspeechd does: its failure path leaks,
// and this reason is plainer.
void require_listener(const char* socket_path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::strlen(socket_path) >= sizeof(address.sun_path)) fail_to_connect(std::string("socket path too long: ") + socket_path);
    std::strcpy(address.sun_path, socket_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) fail_to_connect(std::strerror(errno));
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    const int reason = errno;
    ::close(fd);
    if (!connected)
        fail_to_connect(std::string("nothing is listening at ") + socket_path + " (" + std::strerror(reason) + ").");
}

SPDConnection* open_connection(const SPDConnectionAddress& address) {
    if (address.method == SPD_METHOD_UNIX_SOCKET && address.unix_socket_name) require_listener(address.unix_socket_name);
    char* error = nullptr;
    SPDConnection* connection = spd_open2(CLIENT_NAME, CONNECTION_NAME, nullptr, SPD_MODE_SINGLE, &address, 0, &error);
    if (!connection) fail_to_connect(take_message(error));
    std::free(error);
    return connection;
}

}  // namespace

SpeechDispatcherConnection::SpeechDispatcherConnection(const std::optional<std::filesystem::path>& socket)
    : connection_(std::make_unique<Connection>()) {
    const IgnoreBrokenPipe ignore_broken_pipe;
    if (socket) {
        std::string socket_name = socket->string();
        SPDConnectionAddress address{};
        address.method = SPD_METHOD_UNIX_SOCKET;
        address.unix_socket_name = socket_name.data();
        connection_->handle = open_connection(address);
    } else {
        char* error = nullptr;
        const std::unique_ptr<SPDConnectionAddress, decltype(&SPDConnectionAddress__free)> address(
            spd_get_default_address(&error), &SPDConnectionAddress__free);
        if (!address) fail_to_connect(take_message(error));
        std::free(error);
        connection_->handle = open_connection(*address);
    }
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
