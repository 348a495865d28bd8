// The diagnostics window: a plain-language readiness report of the running
// program (version, engraved view, open score, playback, MIDI, braille and
// the data folder), with no paths and nothing secret, which the user can read
// line by line, rebuild, copy to the clipboard, and from which the storage
// manager opens. Main thread only; it stores nothing.
#pragma once

#include "brisel/foundations/preferences.hpp"
#include "brisel/housekeeping/housekeeping.hpp"
#include "brisel/model/model.hpp"
#include "brisel/speech_braille/accessibility.hpp"

#include <wx/dialog.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class wxButton;
class wxTextCtrl;

namespace brisel {

// What the report tells: the running program at one moment.
struct DiagnosticsFacts {
    bool engraved_view_ready = false;
    std::shared_ptr<const ScoreDocument> score;      // null when none is open
    std::optional<std::filesystem::path> soundfont;  // the one loaded, if any
    bool player_ready = false;
    double playback_speed = 1.0;
    Preferences preferences;
    bool braille_available = false;
    // The data folder as measured; none when it could not be measured.
    std::optional<housekeeping::StorageSnapshot> storage;
};

// The report's lines joined by line feeds; a data folder that could not be
// measured gives its two fixed texts.
std::string diagnostics_report(const DiagnosticsFacts& facts);

// What the diagnostics window uses of the main window.
struct DiagnosticsContext {
    // The facts at this moment; asked again at every refresh.
    std::function<DiagnosticsFacts()> facts;
    AnnouncementService& announcer;
    // Opens the storage manager above this window, parented on the main window.
    std::function<void()> open_storage_manager;
};

class SystemDiagnosticsDialog : public wxDialog {
public:
    // Builds the window and fills the report; not shown.
    SystemDiagnosticsDialog(wxWindow& parent, DiagnosticsContext context);

    void on_refresh(wxCommandEvent& event);
    // Puts the report on the clipboard and says so; says nothing when the
    // clipboard cannot be opened.
    void on_copy(wxCommandEvent& event);

    wxTextCtrl* report = nullptr;
    wxButton* refresh_button = nullptr;
    wxButton* copy_button = nullptr;
    wxButton* storage_button = nullptr;
    wxButton* close_button = nullptr;

private:
    const DiagnosticsContext context_;
};

}  // namespace brisel
