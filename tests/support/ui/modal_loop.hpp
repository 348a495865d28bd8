// Driving a dialog through a real modal loop in a test: showing it and acting
// inside the loop, and the key and button presses that end it.
#pragma once

#include <wx/button.h>
#include <wx/dialog.h>

#include <functional>

namespace test_support {

// Shows the dialog modally and, inside its modal loop (after the calls the
// dialog queued for itself), runs `while_shown`, which is to end it. A dialog
// the action failed to end is ended with wxID_ABORT, so the test never hangs.
inline int show_modal_and(wxDialog& dialog, std::function<void()> while_shown) {
    dialog.CallAfter([&dialog, while_shown] {
        while_shown();
        dialog.CallAfter([&dialog] {
            if (dialog.IsModal()) dialog.EndModal(wxID_ABORT);
        });
    });
    return dialog.ShowModal();
}

// Escape as the dialog's key hook receives it.
inline void press_escape(wxDialog& dialog) {
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = WXK_ESCAPE;
    key.SetEventObject(&dialog);
    dialog.GetEventHandler()->ProcessEvent(key);
}

inline void click(wxButton& button) {
    wxCommandEvent event(wxEVT_BUTTON, button.GetId());
    event.SetEventObject(&button);
    button.GetEventHandler()->ProcessEvent(event);
}

}  // namespace test_support
