// The words spoken for notes played on a MIDI keyboard.
#include "brisel/sound/played_notes.hpp"

#include <gtest/gtest.h>

namespace brisel {
namespace {

TEST(PlayedNoteNaming, NamesOneNoteByPitchClassAndOctave) {
    const std::pair<int, const char*> cases[] = {
        {60, "C4"}, {61, "C sharp4"}, {58, "B flat3"}, {0, "C-1"}, {127, "G9"},
        {63, "E flat4"}, {66, "F sharp4"}, {68, "A flat4"}, {11, "B-1"}, {12, "C0"},
    };
    for (const auto& [note, name] : cases) EXPECT_EQ(_midi_note_name(note), name) << note;
}

TEST(PlayedNoteNaming, NamesNotesStruckTogether) {
    const std::pair<std::set<int>, const char*> cases[] = {
        {{}, ""},
        {{61}, "C sharp4"},
        {{60, 64, 67}, "C major chord"},
        {{64, 67, 72}, "C major chord, E in the bass"},
        {{60, 64, 67, 72}, "C major chord"},
        {{60, 64}, "Chord: C4, E4"},
        {{60, 72}, "Chord: C4, C5"},
        {{57, 60, 64, 67}, "A minor seventh chord"},
        {{60, 64, 67, 69}, "A minor seventh chord, C in the bass"},
        {{64, 68, 72}, "C augmented chord, E in the bass"},
        {{60, 62, 64, 67}, "Chord: C4, D4, E4, G4"},
        // One row of each remaining shape, and the same shape in the bass order.
        {{60, 63, 67}, "C minor chord"},
        {{59, 62, 65}, "B diminished chord"},
        {{67, 71, 74, 77}, "G dominant seventh chord"},
        {{60, 64, 67, 71}, "C major seventh chord"},
        {{62, 66, 69}, "D major chord"},
    };
    for (const auto& [notes, name] : cases) {
        std::string label;
        for (int n : notes) label += std::to_string(n) + " ";
        EXPECT_EQ(_played_note_description(notes), name) << label;
    }
}

}  // namespace
}  // namespace brisel
