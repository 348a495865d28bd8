// The command table and what is built from it: the menu bar, the command
// palette's list and the keyboard help; that every command has one record,
// that the help names keys that run its commands, that no two commands
// share a key, and that the menus' accelerators and the key dispatcher agree.
#include "brisel/navigation/command_palette.hpp"
#include "brisel/navigation/key_dispatcher.hpp"
#include "brisel/navigation/menu_table.hpp"
#include "brisel/navigation/type_ahead.hpp"
#include "brisel/support/text.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace brisel {
namespace {

using ::testing::ElementsAre;

std::vector<std::string> titles() {
    std::vector<std::string> found;
    for (const auto& menu : main_menu_bar()) found.emplace_back(menu.title);
    return found;
}

int count(MenuEntryKind kind) {
    int n = 0;
    for (const auto& menu : main_menu_bar())
        for (const auto& entry : menu.entries) n += entry.kind == kind;
    return n;
}

// The accelerator after the tab, or "".
std::string accelerator(std::string_view label) {
    const auto tab = label.find('\t');
    return tab == std::string_view::npos ? "" : std::string(label.substr(tab + 1));
}

TEST(MenuTable, SevenMenusWithTheirItemsSeparatorsAndSubmenus) {
    EXPECT_THAT(titles(), ElementsAre("&File", "&Playback", "&Navigate", "&Analyse", "P&ractice", "A&ccessibility",
                                      "&Help"));
    EXPECT_EQ(count(MenuEntryKind::item) + count(MenuEntryKind::check_item), 43);
    EXPECT_EQ(count(MenuEntryKind::check_item), 4);
    EXPECT_EQ(count(MenuEntryKind::separator), 3);
    EXPECT_EQ(count(MenuEntryKind::recent_scores_submenu), 1);
    EXPECT_EQ(count(MenuEntryKind::verbosity_submenu), 1);

    std::vector<std::string> with_separators;
    for (const auto& menu : main_menu_bar())
        for (const auto& entry : menu.entries)
            if (entry.kind == MenuEntryKind::separator) with_separators.emplace_back(menu.title);
    EXPECT_THAT(with_separators, ElementsAre("&File", "&Playback", "P&ractice"));
}

TEST(MenuTable, TheFileMenuInOrder) {
    std::vector<std::string> labels;
    for (const auto& entry : main_menu_bar().front().entries) labels.emplace_back(entry.label);
    EXPECT_THAT(labels, ElementsAre("&Open\u2026\tCtrl+O", "&Recent scores", "Open Or&vessa\u2026\tCtrl+Shift+O",
                                    "Export &Braille music (BRF)\u2026\tCtrl+Shift+B", "&Storage Manager\u2026", "",
                                    "E&xit\tAlt+F4"));
}

TEST(MenuTable, NoAcceleratorIsUsedTwiceAndStockItemsAreOpenExitAndFind) {
    std::set<std::string> seen;
    std::map<std::string, StockItem> stock;
    for (const auto& menu : main_menu_bar())
        for (const auto& entry : menu.entries) {
            const std::string key = accelerator(entry.label);
            if (!key.empty()) {
                EXPECT_TRUE(seen.insert(key).second) << key << " is used twice";
            }
            if (entry.stock != StockItem::none) stock[std::string(entry.label)] = entry.stock;
        }
    EXPECT_EQ(stock, (std::map<std::string, StockItem>{{"&Open\u2026\tCtrl+O", StockItem::open},
                                                        {"E&xit\tAlt+F4", StockItem::exit},
                                                        {"&Find in score\u2026\tCtrl+F", StockItem::find}}));
}

// The mnemonic letter of a label, lower-cased: the letter after the first
// "&" that does not escape another; none when there is no marker.
std::optional<char> mnemonic(std::string_view label) {
    for (std::size_t at = 0; at + 1 < label.size(); ++at) {
        if (label[at] != '&') continue;
        if (label[at + 1] == '&') {
            ++at;
            continue;
        }
        return static_cast<char>(std::tolower(static_cast<unsigned char>(label[at + 1])));
    }
    return std::nullopt;
}

// Alt and a letter opens one menu, and a letter in an open menu reaches one
// item: a letter shared by two would open the first, then the second.
TEST(MenuTable, EveryMenuTitleAndEveryItemOfOneMenuHasALetterOfItsOwn) {
    std::map<char, std::string> title_letters;
    for (const auto& menu : main_menu_bar()) {
        const auto letter = mnemonic(menu.title);
        ASSERT_TRUE(letter) << menu.title;
        const auto [first, added] = title_letters.emplace(*letter, menu.title);
        EXPECT_TRUE(added) << menu.title << " and " << first->second << " share " << *letter;
        std::map<char, std::string> item_letters;
        for (const auto& entry : menu.entries) {
            const auto item_letter = mnemonic(entry.label);
            if (!item_letter) continue;
            const auto [other, own] = item_letters.emplace(*item_letter, entry.label);
            EXPECT_TRUE(own) << menu.title << ": " << entry.label << " and " << other->second << " share "
                             << *item_letter;
        }
    }
    // Alt+S and Alt+M solo and mute from the navigator: no menu title may take them.
    EXPECT_EQ(title_letters.count('s'), 0u);
    EXPECT_EQ(title_letters.count('m'), 0u);
    EXPECT_EQ(mnemonic("Drum && bass &kit"), 'k');
}

// The letters moved apart; the words and the keys stay as they were.
TEST(MenuTable, TheTitlesAndItemsReadAsBeforeTheirLettersMoved) {
    std::vector<std::string> titles_read;
    for (const auto& menu : main_menu_bar()) titles_read.push_back(replace_all(menu.title, "&", ""));
    EXPECT_THAT(titles_read, ElementsAre("File", "Playback", "Navigate", "Analyse", "Practice", "Accessibility", "Help"));
    std::vector<std::string> playback;
    for (const auto& entry : main_menu_bar()[1].entries) playback.push_back(replace_all(entry.label, "&", ""));
    EXPECT_THAT(playback, ElementsAre("Manage SoundFonts\u2026\tCtrl+Shift+F", "Choose local SoundFont\u2026",
                                      "MIDI devices\u2026\tCtrl+Shift+M", "Stop playback\tEscape",
                                      "Playback speed\u2026\tCtrl+Shift+S",
                                      "Play notes while navigating\tCtrl+Alt+Enter", "",
                                      "Solo current part or staff\tAlt+S", "Mute current part or staff\tAlt+M",
                                      "Loop current measure\tL"));
}

TEST(MenuTable, ItemsThatOpenAWindowEndTheirTextWithOneEllipsisCharacter) {
    for (const auto& menu : main_menu_bar())
        for (const auto& entry : menu.entries) {
            const std::string label(entry.label);
            EXPECT_EQ(label.find("..."), std::string::npos) << label;
            const std::string text = label.substr(0, label.find('\t'));
            if (text.find("\u2026") != std::string::npos) {
                EXPECT_TRUE(ends_with(text, "\u2026")) << label;
            }
        }
}

// A key as the reader names it, in a menu ("Ctrl+Shift+O") or in the
// keyboard help ("Control+Shift+O"), pressed with exactly the modifiers it
// names: a letter types itself, in upper case with Shift.
KeyPress press_of(std::string_view name) {
    KeyPress key;
    std::string rest(name);
    const std::vector<std::pair<std::string, bool KeyPress::*>> modifiers = {
        {"Ctrl+", &KeyPress::control}, {"Control+", &KeyPress::control}, {"Alt+", &KeyPress::alt},
        {"Shift+", &KeyPress::shift}};
    for (bool found = true; found;) {
        found = false;
        for (const auto& [prefix, flag] : modifiers)
            if (starts_with(rest, prefix)) {
                key.*flag = true;
                rest = rest.substr(prefix.size());
                found = true;
            }
    }
    static const std::map<std::string, int> named = {
        {"Escape", key_code::escape}, {"Backspace", key_code::back}, {"Enter", key_code::enter},
        {"Space", key_code::space},   {"Home", key_code::home},      {"End", key_code::end},
        {"Left", key_code::left},     {"Right", key_code::right},    {"Up", key_code::up},
        {"Down", key_code::down},     {"F1", key_code::f1},          {"F3", key_code::f3},
        {"F4", 343}};
    if (named.count(rest)) {
        key.key_code = named.at(rest);
        if (rest == "Space") key.unicode = U' ';
    } else {
        EXPECT_EQ(rest.size(), 1u) << "a key without a name: " << name;
        key.key_code = static_cast<unsigned char>(rest[0]);
        key.unicode = static_cast<char32_t>(key.shift ? rest[0] : std::tolower(rest[0]));
    }
    return key;
}

// An item's accelerator is the command's own key: the navigator runs the
// item's command for it, except where the table keeps the key for the menu
// alone (Control+O and Alt+F4 pass on to the menu bar; the navigator's
// Control+Alt+Enter flips the check mark first, as choosing the item does).
TEST(MenuTable, TheNavigatorsKeysRunWhatTheMenusShowForTheSameAccelerator) {
    for (const CommandDefinition& definition : main_window_command_table()) {
        const CommandKey* key = menu_accelerator(definition);
        if (key == nullptr) continue;
        const std::string shown = accelerator_text(*key);
        const auto action = dispatch_key(press_of(shown));
        if (key->place == KeyPlace::navigator_and_menu) {
            ASSERT_TRUE(action) << shown;
            EXPECT_EQ(action->command, definition.command) << shown;
        } else if (action) {
            EXPECT_NE(action->command, definition.command) << shown << " is kept for the menu";
        }
    }
    EXPECT_FALSE(dispatch_key(press_of("Ctrl+O")));
    EXPECT_FALSE(dispatch_key(press_of("Alt+F4")));
    EXPECT_EQ(dispatch_key(press_of("Ctrl+Alt+Enter"))->command, Command::flip_play_on_navigation);
}

TEST(MenuTable, TheVerbosityItemsInOrder) {
    std::vector<std::string> pairs;
    for (const auto& item : VERBOSITY_MENU_ITEMS) pairs.push_back(std::string(item.mode) + " " + std::string(item.label));
    EXPECT_THAT(pairs, ElementsAre("off Off: screen reader only", "concise Concise", "normal Normal",
                                   "detailed Detailed"));
}

TEST(CommandPalette, ThirtyFiveDistinctCommandsFromOrvessaToTheKeyboardHelp) {
    EXPECT_EQ(COMMAND_PALETTE_ENTRIES.front().label, "Open Orvessa music library");
    EXPECT_EQ(COMMAND_PALETTE_ENTRIES.front().command, Command::open_orvessa);
    EXPECT_EQ(COMMAND_PALETTE_ENTRIES[12].label, "Solo current part or staff");
    EXPECT_EQ(COMMAND_PALETTE_ENTRIES[12].command, Command::toggle_solo);
    EXPECT_EQ(COMMAND_PALETTE_ENTRIES.back().label, "Keyboard commands");
    EXPECT_EQ(COMMAND_PALETTE_ENTRIES.back().command, Command::show_commands);
    std::set<Command> commands;
    std::set<std::string_view> labels;
    for (const auto& entry : COMMAND_PALETTE_ENTRIES) {
        commands.insert(entry.command);
        labels.insert(entry.label);
    }
    EXPECT_EQ(commands.size(), 35u);
    EXPECT_EQ(labels.size(), 35u);
    EXPECT_FALSE(commands.count(Command::storage_manager)) << "the storage manager is not in the palette";
    EXPECT_FALSE(commands.count(Command::system_diagnostics)) << "nor the diagnostics window";
}

TEST(KeyboardHelp, ThirtySevenLinesJoinedBySingleLineBreaks) {
    const std::string text = keyboard_help_text();
    const auto lines = std::count(text.begin(), text.end(), '\n') + 1;
    EXPECT_EQ(lines, 37);
    EXPECT_TRUE(starts_with(text, "Control+Shift+O: search and download from Orvessa\n"));
    EXPECT_TRUE(ends_with(text, "\nF1: Music Reference; Shift+F1: show this help"));
    EXPECT_NE(text.find("\nControl+Alt+T: start a practice session; Control+Alt+X: stop it; Control+Alt+L: repeat the "
                        "current practice prompt\n"),
              std::string::npos);
    EXPECT_EQ(text.find("\n\n"), std::string::npos);
    // I and C run the curiosity and context commands: the help names only
    // the keys that announce a fact of the event.
    EXPECT_NE(text.find("\nM, N, D, T, K, V, A: announce score information\n"), std::string::npos);
}

TEST(CommandTable, EveryCommandHasOneRecordUnderANameOfItsOwn) {
    const auto& table = main_window_command_table();
    EXPECT_EQ(table.size(), COMMAND_COUNT);
    std::map<Command, int> records;
    std::set<std::string_view> names;
    for (const CommandDefinition& definition : table) {
        ++records[definition.command];
        EXPECT_FALSE(definition.name.empty());
        EXPECT_TRUE(names.insert(definition.name).second) << definition.name << " names two commands";
    }
    for (std::size_t position = 0; position < COMMAND_COUNT; ++position) {
        const auto command = static_cast<Command>(position);
        EXPECT_EQ(records[command], 1) << "command " << position;
        EXPECT_EQ(command_definition(command).command, command);
    }
}

std::vector<std::string> split(const std::string& text, std::string_view separator) {
    std::vector<std::string> pieces;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(separator, from)) != std::string::npos; from = at + separator.size())
        pieces.push_back(text.substr(from, at - from));
    pieces.push_back(text.substr(from));
    return pieces;
}

