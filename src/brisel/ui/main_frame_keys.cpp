// The key dispatcher: every key pressed in the score navigator reaches
// on_key first; the keys of the command table (key_dispatcher) say what it does.
// A key it runs a command for is consumed, whatever the command then does;
// any other key passes on to the menu accelerators and the navigator.
#include "brisel/ui/main_frame.hpp"

namespace brisel {

// The dispatcher's key codes are the toolkit's.
static_assert(key_code::back == WXK_BACK && key_code::enter == WXK_RETURN && key_code::escape == WXK_ESCAPE &&
              key_code::space == WXK_SPACE && key_code::end == WXK_END && key_code::home == WXK_HOME &&
              key_code::left == WXK_LEFT && key_code::up == WXK_UP && key_code::right == WXK_RIGHT &&
              key_code::down == WXK_DOWN && key_code::add == WXK_ADD && key_code::f1 == WXK_F1 &&
              key_code::f3 == WXK_F3 && key_code::f4 == WXK_F4 && key_code::f5 == WXK_F5 && key_code::numpad_enter == WXK_NUMPAD_ENTER &&
              key_code::numpad_add == WXK_NUMPAD_ADD && key_code::none == WXK_NONE);

void MainFrame::on_key(wxKeyEvent& event) {
    const wxChar typed = event.GetUnicodeKey();
    const KeyPress key{.key_code = event.GetKeyCode(),
                       .unicode = typed == WXK_NONE ? 0 : static_cast<char32_t>(typed),
                       .control = event.ControlDown(),
                       .shift = event.ShiftDown(),
                       .alt = event.AltDown()};
    const std::optional<KeyAction> action = dispatch_key(key);
    if (!action) {
        event.Skip();
        return;
    }
    commands_.run(*action, event);
}

}  // namespace brisel
