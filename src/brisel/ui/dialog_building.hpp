// The shared steps every dialog of the program is built from: a pane with a
// labelled control, named OK and Cancel buttons in the platform's standard
// row, and one final call that gives the dialog its minimum size, its Escape
// and default buttons, its position and its first focus. Toolkit assertions
// from the optional calls are absorbed where said; any other failure reaches
// the dialog's builder. User-interface thread only.
#pragma once

#include <wx/gdicmn.h>

#include <optional>
#include <string>
#include <utility>

class wxButton;
class wxDialog;
class wxPanel;
class wxStaticText;
class wxStdDialogButtonSizer;
class wxWindow;

namespace brisel {

// Space in pixels around a window's controls. The forms (the settings, the
// labelled questions, the practice session) stand a little further apart than
// the catalogue, reference and text windows; the main window's panes closest.
constexpr int FORM_BORDER = 12;
constexpr int DIALOG_BORDER = 10;
constexpr int MAIN_WINDOW_BORDER = 8;

struct DialogConfiguration {
    // Focused by a call queued now, so that it runs once the dialog is shown
    // (after the toolkit has focused a control of its own choice).
    wxWindow* initial_focus = nullptr;
    // The button Enter presses; also becomes the dialog's affirmative button.
    wxButton* default_button = nullptr;
    // The button identifier Escape acts as; none leaves the dialog's own.
    std::optional<int> escape_id = wxID_CANCEL;
    std::optional<wxSize> minimum_size;
};

// The dialog role for the screen reader, minimum size, Escape identifier,
// default button, centring on the parent (on the screen when the toolkit
// refuses that) and first focus; the static texts that label no control are
// left unlinked (`_leave_plain_texts_unlinked`), and the text entries' carets
// are put where taking the focus puts them.
void _configure_dialog(wxDialog& dialog, const DialogConfiguration& options = {});

struct DialogButtonNames {
    std::string ok_name;
    std::string cancel_name;
    std::string ok_label = "OK";
};

struct DialogButtons {
    wxStdDialogButtonSizer* sizer;
    wxButton* ok;
    wxButton* cancel;
};

// OK (wxID_OK, labelled `ok_label`) and Cancel (wxID_CANCEL) as children of
// `panel`, given their window names and arranged in the platform's order;
// the tab order reaches OK before Cancel.
DialogButtons _create_dialog_buttons(wxWindow& panel, const DialogButtonNames& names);

// A new panel named `name` holding `control` (moved into it) below a static
// text showing `label_text`, which names the control; for splitter panes.
wxPanel* _labelled_pane(wxWindow& parent, const std::string& label_text, wxWindow& control, const std::string& name);

// A static text showing `label_text` in `parent`, tied to `control`; neither
// is placed in a sizer.
std::pair<wxStaticText*, wxWindow*> _labelled_control(wxWindow& parent, const std::string& label_text,
                                                      wxWindow& control);

// The dialog's button with that identifier, or null when there is none or
// the window with it is no button.
wxButton* _dialog_button(wxDialog& dialog, int window_id);

// Ends the dialog with `result`: its modal loop when it runs one, otherwise
// (shown without a loop, as tests do) it is hidden with that return code.
void _end_dialog(wxDialog& dialog, int result);

// Destroys a dialog made with `new` when the scope ends, however it ends.
struct DialogDestroyer {
    wxDialog* dialog;
    ~DialogDestroyer();
};

}  // namespace brisel
