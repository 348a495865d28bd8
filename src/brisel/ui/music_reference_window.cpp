#include "brisel/ui/music_reference_window.hpp"

#include "brisel/model/model.hpp"
#include "brisel/speech_braille/accessibility.hpp"
#include "brisel/support/text.hpp"
#include "brisel/ui/accessible_naming.hpp"
#include "brisel/ui/dialog_building.hpp"
#include "brisel/ui/main_frame.hpp"
#include "brisel/ui/report_list.hpp"

#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace brisel {

namespace {

wxString text(const std::string& utf8) { return wxString::FromUTF8(utf8); }

constexpr std::string_view NO_MATCHING_TERMS = "No matching terms.";

wxDataViewListCtrl* make_list(wxWindow* parent, const std::vector<ReportColumn>& columns) {
    return make_report_list(*parent, columns, wxBORDER_SUNKEN);
}

}  // namespace

std::string default_reference_search(const MusicDictionary& dictionary, const ScoreEvent* event) {
    if (!event) return {};
    for (const std::string& candidate : contextual_terms(event->dynamic, event->articulations)) {
        if (dictionary.get_entry(candidate)) return candidate;
    }
    return {};
}

MusicReferenceWindow::MusicReferenceWindow(wxWindow* parent, const MusicDictionary& dictionary, SpeechService& speech,
                                           const ScoreEvent* event)
    : wxDialog(parent, wxID_ANY, "Music Reference", wxDefaultPosition, wxSize(920, 650),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "Music Reference"),
      dictionary_(dictionary),
      speech_(speech) {
    category_names.push_back(std::string(ALL_TERMS));
    for (std::string& name : dictionary_.categories()) category_names.push_back(std::move(name));
    active_category = std::string(ALL_TERMS);
    _build();
    _bind();
    populate_categories();
    const std::string proposed = default_reference_search(dictionary_, event);
    refresh_terms(proposed);
    if (!proposed.empty()) {
        search->ChangeValue(text(proposed));  // set by the program: no text event
        refresh_terms(proposed);
    }
    // Seen before the focused control, so Escape is decided here.
    Bind(wxEVT_CHAR_HOOK, &MusicReferenceWindow::_on_dialog_key, this);
    _configure_dialog(*this, {.initial_focus = search, .escape_id = wxID_CLOSE, .minimum_size = wxSize(720, 520)});
}

void MusicReferenceWindow::_build() {
    // Creation order is the keyboard order.
    panel = new wxPanel(this, wxID_ANY);
    search_label = new wxStaticText(panel, wxID_ANY, "&Search or filter terms:");
    search = new wxTextCtrl(panel, wxID_ANY);
    category_label = new wxStaticText(panel, wxID_ANY, "&Categories:");
    category_list = make_list(panel, {{"Category", 230}, {"Terms", 75}});
    terms_label = new wxStaticText(panel, wxID_ANY, "&Terms:");
    term_list = make_list(panel, {{"Term", 300}, {"Category", 180}});
    definition_label = new wxStaticText(panel, wxID_ANY, "&Definition:");
    definition = new wxTextCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2);
    related_label = new wxStaticText(panel, wxID_ANY, "See &also:");
    related_list = make_list(panel, {{"Related term", 300}});
    close_button = new wxButton(panel, wxID_CLOSE, "Close");
    close_button->SetName("Close Music Reference");

    // Each label names its control first; the longer name below is the one read.
    const std::vector<std::tuple<wxStaticText*, wxWindow*, const char*>> names = {
        {search_label, search, "Search or filter music-reference terms"},
        {category_label, category_list, "Music-reference categories"},
        {terms_label, term_list, "Music-reference terms"},
        {definition_label, definition, "Selected music-reference definition"},
        {related_label, related_list, "See also related music-reference terms"},
    };
    for (const auto& [label, control, name] : names) {
        _associate_label(*label, *control);
        _set_accessible_identity(*control, name);
    }

    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(category_label, 0, wxBOTTOM, 4);
    left->Add(category_list, 1, wxEXPAND);
    auto* centre = new wxBoxSizer(wxVERTICAL);
    centre->Add(terms_label, 0, wxBOTTOM, 4);
    centre->Add(term_list, 1, wxEXPAND);
    auto* top_lists = new wxBoxSizer(wxHORIZONTAL);
    top_lists->Add(left, 2, wxEXPAND | wxRIGHT, DIALOG_BORDER);
    top_lists->Add(centre, 3, wxEXPAND);
    auto* root = new wxBoxSizer(wxVERTICAL);
    root->Add(search_label, 0, wxLEFT | wxRIGHT | wxTOP, DIALOG_BORDER);
    root->Add(search, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, DIALOG_BORDER);
    root->Add(top_lists, 2, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, DIALOG_BORDER);
    root->Add(definition_label, 0, wxLEFT | wxRIGHT, DIALOG_BORDER);
    root->Add(definition, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, DIALOG_BORDER);
    root->Add(related_label, 0, wxLEFT | wxRIGHT, DIALOG_BORDER);
    root->Add(related_list, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, DIALOG_BORDER);
    root->Add(close_button, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, DIALOG_BORDER);
    panel->SetSizer(root);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(panel, 1, wxEXPAND);
    SetSizer(outer);
}

void MusicReferenceWindow::_bind() {
    search->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { refresh_terms(); });
    search->Bind(wxEVT_KEY_DOWN, &MusicReferenceWindow::_on_search_key, this);
    // Activation is Enter (main or keypad) on a row, or a double click.
    category_list->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [this](wxDataViewEvent&) { activate_category(); });
    term_list->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, [this](wxDataViewEvent&) { update_definition(chosen_term()); });
    term_list->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [this](wxDataViewEvent&) { speak_term(); });
    related_list->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [this](wxDataViewEvent&) { jump_related(); });
    close_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { _end(wxID_CLOSE); });
}

