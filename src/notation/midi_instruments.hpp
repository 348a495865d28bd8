// The instruments of General MIDI, by program number.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace notation::midi {

// One General MIDI (level 1) program's names.
struct GeneralMidiProgram {
    // Spelled out where General MIDI abbreviates, since listeners hear it:
    // an imported track's part is named so.
    std::string_view name;
    // The sound set's own spelling where it differs from `name` ("FX 1
    // (rain)", "Bag Pipe"), as the MIDI devices dialog lists the live
    // instruments; empty where the two agree.
    std::string_view listed = {};

    constexpr std::string_view listed_name() const { return listed.empty() ? name : listed; }
};

// Indexed by program number 0 to 127, counted from 0 as MIDI sends it, in the
// order of the General MIDI Level 1 sound set.
inline constexpr std::array<GeneralMidiProgram, 128> GENERAL_MIDI_PROGRAMS = {{
    // Pianos
    {"Acoustic Grand Piano"},
    {"Bright Acoustic Piano"},
    {"Electric Grand Piano"},
    {"Honky-tonk Piano"},
    {"Electric Piano 1"},
    {"Electric Piano 2"},
    {"Harpsichord"},
    {"Clavinet"},
    // Chromatic percussion
    {"Celesta"},
    {"Glockenspiel"},
    {"Music Box"},
    {"Vibraphone"},
    {"Marimba"},
    {"Xylophone"},
    {"Tubular Bells"},
    {"Dulcimer"},
    // Organs
    {"Drawbar Organ"},
    {"Percussive Organ"},
    {"Rock Organ"},
    {"Church Organ"},
    {"Reed Organ"},
    {"Accordion"},
    {"Harmonica"},
    {"Tango Accordion"},
    // Guitars
    {"Acoustic Guitar (nylon)"},
    {"Acoustic Guitar (steel)"},
    {"Electric Guitar (jazz)"},
    {"Electric Guitar (clean)"},
    {"Electric Guitar (muted)"},
    {"Overdriven Guitar"},
    {"Distortion Guitar"},
    {"Guitar Harmonics"},
    // Basses
    {"Acoustic Bass"},
    {"Electric Bass (finger)"},
    {"Electric Bass (pick)"},
    {"Fretless Bass"},
    {"Slap Bass 1"},
    {"Slap Bass 2"},
    {"Synth Bass 1"},
    {"Synth Bass 2"},
    // Strings
    {"Violin"},
    {"Viola"},
    {"Cello"},
    {"Contrabass"},
    {"Tremolo Strings"},
    {"Pizzicato Strings"},
    {"Orchestral Harp"},
    {"Timpani"},
    // Ensembles
    {"String Ensemble 1"},
    {"String Ensemble 2"},
    {"Synth Strings 1"},
    {"Synth Strings 2"},
    {"Choir Aahs"},
    {"Voice Oohs"},
    {"Synth Voice"},
    {"Orchestra Hit"},
    // Brass
    {"Trumpet"},
    {"Trombone"},
    {"Tuba"},
    {"Muted Trumpet"},
    {"French Horn"},
    {"Brass Section"},
    {"Synth Brass 1"},
    {"Synth Brass 2"},
    // Reeds
    {"Soprano Sax"},
    {"Alto Sax"},
    {"Tenor Sax"},
    {"Baritone Sax"},
    {"Oboe"},
    {"English Horn"},
    {"Bassoon"},
    {"Clarinet"},
    // Pipes
    {"Piccolo"},
    {"Flute"},
    {"Recorder"},
    {"Pan Flute"},
    {"Blown Bottle"},
    {"Shakuhachi"},
    {"Whistle"},
    {"Ocarina"},
    // Synth leads
    {"Lead 1 (square)"},
    {"Lead 2 (sawtooth)"},
    {"Lead 3 (calliope)"},
    {"Lead 4 (chiff)"},
    {"Lead 5 (charang)"},
    {"Lead 6 (voice)"},
    {"Lead 7 (fifths)"},
    {"Lead 8 (bass and lead)"},
    // Synth pads
    {"Pad 1 (new age)"},
    {"Pad 2 (warm)"},
    {"Pad 3 (polysynth)"},
    {"Pad 4 (choir)"},
    {"Pad 5 (bowed)"},
    {"Pad 6 (metallic)"},
    {"Pad 7 (halo)"},
    {"Pad 8 (sweep)"},
    // Synth effects
    {"Effect 1 (rain)", "FX 1 (rain)"},
    {"Effect 2 (soundtrack)", "FX 2 (soundtrack)"},
    {"Effect 3 (crystal)", "FX 3 (crystal)"},
    {"Effect 4 (atmosphere)", "FX 4 (atmosphere)"},
    {"Effect 5 (brightness)", "FX 5 (brightness)"},
    {"Effect 6 (goblins)", "FX 6 (goblins)"},
    {"Effect 7 (echoes)", "FX 7 (echoes)"},
    {"Effect 8 (science fiction)", "FX 8 (sci-fi)"},
    // Ethnic
    {"Sitar"},
    {"Banjo"},
    {"Shamisen"},
    {"Koto"},
    {"Kalimba"},
    {"Bagpipe", "Bag Pipe"},
    {"Fiddle"},
    {"Shanai"},
    // Percussive
    {"Tinkle Bell"},
    {"Agogo"},
    {"Steel Drums"},
    {"Woodblock"},
    {"Taiko Drum"},
    {"Melodic Tom"},
    {"Synth Drum"},
    {"Reverse Cymbal"},
    // Sound effects
    {"Guitar Fret Noise"},
    {"Breath Noise"},
    {"Seashore"},
    {"Bird Tweet"},
    {"Telephone Ring"},
    {"Helicopter"},
    {"Applause"},
    {"Gunshot"},
}};

// The name of program 0 to 127: 0 is "Acoustic Grand Piano", 40 "Violin", 73
// "Flute". Programs outside that range give "".
std::string general_midi_program_name(int program);

}  // namespace notation::midi
