#include "brisel/navigation/menu_table.hpp"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace brisel {

namespace {

std::string key_name(int code) {
    static const std::map<int, std::string_view> names = {
        {key_code::back, "Backspace"}, {key_code::enter, "Enter"}, {key_code::escape, "Escape"},
        {key_code::space, "Space"},    {key_code::end, "End"},     {key_code::home, "Home"},
        {key_code::left, "Left"},      {key_code::up, "Up"},       {key_code::right, "Right"},
        {key_code::down, "Down"},      {key_code::f1, "F1"},       {key_code::f3, "F3"},
        {key_code::f4, "F4"},          {key_code::f5, "F5"}};
    if (const auto found = names.find(code); found != names.end()) return std::string(found->second);
    if (code >= 'a' && code <= 'z') return std::string(1, static_cast<char>(code - 'a' + 'A'));
    if (code > ' ' && code < 0x7f) return std::string(1, static_cast<char>(code));
    throw std::logic_error("a menu accelerator on key code " + std::to_string(code) + ", which has no name");
}

struct PlacedEntry {
    const MenuPlace* place;
    MenuEntry entry;
};

MenuEntry entry_of(const CommandDefinition& definition) {
    const MenuPlace& place = *definition.menu;
    std::string label(place.label);
    if (const CommandKey* key = menu_accelerator(definition)) label += "\t" + accelerator_text(*key);
    return {place.kind, label, definition.command, place.stock, place.field};
}

}  // namespace

std::string accelerator_text(const CommandKey& key) {
    std::string text;
    if (key.control == Held::down) text += "Ctrl+";
    if (key.alt == Held::down) text += "Alt+";
    if (key.shift == Held::down) text += "Shift+";
    return text + key_name(key.codes.front());
}

const CommandKey* menu_accelerator(const CommandDefinition& definition) {
    for (const CommandKey& key : definition.keys)
        if (key.in_menu()) return &key;
    return nullptr;
}

const std::vector<MenuDefinition>& main_menu_bar() {
    static const std::vector<MenuDefinition> bar = [] {
        std::vector<MenuDefinition> menus;
        for (const MenuTitle& title : MENU_TITLES) {
            std::vector<PlacedEntry> placed;
            if (RECENT_SCORES_SUBMENU.menu == title.menu)
                placed.push_back({&RECENT_SCORES_SUBMENU,
                                  {RECENT_SCORES_SUBMENU.kind, std::string(RECENT_SCORES_SUBMENU.label), std::nullopt,
                                   RECENT_SCORES_SUBMENU.stock, RECENT_SCORES_SUBMENU.field}});
            for (const CommandDefinition& definition : main_window_command_table())
                if (definition.menu && definition.menu->menu == title.menu)
                    placed.push_back({&*definition.menu, entry_of(definition)});
            std::stable_sort(placed.begin(), placed.end(), [](const PlacedEntry& a, const PlacedEntry& b) {
                return a.place->position < b.place->position;
            });
            MenuDefinition menu{title.title, {}};
            for (PlacedEntry& item : placed) {
                if (item.place->separator_before) menu.entries.push_back({MenuEntryKind::separator, "", std::nullopt});
                menu.entries.push_back(std::move(item.entry));
            }
            menus.push_back(std::move(menu));
        }
        return menus;
    }();
    return bar;
}

}  // namespace brisel
