#include "brisel/ui/practice_session_dialog.hpp"

#include "brisel/ui/accessible_naming.hpp"
#include "brisel/ui/dialog_building.hpp"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include <algorithm>

namespace brisel {

namespace {

constexpr int LABEL_GAP = 6;
constexpr int BOUNDS_GAP = 14;
constexpr int NOTE_WRAP = 560;

wxString text(std::string_view utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }

template <std::size_t N>
wxArrayString labels(const std::array<PracticeSessionDialog::Entry, N>& entries) {
    wxArrayString result;
    for (const auto& entry : entries) result.Add(text(entry.label));
    return result;
}

// The position of `code` among the entries, or `fallback` when it is none of them.
template <std::size_t N>
int position_of(const std::array<PracticeSessionDialog::Entry, N>& entries, const std::string& code, int fallback) {
    const auto found =
        std::find_if(entries.begin(), entries.end(), [&](const auto& entry) { return entry.code == code; });
    return found == entries.end() ? fallback : static_cast<int>(found - entries.begin());
}

// The code at the selected position; no selection counts as the first.
template <std::size_t N>
std::string code_at(const std::array<PracticeSessionDialog::Entry, N>& entries, int selection) {
    if (selection < 0 || selection >= static_cast<int>(N)) selection = 0;
    return std::string(entries[static_cast<std::size_t>(selection)].code);
}

}  // namespace

PracticeSessionDialog::PracticeSessionDialog(wxWindow* parent, const Preferences& preferences,
                                             std::optional<int> cursor_measure)
    : wxDialog(parent, wxID_ANY, "Start practice session", wxDefaultPosition, wxSize(620, 520),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    SetName("Start practice session");
    auto* panel = new wxPanel(this, wxID_ANY);
    panel->SetName("Practice session settings");
    auto* root = new wxBoxSizer(wxVERTICAL);

    // Created in keyboard order; each label just before the control it names.
    scope = new wxRadioBox(panel, wxID_ANY, "Practice scope", wxDefaultPosition, wxDefaultSize, labels(SCOPES), 1,
                           wxRA_SPECIFY_ROWS);
    scope->SetName("Practice scope");
    scope->SetSelection(position_of(SCOPES, preferences.practice_scope, 0));
    root->Add(scope, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FORM_BORDER);

    // Both bounds open at the cursor's measure; a pickup's 0 is kept.
    const int measure = std::clamp(cursor_measure.value_or(1), LOWEST_MEASURE, HIGHEST_MEASURE);
    auto* range = new wxBoxSizer(wxHORIZONTAL);
    auto* start_label = new wxStaticText(panel, wxID_ANY, "Start measure");
    start_measure = new wxSpinCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                   wxSP_ARROW_KEYS, LOWEST_MEASURE, HIGHEST_MEASURE, measure);
    _associate_label(*start_label, *start_measure);
    auto* end_label = new wxStaticText(panel, wxID_ANY, "End measure");
    end_measure = new wxSpinCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS,
                                 LOWEST_MEASURE, HIGHEST_MEASURE, measure);
    _associate_label(*end_label, *end_measure);
    range->Add(start_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, LABEL_GAP);
    range->Add(start_measure, 1, wxRIGHT, BOUNDS_GAP);
    range->Add(end_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, LABEL_GAP);
    range->Add(end_measure, 1);
    root->Add(range, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FORM_BORDER);

    mode = new wxRadioBox(panel, wxID_ANY, "Practice mode", wxDefaultPosition, wxDefaultSize, labels(MODES), 1,
                          wxRA_SPECIFY_ROWS);
    mode->SetName("Practice mode");
    mode->SetSelection(preferences.practice_mode == "listen_repeat" ? 1 : 0);
    root->Add(mode, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FORM_BORDER);

    auto* chunk_label = new wxStaticText(panel, wxID_ANY, "Listen-and-repeat chunk size");
    chunk = new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, labels(CHUNKS));
    _associate_label(*chunk_label, *chunk);
    chunk->SetSelection(position_of(CHUNKS, preferences.practice_chunk_size, DEFAULT_CHUNK_POSITION));
    root->Add(chunk_label, 0, wxLEFT | wxRIGHT | wxTOP, FORM_BORDER);
    root->Add(chunk, 0, wxEXPAND | wxALL, FORM_BORDER);

    start_from_cursor = new wxCheckBox(panel, wxID_ANY, "Start from the current score position");
    start_from_cursor->SetName("Start practice from current score position");
    start_from_cursor->SetValue(preferences.practice_start_from_cursor);
    root->Add(start_from_cursor, 0, wxLEFT | wxRIGHT | wxBOTTOM, FORM_BORDER);

    auto* note = new wxStaticText(panel, wxID_ANY,
                                  "Practice checks pitches and chord notes only. It waits for you and does not grade "
                                  "rhythm, velocity or pedal timing.");
    note->SetName("Practice assessment explanation");
    note->Wrap(NOTE_WRAP);
    root->Add(note, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FORM_BORDER);

    root->AddStretchSpacer();
    const DialogButtons buttons = _create_dialog_buttons(
        *panel, {.ok_name = "Start practice session", .cancel_name = "Cancel practice session", .ok_label = "Start"});
    root->Add(buttons.sizer, 0, wxEXPAND | wxALL, FORM_BORDER);
    panel->SetSizer(root);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(panel, 1, wxEXPAND);
    SetSizer(outer);

    scope->Bind(wxEVT_RADIOBOX, [this](wxCommandEvent& changed) { _update_controls(&changed); });
    mode->Bind(wxEVT_RADIOBOX, [this](wxCommandEvent& changed) { _update_controls(&changed); });
    _update_controls();

    _configure_dialog(*this, {.initial_focus = scope,
                              .default_button = buttons.ok,
                              .escape_id = wxID_CANCEL,
                              .minimum_size = wxSize(520, 560)});
}

void PracticeSessionDialog::_update_controls(wxCommandEvent*) {
    const bool range = scope->GetSelection() == 4;
    start_measure->Enable(range);
    end_measure->Enable(range);
    chunk->Enable(mode->GetSelection() == 1);
}

PracticeOptions PracticeSessionDialog::options() const {
    return PracticeOptions{.scope = code_at(SCOPES, scope->GetSelection()),
                           .mode = code_at(MODES, mode->GetSelection()),
                           .chunk_size = code_at(CHUNKS, chunk->GetSelection()),
                           .start_measure = start_measure->GetValue(),
                           .end_measure = end_measure->GetValue(),
                           .start_from_cursor = start_from_cursor->GetValue()};
}

}  // namespace brisel
