// Window behaviour that only the toolkit underneath knows.
#pragma once

class wxTopLevelWindow;

namespace brisel::platform_windows {

// Call once the window is built and before it is first shown: the window's
// contents are then first laid out at its own size, never at a size smaller
// than what they can hold.
void lay_out_before_first_show(wxTopLevelWindow& window);

// True while a modal window (a dialog, a message box) or an open menu holds
// the program's input: moving the focus elsewhere then would take it from
// the window the user is in.
bool modal_window_holds_the_input();

}  // namespace brisel::platform_windows
