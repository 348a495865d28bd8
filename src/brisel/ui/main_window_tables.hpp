// Two fixed tables of musical vocabulary that the MIDI features of the main
// window read by index: the spoken names of the twelve pitch classes and the
// names of the 128 General MIDI instruments.
#pragma once

#include "brisel/sound/played_notes.hpp"  // NOTE_NAMES
#include "notation/midi_instruments.hpp"

#include <array>
#include <cstddef>
#include <string_view>

namespace brisel {

// Indexed by General MIDI program number 0 to 127, as the program shows and
// speaks them in its list of live instruments: the sound set's own spelling.
inline constexpr std::array<std::string_view, 128> GENERAL_MIDI_PROGRAMS = [] {
    std::array<std::string_view, 128> names{};
    for (std::size_t program = 0; program < names.size(); ++program)
        names[program] = notation::midi::GENERAL_MIDI_PROGRAMS[program].listed_name();
    return names;
}();

}  // namespace brisel
