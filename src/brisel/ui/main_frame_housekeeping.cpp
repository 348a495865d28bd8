// The storage manager and the diagnostics window, opened from the File and
// Help menus; the diagnostics window opens the storage manager above itself,
// still parented on the main window.
#include "brisel/ui/dialog_building.hpp"
#include "brisel/ui/main_frame.hpp"
#include "brisel/ui/storage_manager.hpp"
#include "brisel/ui/system_diagnostics.hpp"

namespace brisel {

void MainFrame::_bind_housekeeping_commands() {
    commands_.bind(Command::storage_manager, [this](wxEvent& event) { on_storage_manager(event); });
    commands_.bind(Command::system_diagnostics, [this](wxEvent& event) { on_system_diagnostics(event); });
}

housekeeping::Housekeeper MainFrame::_housekeeper() const {
    return housekeeping::Housekeeper(*services_.clock, *housekeeping_files);
}

void MainFrame::on_storage_manager(wxEvent&) {
    auto* dialog = new StorageManagerDialog(*this);
    // Destroyed however the modal loop ends, a toolkit failure included.
    const DialogDestroyer destroyer{dialog};
    dialog->ShowModal();
}

void MainFrame::on_system_diagnostics(wxEvent&) {
    auto* dialog = new SystemDiagnosticsDialog(*this);
    const DialogDestroyer destroyer{dialog};
    dialog->ShowModal();
}

}  // namespace brisel
