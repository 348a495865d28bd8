// The storage manager and the diagnostics window, opened from the File and
// Help menus; the diagnostics window opens the storage manager above itself,
// still parented on the main window.
#include "brisel/ui/dialog_building.hpp"
#include "brisel/ui/main_frame.hpp"
#include "brisel/ui/storage_manager.hpp"
#include "brisel/ui/system_diagnostics.hpp"

#include <exception>

namespace brisel {

void MainFrame::_bind_housekeeping_commands() {
    commands_.bind(Command::storage_manager, [this](wxEvent& event) { on_storage_manager(event); });
    commands_.bind(Command::system_diagnostics, [this](wxEvent& event) { on_system_diagnostics(event); });
}

housekeeping::Housekeeper MainFrame::_housekeeper() const {
    return housekeeping::Housekeeper(*services_.clock, *housekeeping_files);
}

StorageManagerContext MainFrame::_storage_manager_context() {
    return {.clock = *services_.clock,
            .files = *housekeeping_files,
            .announcer = *announcer,
            .default_soundfont = preferences.last_soundfont};
}

DiagnosticsContext MainFrame::_diagnostics_context() {
    return {.facts = [this] { return _diagnostics_facts(); },
            .announcer = *announcer,
            .open_storage_manager =
                [this] {
                    wxCommandEvent unused;
                    on_storage_manager(unused);
                }};
}

DiagnosticsFacts MainFrame::_diagnostics_facts() const {
    DiagnosticsFacts facts;
    facts.engraved_view_ready = score_view && score_view->ready();
    facts.score = document;
    facts.soundfont = player->current_soundfont();
    facts.player_ready = player->ready();
    facts.playback_speed = playback_speed;
    facts.preferences = preferences;
    facts.braille_available = braille_output->available();
    try {
        facts.storage = _housekeeper().snapshot();
    } catch (const std::exception&) {
        // The report says the folder could not be measured.
    }
    return facts;
}

void MainFrame::on_storage_manager(wxEvent&) {
    auto* dialog = new StorageManagerDialog(*this, _storage_manager_context());
    // Destroyed however the modal loop ends, a toolkit failure included.
    const DialogDestroyer destroyer{dialog};
    dialog->ShowModal();
}

void MainFrame::on_system_diagnostics(wxEvent&) {
    auto* dialog = new SystemDiagnosticsDialog(*this, _diagnostics_context());
    const DialogDestroyer destroyer{dialog};
    dialog->ShowModal();
}

}  // namespace brisel
