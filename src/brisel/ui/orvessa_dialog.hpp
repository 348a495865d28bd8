// The Orvessa score library window: four search filters, paging through the
// results, the selected score's details, and downloading it (optionally
// opening it at once in the main window).
//
// Threads: every search and download runs on a detached thread of its own
// that holds only values (the catalogue connection, the main-thread poster
// and a weak copy of the dialog's alive token), never the window. Its outcome
// comes back through the poster and is dropped once the dialog's run has
// ended. Close and Escape work while a request waits: the request is
// cancelled (a download's ".part" file goes with it) and a late answer
// touches nothing.
#pragma once

#include "brisel/catalogues/catalogue_transport.hpp"
#include "brisel/catalogues/orvessa.hpp"
#include "brisel/speech_braille/accessibility.hpp"
#include "brisel/support/main_thread.hpp"
#include "brisel/ui/main_frame_services.hpp"

#include <wx/dialog.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class wxButton;
class wxFlexGridSizer;
class wxDataViewListCtrl;
class wxKeyEvent;
class wxStaticText;
class wxTextCtrl;

namespace brisel {

// What the score library uses of the main window; each part outlives the window.
struct OrvessaContext {
    OrvessaAccess access;
    std::shared_ptr<MainThreadPoster> main_thread;
    SpeechService& speech;
    AnnouncementService& announcer;
    // Opens a downloaded score in the main window.
    std::function<void(const std::filesystem::path& path)> open_score;
};

class OrvessaDialog : public wxDialog {
public:
    // Builds the window, not yet shown; starts no search.
    OrvessaDialog(wxWindow& parent, OrvessaContext context);

    static constexpr std::int64_t PAGE_LIMIT = 50;
    static constexpr const char* NO_SELECTION_TEXT =
        "No score is selected. Refine the search filters or browse another results page.";

    // One labelled filter field in `grid`, named after its label.
    static wxTextCtrl* _field(wxWindow& panel, wxFlexGridSizer& grid, const std::string& label,
                              const std::string& name);
    void _keys(wxKeyEvent& event);
    void _set_busy(bool busy, const std::string& message = "");
    void _set_buttons();

    // The flow: each starts nothing while busy.
    void search(std::int64_t page);
    void _search_done(const orvessa::SearchPage& result);
    void _selected(long index);
    std::optional<orvessa::ScoreRecord> selected_record() const;
    void _download(bool open_after);
    void _download_done(const orvessa::ScoreRecord& record, const std::filesystem::path& path, bool open_after);
    void _failed(const std::string& message);

    // The run has ended: the running request is cancelled and every outcome
    // still on its way is dropped.
    void retire();

    // The texts of one results row.
    static std::vector<std::string> row_cells(const orvessa::ScoreRecord& record);
    // "1,234 scores found. Page 2 of 25." or "No scores found." (orvessa::search_result_message).
    static std::string result_message(const orvessa::SearchPage& result);

    std::int64_t page = 1;
    std::int64_t pages = 0;
    std::int64_t total = 0;
    std::vector<orvessa::ScoreRecord> records;
    bool busy = false;

    wxTextCtrl* query = nullptr;
    wxTextCtrl* composer = nullptr;
    wxTextCtrl* instrument = nullptr;
    wxTextCtrl* genre = nullptr;
    wxButton* search_button = nullptr;
    wxButton* previous_button = nullptr;
    wxButton* next_button = nullptr;
    wxStaticText* status = nullptr;
    wxDataViewListCtrl* results = nullptr;
    wxTextCtrl* details = nullptr;
    wxButton* open_button = nullptr;
    wxButton* download_button = nullptr;
    wxButton* close_button = nullptr;

private:
    using Outcome = std::function<void(OrvessaDialog&)>;
    // Runs `work` on a detached thread and hands the outcome it returns to
    // this dialog on the main thread, unless the dialog has retired by then.
    void _start_worker(const char* name, std::function<Outcome()> work);
    void _build();
    void _bind();
    void _focus_query();
    // Ends the run with `result`, cancelling what runs.
    void _leave(int result);

    OrvessaContext context_;
    AliveToken alive_ = make_alive_token();
    catalogues::CancelFlag cancel_ = catalogues::make_cancel_flag();
};

}  // namespace brisel
