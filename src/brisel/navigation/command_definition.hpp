// The shape of one command of the main window: where its menu item stands,
// what the palette calls it, the keys that run it and what the keyboard help
// says of it. The table itself is in main_window_commands.hpp; the menus,
// the palette, the help and the key dispatcher are built from it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

namespace brisel {

enum class Command;

// Key codes as the window toolkit reports them (its WXK_ values; the window
// code checks that they agree). Letters and other printable keys are their
// character codes.
namespace key_code {
inline constexpr int none = 0;
inline constexpr int back = 8;
inline constexpr int enter = 13;
inline constexpr int escape = 27;
inline constexpr int space = 32;
inline constexpr int end = 312;
inline constexpr int home = 313;
inline constexpr int left = 314;
inline constexpr int up = 315;
inline constexpr int right = 316;
inline constexpr int down = 317;
inline constexpr int add = 335;  // the toolkit's "add" key
inline constexpr int f1 = 340;
inline constexpr int f3 = 342;
inline constexpr int f4 = 343;
inline constexpr int f5 = 344;
inline constexpr int numpad_enter = 370;
inline constexpr int numpad_add = 388;
}  // namespace key_code

// What a key asks of one modifier.
enum class Held : std::uint8_t { either, down, up };

// Where a key is heard. The navigator's dispatcher sees a key first; a key
// it leaves reaches the menu bar's accelerators.
enum class KeyPlace : std::uint8_t {
    navigator,           // the navigator only; the menu item shows no accelerator
    navigator_and_menu,  // the navigator, and the menu item shows it as its accelerator
    menu,                // the menu item's accelerator only; the navigator leaves it
};

// One key of a command, with the modifiers it asks for and the arguments it
// gives the command. Built with the helpers below: key(key_code::f1).with_shift(),
// letter('h').with_shift().shown_in_menu().
struct CommandKey {
    // A key is known by its code (a letter's code in either case), or, when
    // `typed`, by the letter it types in lower case: the letter keys that
    // follow the keyboard's layout.
    bool typed = false;
    // The first is the key's own; the others are the same key elsewhere on
    // the keyboard (the keypad's plus or Enter).
    std::vector<int> codes;
    Held control = Held::either;
    Held shift = Held::either;
    Held alt = Held::either;
    KeyPlace place = KeyPlace::navigator;
    // Arguments: the moves' direction (-1 backwards or up, 1 forwards or
    // down), a boundary move's reach, the staff a measure plays and the
    // letter of a fact to announce.
    int direction = 0;
    bool whole_score = false;
    std::optional<int> staff_number;
    char information_key = 0;

    CommandKey with_control() const { return with(&CommandKey::control, Held::down); }
    CommandKey without_control() const { return with(&CommandKey::control, Held::up); }
    CommandKey with_shift() const { return with(&CommandKey::shift, Held::down); }
    CommandKey without_shift() const { return with(&CommandKey::shift, Held::up); }
    CommandKey with_alt() const { return with(&CommandKey::alt, Held::down); }
    CommandKey without_alt() const { return with(&CommandKey::alt, Held::up); }
    CommandKey shown_in_menu() const { return placed(KeyPlace::navigator_and_menu); }
    CommandKey menu_only() const { return placed(KeyPlace::menu); }
    CommandKey towards(int to) const {
        CommandKey copy = *this;
        copy.direction = to;
        return copy;
    }
    CommandKey through_whole_score() const {
        CommandKey copy = *this;
        copy.whole_score = true;
        return copy;
    }
    CommandKey staff(int number) const {
        CommandKey copy = *this;
        copy.staff_number = number;
        return copy;
    }

    bool in_navigator() const { return place != KeyPlace::menu; }
    bool in_menu() const { return place != KeyPlace::navigator; }

private:
    CommandKey with(Held CommandKey::*modifier, Held held) const {
        CommandKey copy = *this;
        copy.*modifier = held;
        return copy;
    }
    CommandKey placed(KeyPlace where) const {
        CommandKey copy = *this;
        copy.place = where;
        return copy;
    }
};

// A key by its code, or by any of several codes of the same key.
inline CommandKey key(int code) { return {.codes = {code}}; }
inline CommandKey key(std::initializer_list<int> codes) { return {.codes = codes}; }
// A letter key by the letter it types.
inline CommandKey letter(char lower_case) { return {.typed = true, .codes = {lower_case}}; }
// A letter that announces the fact it names.
inline CommandKey information_letter(char lower_case) {
    CommandKey typed = letter(lower_case);
    typed.information_key = lower_case;
    return typed;
}

enum class Menu : std::uint8_t { none, file, playback, navigate, analyse, practice, accessibility, help };

enum class MenuEntryKind {
    item,
    check_item,
    separator,
    recent_scores_submenu,  // filled by the recent-scores list
    verbosity_submenu,      // the four radio items of VERBOSITY_MENU_ITEMS
};

// The toolkit's stock identifiers that three items use; the others get fresh ones.
enum class StockItem { none, open, exit, find };

// The frame's fields that keep an item or submenu for other code to change.
enum class MenuField { none, open_item, recent_menu, play_on_navigation_item, solo_item, mute_item, live_braille_item };

// Where a command's item stands in the menu bar and how it reads: the text
// with "&" before its mnemonic; the accelerator after the tab is the
// command's key shown in the menu.
struct MenuPlace {
    Menu menu = Menu::none;
    int position = 0;  // the items of a menu stand in the order of their positions
    std::string_view label;
    MenuEntryKind kind = MenuEntryKind::item;
    bool separator_before = false;
    StockItem stock = StockItem::none;
    MenuField field = MenuField::none;
};

// Where a command stands in the palette's list, and its label there.
struct PalettePlace {
    int position = 0;  // the entries stand in the order of their positions
    std::string_view label;
};

// A part of the keyboard help: the keys, a colon and what they do. A part
// starts a line of its own, or follows the part before it on the same line
// after "; ".
struct HelpText {
    std::string_view text;
    bool same_line = false;
};
inline HelpText help_line(std::string_view text) { return {text, false}; }
inline HelpText same_help_line(std::string_view text) { return {text, true}; }

struct CommandDefinition {
    Command command;
    std::string_view name;
    std::optional<MenuPlace> menu;
    std::optional<PalettePlace> palette;
    std::vector<CommandKey> keys;
    std::vector<HelpText> help;
    // Whether the command reads its key's direction: such a command is run
    // only by its keys, as a menu item or the palette gives no direction.
    bool takes_direction = false;
};

}  // namespace brisel