// The help's parts as written: the keys before the first ": ", each "A or
// B" or "A, B, C".
std::vector<std::string> keys_named(std::string_view part) {
    const auto colon = part.find(": ");
    EXPECT_NE(colon, std::string_view::npos) << part;
    std::vector<std::string> names;
    for (const std::string& listed : split(std::string(part.substr(0, colon)), ", "))
        for (const std::string& name : split(listed, " or ")) names.push_back(name);
    return names;
}

TEST(CommandTable, EveryKeyTheHelpNamesRunsTheCommandWhoseHelpNamesIt) {
    int named = 0;
    for (const CommandDefinition& definition : main_window_command_table())
        for (const HelpText& part : definition.help) {
            const std::vector<std::string> names = keys_named(part.text);
            for (std::size_t at = 0; at < names.size(); ++at) {
                const auto action = dispatch_key(press_of(names[at]));
                ASSERT_TRUE(action) << names[at] << " runs nothing; its help says: " << part.text;
                EXPECT_EQ(action->command, definition.command) << names[at] << " in: " << part.text;
                // "Left or Right: previous or next": the first of a pair goes back.
                if (definition.takes_direction && names.size() == 2) {
                    EXPECT_EQ(action->direction, at == 0 ? -1 : 1) << names[at];
                }
                ++named;
            }
        }
    EXPECT_GT(named, 0);
}

