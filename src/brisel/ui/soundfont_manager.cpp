#include "brisel/ui/soundfont_manager.hpp"

#include "brisel/catalogues/catalogue_transport.hpp"
#include "brisel/speech_braille/accessibility.hpp"
#include "brisel/support/file_failure.hpp"
#include "brisel/support/text.hpp"
#include "brisel/ui/catalogue_panes.hpp"
#include "brisel/ui/dialog_building.hpp"
#include "brisel/ui/dialog_worker.hpp"
#include "brisel/ui/message_boxes.hpp"
#include "brisel/ui/platform_accessibility.hpp"

#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <exception>
#include <mutex>
#include <system_error>

namespace brisel {

namespace fs = std::filesystem;
using soundfonts::SoundFontRecord;

namespace {

wxString text(const std::string& utf8) { return wxString::FromUTF8(utf8); }

const std::string SOURCE(announcement_source::soundfonts);

// Two path texts name the same file, links and "." or ".." steps resolved,
// so a default stored resolved (by the SoundFont choice) and one stored as
// the folder's path (by Set as default) protect the file alike.
bool same_file(const fs::path& first, const fs::path& second) {
    std::error_code ignored;
    const fs::path a = fs::weakly_canonical(first, ignored);
    const fs::path b = fs::weakly_canonical(second, ignored);
    return !a.empty() && a == b;
}

}  // namespace

// Previews and a new default load their SoundFont on threads of their own,
// which can take a while for a large file. The window's closing does not
// wait for them: it puts back the SoundFont to return to on a thread too,
// and that load, begun last, is the one the player keeps. The lock keeps a
// preview's look at `closed` and the closing in one order, so a closed
// window never starts the phrase.
struct SoundFontManagerDialog::LoadHandOver {
    std::mutex mutex;
    int loading = 0;       // loads of this window that have not yet returned
    bool loaded = false;   // this window has started a load
    bool closed = false;
};

// Counts one load of the window from its start until its thread is past it, however it ends.
class SoundFontManagerDialog::LoadInProgress {
public:
    explicit LoadInProgress(std::shared_ptr<LoadHandOver> state) : state_(std::move(state)) {
        const std::lock_guard lock(state_->mutex);
        ++state_->loading;
        state_->loaded = true;
    }
    LoadInProgress(const LoadInProgress&) = delete;
    LoadInProgress& operator=(const LoadInProgress&) = delete;
    ~LoadInProgress() { done(); }
    void done() {
        if (!state_) return;
        const std::lock_guard lock(state_->mutex);
        --state_->loading;
        state_.reset();
    }

private:
    std::shared_ptr<LoadHandOver> state_;
};

SoundFontManagerDialog::SoundFontManagerDialog(wxWindow& parent, SoundFontManagerContext context)
    : wxDialog(&parent, wxID_ANY, "SoundFont library", wxDefaultPosition, wxSize(980, 680),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "SoundFont library"),
      // A SoundFont the main window is still loading is the one it returns to.
      original_soundfont(context.player->loading_soundfont() ? context.player->loading_soundfont()
                                                              : context.player->current_soundfont()),
      context_(std::move(context)),
      load_state_(std::make_shared<LoadHandOver>()) {
    // Every request of this window stops once the window has gone.
    context_.access.connection.cancelled = cancel_;
    _build();
    _bind();
    _set_buttons();
    _configure_dialog(*this, {.initial_focus = results, .escape_id = wxID_CLOSE, .minimum_size = wxSize(760, 500)});
    // The first load leaves the window idle, so Close works while it runs.
    _start_load();
}

void SoundFontManagerDialog::_build() {
    // The keyboard order is the order of creation: the list, the details,
    // the five actions and Close.
    auto* panel = new wxPanel(this, wxID_ANY);
    panel->SetName("SoundFont library panel");
    auto* root = new wxBoxSizer(wxVERTICAL);

    auto* status_row = new wxBoxSizer(wxHORIZONTAL);
    auto* status_label = new wxStaticText(panel, wxID_ANY, "Library status:");
    status_label->SetName("SoundFont library status label");
    status = new wxStaticText(panel, wxID_ANY, wxString::FromUTF8("Loading curated SoundFonts\u2026"));
    status->SetName("SoundFont library status");
    // The window's status line: a screen reader's "read the status bar" reads
    // it at any time ("SoundFont operation failed."), while the window says
    // each change itself.
    platform_accessibility::mark_as_status_bar(*status);
    status_row->Add(status_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    status_row->Add(status, 1, wxALIGN_CENTER_VERTICAL);

    const CataloguePanes panes = _catalogue_panes(
        *panel, {.splitter_name = "SoundFont catalogue and details",
                 .results_label = "SoundFonts: Name, Version, Status, Size and Licence",
                 .results_pane_name = "SoundFont results pane",
                 .columns = {{"Name", 300}, {"Version", 100}, {"Status", 150}, {"Size", 100}, {"Licence", 180}},
                 .details_label = "Selected SoundFont details",
                 .details_pane_name = "SoundFont details pane",
                 .sash_position = 620,
                 .minimum_pane_size = 250});
    results = panes.results;
    details = panes.details;

    auto* actions_label = new wxStaticText(panel, wxID_ANY, "Actions for the selected SoundFont:");
    actions_label->SetName("SoundFont actions label");

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    download_button = _named_button(*panel, "Download", "Download selected SoundFont");
    preview_button = _named_button(*panel, "Preview", "Preview selected SoundFont");
    default_button = _named_button(*panel, "Set as default", "Set selected SoundFont as default");
    remove_button = _named_button(*panel, "Remove", "Remove selected downloaded SoundFont");
    homepage_button = _named_button(*panel, "Publisher page", "Open selected SoundFont publisher page");
    close_button = _named_button(*panel, "Close", "Close SoundFont library", wxID_CLOSE);
    for (wxButton* button : {download_button, preview_button, default_button, remove_button, homepage_button}) {
        buttons->Add(button, 0, wxRIGHT, 8);
    }
    buttons->AddStretchSpacer();
    buttons->Add(close_button, 0);

    root->Add(status_row, 0, wxEXPAND | wxALL, DIALOG_BORDER);
    root->Add(panes.splitter, 1, wxEXPAND | wxLEFT | wxRIGHT, DIALOG_BORDER);
    root->Add(actions_label, 0, wxLEFT | wxRIGHT | wxTOP, DIALOG_BORDER);
    root->Add(buttons, 0, wxEXPAND | wxALL, DIALOG_BORDER);
    panel->SetSizer(root);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(panel, 1, wxEXPAND);
    SetSizer(outer);
}

void SoundFontManagerDialog::_bind() {
    results->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, [this](wxDataViewEvent&) { _selected(); });
    // A double click (Enter is taken by `_keys` first).
    results->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [this](wxDataViewEvent&) { _activate_selected(); });
    download_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { _download(); });
    preview_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { _preview(); });
    default_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { _set_default(); });
    remove_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { _remove(); });
    homepage_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { _homepage(); });
    close_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { _close(); });
    // The close box and Alt+F4 close it at any time, as Close does.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { _close(); });
    // Seen before the focused control.
    Bind(wxEVT_CHAR_HOOK, &SoundFontManagerDialog::_keys, this);
}

