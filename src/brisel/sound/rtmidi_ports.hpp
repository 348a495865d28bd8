// The MIDI port layer over RtMidi.
#pragma once

#include "brisel/sound/midi_ports.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brisel {

// The MIDI systems RtMidi can reach on Linux.
enum class MidiSystem { alsa_sequencer, jack };

// The name under which the program is a client of the MIDI system.
inline constexpr std::string_view MIDI_CLIENT_NAME = "Bexmoor Lirovel";

// The program's order: the ALSA sequencer, then JACK. RtMidi's own default
// gives up when the sequencer device is missing instead of trying JACK.
inline std::vector<MidiSystem> default_midi_systems() { return {MidiSystem::alsa_sequencer, MidiSystem::jack}; }

// Tries the systems in the order given and uses the first one that starts.
// (JACK names a client's notification socket after the client and the user
// alone, so two processes of one user need different client names even on
// different JACK servers: tests running side by side pass their own.)
std::shared_ptr<MidiPortLayer> make_rtmidi_port_layer(
    std::vector<MidiSystem> systems = default_midi_systems(),
    std::string client_name = std::string(MIDI_CLIENT_NAME));

}  // namespace brisel
