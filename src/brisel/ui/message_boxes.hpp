// The program's message boxes and who says them. A screen reader reads a box
// as it appears (its title, then its text), so when one runs the program
// leaves the box to it; with none running the program speaks what the box
// shows, since nothing else would. Either way the user hears it once.
// Main thread only.
#pragma once

#include <functional>
#include <string>

class wxWindow;

namespace brisel {

// Shows a modal box with `message` and the title `caption` above `parent`,
// after running `speak` when no screen reader runs; `style` is the toolkit's
// (buttons and icon). Answers the button that closed it.
int show_message_box(wxWindow* parent, const std::string& message, const std::string& caption, long style,
                     const std::function<void()>& speak = {});

// An error box: OK and the error icon.
void show_error_box(wxWindow* parent, const std::string& message, const std::string& caption,
                    const std::function<void()>& speak = {});

}  // namespace brisel