void SoundFontManagerDialog::_keys(wxKeyEvent& event) {
    const int code = event.GetKeyCode();
    if (code == WXK_ESCAPE) {
        // A window that waits for the network can always be left.
        _close();
    } else if (code == WXK_F5 && !busy) {
        _set_busy(true, "Refreshing SoundFont library\u2026");
        _start_load();
    } else if ((code == WXK_RETURN || code == WXK_NUMPAD_ENTER) && FindFocus() == results && !busy) {
        _activate_selected();
    } else if (code == WXK_F6) {
        const std::vector<wxWindow*> cycle = {results, details, download_button, preview_button, default_button};
        const auto at = std::find(cycle.begin(), cycle.end(), FindFocus());
        // Outside the cycle, and after its last stop, the list comes next.
        wxWindow* target = results;
        if (at != cycle.end() && std::next(at) != cycle.end()) target = *std::next(at);
        if (!target->IsEnabled()) target = results;
        target->SetFocus();
    } else {
        event.Skip();
    }
}

// --- State of the window ---

void SoundFontManagerDialog::_set_busy(bool now_busy, const std::string& message) {
    busy = now_busy;
    if (!message.empty()) status->SetLabel(text(message));
    _set_buttons();
}

void SoundFontManagerDialog::_set_buttons() {
    const std::optional<SoundFontRecord> record = _selected_record();
    const std::optional<fs::path> installed = record ? _installed_shown(*record) : std::nullopt;
    const std::string saved_default = context_.default_soundfont();
    download_button->Enable(!busy && record && record->available && !installed);
    preview_button->Enable(!busy && installed);
    default_button->Enable(!busy && installed);
    remove_button->Enable(!busy && installed && (saved_default.empty() || !same_file(*installed, saved_default)));
    homepage_button->Enable(!busy && record && catalogues::is_web_address(record->homepage));
}

