#include "brisel/ui/readonly_text_window.hpp"

#include "brisel/ui/accessible_naming.hpp"
#include "brisel/ui/dialog_building.hpp"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace brisel {

namespace {

wxString text(const std::string& utf8) { return wxString::FromUTF8(utf8); }

}  // namespace

ReadonlyTextLayout readonly_text_layout(const std::string& title, const std::string& name) {
    return {.title = title,
            .panel_name = name + " panel",
            .control_name = name,
            .label = title,
            .close_name = "Close " + name,
            .close_border = wxLEFT | wxRIGHT | wxBOTTOM,
            .size = wxSize(760, 560),
            .minimum_size = wxSize(540, 400)};
}

ReadonlyTextLayout text_dialog_layout(const std::string& title, const std::string& control_name) {
    return {.title = title,
            .panel_name = title + " panel",
            .control_name = control_name,
            .label = title,
            .close_name = "Close " + title,
            .close_border = wxALL,
            .size = wxSize(760, 560),
            .minimum_size = wxSize(560, 420)};
}

ReadonlyTextLayout announcement_history_layout() {
    return {.title = "Announcement history",
            .panel_name = "Announcement history panel",
            .control_name = "Announcement history, newest first",
            .label = "Announcements, newest first",
            .close_name = "Close announcement history",
            .close_border = wxLEFT | wxRIGHT | wxBOTTOM,
            .size = wxSize(720, 520),
            .minimum_size = wxSize(560, 420)};
}

ReadonlyTextWindow::ReadonlyTextWindow(wxWindow* parent, const ReadonlyTextLayout& layout, const std::string& value)
    : wxDialog(parent, wxID_ANY, text(layout.title), wxDefaultPosition, layout.size,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    // Creation order is the keyboard order: the text, then Close.
    panel = new wxPanel(this, wxID_ANY);
    // The screen reader reads the same names; the button keeps its caption.
    _name_panel(*panel, layout.panel_name);
    // The value is given at creation: nothing moves the caret or selects.
    text_control = new wxTextCtrl(panel, wxID_ANY, text(value), wxDefaultPosition, wxDefaultSize,
                                  wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2);
    text_control->SetName(text(layout.control_name));
    label = new wxStaticText(panel, wxID_ANY, text(layout.label));
    // Renames the text control after the label, which the screen reader reads.
    _associate_label(*label, *text_control);
    close_button = new wxButton(panel, wxID_CLOSE, "Close");
    // The screen reader reads the caption the user sees; the window name says more.
    close_button->SetName(text(layout.close_name));
    close_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { end(wxID_CLOSE); });

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(label, 0, wxLEFT | wxRIGHT | wxTOP, DIALOG_BORDER);
    sizer->Add(text_control, 1, wxEXPAND | wxALL, DIALOG_BORDER);
    sizer->Add(close_button, 0, wxALIGN_RIGHT | layout.close_border, DIALOG_BORDER);
    panel->SetSizer(sizer);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(panel, 1, wxEXPAND);
    SetSizer(outer);

    // Seen before the focused control: Escape never reaches the text control.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& key) {
        if (key.GetKeyCode() == WXK_ESCAPE) {
            end(wxID_CANCEL);
        } else {
            key.Skip();
        }
    });
    _configure_dialog(*this,
                      {.initial_focus = text_control, .escape_id = wxID_CLOSE, .minimum_size = layout.minimum_size});
}

void ReadonlyTextWindow::end(int result) { _end_dialog(*this, result); }

void show_readonly_text_window(wxWindow* parent, const ReadonlyTextLayout& layout, const std::string& value) {
    auto* window = new ReadonlyTextWindow(parent, layout, value);
    // Destroyed however the modal loop ends, a toolkit failure included.
    const DialogDestroyer destroyer{window};
    window->ShowModal();
}

}  // namespace brisel
