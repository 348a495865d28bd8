// The key dispatcher: every key pressed in the score navigator reaches
// on_key first; the dispatcher's table (key_dispatcher) says what it does.
// A key it runs a command for is consumed, whatever the command then does;
// any other key passes on to the menu accelerators and the navigator.
#include "brisel/ui/main_frame.hpp"

#include <wx/menuitem.h>

namespace brisel {

// The dispatcher's key codes are the toolkit's.
static_assert(key_code::back == WXK_BACK && key_code::enter == WXK_RETURN && key_code::escape == WXK_ESCAPE &&
              key_code::space == WXK_SPACE && key_code::end == WXK_END && key_code::home == WXK_HOME &&
              key_code::left == WXK_LEFT && key_code::up == WXK_UP && key_code::right == WXK_RIGHT &&
              key_code::down == WXK_DOWN && key_code::add == WXK_ADD && key_code::f1 == WXK_F1 &&
              key_code::f3 == WXK_F3 && key_code::f5 == WXK_F5 && key_code::numpad_enter == WXK_NUMPAD_ENTER &&
              key_code::numpad_add == WXK_NUMPAD_ADD && key_code::none == WXK_NONE);

void MainFrame::on_key(wxKeyEvent& event) {
    const wxChar typed = event.GetUnicodeKey();
    const KeyPress key{.key_code = event.GetKeyCode(),
                       .unicode = typed == WXK_NONE ? 0 : static_cast<char32_t>(typed),
                       .control = event.ControlDown(),
                       .shift = event.ShiftDown(),
                       .alt = event.AltDown()};
    const std::optional<KeyAction> action = dispatch_key(key);
    if (!action || !_run_key_action(*action, event)) event.Skip();
}

bool MainFrame::_run_key_action(const KeyAction& action, wxKeyEvent& event) {
    switch (action.command) {
        case Command::move_along_current_line: _move_along_current_line(action.direction); return true;
        case Command::move_to_line_boundary:
            _move_to_line_boundary(action.direction, action.whole_score);
            return true;
        case Command::move_measure: _move_measure(action.direction); return true;
        case Command::switch_staff: _switch_staff(action.direction); return true;
        case Command::move_within_chord: _move_within_chord(action.direction); return true;
        case Command::play_current_note_or_chord: _play_current_note_or_chord(); return true;
        case Command::play_from_current: _play_from_current(); return true;
        case Command::play_measure: _play_measure(action.staff_number); return true;
        case Command::announce_information: _announce_information(action.information_key); return true;
        case Command::flip_play_on_navigation: {
            // The handler reads the new state from the item, as after a menu choice.
            const CommandHandler toggle = _command_handler(Command::toggle_play_on_navigation);
            if (!toggle) return false;
            play_on_navigation_item->Check(!play_on_navigation_item->IsChecked());
            toggle(event);
            return true;
        }
        default: break;
    }
    const CommandHandler handler = _command_handler(action.command);
    if (!handler) return false;
    handler(event);
    return true;
}

void MainFrame::_refresh_live_braille() {
    const bool refreshed = braille_keep_alive->refresh_now();
    announcer->announce(refreshed ? "Live Braille refreshed." : "No live Braille viewport is available.",
                        {.source = std::string(announcement_source::settings)});
}

}  // namespace brisel
