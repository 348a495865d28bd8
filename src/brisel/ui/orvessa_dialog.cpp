#include "brisel/ui/orvessa_dialog.hpp"

#include "brisel/catalogues/catalogue_text.hpp"
#include "brisel/speech_braille/accessibility.hpp"
#include "brisel/support/number_format.hpp"
#include "brisel/support/text.hpp"
#include "brisel/ui/accessible_naming.hpp"
#include "brisel/ui/catalogue_panes.hpp"
#include "brisel/ui/dialog_building.hpp"
#include "brisel/ui/message_boxes.hpp"
#include "brisel/ui/platform_accessibility.hpp"
#include "brisel/ui/dialog_worker.hpp"

#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace brisel {

namespace {

wxString text(const std::string& utf8) { return wxString::FromUTF8(utf8); }
std::string utf8(const wxString& value) { return std::string(value.utf8_str()); }

const std::string SOURCE(announcement_source::orvessa);

}  // namespace

OrvessaDialog::OrvessaDialog(wxWindow& parent, OrvessaContext context)
    : wxDialog(&parent, wxID_ANY, "Orvessa music library", wxDefaultPosition, wxSize(1020, 720),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "Orvessa music library"),
      context_(std::move(context)) {
    // Every request of this window stops once the window has gone.
    context_.access.connection.cancelled = cancel_;
    _build();
    _bind();
    _set_buttons();
    _configure_dialog(*this, {.initial_focus = query, .escape_id = wxID_CANCEL, .minimum_size = wxSize(760, 520)});
}

wxTextCtrl* OrvessaDialog::_field(wxWindow& panel, wxFlexGridSizer& grid, const std::string& label,
                                  const std::string& name) {
    auto* field = new wxTextCtrl(&panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                 wxTE_PROCESS_ENTER);
    field->SetName(text(name));
    auto* caption = new wxStaticText(&panel, wxID_ANY, text(label));
    // Names the field after its visible label, replacing `name`.
    _associate_label(*caption, *field);
    grid.Add(caption, 0, wxALIGN_CENTER_VERTICAL);
    grid.Add(field, 1, wxEXPAND);
    return field;
}