std::optional<SoundFontRecord> SoundFontManagerDialog::_selected_record() const {
    const int index = selected_row(*results);
    if (index < 0 || static_cast<std::size_t>(index) >= records.size()) return std::nullopt;
    return records[static_cast<std::size_t>(index)];
}

std::optional<fs::path> SoundFontManagerDialog::_installed_path(const SoundFontRecord& record) {
    return soundfonts::installed_path(record, SoundFontAccess::directory());
}

std::optional<fs::path> SoundFontManagerDialog::_installed_shown(const SoundFontRecord& record) {
    // The buttons and details follow every selection and every change of
    // state, a failure report included; a folder that cannot be read there
    // shows the SoundFont as not installed (the catalogue load reports it).
    try {
        return _installed_path(record);
    } catch (const fs::filesystem_error&) {
        return std::nullopt;
    }
}

void SoundFontManagerDialog::_selected() {
    if (const std::optional<SoundFontRecord> record = _selected_record()) {
        details->ChangeValue(text(record->details_text(_installed_shown(*record).has_value())));
    }
    _set_buttons();
}

std::string SoundFontManagerDialog::_size(std::optional<std::int64_t> value) {
    return value ? soundfonts::scaled_size(*value, "B") : std::string();
}

std::string SoundFontManagerDialog::count_message() const {
    return counted(static_cast<long long>(records.size()), "curated SoundFont") + ".";
}

void SoundFontManagerDialog::_announce(const std::string& message) {
    context_.announcer.announce(message, {.source = SOURCE});
}

// --- The catalogue ---

void SoundFontManagerDialog::_start_load() {
    _start_worker("SoundFont catalogue", [access = context_.access]() -> Outcome {
        std::vector<SoundFontRecord> loaded = access.client().list();
        return [loaded = std::move(loaded)](SoundFontManagerDialog& dialog) { dialog._loaded(loaded); };
    });
}

void SoundFontManagerDialog::_loaded(const std::vector<SoundFontRecord>& loaded) {
    if (!_show_rows(loaded)) return;
    const std::string message = count_message();
    _set_busy(false, message);
    if (!records.empty()) {
        _select_row(0);
        results->SetFocus();
    }
    _announce(message);
}

