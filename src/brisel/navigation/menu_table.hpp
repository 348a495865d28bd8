// The main window's menu bar as the window builds it: seven menus, each a
// list of items, check items, separators and two submenus, with their labels
// exactly as shown ("&" before the mnemonic, a tab before the accelerator)
// and the command each item runs. Built from the command table.
#pragma once

#include "brisel/navigation/main_window_commands.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brisel {

struct MenuEntry {
    MenuEntryKind kind;
    std::string label;  // empty for a separator
    std::optional<Command> command;
    StockItem stock = StockItem::none;
    MenuField field = MenuField::none;
};

struct MenuDefinition {
    std::string_view title;
    std::vector<MenuEntry> entries;
};

// The menus in the order of the bar, with their titles.
struct MenuTitle {
    Menu menu;
    std::string_view title;
};
inline constexpr std::array<MenuTitle, 7> MENU_TITLES = {{
    {Menu::file, "&File"},
    {Menu::playback, "&Playback"},
    {Menu::navigate, "&Navigate"},
    {Menu::analyse, "&Analyse"},
    {Menu::practice, "P&ractice"},
    {Menu::accessibility, "A&ccessibility"},
    {Menu::help, "&Help"},
}};

// The one entry of the bar that runs no command: the recent scores, which
// the recent-scores list fills.
inline constexpr MenuPlace RECENT_SCORES_SUBMENU = {.menu = Menu::file,
                                                    .position = 2,
                                                    .label = "&Recent scores",
                                                    .kind = MenuEntryKind::recent_scores_submenu,
                                                    .field = MenuField::recent_menu};

// File, Playback, Navigate, Analyse, Practice, Accessibility, Help.
const std::vector<MenuDefinition>& main_menu_bar();

// A key as a menu shows it after the tab: "Ctrl+Shift+O", "Escape", "L".
std::string accelerator_text(const CommandKey& key);

// The key of the command's menu item, if it shows one.
const CommandKey* menu_accelerator(const CommandDefinition& definition);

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
