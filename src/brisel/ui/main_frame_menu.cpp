// The menu bar. It holds what score opening needs, the File menu's Open item
// and the recent-scores submenu; the other menus and items join it here.
#include "brisel/ui/main_frame.hpp"

#include <wx/menu.h>

namespace brisel {

void MainFrame::_build_menu() {
    auto* bar = new wxMenuBar();

    auto* file_menu = new wxMenu();
    open_item = file_menu->Append(wxID_OPEN, wxString::FromUTF8("&Open\u2026\tCtrl+O"));
    Bind(wxEVT_MENU, &MainFrame::on_open, this, open_item->GetId());
    recent_menu = new wxMenu();
    file_menu->AppendSubMenu(recent_menu, "Recent &scores");
    _rebuild_recent_menu();
    bar->Append(file_menu, "&File");

    SetMenuBar(bar);
}

}  // namespace brisel
