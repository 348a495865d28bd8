// The main window: it builds and owns every service the program holds for its
// lifetime, and stores the window's state in the preferences when it closes.
#pragma once

#include "brisel/practice.hpp"
#include "brisel/preferences.hpp"
#include "brisel/support/clock.hpp"

#include <wx/frame.h>

#include <memory>

namespace brisel {

class MainFrame : public wxFrame {
public:
    // Builds the complete window, not yet shown. Errors are not caught here:
    // a failure reaches the caller.
    MainFrame();

    Preferences& preferences() { return preferences_; }
    const PreferencesStore& preferences_store() const { return preferences_store_; }
    PracticeStore& practice_store() { return *practice_store_; }

    // Saves the preferences, ignoring file errors.
    void _save_preferences();

private:
    void on_close(wxCloseEvent& event);
    void _store_window_state();

    SystemClock clock_;
    PreferencesStore preferences_store_;
    Preferences preferences_;
    std::unique_ptr<PracticeStore> practice_store_;  // made once the frame itself exists
};

}  // namespace brisel
