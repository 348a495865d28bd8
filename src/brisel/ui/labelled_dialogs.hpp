// Two small modal dialogs that ask for one text or one choice in a form a
// screen reader reads completely: a wrapped prompt, a visible label tied to
// the input control, and a named OK and Cancel pair. The opener constructs
// one, shows it modally, reads GetValue or GetSelection after wxID_OK and
// destroys it; neither shows, destroys or announces anything by itself.
#pragma once

#include "brisel/navigation/type_ahead.hpp"
#include "brisel/support/clock.hpp"

#include <wx/dialog.h>

#include <memory>
#include <string>
#include <vector>

class wxListBox;
class wxTextCtrl;

namespace brisel {

struct TextEntryOptions {
    std::string title;         // also the base of the dialog's window names
    std::string prompt;        // the explanation at the top
    std::string field_label;   // the field's visible label, mnemonic marker included
    std::string control_name;  // the field's window name until its label names it
    std::string value = "";
    bool multiline = false;
};

class LabelledTextEntryDialog : public wxDialog {
public:
    LabelledTextEntryDialog(wxWindow* parent, const TextEntryOptions& options);

    // The field's text exactly as it stands, blanks included.
    std::string GetValue() const;

    wxTextCtrl* value_control = nullptr;
};

struct ChoiceOptions {
    std::string title;
    std::string prompt;
    std::string field_label;
    std::string control_name;
    std::vector<std::string> choices;
    int selection = 0;  // clamped into the list
    wxSize size = {620, 480};
    // Times the typing that moves through the list; null: the system's clock.
    std::shared_ptr<const Clock> clock;
};

class LabelledChoiceDialog : public wxDialog {
public:
    LabelledChoiceDialog(wxWindow* parent, const ChoiceOptions& options);

    // The selected entry's index, or wxNOT_FOUND.
    int GetSelection() const;
    // Selects the entry, clamped into the list; nothing in an empty list.
    void SetSelection(int selection);

    wxListBox* choice_control = nullptr;

private:
    // Letters typed in the list move the selection (navigation/type_ahead.hpp).
    void _typed(wxKeyEvent& key);

    TypeAhead type_ahead_;
    std::shared_ptr<const Clock> clock_;
};

}  // namespace brisel
