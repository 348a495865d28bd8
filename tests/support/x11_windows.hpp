// Finding, focusing and closing the program's top-level windows on the X
// display, as a window manager would (WM_DELETE_WINDOW), and typing into them.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace test_support {

// True when process `pid` shows a window titled `title` on $DISPLAY. Tests run
// side by side on one display, so a window is known by its owner too.
bool window_exists(const std::string& title, pid_t pid);
// The X window id of that window; 0 when there is none.
unsigned long window_id(const std::string& title, pid_t pid);
// Sends WM_DELETE_WINDOW to that window; false when there is none.
bool request_window_close(const std::string& title, pid_t pid);
// Gives that window the keyboard focus, as a window manager would when the
// user clicks it (with a window manager running, by asking it to activate
// the window); false when there is none.
bool focus_window(const std::string& title, pid_t pid);
// True once a window manager has announced itself on `display`'s root window
// (the _NET_SUPPORTING_WM_CHECK property).
bool window_manager_runs(const std::string& display);

// Types keys into whatever window has the keyboard focus, through the XTEST
// extension, as a keyboard would. `key` is an X key name ("Return", "o",
// "slash"); `modifiers` are held around it ("Control_L", "Alt_L", "Shift_L").
void press_key(const std::string& key, const std::vector<std::string>& modifiers = {});
// Each character in turn, with Shift where the character needs it.
void type_text(const std::string& text);

}  // namespace test_support