// Every press of the navigator: each key code up to the toolkit's special
// keys with each combination of modifiers, by code, and each typed
// character, by letter. Within each look-up at most one key may match, so
// that the order of the table never decides.
TEST(CommandTable, NoTwoKeysOfTheNavigatorMatchOnePress) {
    for (const bool typed : {false, true})
        for (int code = 1; code < 512; ++code)
            for (int modifiers = 0; modifiers < 8; ++modifiers) {
                const KeyPress press{.control = (modifiers & 1) != 0,
                                     .shift = (modifiers & 2) != 0,
                                     .alt = (modifiers & 4) != 0};
                std::vector<std::string_view> matching;
                for (const CommandDefinition& definition : main_window_command_table())
                    for (const CommandKey& key : definition.keys) {
                        if (!key.in_navigator() || key.typed != typed) continue;
                        for (int key_code : key.codes) {
                            const int known = typed || key_code < 'a' || key_code > 'z' ? key_code : key_code - 32;
                            const int pressed = typed || code < 'a' || code > 'z' ? code : code - 32;
                            if (known == pressed && modifiers_match(key, press)) matching.push_back(definition.name);
                        }
                    }
                EXPECT_LE(matching.size(), 1u) << (typed ? "typed " : "code ") << code << " with modifiers "
                                               << modifiers << ": " << join(std::vector<std::string>(
                                                                               matching.begin(), matching.end()),
                                                                           ", ");
            }
}

