// The instruments of General MIDI, by program number.
#pragma once

#include <string>

namespace notation::midi {

// The General MIDI (level 1) name of program 0 to 127, counted from 0 as MIDI
// sends it: 0 is "Acoustic Grand Piano", 40 "Violin", 73 "Flute". Programs
// outside that range give "".
std::string general_midi_program_name(int program);

}  // namespace notation::midi
