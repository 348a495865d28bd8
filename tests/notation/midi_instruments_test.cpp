// The one table of General MIDI programs: the spelled-out names that an
// imported track's part takes, and the sound set's own spelling that the
// live-instrument list shows where the two differ.
#include "notation/midi_instruments.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace notation::midi {
namespace {

// Walks all 128 programs and holds each table entry to the map below, so a spelling added to or
// dropped from the table fails until the map agrees.
TEST(GeneralMidiPrograms, EachProgramHasANameAndTheListsSpellingOnlyWhereItDiffers) {
    // Keyed by program number from zero; each pair holds the name first, then the list's spelling.
    const std::map<int, std::pair<std::string, std::string>> differing = {
        {96, {"Effect 1 (rain)", "FX 1 (rain)"}},
        {97, {"Effect 2 (soundtrack)", "FX 2 (soundtrack)"}},
        {98, {"Effect 3 (crystal)", "FX 3 (crystal)"}},
        {99, {"Effect 4 (atmosphere)", "FX 4 (atmosphere)"}},
        {100, {"Effect 5 (brightness)", "FX 5 (brightness)"}},
        {101, {"Effect 6 (goblins)", "FX 6 (goblins)"}},
        {102, {"Effect 7 (echoes)", "FX 7 (echoes)"}},
        {103, {"Effect 8 (science fiction)", "FX 8 (sci-fi)"}},
        {109, {"Bagpipe", "Bag Pipe"}},
    };
    std::set<std::string_view> names;
    std::set<std::string_view> listed;
    for (int program = 0; program < 128; ++program) {
        const GeneralMidiProgram& entry = GENERAL_MIDI_PROGRAMS[static_cast<std::size_t>(program)];
        EXPECT_FALSE(entry.name.empty()) << program;
        // An empty second spelling passes here, since the name is not empty; a copy of the name
        // fails.
        EXPECT_NE(entry.listed, entry.name) << program << ": a second spelling only where it differs";
        EXPECT_EQ(general_midi_program_name(program), entry.name);
        names.insert(entry.name);
        listed.insert(entry.listed_name());
        if (const auto found = differing.find(program); found != differing.end()) {
            EXPECT_EQ(entry.name, found->second.first);
            EXPECT_EQ(entry.listed, found->second.second);
        } else {
            // Outside the map the second spelling must stay empty, and listed_name() then falls
            // back to the name.
            EXPECT_TRUE(entry.listed.empty()) << program << " " << entry.listed;
            EXPECT_EQ(entry.listed_name(), entry.name);
        }
    }
    // A set drops repeats, so a single shared name would leave 127.
    EXPECT_EQ(names.size(), 128u) << "no name twice";
    // Counted separately, because a list spelling could repeat another program's name even when
    // the names all differ.
    EXPECT_EQ(listed.size(), 128u);
}

TEST(GeneralMidiPrograms, ImportedPartsAreNamedByProgramNumberCountedFromZero) {
    // The last two cases lie just outside 0 to 127 and expect an empty name.
    const std::pair<int, const char*> cases[] = {
        {0, "Acoustic Grand Piano"}, {40, "Violin"}, {73, "Flute"}, {127, "Gunshot"}, {-1, ""}, {128, ""},
    };
    for (const auto& [program, name] : cases) EXPECT_EQ(general_midi_program_name(program), name) << program;
}

}  // namespace
}  // namespace notation::midi
