// Words for the notes played on a MIDI keyboard: one note by its pitch class
// and octave ("C sharp4"), several notes struck together as a recognised chord
// ("C major chord, E in the bass") or as a plain list ("Chord: C4, E4").
// Pure functions over fixed tables, safe to call from any thread.
#pragma once

#include <array>
#include <set>
#include <string>
#include <string_view>

namespace brisel {

// Indexed by pitch class (MIDI note modulo 12, 0 for C). Accidentals are words
// for speech; 1 and 6 are named with sharps, 3, 8 and 10 with flats.
inline constexpr std::array<std::string_view, 12> NOTE_NAMES = {
    "C", "C sharp", "D", "E flat", "E", "F", "F sharp", "G", "A flat", "A", "B flat", "B"};

// The pitch-class name immediately followed by the octave: 60 is "C4", 0 "C-1".
std::string _midi_note_name(int note);

// "" for no notes, the note's name for one, else the first chord shape that
// the pitch classes match exactly (roots tried from C upwards), else
// "Chord: " and every note's name in ascending order.
std::string _played_note_description(const std::set<int>& notes);

// The names of the notes in ascending order, joined by ", ".
std::string midi_note_names(const std::set<int>& notes);

}  // namespace brisel
