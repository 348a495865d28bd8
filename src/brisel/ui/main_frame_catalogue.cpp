// The main window's door to the Orvessa score library: the client and
// download-folder factories its worker threads use, and the command that
// opens the library window or refuses without a key.
#include "brisel/foundations/paths.hpp"
#include "brisel/speech_braille/accessibility.hpp"
#include "brisel/ui/dialog_building.hpp"
#include "brisel/ui/main_frame.hpp"
#include "brisel/ui/orvessa_dialog.hpp"

#include <wx/msgdlg.h>

namespace brisel {

namespace {

constexpr std::string_view ORVESSA_UNAVAILABLE =
    "Orvessa is unavailable because this build has no valid API key. Place configure beside the application and "
    "set ORVESSA_API_KEY.";

}  // namespace

orvessa::OrvessaClient OrvessaAccess::client() const {
    // The key is read afresh for every request and kept by nobody.
    return orvessa::OrvessaClient(paths::load_orvessa_api_key(), 45.0, connection);
}

std::filesystem::path OrvessaAccess::cache_directory() { return paths::orvessa_download_directory(); }

OrvessaAccess MainFrame::orvessa_access() const { return OrvessaAccess{services_.catalogue_connection}; }

orvessa::OrvessaClient MainFrame::orvessa_client() const { return orvessa_access().client(); }

std::filesystem::path MainFrame::orvessa_cache_directory() const { return OrvessaAccess::cache_directory(); }

void MainFrame::on_open_orvessa(wxEvent&) {
    // The key loader trims the key, so a key of blanks counts as none and is
    // refused here rather than failing every request inside the window.
    if (paths::load_orvessa_api_key().empty()) {
        announcer->announce(ORVESSA_UNAVAILABLE, {.source = std::string(announcement_source::orvessa)});
        wxMessageBox(wxString::FromUTF8(std::string(ORVESSA_UNAVAILABLE)), "Orvessa unavailable",
                     wxOK | wxICON_ERROR, this);
        return;
    }
    auto* dialog = new OrvessaDialog(*this);
    // Destroyed however the modal run ends; the result is not used, since a
    // score to open has been handed to open_score_path by the dialog itself.
    const DialogDestroyer destroyer{dialog};
    dialog->ShowModal();
    // Answers still on their way are dropped from here on.
    dialog->retire();
}

}  // namespace brisel
