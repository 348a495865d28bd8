// The main window's doors to the two catalogues, the Orvessa score library
// and the SoundFont library: the client and folder factories their worker
// threads use, and the commands that open their windows or refuse without a key.
#include "brisel/foundations/paths.hpp"
#include "brisel/speech_braille/accessibility.hpp"
#include "brisel/ui/dialog_building.hpp"
#include "brisel/ui/main_frame.hpp"
#include "brisel/ui/message_boxes.hpp"
#include "brisel/ui/orvessa_dialog.hpp"
#include "brisel/ui/soundfont_manager.hpp"

namespace brisel {

namespace {

constexpr std::string_view ORVESSA_UNAVAILABLE =
    "Orvessa is unavailable because this build has no valid API key. Place configure beside the application and "
    "set ORVESSA_API_KEY.";
constexpr std::string_view SOUNDFONTS_UNAVAILABLE =
    "The SoundFont library is unavailable because this build has no valid API key. Place configure beside the "
    "application and set ORVESSA_API_KEY.";

// Without a key the command speaks and shows why, and opens nothing.
bool refused_without_key(MainFrame& frame, AnnouncementService& announcer, std::string_view refusal, const char* title,
                         std::string_view source) {
    // The key loader trims the key, so a key of blanks counts as none and is
    // refused here rather than failing every request inside the window.
    if (!paths::load_orvessa_api_key().empty()) return false;
    show_error_box(&frame, std::string(refusal), title,
                   [&] { announcer.announce(refusal, {.source = std::string(source)}); });
    return true;
}

}  // namespace

orvessa::OrvessaClient OrvessaAccess::client() const {
    // The key is read afresh for every request and kept by nobody.
    return orvessa::OrvessaClient(paths::load_orvessa_api_key(), connection.request_timeout_seconds, connection);
}

std::filesystem::path OrvessaAccess::cache_directory() { return paths::orvessa_download_directory(); }

void MainFrame::_bind_catalogue_commands() {
    commands_.bind(Command::open_orvessa, [this](wxEvent& event) { on_open_orvessa(event); });
    commands_.bind(Command::manage_soundfonts, [this](wxEvent& event) { on_manage_soundfonts(event); });
}

OrvessaContext MainFrame::_orvessa_context() {
    return {.access = OrvessaAccess{services_.catalogue_connection},
            .main_thread = services_.main_thread,
            .speech = *speech,
            .announcer = *announcer,
            .open_score = [this](const std::filesystem::path& path) {
                // After "Downloaded …", which the user waited for.
                open_score_path(path, /*after_announcement=*/true);
            }};
}

void MainFrame::on_open_orvessa(wxEvent&) {
    if (refused_without_key(*this, *announcer, ORVESSA_UNAVAILABLE, "Orvessa unavailable", announcement_source::orvessa))
        return;
    auto* dialog = new OrvessaDialog(*this, _orvessa_context());
    // Destroyed however the modal run ends; the result is not used, since a
    // score to open has been handed to open_score_path by the dialog itself.
    const DialogDestroyer destroyer{dialog};
    dialog->ShowModal();
    // Answers still on their way are dropped from here on.
    dialog->retire();
}

soundfonts::SoundFontClient SoundFontAccess::client() const {
    return soundfonts::SoundFontClient(paths::load_orvessa_api_key(), connection.request_timeout_seconds, connection);
}

std::filesystem::path SoundFontAccess::directory() { return paths::soundfont_directory(); }

SoundFontManagerContext MainFrame::_soundfont_manager_context() {
    return {.access = SoundFontAccess{services_.catalogue_connection},
            .main_thread = services_.main_thread,
            .player = player,
            .announcer = *announcer,
            .default_soundfont = [this] { return preferences.last_soundfont; },
            .set_default_soundfont =
                [this](const std::string& path) {
                    preferences.last_soundfont = path;
                    _save_preferences();
                },
            // Only http and https pages reach the browser; anything else opens nothing.
            .open_in_browser =
                [open = services_.open_in_browser](const std::string& address) {
                    if (open && catalogues::is_web_address(address)) open(address);
                }};
}

void MainFrame::on_manage_soundfonts(wxEvent&) {
    if (refused_without_key(*this, *announcer, SOUNDFONTS_UNAVAILABLE, "SoundFont library unavailable",
                            announcement_source::soundfonts))
        return;
    auto* dialog = new SoundFontManagerDialog(*this, _soundfont_manager_context());
    const DialogDestroyer destroyer{dialog};
    dialog->ShowModal();
    dialog->retire();
}

}  // namespace brisel