TEST(CommandTable, KeysWithADirectionBelongToCommandsThatTakeOneAndThoseRunOnlyByKeys) {
    for (const CommandDefinition& definition : main_window_command_table()) {
        for (const CommandKey& key : definition.keys) {
            EXPECT_FALSE(key.codes.empty()) << definition.name;
            if (definition.takes_direction) {
                EXPECT_TRUE(key.direction == -1 || key.direction == 1) << definition.name;
            } else {
                EXPECT_EQ(key.direction, 0) << definition.name;
            }
        }
        if (definition.takes_direction) {
            // A menu item or a palette entry runs the bare command: no direction.
            EXPECT_FALSE(definition.menu) << definition.name;
            EXPECT_FALSE(definition.palette) << definition.name;
        }
    }
}

TEST(CommandTable, EveryItemHasAPlaceOfItsOwnInItsMenuAndAtMostOneAccelerator) {
    std::map<Menu, std::set<int>> positions = {{RECENT_SCORES_SUBMENU.menu, {RECENT_SCORES_SUBMENU.position}}};
    for (const CommandDefinition& definition : main_window_command_table()) {
        int shown = 0;
        for (const CommandKey& key : definition.keys) shown += key.in_menu();
        EXPECT_LE(shown, 1) << definition.name;
        if (!definition.menu) {
            EXPECT_EQ(shown, 0) << definition.name << " shows an accelerator but has no menu item";
            continue;
        }
        EXPECT_NE(definition.menu->menu, Menu::none) << definition.name;
        EXPECT_TRUE(positions[definition.menu->menu].insert(definition.menu->position).second)
            << definition.name << " shares its place in its menu";
    }
}

// A palette entry is reached by the arrow keys and by typing its label: no
// two share a place, and typing a whole label reaches that entry and not an
// earlier one that starts the same way.
TEST(CommandPalette, EveryEntryIsReachedByTypingItsLabel) {
    std::set<int> positions;
    std::vector<std::string> labels;
    for (const CommandDefinition& definition : main_window_command_table())
        if (definition.palette) {
            EXPECT_TRUE(positions.insert(definition.palette->position).second) << definition.name;
            EXPECT_FALSE(definition.palette->label.empty()) << definition.name;
        }
    for (const PaletteEntry& entry : COMMAND_PALETTE_ENTRIES) labels.emplace_back(entry.label);
    ASSERT_EQ(labels.size(), positions.size());
    for (std::size_t row = 0; row < labels.size(); ++row) {
        TypeAhead typing(labels);
        std::optional<int> selected;
        for (std::size_t at = 0; at < labels[row].size(); ++at)
            selected = typing.type(labels[row].substr(at, 1), 0.01 * static_cast<double>(at), selected.value_or(-1));
        EXPECT_EQ(selected, static_cast<int>(row)) << labels[row];
    }
}

}  // namespace
}  // namespace brisel
