// The storage manager: a modal window showing how much room the data folder
// takes, category by category, with the housekeeping health notes, and six
// buttons that re-measure and tidy it by hand. Every measurement and deletion
// runs synchronously on the main thread through a housekeeper on the main
// window's clock; each result is announced (speech and status bar) and the
// summary re-measured.
#pragma once

#include "brisel/housekeeping/housekeeping.hpp"
#include "brisel/speech_braille/accessibility.hpp"
#include "brisel/support/clock.hpp"

#include <wx/dialog.h>

#include <functional>
#include <string>

class wxButton;
class wxTextCtrl;

namespace brisel {

// What the storage manager uses of the main window; each part outlives the window.
struct StorageManagerContext {
    const Clock& clock;
    // What it measures and deletes through; a test may make a path fail.
    const housekeeping::FileOperations& files;
    AnnouncementService& announcer;
    // The SoundFont the program restores at start, as stored: deleting the
    // downloaded SoundFonts spares it.
    const std::string& default_soundfont;

    housekeeping::Housekeeper housekeeper() const { return housekeeping::Housekeeper(clock, files); }
};

// The whole summary text for a measurement, lines joined by line feeds.
std::string storage_summary(const housekeeping::StorageSnapshot& snapshot);

class StorageManagerDialog : public wxDialog {
public:
    // Builds the window and measures the data folder once; not shown.
    StorageManagerDialog(wxWindow& parent, StorageManagerContext context);

    // Re-measures and rewrites the summary; a failed measurement leaves
    // "Storage information is unavailable" in its place.
    void refresh();
    void on_refresh(wxCommandEvent& event);
    void on_clean_temp(wxCommandEvent& event);
    void on_clean_logs(wxCommandEvent& event);
    void on_compact(wxCommandEvent& event);
    void on_delete_scores(wxCommandEvent& event);
    void on_delete_soundfonts(wxCommandEvent& event);

    wxTextCtrl* summary = nullptr;
    wxButton* close_button = nullptr;

private:
    void _on_key(wxKeyEvent& event);
    // Announces the text, then re-measures.
    void _result(const std::string& text);
    // Runs a housekeeping action whose outcome `action` words; a failure is
    // announced as "Storage action failed: " and its message, then re-measured.
    void _run_action(const std::function<std::string()>& action);
    // Yes/No box, No the default; true only for Yes.
    bool _confirm(const std::string& message, const std::string& title);

    const StorageManagerContext context_;
};

}  // namespace brisel