void OrvessaDialog::_build() {
    // The keyboard order is the order of creation: the filters, the three
    // search buttons, the results, the details, then the two download
    // buttons and Close.
    auto* panel = new wxPanel(this, wxID_ANY);
    panel->SetName("Orvessa search panel");
    auto* root = new wxBoxSizer(wxVERTICAL);

    auto* filters_heading = new wxStaticText(panel, wxID_ANY, "Search filters");
    filters_heading->SetName("Search filters heading");

    auto* filters_panel = new wxPanel(panel, wxID_ANY);
    filters_panel->SetName("Orvessa search filter fields");
    auto* grid = new wxFlexGridSizer(2, 4, 8, 8);
    grid->AddGrowableCol(1, 1);
    grid->AddGrowableCol(3, 1);
    query = _field(*filters_panel, *grid, "&Search terms:", "Orvessa search terms");
    composer = _field(*filters_panel, *grid, "&Composer:", "Composer filter");
    instrument = _field(*filters_panel, *grid, "&Instrument:", "Instrument filter");
    genre = _field(*filters_panel, *grid, "&Genre or tag:", "Genre or tag filter");
    filters_panel->SetSizer(grid);

    auto* action_row = new wxBoxSizer(wxHORIZONTAL);
    search_button = _named_button(*panel, "Search", "Search Orvessa");
    previous_button = _named_button(*panel, "Previous page", "Previous Orvessa results page");
    next_button = _named_button(*panel, "Next page", "Next Orvessa results page");
    auto* status_heading = new wxStaticText(panel, wxID_ANY, "Search status:");
    status_heading->SetName("Orvessa search status label");
    status = new wxStaticText(panel, wxID_ANY, "Enter search terms or leave all fields blank to browse.");
    status->SetName("Orvessa result status");
    // Read by a screen reader's "read the status bar" at any time; the window
    // says each change itself.
    platform_accessibility::mark_as_status_bar(*status);
    action_row->Add(search_button, 0, wxRIGHT, 8);
    action_row->Add(previous_button, 0, wxRIGHT, 8);
    action_row->Add(next_button, 0, wxRIGHT, 12);
    action_row->Add(status_heading, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    action_row->Add(status, 1, wxALIGN_CENTER_VERTICAL);

    const CataloguePanes panes = _catalogue_panes(
        *panel, {.splitter_name = "Orvessa results and score details",
                 .results_label = "&Score search results: Title, Composer, Instrumentation and Rating",
                 .results_pane_name = "Orvessa results pane",
                 .columns = {{"Title", 300}, {"Composer", 220}, {"Instrumentation", 220}, {"Rating", 80}},
                 .details_label = "Selected score &details",
                 .details_pane_name = "Orvessa details pane",
                 .sash_position = 650,
                 .minimum_pane_size = 260});
    results = panes.results;
    details = panes.details;

    auto* action_label = new wxStaticText(panel, wxID_ANY, "Actions for the selected score:");
    action_label->SetName("Orvessa selected score actions label");

    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    open_button = _named_button(*panel, "Download and open", "Download and open selected Orvessa score");
    download_button = _named_button(*panel, "Download only", "Download selected Orvessa score");
    close_button = _named_button(*panel, "Close", "Close Orvessa", wxID_CLOSE);
    bottom->Add(open_button, 0, wxRIGHT, 8);
    bottom->Add(download_button, 0, wxRIGHT, 8);
    bottom->AddStretchSpacer();
    bottom->Add(close_button, 0);

    root->Add(filters_heading, 0, wxLEFT | wxRIGHT | wxTOP, DIALOG_BORDER);
    root->Add(filters_panel, 0, wxEXPAND | wxALL, DIALOG_BORDER);
    root->Add(action_row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, DIALOG_BORDER);
    root->Add(panes.splitter, 1, wxEXPAND | wxLEFT | wxRIGHT, DIALOG_BORDER);
    root->Add(action_label, 0, wxLEFT | wxRIGHT | wxTOP, DIALOG_BORDER);
    root->Add(bottom, 0, wxEXPAND | wxALL, DIALOG_BORDER);
    panel->SetSizer(root);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(panel, 1, wxEXPAND);
    SetSizer(outer);
}

void OrvessaDialog::_bind() {
    search_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { search(1); });
    previous_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { search(std::max<std::int64_t>(1, page - 1)); });
    next_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { search(page + 1); });
    results->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, [this](wxDataViewEvent&) { _selected(selected_row(*results)); });
    // Enter on a row, or a double click.
    results->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [this](wxDataViewEvent&) { _download(true); });
    open_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { _download(true); });
    download_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { _download(false); });
    // Also while a request runs: it is cancelled.
    close_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { _leave(wxID_CLOSE); });
    for (wxTextCtrl* field : {query, composer, instrument, genre}) {
        field->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { search(1); });
    }
    // Seen before the focused control.
    Bind(wxEVT_CHAR_HOOK, &OrvessaDialog::_keys, this);
}

void OrvessaDialog::_focus_query() {
    query->SetFocus();
    query->SelectAll();
}

void OrvessaDialog::_keys(wxKeyEvent& event) {
    const int code = event.GetKeyCode();
    const bool control = event.ControlDown();
    if (code == WXK_ESCAPE) {
        // A window that waits for the network can always be left.
        _leave(wxID_CANCEL);
    } else if (code == WXK_F5) {
        search(page);
    } else if (code == WXK_F6) {
        const std::vector<wxWindow*> cycle = {query, results, details, open_button};
        wxWindow* focused = FindFocus();
        const auto at = std::find(cycle.begin(), cycle.end(), focused);
        wxWindow* target = at == cycle.end() || std::next(at) == cycle.end() ? cycle.front() : *std::next(at);
        target->SetFocus();
    } else if (control && (code == 'L' || code == 'F')) {
        _focus_query();
    } else if (control && code == 'R') {
        results->SetFocus();
    } else if (control && code == 'D') {
        details->SetFocus();
    } else {
        event.Skip();
    }
}

void OrvessaDialog::_set_busy(bool now_busy, const std::string& message) {
    busy = now_busy;
    for (wxButton* button : {search_button, previous_button, next_button, open_button, download_button}) {
        button->Enable(!busy);
    }
    if (!message.empty()) status->SetLabel(text(message));
    if (!busy) _set_buttons();
}

void OrvessaDialog::_set_buttons() {
    previous_button->Enable(!busy && page > 1);
    next_button->Enable(!busy && pages > 0 && page < pages);
    const int selected = selected_row(*results);
    const bool has_record = selected >= 0 && static_cast<std::size_t>(selected) < records.size();
    open_button->Enable(!busy && has_record);
    download_button->Enable(!busy && has_record);
}

