#include "brisel/sound/midi_input.hpp"

#include "brisel/sound/rtmidi_ports.hpp"
#include "brisel/support/quoting.hpp"

#include <algorithm>
#include <exception>
#include <utility>

namespace brisel {
namespace {

constexpr std::string_view RTMIDI_BACKEND = "rtmidi";

std::string error_text(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& known) {
        return known.what();
    } catch (...) {
        return "an unknown error";
    }
}

// "<what failed>. RtMidi reported: <its error>" — one report per back end
// tried. A computer without any MIDI system is told so in a sentence of its
// own: there is nothing more the user can learn from which call noticed it.
std::string combined_failure(std::string what_failed, const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const MidiSystemUnavailable& unavailable) {
        return unavailable.what();
    } catch (...) {
    }
    return what_failed + ". " + std::string(MidiInputService::BACKEND_LABEL) + " reported: " + error_text(error);
}

void close_quietly(MidiInputPort& port) noexcept {
    try {
        port.close_port();
    } catch (...) {
    }
}

}  // namespace

std::optional<MidiMessage> decode_midi_message(std::span<const unsigned char> bytes) {
    if (bytes.empty()) return std::nullopt;
    const int status = bytes[0];
    const int kind = status & 0xF0;
    const int channel = status & 0x0F;
    // Short messages are not refused: a missing data byte reads as 0.
    const int first = bytes.size() > 1 ? bytes[1] : 0;
    const int second = bytes.size() > 2 ? bytes[2] : 0;
    switch (kind) {
        case 0x90:
            // Many keyboards end a note with a note on of velocity 0.
            return MidiMessage{second == 0 ? "note_off" : "note_on", first, second, channel, std::nullopt, std::nullopt};
        case 0x80:
            return MidiMessage{"note_off", first, second, channel, std::nullopt, std::nullopt};
        case 0xB0:
            return MidiMessage{"control_change", std::nullopt, 0, channel, first, second};
        default:
            return std::nullopt;
    }
}

MidiInputService::MidiInputService(Callback callback)
    : MidiInputService(std::move(callback), make_rtmidi_port_layer()) {}

MidiInputService::MidiInputService(Callback callback, std::shared_ptr<MidiPortLayer> ports)
    : callback_(std::move(callback)), ports_(std::move(ports)) {}

MidiInputService::~MidiInputService() { close(); }

namespace {

// The port names through RtMidi alone.
std::vector<std::string> direct_input_names(MidiPortLayer& ports) {
    // A fresh input object for each listing, closed at once, so that the list is current.
    auto port = ports.create_input();
    std::vector<std::string> names;
    try {
        names = port->port_names();
    } catch (...) {
        close_quietly(*port);
        throw;
    }
    close_quietly(*port);
    return names;
}

std::vector<std::string> listed_names(MidiPortLayer& ports) {
    try {
        return direct_input_names(ports);
    } catch (...) {
        throw MidiInputError(combined_failure("Could not list MIDI input devices", std::current_exception()));
    }
}

}  // namespace

std::vector<std::string> MidiInputService::input_names() { return listed_names(*ports_); }

std::function<std::vector<std::string>()> MidiInputService::input_lister() const {
    return [ports = ports_] { return listed_names(*ports); };
}

void MidiInputService::open(const std::string& name) {
    close();
    std::unique_ptr<MidiInputPort> port;
    try {
        port = open_direct(name);
    } catch (...) {
        // The name as the caller gave it: the inner report quotes it where blanks matter.
        throw MidiInputError(combined_failure("Could not open MIDI input " + name, std::current_exception()));
    }
    // Messages may already be flowing: the callback was set before the port is stored here.
    std::lock_guard lock(lock_);
    port_ = std::move(port);
    backend_ = RTMIDI_BACKEND;
    device_name_ = name;
}

void MidiInputService::close() noexcept {
    std::unique_ptr<MidiInputPort> port;
    std::string backend;
    {
        std::lock_guard lock(lock_);
        port = std::move(port_);
        backend = std::move(backend_);
        backend_.clear();
        device_name_.clear();
    }
    // The port's own calls run outside the lock: closing can wait for the driver's thread.
    if (!port) return;
    if (backend == RTMIDI_BACKEND) {
        try {
            port->cancel_callback();
        } catch (...) {
        }
    }
    try {
        port->close_port();
    } catch (...) {
        close_quietly(*port);
    }
}

bool MidiInputService::connected() const {
    std::lock_guard lock(lock_);
    return port_ != nullptr;
}

std::string MidiInputService::device_name() const {
    std::lock_guard lock(lock_);
    return device_name_;
}

std::string MidiInputService::backend() const {
    std::lock_guard lock(lock_);
    return backend_;
}

std::unique_ptr<MidiInputPort> MidiInputService::open_direct(const std::string& name) {
    auto port = ports_->create_input();
    const std::vector<std::string> names = port->port_names();
    const auto found = std::find(names.begin(), names.end(), name);
    if (found == names.end()) throw MidiInputError("MIDI input " + quote_name(name) + " is no longer available.");
    port->open_port(static_cast<unsigned>(found - names.begin()), std::string(PORT_NAME));
    // System exclusive and active sensing are held back; timing messages pass and the decoder drops them.
    port->ignore_types(true, false, true);
    port->set_callback([this](std::span<const unsigned char> bytes) { receive(bytes); });
    return port;
}

void MidiInputService::receive(std::span<const unsigned char> bytes) const noexcept {
    // The driver's thread: a failure here, the callback's included, loses this one message only.
    try {
        if (auto message = decode_midi_message(bytes)) callback_(*message);
    } catch (...) {
    }
}

}  // namespace brisel
