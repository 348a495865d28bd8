#include "brisel/ui/main_frame.hpp"

#include "brisel/paths.hpp"
#include "brisel/version.hpp"
#include "crash_log.hpp"

#include <algorithm>
#include <string>

namespace brisel {

namespace {
constexpr int MINIMUM_STORED_WIDTH = 700;
constexpr int MINIMUM_STORED_HEIGHT = 500;
}  // namespace

MainFrame::MainFrame()
    : preferences_store_(paths::preferences_path()), preferences_(preferences_store_.load()) {
    const std::string title = "Bexmoor Lirovel " + std::string(VERSION);
    Create(nullptr, wxID_ANY, wxString::FromUTF8(title), wxDefaultPosition,
           wxSize(preferences_.window_width, preferences_.window_height), wxDEFAULT_FRAME_STYLE,
           "Bexmoor Lirovel main window");
    practice_store_ = std::make_unique<PracticeStore>(paths::practice_path(), clock_);
    Bind(wxEVT_CLOSE_WINDOW, &MainFrame::on_close, this);
}

void MainFrame::_save_preferences() {
    try {
        preferences_store_.save(preferences_);
    } catch (const std::exception&) {
        // A failed save keeps the record in memory; the file stays as it was.
    }
}

void MainFrame::_store_window_state() {
    const wxSize size = GetSize();
    preferences_.window_width = std::max(size.GetWidth(), MINIMUM_STORED_WIDTH);
    preferences_.window_height = std::max(size.GetHeight(), MINIMUM_STORED_HEIGHT);
}

void MainFrame::on_close(wxCloseEvent& event) {
    // Each step of closing runs even when an earlier one fails.
    try {
        _store_window_state();
    } catch (...) {
        crash_log::log_current_exception();
    }
    _save_preferences();
    event.Skip();  // the default handler destroys the frame, which ends the event loop
}

}  // namespace brisel
