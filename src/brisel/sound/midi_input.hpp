// MIDI keyboard input: one input port at a time, whose note-on, note-off and
// control-change messages reach one callback as decoded records.
#pragma once

#include "brisel/sound/midi_ports.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace brisel {

// One decoded MIDI input message.
struct MidiMessage {
    std::string type;             // "note_on", "note_off" or "control_change"
    std::optional<int> note;      // none for a control change
    int velocity = 0;             // 0 for a control change
    int channel = 0;              // 0 to 15
    std::optional<int> control;   // none for a note message
    std::optional<int> value;     // none for a note message

    bool operator==(const MidiMessage&) const = default;
};

// The record for one raw message, or nothing for every kind we do not use
// (pressure, program change, pitch bend, system and timing messages) and for
// an empty message. A note on with velocity 0 is a note off.
std::optional<MidiMessage> decode_midi_message(std::span<const unsigned char> bytes);

// A failure of listing or opening; the message is shown to the user unchanged.
class MidiInputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class MidiInputService {
public:
    using Callback = std::function<void(const MidiMessage&)>;

    // The name under which our input port appears to the MIDI system.
    static constexpr std::string_view PORT_NAME = "Bexmoor Lirovel";
    // The name of the only back end, in the failure messages.
    static constexpr std::string_view BACKEND_LABEL = "RtMidi";

    // `callback` runs on the MIDI driver's thread for every decoded message.
    explicit MidiInputService(Callback callback);
    MidiInputService(Callback callback, std::shared_ptr<MidiPortLayer> ports);
    ~MidiInputService();
    MidiInputService(const MidiInputService&) = delete;
    MidiInputService& operator=(const MidiInputService&) = delete;

    // The input ports' names in the MIDI system's order. Throws MidiInputError.
    std::vector<std::string> input_names();
    // `input_names` as a call that holds the MIDI system but not the service,
    // for a thread that may outlive it (opening a MIDI client can take a
    // noticeable time: a JACK client does).
    std::function<std::vector<std::string>()> input_lister() const;

    // Closes any open port, then opens the first port named exactly `name`.
    // Throws MidiInputError; no port is open afterwards then.
    void open(const std::string& name);

    // Stops the delivery and closes the port, if one is open. Never fails.
    void close() noexcept;

    // True while a port is open. The service does not watch the device: an
    // unplugged keyboard stays "connected" until the next close or open.
    bool connected() const;
    // The name given to the last successful open; empty when no port is open.
    std::string device_name() const;
    // Which back end opened the port ("rtmidi"); empty when none is open.
    std::string backend() const;

private:
    std::unique_ptr<MidiInputPort> open_direct(const std::string& name);
    void receive(std::span<const unsigned char> bytes) const noexcept;

    const Callback callback_;
    const std::shared_ptr<MidiPortLayer> ports_;
    mutable std::recursive_mutex lock_;  // guards the three fields below
    std::unique_ptr<MidiInputPort> port_;
    std::string device_name_;
    std::string backend_;
};

}  // namespace brisel
