// The menu bar, built once from the menu table: seven menus whose items run
// the frame's commands.
#include "brisel/ui/main_frame.hpp"

#include <wx/menu.h>

namespace brisel {

namespace {

wxString text(std::string_view utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }

int identifier(StockItem stock) {
    switch (stock) {
        case StockItem::open: return wxID_OPEN;
        case StockItem::exit: return wxID_EXIT;
        case StockItem::find: return wxID_FIND;
        case StockItem::none: break;
    }
    return wxID_ANY;
}

}  // namespace

void MainFrame::_build_menu() {
    auto* bar = new wxMenuBar();
    for (const MenuDefinition& definition : main_menu_bar()) {
        auto* menu = new wxMenu();
        for (const MenuEntry& entry : definition.entries) _append_menu_entry(*menu, entry);
        bar->Append(menu, text(definition.title));
    }
    SetMenuBar(bar);
}

void MainFrame::_append_menu_entry(wxMenu& menu, const MenuEntry& entry) {
    switch (entry.kind) {
        case MenuEntryKind::separator: menu.AppendSeparator(); return;
        case MenuEntryKind::recent_scores_submenu:
            // Appended empty, then filled.
            recent_menu = new wxMenu();
            menu.AppendSubMenu(recent_menu, text(entry.label));
            _rebuild_recent_menu();
            return;
        case MenuEntryKind::verbosity_submenu: menu.AppendSubMenu(_build_verbosity_menu(), text(entry.label)); return;
        case MenuEntryKind::item:
        case MenuEntryKind::check_item: break;
    }

    wxMenuItem* item = entry.kind == MenuEntryKind::check_item
                           ? menu.AppendCheckItem(wxID_ANY, text(entry.label))
                           : menu.Append(identifier(entry.stock), text(entry.label));
    switch (entry.field) {
        case MenuField::open_item: open_item = item; break;
        case MenuField::play_on_navigation_item:
            play_on_navigation_item = item;
            item->Check(preferences.play_on_navigation);
            break;
        case MenuField::solo_item: solo_item = item; break;
        case MenuField::mute_item: mute_item = item; break;
        case MenuField::live_braille_item:
            live_braille_item = item;
            item->Check(preferences.live_braille_enabled);
            break;
        case MenuField::recent_menu:
        case MenuField::none: break;
    }
    Bind(wxEVT_MENU, [this, command = *entry.command](wxCommandEvent& event) { commands_.run(command, event); },
         item->GetId());
}

wxMenu* MainFrame::_build_verbosity_menu() {
    auto* submenu = new wxMenu();
    navigation_verbosity_items.clear();
    for (const VerbosityMenuItem& verbosity : VERBOSITY_MENU_ITEMS) {
        wxMenuItem* item = submenu->AppendRadioItem(wxID_ANY, text(verbosity.label));
        navigation_verbosity_items[std::string(verbosity.mode)] = item;
        // Each item sets its own mode.
        Bind(wxEVT_MENU,
             [this](wxCommandEvent& event) { commands_.run(Command::set_navigation_verbosity, event); },
             item->GetId());
    }
    navigation_verbosity_items.at(navigation_formatter.mode())->Check(true);
    return submenu;
}

}  // namespace brisel