bool SoundFontManagerDialog::_show_rows(const std::vector<SoundFontRecord>& loaded) {
    // Every row's cells are worked out before the list is touched, so a
    // folder that cannot be read leaves the rows and `records` as they were
    // and the window usable.
    std::vector<std::vector<std::string>> rows;
    try {
        for (const SoundFontRecord& record : loaded) {
            std::string state = _installed_path(record) ? "Installed" : record.available ? "Available" : "Unavailable";
            if (record.recommended) state += "; recommended";
            rows.push_back({record.name, record.version, state, _size(record.size), record.licence});
        }
    } catch (const fs::filesystem_error& error) {
        _failed("The SoundFont folder could not be read: " + file_failure_reason(error.code()) + ".");
        return false;
    }
    records = loaded;
    fill_rows(*results, rows);
    return true;
}

void SoundFontManagerDialog::_select_row(int row) {
    select_row(*results, row);
    _selected();
}

// --- The actions ---

void SoundFontManagerDialog::_activate_selected() {
    const std::optional<SoundFontRecord> record = _selected_record();
    if (!record || busy) return;
    if (_installed_shown(*record)) {
        _preview();
    } else if (record->available) {
        _download();
    } else {
        const std::string message = record->name + " is listed but is not currently available for download.";
        status->SetLabel(text(message));
        _announce(message);
    }
}

void SoundFontManagerDialog::_download() {
    const std::optional<SoundFontRecord> record = _selected_record();
    if (!record || busy) return;
    _set_busy(true, "Downloading " + record->name + "\u2026");
    _announce("Downloading " + record->name + ".");
    _start_worker("SoundFont download", [access = context_.access, record = *record]() -> Outcome {
        fs::path path = access.client().download(record, SoundFontAccess::directory());
        return [record, path = std::move(path)](SoundFontManagerDialog& dialog) { dialog._downloaded(record, path); };
    });
}

void SoundFontManagerDialog::_downloaded(const SoundFontRecord& record, const fs::path&) {
    // The installed file is found again through `_installed_path`.
    const std::string message = "Downloaded " + record.name + ".";
    _set_busy(false, message);
    _announce(message);
    // The rows change with it, silently: the count would cut off the result
    // the user waited for.
    if (!_show_rows(records)) return;
    for (std::size_t index = 0; index < records.size(); ++index) {
        if (records[index].id == record.id) {
            _select_row(static_cast<int>(index));
            break;
        }
    }
    results->SetFocus();
}

void SoundFontManagerDialog::_preview() {
    const std::optional<SoundFontRecord> record = _selected_record();
    const std::optional<fs::path> installed = record ? _installed_shown(*record) : std::nullopt;
    if (!installed || busy) return;
    _set_busy(true, "Loading " + record->name + " for preview\u2026");
    auto loading = std::make_shared<LoadInProgress>(load_state_);
    _start_worker("SoundFont preview", [player = context_.player, state = load_state_, loading, record = *record,
                                        path = *installed,
                                        claimed = context_.player->claim_soundfont_load()]() -> Outcome {
        std::optional<fs::path> loaded;
        std::exception_ptr failure;
        try {
            loaded = player->load_soundfont(path, claimed);
        } catch (...) {
            failure = std::current_exception();
        }
        {
            const std::lock_guard lock(state->mutex);
            // A window that has closed wants no phrase; one that closes after
            // this puts its SoundFont back, which stops the phrase.
            if (!state->closed && loaded) player->preview();
        }
        loading->done();
        if (failure) std::rethrow_exception(failure);
        // Overtaken by a later load: only the window's closing starts one.
        if (!loaded) return [](SoundFontManagerDialog& dialog) { dialog._set_busy(false); };
        return [record](SoundFontManagerDialog& dialog) { dialog._previewed(record); };
    });
}

void SoundFontManagerDialog::_previewed(const SoundFontRecord& record) {
    const std::string message = "Previewing " + record.name + ".";
    _set_busy(false, message);
    _announce(message);
}