// --- The flow ---

void OrvessaDialog::search(std::int64_t wanted) {
    if (busy) return;
    _set_busy(true, "Searching Orvessa\u2026");
    context_.speech.speak("Searching Orvessa.", {.interrupt = true, .source = SOURCE});
    const orvessa::SearchRequest request{
        .query = trim(utf8(query->GetValue())),
        .composer = trim(utf8(composer->GetValue())),
        .instrument = trim(utf8(instrument->GetValue())),
        .genre = trim(utf8(genre->GetValue())),
        .page = wanted,
        .limit = PAGE_LIMIT,
    };
    _start_worker("Orvessa search", [access = context_.access, request]() -> Outcome {
        orvessa::SearchPage result = access.client().search(request);
        return [result = std::move(result)](OrvessaDialog& dialog) { dialog._search_done(result); };
    });
}

std::vector<std::string> OrvessaDialog::row_cells(const orvessa::ScoreRecord& record) {
    return {record.title, record.composer.empty() ? "Unknown" : record.composer,
            record.tracks.empty() ? "Not specified" : record.tracks,
            catalogues::shown_number(record.rating)};
}

std::string OrvessaDialog::result_message(const orvessa::SearchPage& result) {
    return orvessa::search_result_message(result);
}

void OrvessaDialog::_search_done(const orvessa::SearchPage& result) {
    records = result.items;
    page = result.page;
    pages = result.pages;
    total = result.total;
    std::vector<std::vector<std::string>> rows;
    for (const orvessa::ScoreRecord& record : records) rows.push_back(row_cells(record));
    fill_rows(*results, rows);
    if (!records.empty()) {
        select_row(*results, 0);
        _selected(0);
        results->SetFocus();
    } else {
        details->ChangeValue(NO_SELECTION_TEXT);
    }
    const std::string message = result_message(result);
    _set_busy(false, message);
    context_.announcer.announce(message, {.source = SOURCE});
}

void OrvessaDialog::_selected(long index) {
    if (index >= 0 && static_cast<std::size_t>(index) < records.size()) {
        details->ChangeValue(text(records[static_cast<std::size_t>(index)].details_text()));
    }
    _set_buttons();
}

std::optional<orvessa::ScoreRecord> OrvessaDialog::selected_record() const {
    const int index = selected_row(*results);
    if (index < 0 || static_cast<std::size_t>(index) >= records.size()) return std::nullopt;
    return records[static_cast<std::size_t>(index)];
}

void OrvessaDialog::_download(bool open_after) {
    std::optional<orvessa::ScoreRecord> record = selected_record();
    if (!record || busy) return;
    _set_busy(true, "Downloading " + record->title + "\u2026");
    context_.speech.speak("Downloading " + record->title + ".", {.interrupt = true, .source = SOURCE});
    _start_worker("Orvessa download", [access = context_.access, record = *record, open_after]() -> Outcome {
        std::filesystem::path path = access.client().download(record, OrvessaAccess::cache_directory());
        return [record, path = std::move(path), open_after](OrvessaDialog& dialog) {
            dialog._download_done(record, path, open_after);
        };
    });
}

void OrvessaDialog::_download_done(const orvessa::ScoreRecord& record, const std::filesystem::path& path,
                                   bool open_after) {
    const std::string message = "Downloaded " + record.title + ".";
    _set_busy(false, message);
    context_.announcer.announce(message, {.source = SOURCE});
    if (open_after) {
        _end_dialog(*this, wxID_OK);
        context_.open_score(path);
    }
}

void OrvessaDialog::_failed(const std::string& message) {
    _set_busy(false, "Orvessa request failed.");
    show_error_box(this, message, "Orvessa error",
                   [&] { context_.announcer.announce("Orvessa error. " + message, {.source = SOURCE}); });
}

void OrvessaDialog::retire() {
    cancel_->store(true);
    alive_.reset();
}

void OrvessaDialog::_leave(int result) {
    retire();
    _end_dialog(*this, result);
}

void OrvessaDialog::_start_worker(const char* name, std::function<Outcome()> work) {
    start_dialog_worker<OrvessaDialog>(name, context_.main_thread, alive_, *this, std::move(work),
                                       "The Orvessa request failed for an unknown reason.");
}

}  // namespace brisel
