// Which handler of the frame runs each command, for the menus, the command
// palette and the key dispatcher alike. A command whose handler is not built
// yet has none: its menu item is disabled, its palette entry left out and its
// key passed on. Each command added to the frame adds its line here.
#include "brisel/ui/main_frame.hpp"

#include <wx/menuitem.h>

namespace brisel {

MainFrame::CommandHandler MainFrame::_command_handler(Command command) {
    switch (command) {
        case Command::open:
            return [this](wxEvent&) {
                wxCommandEvent unused;
                on_open(unused);
            };
        // Leaving goes through the same close handling as the close button.
        case Command::exit: return [this](wxEvent&) { Close(); };
        case Command::command_palette: return [this](wxEvent& event) { on_command_palette(event); };
        case Command::show_commands: return [this](wxEvent& event) { on_show_commands(event); };
        case Command::refresh_live_braille: return [this](wxEvent&) { _refresh_live_braille(); };
        case Command::toggle_live_braille:
            return [this](wxEvent&) { _set_live_braille_enabled(live_braille_item->IsChecked()); };
        default: return {};
    }
}

}  // namespace brisel
