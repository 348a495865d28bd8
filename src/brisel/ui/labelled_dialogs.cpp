#include "brisel/ui/labelled_dialogs.hpp"

#include "brisel/ui/accessible_naming.hpp"
#include "brisel/ui/dialog_building.hpp"

#include <wx/listbox.h>
#include <wx/utils.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace brisel {

namespace {

constexpr int TEXT_PROMPT_WRAP = 560;
constexpr int SMALLEST_CHOICE_PROMPT_WRAP = 420;
constexpr int CHOICE_PROMPT_MARGIN = 70;

wxString text(const std::string& utf8) { return wxString::FromUTF8(utf8); }

// The panel that holds everything, named after the dialog.
wxPanel* named_panel(wxDialog& dialog, const std::string& title) {
    auto* panel = new wxPanel(&dialog, wxID_ANY);
    panel->SetName(text(title + " panel"));
    return panel;
}

wxStaticText* add_prompt(wxWindow& panel, wxSizer& root, const std::string& title, const std::string& prompt,
                         int wrap) {
    auto* instructions = new wxStaticText(&panel, wxID_ANY, text(prompt));
    instructions->SetName(text(title + " instructions"));
    instructions->Wrap(wrap);
    root.Add(instructions, 0, wxEXPAND | wxALL, FORM_BORDER);
    return instructions;
}

// The field's label, created after the control (so the control comes first
// among the windows) but shown above it, and tied to it.
void add_labelled_input(wxWindow& panel, wxSizer& root, wxWindow& control, const std::string& field_label,
                        int proportion) {
    auto* label = new wxStaticText(&panel, wxID_ANY, text(field_label));
    _associate_label(*label, control);
    root.Add(label, 0, wxLEFT | wxRIGHT, FORM_BORDER);
    root.Add(&control, proportion, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FORM_BORDER);
}

wxButton* add_buttons(wxWindow& panel, wxSizer& root, const std::string& title) {
    const DialogButtons buttons =
        _create_dialog_buttons(panel, {.ok_name = "Confirm " + title, .cancel_name = "Cancel " + title});
    root.Add(buttons.sizer, 0, wxEXPAND | wxALL, FORM_BORDER);
    return buttons.ok;
}

}  // namespace

LabelledTextEntryDialog::LabelledTextEntryDialog(wxWindow* parent, const TextEntryOptions& options)
    : wxDialog(parent, wxID_ANY, text(options.title), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    SetName(text(options.title));
    wxPanel* panel = named_panel(*this, options.title);
    auto* root = new wxBoxSizer(wxVERTICAL);
    wxStaticText* prompt = add_prompt(*panel, *root, options.title, options.prompt, TEXT_PROMPT_WRAP);

    const long style = options.multiline ? wxTE_MULTILINE : wxTE_PROCESS_ENTER;
    value_control = new wxTextCtrl(panel, wxID_ANY, text(options.value), wxDefaultPosition, wxDefaultSize, style);
    value_control->SetName(text(options.control_name));
    add_labelled_input(*panel, *root, *value_control, options.field_label, options.multiline ? 1 : 0);
    // The prompt is read with the field that has the focus, after its label.
    _associate_hint(*prompt, *value_control);
    wxButton* ok = add_buttons(*panel, *root, options.title);
    panel->SetSizer(root);
    // In a multi-line field Enter starts a new line instead.
    if (!options.multiline) value_control->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { EndModal(wxID_OK); });

    _configure_dialog(*this, {.initial_focus = value_control,
                              .default_button = ok,
                              .escape_id = wxID_CANCEL,
                              .minimum_size = options.multiline ? wxSize(520, 380) : wxSize(520, 250)});
}

std::string LabelledTextEntryDialog::GetValue() const { return value_control->GetValue().utf8_string(); }

LabelledChoiceDialog::LabelledChoiceDialog(wxWindow* parent, const ChoiceOptions& options)
    : wxDialog(parent, wxID_ANY, text(options.title), wxDefaultPosition, options.size,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      type_ahead_(options.choices),
      clock_(options.clock ? options.clock : std::make_shared<SystemClock>()) {
    SetName(text(options.title));
    wxPanel* panel = named_panel(*this, options.title);
    auto* root = new wxBoxSizer(wxVERTICAL);
    wxStaticText* prompt =
        add_prompt(*panel, *root, options.title, options.prompt,
                   std::max(SMALLEST_CHOICE_PROMPT_WRAP, options.size.GetWidth() - CHOICE_PROMPT_MARGIN));

    wxArrayString entries;
    for (const auto& choice : options.choices) entries.Add(text(choice));
    choice_control = new wxListBox(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, entries, wxLB_SINGLE);
    choice_control->SetName(text(options.control_name));
    add_labelled_input(*panel, *root, *choice_control, options.field_label, 1);
    _associate_hint(*prompt, *choice_control);
    SetSelection(options.selection);
    wxButton* ok = add_buttons(*panel, *root, options.title);
    panel->SetSizer(root);
    choice_control->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { EndModal(wxID_OK); });
    choice_control->Bind(wxEVT_CHAR, &LabelledChoiceDialog::_typed, this);

    _configure_dialog(*this, {.initial_focus = choice_control,
                              .default_button = ok,
                              .escape_id = wxID_CANCEL,
                              .minimum_size = wxSize(480, 360)});
}

int LabelledChoiceDialog::GetSelection() const { return choice_control->GetSelection(); }

void LabelledChoiceDialog::SetSelection(int selection) {
    const int count = static_cast<int>(choice_control->GetCount());
    if (count == 0) return;
    const int row = std::clamp(selection, 0, count - 1);
    choice_control->SetSelection(row);
#ifdef __WXGTK__
    // The keyboard cursor moves with the selection, so the arrow keys go on
    // from the new entry and a screen reader announces it.
    if (GtkTreeView* view = choice_control->m_treeview) {
        GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
        gtk_tree_view_set_cursor(view, path, nullptr, FALSE);
        gtk_tree_path_free(path);
    }
#endif
}

void LabelledChoiceDialog::_typed(wxKeyEvent& key) {
    const wxChar typed = key.GetUnicodeKey();
    const double now = clock_->monotonic();
    // Keys with Control or Alt, and keys that type nothing, are the list's;
    // so is a blank that does not continue a typed text.
    const bool letter = typed != WXK_NONE && typed >= 0x20 && typed != 0x7F && !key.ControlDown() && !key.AltDown();
    if (!letter || (typed == ' ' && !type_ahead_.typing(now))) {
        key.Skip();
        return;
    }
    const std::optional<int> row = type_ahead_.type(wxString(typed).utf8_string(), now, GetSelection());
    if (row) SetSelection(*row);
}

}  // namespace brisel
