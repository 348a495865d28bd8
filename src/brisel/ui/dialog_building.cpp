#include "brisel/ui/dialog_building.hpp"

#include "brisel/ui/accessible_naming.hpp"
#include "brisel/ui/platform_accessibility.hpp"
#include "brisel/ui/toolkit_assertions.hpp"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include <stdexcept>

namespace brisel {

namespace {

// A refused argument or a toolkit assertion of an optional set-up call is
// dropped; anything else reaches the builder.
template <class Call>
void optional_setting(Call&& call) {
    try {
        ToolkitAssertionsRaise raise;
        call();
    } catch (const ToolkitAssertion&) {
    } catch (const std::invalid_argument&) {
    }
}

}  // namespace

void _configure_dialog(wxDialog& dialog, const DialogConfiguration& options) {
    platform_accessibility::mark_as_dialog(dialog);
    _leave_plain_texts_unlinked(dialog);
    platform_accessibility::settle_entry_carets(dialog);
    if (options.minimum_size) dialog.SetMinSize(*options.minimum_size);
    if (options.escape_id) optional_setting([&] { dialog.SetEscapeId(*options.escape_id); });
    if (options.default_button) {
        absorbing_toolkit_assertions([&] { options.default_button->SetDefault(); });
        optional_setting([&] { dialog.SetAffirmativeId(options.default_button->GetId()); });
    }
    bool centred = false;
    try {
        ToolkitAssertionsRaise raise;
        dialog.CentreOnParent();
        centred = true;
    } catch (const ToolkitAssertion&) {
    }
    if (!centred) dialog.CentreOnScreen();
    if (options.initial_focus) {
        // The toolkit focuses a control of its own choice while showing the
        // dialog; this runs after that, once the modal loop has started.
        wxWeakRef<wxWindow> target(options.initial_focus);
        dialog.CallAfter([target] {
            if (target) target->SetFocus();
        });
    }
}

DialogButtons _create_dialog_buttons(wxWindow& panel, const DialogButtonNames& names) {
    auto* sizer = new wxStdDialogButtonSizer();
    auto* ok = new wxButton(&panel, wxID_OK, wxString::FromUTF8(names.ok_label));
    auto* cancel = new wxButton(&panel, wxID_CANCEL, "Cancel");
    ok->SetName(wxString::FromUTF8(names.ok_name));
    cancel->SetName(wxString::FromUTF8(names.cancel_name));
    sizer->AddButton(ok);
    sizer->AddButton(cancel);
    sizer->Realize();
    // The row shows the platform's order (on GTK Cancel first), which the
    // toolkit also makes the tab order; the keyboard reaches OK first.
    ok->MoveBeforeInTabOrder(cancel);
    return {sizer, ok, cancel};
}

wxPanel* _labelled_pane(wxWindow& parent, const std::string& label_text, wxWindow& control, const std::string& name) {
    auto* pane = new wxPanel(&parent, wxID_ANY);
    pane->SetName(wxString::FromUTF8(name));
    control.Reparent(pane);
    _set_accessible_identity(control, label_text);
    auto* label = new wxStaticText(pane, wxID_ANY, wxString::FromUTF8(label_text));
    _associate_label(*label, control);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(label, 0, wxLEFT | wxRIGHT | wxTOP, 6);
    sizer->Add(&control, 1, wxEXPAND | wxALL, 6);
    pane->SetSizer(sizer);
    return pane;
}

std::pair<wxStaticText*, wxWindow*> _labelled_control(wxWindow& parent, const std::string& label_text,
                                                      wxWindow& control) {
    auto* label = new wxStaticText(&parent, wxID_ANY, wxString::FromUTF8(label_text));
    _associate_label(*label, control);
    return {label, &control};
}

wxButton* _dialog_button(wxDialog& dialog, int window_id) {
    // Within the dialog's own windows, which is where its buttons are.
    return dynamic_cast<wxButton*>(dialog.FindWindow(window_id));
}

void _end_dialog(wxDialog& dialog, int result) {
    if (dialog.IsModal()) {
        dialog.EndModal(result);
    } else {
        dialog.SetReturnCode(result);
        dialog.Hide();
    }
}

DialogDestroyer::~DialogDestroyer() { dialog->Destroy(); }

}  // namespace brisel
