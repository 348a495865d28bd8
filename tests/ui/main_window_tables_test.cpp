// The two fixed vocabulary tables of the main window.
#include "brisel/ui/main_window_tables.hpp"

#include <gtest/gtest.h>

#include <set>

namespace brisel {
namespace {

TEST(MainWindowTablesTest, NoteNamesSpellEachPitchClassForSpeech) {
    const char* expected[] = {"C", "C sharp", "D", "E flat", "E", "F", "F sharp", "G", "A flat", "A", "B flat", "B"};
    ASSERT_EQ(NOTE_NAMES.size(), 12u);
    for (std::size_t pitch_class = 0; pitch_class < 12; ++pitch_class)
        EXPECT_EQ(NOTE_NAMES[pitch_class], expected[pitch_class]) << pitch_class;
    EXPECT_EQ(NOTE_NAMES[61 % 12], "C sharp");
    EXPECT_EQ(NOTE_NAMES[70 % 12], "B flat");
}

TEST(MainWindowTablesTest, GeneralMidiProgramsFollowTheSoundSet) {
    ASSERT_EQ(GENERAL_MIDI_PROGRAMS.size(), 128u);
    // The first and last instrument of every family of eight.
    const std::pair<int, const char*> expected[] = {
        {0, "Acoustic Grand Piano"}, {7, "Clavinet"},
        {8, "Celesta"}, {15, "Dulcimer"},
        {16, "Drawbar Organ"}, {23, "Tango Accordion"},
        {24, "Acoustic Guitar (nylon)"}, {31, "Guitar Harmonics"},
        {32, "Acoustic Bass"}, {39, "Synth Bass 2"},
        {40, "Violin"}, {47, "Timpani"},
        {48, "String Ensemble 1"}, {55, "Orchestra Hit"},
        {56, "Trumpet"}, {63, "Synth Brass 2"},
        {64, "Soprano Sax"}, {71, "Clarinet"},
        {72, "Piccolo"}, {79, "Ocarina"},
        {80, "Lead 1 (square)"}, {87, "Lead 8 (bass and lead)"},
        {88, "Pad 1 (new age)"}, {95, "Pad 8 (sweep)"},
        {96, "FX 1 (rain)"}, {103, "FX 8 (sci-fi)"},
        {104, "Sitar"}, {111, "Shanai"},
        {112, "Tinkle Bell"}, {119, "Reverse Cymbal"},
        {120, "Guitar Fret Noise"}, {127, "Gunshot"},
        {3, "Honky-tonk Piano"}, {109, "Bag Pipe"}, {26, "Electric Guitar (jazz)"},
    };
    for (const auto& [program, name] : expected) EXPECT_EQ(GENERAL_MIDI_PROGRAMS[program], name) << program;
    const std::set<std::string_view> distinct(GENERAL_MIDI_PROGRAMS.begin(), GENERAL_MIDI_PROGRAMS.end());
    EXPECT_EQ(distinct.size(), 128u) << "every entry filled, none twice";
    EXPECT_EQ(distinct.count(""), 0u);
}

}  // namespace
}  // namespace brisel
