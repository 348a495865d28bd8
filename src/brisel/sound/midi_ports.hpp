// The MIDI port layer beneath the MIDI input service: one input object of the
// port library per listing or opening, with the handful of operations the
// service needs. RtMidi stands behind it in the program (rtmidi_ports.hpp);
// tests put a fake in its place.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace brisel {

// A failure of the port library, its text written for the user.
class MidiPortError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// No MIDI system answered (neither the ALSA sequencer nor a JACK server):
// said to the user as it is, the systems' own reports having gone to the log.
class MidiSystemUnavailable : public MidiPortError {
public:
    MidiSystemUnavailable() : MidiPortError("No MIDI system is available on this computer.") {}
};

// One input object: it can list the input ports, open one of them and deliver
// its raw messages. Destroying it closes its port.
class MidiInputPort {
public:
    // Called on the driver's thread with the raw bytes of one message.
    using Receiver = std::function<void(std::span<const unsigned char> bytes)>;

    virtual ~MidiInputPort() = default;
    virtual std::vector<std::string> port_names() = 0;
    // Opens input port `number` (an index into `port_names`) under our own port name.
    virtual void open_port(unsigned number, const std::string& port_name) = 0;
    // Which message kinds the library holds back before they reach the receiver.
    virtual void ignore_types(bool system_exclusive, bool timing, bool active_sensing) = 0;
    virtual void set_callback(Receiver receiver) = 0;
    virtual void cancel_callback() = 0;
    virtual void close_port() = 0;
};

class MidiPortLayer {
public:
    virtual ~MidiPortLayer() = default;
    // A fresh input object, a client of the MIDI system under the layer's client name.
    // Throws MidiSystemUnavailable when no MIDI system can be reached, MidiPortError
    // (or another std::exception) for other failures.
    virtual std::unique_ptr<MidiInputPort> create_input() = 0;
};

}  // namespace brisel
