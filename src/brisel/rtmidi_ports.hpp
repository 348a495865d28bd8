// The MIDI port layer over RtMidi.
#pragma once

#include "brisel/midi_ports.hpp"

#include <memory>
#include <vector>

namespace brisel {

// The MIDI systems RtMidi can reach on Linux.
enum class MidiSystem { alsa_sequencer, jack };

// Tries the systems in the order given and uses the first one that starts.
// The program's order is the ALSA sequencer, then JACK: RtMidi's own default
// gives up when the sequencer device is missing instead of trying JACK.
std::shared_ptr<MidiPortLayer> make_rtmidi_port_layer(
    std::vector<MidiSystem> systems = {MidiSystem::alsa_sequencer, MidiSystem::jack});

}  // namespace brisel
