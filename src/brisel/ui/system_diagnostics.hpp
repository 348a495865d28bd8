// The diagnostics window: a plain-language readiness report of the running
// program (version, engraved view, open score, playback, MIDI, braille and
// the data folder), with no paths and nothing secret, which the user can read
// line by line, rebuild, copy to the clipboard, and from which the storage
// manager opens. Main thread only; it stores nothing.
#pragma once

#include <wx/dialog.h>

#include <string>

class wxButton;
class wxTextCtrl;

namespace brisel {

class MainFrame;

class SystemDiagnosticsDialog : public wxDialog {
public:
    // Builds the window and fills the report; not shown.
    explicit SystemDiagnosticsDialog(MainFrame& parent);

    // The report at this moment; a failed measurement of the data folder
    // gives its two fixed texts and never escapes.
    std::string build_report() const;
    void on_refresh(wxCommandEvent& event);
    // Puts the report on the clipboard and says so; says nothing when the
    // clipboard cannot be opened.
    void on_copy(wxCommandEvent& event);

    MainFrame& parent_frame;
    wxTextCtrl* report = nullptr;
    wxButton* refresh_button = nullptr;
    wxButton* copy_button = nullptr;
    wxButton* storage_button = nullptr;
    wxButton* close_button = nullptr;
};

}  // namespace brisel
