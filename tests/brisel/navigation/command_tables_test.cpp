// The menu bar's table, the command palette's list and the keyboard help,
// and that the menus' accelerators and the key dispatcher agree.
#include "brisel/navigation/command_palette.hpp"
#include "brisel/navigation/key_dispatcher.hpp"
#include "brisel/navigation/menu_table.hpp"
#include "brisel/support/text.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>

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

// An accelerator as the key dispatcher would see that key.
KeyPress key_of(const std::string& accelerator) {
    KeyPress key;
    std::string rest = accelerator;
    for (const auto& [prefix, flag] : std::vector<std::pair<std::string, bool KeyPress::*>>{
             {"Ctrl+", &KeyPress::control}, {"Shift+", &KeyPress::shift}, {"Alt+", &KeyPress::alt}}) {
        if (starts_with(rest, prefix)) {
            key.*flag = true;
            rest = rest.substr(prefix.size());
        }
    }
    static const std::map<std::string, int> named = {
        {"Escape", key_code::escape}, {"Backspace", key_code::back}, {"Enter", key_code::enter},
        {"F1", key_code::f1},         {"F3", key_code::f3},          {"F4", 343}};
    if (named.count(rest)) {
        key.key_code = named.at(rest);
    } else {
        key.key_code = static_cast<unsigned char>(rest[0]);
        key.unicode = static_cast<char32_t>(key.shift ? rest[0] : std::tolower(rest[0]));
    }
    return key;
}

TEST(MenuTable, TheNavigatorsKeysRunWhatTheMenusShowForTheSameAccelerator) {
    // Keys the navigator leaves to the menus (none), and the one it runs otherwise.
    const std::map<std::string, std::optional<Command>> differences = {
        {"Ctrl+O", std::nullopt},
        {"Alt+F4", std::nullopt},
        {"Ctrl+Alt+Enter", Command::flip_play_on_navigation},
    };
    for (const auto& menu : main_menu_bar())
        for (const auto& entry : menu.entries) {
            const std::string key = accelerator(entry.label);
            if (key.empty()) continue;
            const auto action = dispatch_key(key_of(key));
            const std::optional<Command> ran = action ? std::optional(action->command) : std::nullopt;
            const auto difference = differences.find(key);
            EXPECT_EQ(ran, difference != differences.end() ? difference->second : entry.command) << key;
        }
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

}  // namespace
}  // namespace brisel
