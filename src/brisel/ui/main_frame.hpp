// The main window: it builds and owns every service the program holds for its
// lifetime, and stores the window's state in the preferences when it closes.
#pragma once

#include "brisel/preferences.hpp"

#include <wx/frame.h>

namespace brisel {

class MainFrame : public wxFrame {
public:
    // Builds the complete window, not yet shown. Errors are not caught here:
    // a failure reaches the caller.
    MainFrame();

    Preferences& preferences() { return preferences_; }
    const PreferencesStore& preferences_store() const { return preferences_store_; }

    // Saves the preferences, ignoring file errors.
    void _save_preferences();

private:
    void on_close(wxCloseEvent& event);
    void _store_window_state();

    PreferencesStore preferences_store_;
    Preferences preferences_;
};

}  // namespace brisel