int MusicReferenceWindow::selected_index(const wxDataViewListCtrl& control) { return selected_row(control); }

void MusicReferenceWindow::select_row(wxDataViewListCtrl& control, int row) { brisel::select_row(control, row); }

void MusicReferenceWindow::populate_categories() {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& name : category_names) {
        rows.push_back({name, std::to_string(dictionary_.search_entries("", name).size())});
    }
    fill_rows(*category_list, rows);
    const auto active = std::find(category_names.begin(), category_names.end(), active_category);
    if (active != category_names.end()) select_row(*category_list, static_cast<int>(active - category_names.begin()));
}

void MusicReferenceWindow::update_definition(const std::optional<ReferenceEntry>& entry) {
    if (!entry) {
        related_list->DeleteAllItems();
        definition->ChangeValue(text(std::string(NO_MATCHING_TERMS)));
        return;
    }
    definition->ChangeValue(text(entry->term + ". " + entry->definition));
    std::vector<std::vector<std::string>> rows;
    for (const std::string& related : entry->see_also) rows.push_back({related});
    fill_rows(*related_list, rows);
}

void MusicReferenceWindow::refresh_terms(const std::string& preferred) {
    visible_entries = dictionary_.search_entries(search->GetValue().utf8_string(), active_category);
    std::vector<std::vector<std::string>> rows;
    for (const ReferenceEntry& entry : visible_entries) rows.push_back({entry.term, entry.category});
    fill_rows(*term_list, rows);
    if (visible_entries.empty()) {
        update_definition();
        return;
    }
    int target = 0;
    if (!preferred.empty()) {
        const std::string wanted = case_fold(preferred);
        for (std::size_t row = 0; row < visible_entries.size(); ++row) {
            if (case_fold(visible_entries[row].term) == wanted) {
                target = static_cast<int>(row);
                break;
            }
        }
    }
    select_row(*term_list, target);
    update_definition(visible_entries[static_cast<std::size_t>(target)]);
}

std::optional<ReferenceEntry> MusicReferenceWindow::chosen_term() const {
    const int row = selected_index(*term_list);
    if (row < 0 || row >= static_cast<int>(visible_entries.size())) return std::nullopt;
    return visible_entries[static_cast<std::size_t>(row)];
}

void MusicReferenceWindow::speak_term() {
    const std::optional<ReferenceEntry> entry = chosen_term();
    if (!entry) {
        _speak(std::string(NO_MATCHING_TERMS));
        return;
    }
    update_definition(entry);
    const std::size_t related = entry->see_also.size();
    const std::string related_text = related == 0 ? "No see also terms."
                                                  : counted(static_cast<long long>(related), "see also term") + ".";
    _speak(entry->term + ". " + entry->definition + " " + related_text);
}

void MusicReferenceWindow::activate_category() {
    const int row = selected_index(*category_list);
    if (row < 0 || row >= static_cast<int>(category_names.size())) return;
    active_category = category_names[static_cast<std::size_t>(row)];
    refresh_terms();
    if (term_list->GetItemCount() > 0) {
        term_list->SetFocus();
        _speak(active_category + ". " + counted(term_list->GetItemCount(), "term") + ".");
    } else {
        _speak(active_category + ". " + std::string(NO_MATCHING_TERMS));
    }
}

void MusicReferenceWindow::jump_related() {
    const int row = selected_index(*related_list);
    if (row < 0) return;
    const std::string related = related_list->GetTextValue(static_cast<unsigned>(row), 0).utf8_string();
    const std::optional<ReferenceEntry> entry = dictionary_.get_entry(related);
    if (!entry) {
        _speak(related + ". No definition is available.");
        return;
    }
    active_category = std::string(ALL_TERMS);
    search->ChangeValue(text(entry->term));
    populate_categories();
    refresh_terms(entry->term);
    term_list->SetFocus();
    speak_term();
}

void MusicReferenceWindow::_on_search_key(wxKeyEvent& key) {
    if (key.GetKeyCode() != WXK_RETURN && key.GetKeyCode() != WXK_NUMPAD_ENTER) {
        key.Skip();
        return;
    }
    // Consumed either way: Enter never reaches the field.
    if (term_list->GetItemCount() == 0) return;
    term_list->SetFocus();
    select_row(*term_list, 0);
    speak_term();
}

void MusicReferenceWindow::_on_dialog_key(wxKeyEvent& key) {
    if (key.GetKeyCode() != WXK_ESCAPE) {
        key.Skip();
        return;
    }
    if (FindFocus() == search && !search->GetValue().empty()) {
        search->ChangeValue(wxEmptyString);
        refresh_terms();
        return;
    }
    _end(wxID_CLOSE);
}

void MusicReferenceWindow::_speak(const std::string& spoken) {
    speech_.speak(spoken, {.interrupt = true, .source = std::string(announcement_source::music_reference)});
}

void MusicReferenceWindow::_end(int result) { _end_dialog(*this, result); }

void show_music_reference(wxWindow* parent, const MusicDictionary& dictionary, SpeechService& speech,
                          const ScoreEvent* event) {
    auto* window = new MusicReferenceWindow(parent, dictionary, speech, event);
    // Destroyed however the modal loop ends, a toolkit failure included.
    const DialogDestroyer destroyer{window};
    window->ShowModal();
}

void MainFrame::_bind_music_reference_commands() {
    commands_.bind(Command::music_dictionary, [this](wxEvent& event) { on_music_dictionary(event); });
}

// Needs no open score: without an event the search field starts empty.
void MainFrame::on_music_dictionary(wxEvent&) {
    show_music_reference(this, music_dictionary::reference(), *speech, current_event());
}

}  // namespace brisel
