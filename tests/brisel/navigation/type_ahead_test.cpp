// Typing in the command palette's list, on the palette's own entries and a
// hand-driven clock: what was typed within a second picks the first entry
// that starts with it, one letter typed again and again moves on through the
// entries that start with it, and a longer pause starts afresh.
#include "brisel/navigation/command_palette.hpp"
#include "brisel/navigation/type_ahead.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace brisel {
namespace {

std::vector<std::string> palette_labels() {
    std::vector<std::string> labels;
    for (const PaletteEntry& entry : COMMAND_PALETTE_ENTRIES) labels.emplace_back(entry.label);
    return labels;
}

// One typed character and the clock's time when it was typed.
struct Key {
    std::string typed;
    double at;
};

// Each character of `text` typed a tenth of a second apart from `start`.
std::vector<Key> typed(const std::string& text, double start = 0.0) {
    std::vector<Key> keys;
    for (std::size_t i = 0; i < text.size(); ++i) keys.push_back({text.substr(i, 1), start + 0.1 * static_cast<double>(i)});
    return keys;
}

std::vector<Key> operator+(std::vector<Key> first, const std::vector<Key>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

TEST(TypeAhead, TypedLettersMoveThroughThePalettesEntries) {
    const std::vector<std::string> labels = palette_labels();
    struct Case {
        const char* name;
        std::vector<Key> keys;
        std::string selected;
    };
    const std::vector<Case> cases = {
        {"one letter: the first entry with it", typed("m"), "Mute current part or staff"},
        {"letters typed together", typed("mid"), "MIDI devices and teacher mode"},
        {"a whole label with its blank", typed("Choose local"), "Choose local SoundFont"},
        {"without regard to case", typed("cHOOSE"), "Choose local SoundFont"},
        {"the same letter again moves on", typed("mm"), "Musical GPS"},
        {"and on", typed("mmm"), "Musical context"},
        {"and on", typed("mmmm"), "Music Reference"},
        {"and on", typed("mmmmm"), "MIDI devices and teacher mode"},
        {"and on", typed("mmmmmm"), "Manage SoundFonts"},
        {"and round to the first", typed("mmmmmmm"), "Mute current part or staff"},
        {"a second letter after a pause of one second still counts", {{"m", 0.0}, {"i", 1.0}},
         "MIDI devices and teacher mode"},
        {"after a longer pause the typing starts afresh", typed("mu") + typed("s", 1.2), "Score summary"},
        {"no match keeps the selection", typed("mux"), "Mute current part or staff"},
        {"a blank ends no typing", typed("find n"), "Find next"},
        {"an entry after the start", typed("st"), "Start practice session"},
    };
    for (const Case& c : cases) {
        TypeAhead type_ahead(labels);
        int current = 0;
        for (const Key& key : c.keys) {
            if (const auto row = type_ahead.type(key.typed, key.at, current)) current = *row;
        }
        ASSERT_GE(current, 0) << c.name;
        EXPECT_EQ(labels[static_cast<std::size_t>(current)], c.selected) << c.name;
    }
}

TEST(TypeAhead, ABlankTypesOnlyWhileATextIsBeingTyped) {
    TypeAhead type_ahead(palette_labels());
    EXPECT_FALSE(type_ahead.typing(0.0));
    type_ahead.type("f", 5.0, 0);
    EXPECT_TRUE(type_ahead.typing(5.5));
    EXPECT_FALSE(type_ahead.typing(6.5));
}

TEST(TypeAhead, AnEmptyListMatchesNothing) {
    TypeAhead type_ahead({});
    EXPECT_FALSE(type_ahead.type("a", 0.0, -1));
    EXPECT_FALSE(type_ahead.type("a", 0.1, -1));
}

}  // namespace
}  // namespace brisel
