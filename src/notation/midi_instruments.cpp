/*
 * Copies a program's spelled-out name from the constant table.
 */
#include "notation/midi_instruments.hpp"

namespace notation::midi {

std::string general_midi_program_name(int program) {
    // Without this check, -1 cast to size_t would index far past the table.
    if (program < 0 || program >= static_cast<int>(GENERAL_MIDI_PROGRAMS.size())) return "";
    return std::string(GENERAL_MIDI_PROGRAMS[static_cast<std::size_t>(program)].name);
}

}  // namespace notation::midi
