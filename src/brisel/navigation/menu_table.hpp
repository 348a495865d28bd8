// The main window's menu bar as a table: seven menus, each a list of items,
// check items, separators and two submenus, with their labels exactly as
// stored ("&" before the mnemonic, a tab before the accelerator) and the
// command each item runs. The window builds its bar from it.
#pragma once

#include "brisel/navigation/main_window_commands.hpp"

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace brisel {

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

struct MenuEntry {
    MenuEntryKind kind;
    std::string_view label;  // empty for a separator
    std::optional<Command> command;
    StockItem stock = StockItem::none;
    MenuField field = MenuField::none;
};

struct MenuDefinition {
    std::string_view title;
    std::vector<MenuEntry> entries;
};

// File, Playback, Navigate, Analyse, Practice, Accessibility, Help.
const std::vector<MenuDefinition>& main_menu_bar();

struct VerbosityMenuItem {
    std::string_view mode;   // the formatter's mode it sets
    std::string_view label;  // the radio item's label
};

inline constexpr std::array<VerbosityMenuItem, 4> VERBOSITY_MENU_ITEMS = {{
    {"off", "Off: screen reader only"},
    {"concise", "Concise"},
    {"normal", "Normal"},
    {"detailed", "Detailed"},
}};

}  // namespace brisel
