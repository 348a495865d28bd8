// Finding and closing the program's top-level windows on the X display, as a
// window manager would (WM_DELETE_WINDOW).
#pragma once

#include <sys/types.h>

#include <string>

namespace test_support {

// True when process `pid` shows a window titled `title` on $DISPLAY. Tests run
// side by side on one display, so a window is known by its owner too.
bool window_exists(const std::string& title, pid_t pid);
// Sends WM_DELETE_WINDOW to that window; false when there is none.
bool request_window_close(const std::string& title, pid_t pid);
// Gives that window the keyboard focus, as a window manager would when the
// user clicks it; false when there is none.
bool focus_window(const std::string& title, pid_t pid);

}  // namespace test_support