void SoundFontManagerDialog::_set_default() {
    const std::optional<SoundFontRecord> record = _selected_record();
    const std::optional<fs::path> installed = record ? _installed_shown(*record) : std::nullopt;
    if (!installed || busy) return;
    _set_busy(true, "Loading " + record->name + "\u2026");
    auto loading = std::make_shared<LoadInProgress>(load_state_);
    _start_worker("SoundFont default", [player = context_.player, loading, record = *record, path = *installed,
                                        claimed = context_.player->claim_soundfont_load()]() -> Outcome {
        const std::optional<fs::path> loaded = player->load_soundfont(path, claimed);
        loading->done();
        if (!loaded) return [](SoundFontManagerDialog& dialog) { dialog._set_busy(false); };
        return [record, path](SoundFontManagerDialog& dialog) { dialog._default_loaded(record, path); };
    });
}

void SoundFontManagerDialog::_default_loaded(const SoundFontRecord& record, const fs::path& installed) {
    // Stored only now: the preference names a SoundFont that did load.
    context_.set_default_soundfont(installed.string());
    default_changed = true;
    const std::string message = record.name + " is now the default SoundFont.";
    _set_busy(false, message);
    _announce(message);
}

void SoundFontManagerDialog::_remove() {
    const std::optional<SoundFontRecord> record = _selected_record();
    const std::optional<fs::path> installed = record ? _installed_shown(*record) : std::nullopt;
    if (!installed || busy) return;
    if (show_message_box(this, "Remove " + record->name + "?", "Remove SoundFont",
                         wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION) != wxYES)
        return;
    std::error_code error;
    fs::remove(*installed, error);
    if (error) {
        _failed("The SoundFont could not be removed: " + file_failure_reason(error) + ".");
        return;
    }
    const std::string message = "Removed " + record->name + ".";
    _set_busy(false, message);
    _announce(message);
    // As after a download: the rows change without a word.
    if (_show_rows(records) && !records.empty()) {
        _select_row(0);
        results->SetFocus();
    }
}

void SoundFontManagerDialog::_homepage() {
    const std::optional<SoundFontRecord> record = _selected_record();
    if (record && !record->homepage.empty()) context_.open_in_browser(record->homepage);
}

void SoundFontManagerDialog::_failed(const std::string& message) {
    _set_busy(false, "SoundFont operation failed.");
    show_error_box(this, message, "SoundFont error", [&] { _announce("SoundFont error. " + message); });
}

void SoundFontManagerDialog::retire() {
    cancel_->store(true);
    alive_.reset();
}

void SoundFontManagerDialog::_close() {
    // Also while busy: a running transfer is cancelled (its ".part" file
    // goes with it) and its answer dropped.
    retire();
    // A preview without a new default is undone: the SoundFont in use when
    // the window opened comes back, when its file is still there.
    std::error_code ignored;
    const bool restore = !default_changed && original_soundfont && fs::exists(*original_soundfont, ignored);
    bool loaded = false, loading = false;
    {
        const std::lock_guard lock(load_state_->mutex);
        load_state_->closed = true;
        loaded = load_state_->loaded;
        loading = load_state_->loading > 0;
    }
    // Only what this window loaded is undone (a SoundFont the main window is
    // still loading is left to it). A load still running would otherwise win
    // after the check below.
    if (restore && loaded && (loading || context_.player->current_soundfont() != original_soundfont)) {
        // On a thread, so the window closes at once; a failure leaves the player with what it has.
        background_workers().start("SoundFont put back",
                                   [player = context_.player, path = *original_soundfont,
                                    claimed = context_.player->claim_soundfont_load()](std::stop_token) {
                                       try {
                                           player->load_soundfont(path, claimed);
                                       } catch (...) {
                                       }
                                   });
    }
    _end_dialog(*this, wxID_CLOSE);
}

void SoundFontManagerDialog::_start_worker(const char* name, std::function<Outcome()> work) {
    start_dialog_worker<SoundFontManagerDialog>(name, context_.main_thread, alive_, *this, std::move(work),
                                                "The SoundFont operation failed for an unknown reason.");
}

}  // namespace brisel
