// The braille commands of the main window: the open score exported as a
// braille-ready file on a thread of its own, the braille preview of the
// cursor's event, and the live braille switch. Everything but the export's
// own work runs on the main thread.
#include "brisel/speech_braille/braille_export.hpp"
#include "brisel/support/number_format.hpp"
#include "brisel/support/text.hpp"
#include "brisel/ui/settings_dialogs.hpp"
#include "brisel/ui/dialog_building.hpp"
#include "brisel/ui/message_boxes.hpp"
#include "brisel/ui/file_dialog_path.hpp"
#include "brisel/ui/main_frame.hpp"

#include "brisel/ui/dialog_worker.hpp"

#include <wx/filedlg.h>
#include <wx/menuitem.h>

#include <algorithm>

namespace brisel {

namespace {

namespace source = announcement_source;

constexpr const char* BRF_WILDCARD = "Braille Ready Format (*.brf)|*.brf|Text files (*.txt)|*.txt";
constexpr std::string_view EXPORT_FAILED = "Braille music export failed.";

std::string file_name(const std::filesystem::path& path) { return path.filename().string(); }

// Two spellings of one file are one destination.
std::filesystem::path destination_key(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    return error ? std::filesystem::absolute(path, error).lexically_normal() : resolved;
}

}  // namespace

void MainFrame::_bind_braille_commands() {
    commands_.bind(Command::export_brf, [this](wxEvent& event) { on_export_brf(event); });
    commands_.bind(Command::focused_braille, [this](wxEvent& event) { on_focused_braille(event); });
    commands_.bind(Command::toggle_live_braille, [this](wxEvent& event) { on_toggle_live_braille(event); });
    commands_.bind(Command::live_braille_settings, [this](wxEvent& event) { on_live_braille_settings(event); });
    commands_.bind(Command::refresh_live_braille, [this] { _refresh_live_braille(); });
}

// --- Export of the score as BRF ---

void MainFrame::on_export_brf(wxEvent&) {
    if (!document) {
        announcer->announce("Open a score before exporting Braille music.", from_source(source::braille));
        return;
    }
    const std::string proposed = document->path.stem().string() + ".brf";
    std::filesystem::path destination;
    {
        wxFileDialog dialog(this, "Export Braille music", wxEmptyString, wxString::FromUTF8(proposed), BRF_WILDCARD,
                            wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        if (dialog.ShowModal() != wxID_OK) return;
        destination = file_dialog_path(dialog.GetPath());
        // GTK's chooser can report a name it was given but no whole path yet.
        if (destination.empty()) {
            destination = file_dialog_path(dialog.GetDirectory()) / file_dialog_path(dialog.GetFilename());
        }
    }
    if (destination.filename().empty()) return;
    // Two threads writing one file would race over its temporary file and
    // leave either result; another destination runs side by side.
    const std::filesystem::path key = destination_key(destination);
    if (exports_running_.contains(key)) {
        announcer->announce("Braille music is already being exported to " + file_name(destination) + ".",
                            from_source(source::braille));
        return;
    }
    _set_status_text("Exporting Braille music to " + file_name(destination) + "\u2026");
    speech->speak("Exporting Braille music.", {.interrupt = true, .source = std::string(source::braille)});

    exports_running_.insert(key);
    // The thread gets copies of all it uses, so that it may outlive the window.
    // Every end, whatever failed, is reported, so the status bar never keeps
    // the exporting text and the user always hears how it went.
    start_worker<MainFrame>(
        "braille export", services_.main_thread, alive_, *this,
        [exporter = brf_exporter, exported = document, destination, key]() -> WorkerOutcome<MainFrame> {
            const std::filesystem::path output =
                exporter ? exporter(*exported, destination) : export_score_to_brf(*exported, destination);
            return [key, output](MainFrame& frame) {
                frame.exports_running_.erase(key);
                frame._finish_brf_export(output);
            };
        },
        "Could not write " + file_name(destination) + ".",
        [key](MainFrame& frame, const std::string& message) {
            frame.exports_running_.erase(key);
            frame._finish_brf_error(message);
        });
}

void MainFrame::_finish_brf_export(const std::filesystem::path& output) {
    announcer->announce("Braille music exported to " + file_name(output) +
                            ". Automated transcription should be proofread before embossing.",
                        from_source(source::braille));
}

void MainFrame::_finish_brf_error(const std::string& message) {
    earcons->play("error");
    // The status bar says it whoever reads the box.
    _set_status_text(std::string(EXPORT_FAILED));
    show_error_box(this, message, "Braille export failed",
                   [&] { announcer->announce(EXPORT_FAILED, from_source(source::braille)); });
}

void MainFrame::_refresh_live_braille() {
    const bool refreshed = braille_keep_alive->refresh_now();
    announcer->announce(refreshed ? "Live Braille refreshed." : "No live Braille viewport is available.",
                        {.source = std::string(source::settings)});
}

// --- Focused item in braille ---

void MainFrame::on_focused_braille(wxEvent&) {
    const ScoreEvent* event = current_event();
    if (!document || !event) {
        announcer->announce("No note, chord, or rest is selected.", from_source(source::braille));
        return;
    }
    FocusedBraille preview;
    try {
        preview = focused_item_to_braille(*document, *event);
    } catch (const std::exception& error) {
        // Any failure of the translation is a failed preview, not a lost command.
        earcons->play("error");
        const std::string failed = "Could not translate the focused item into Braille music.";
        _set_status_text(failed);
        show_error_box(this, error.what(), "Braille preview failed",
                       [&] { announcer->announce(failed, from_source(source::braille)); });
        return;
    }
    std::string short_preview = preview.ascii_braille;
    std::replace_if(short_preview.begin(), short_preview.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    short_preview = trim(short_preview);
    announcer->announce("Braille for " + event->event_name() + ": " +
                            (short_preview.empty() ? std::string("no cells produced") : short_preview) + ".",
                        from_source(source::braille));
    _show_readonly_text("Focused item in Braille music", "Focused Braille music", preview.display_text(*event));
}

// --- Live braille ---

void MainFrame::on_toggle_live_braille(wxEvent&) { _set_live_braille_enabled(live_braille_item->IsChecked()); }

void MainFrame::on_live_braille_settings(wxEvent&) {
    auto* dialog = new LiveBrailleSettingsDialog(this, preferences);
    // Destroyed on every path, a failure of a step below included.
    const DialogDestroyer destroyer{dialog};
    if (dialog->ShowModal() != wxID_OK) return;
    preferences.live_braille_enabled = dialog->enabled_value();
    preferences.braille_cell_width = dialog->width_value();
    preferences.braille_rolling_context = dialog->rolling_value();
    preferences.braille_refresh_interval = dialog->refresh_interval_value();
    live_braille_item->Check(preferences.live_braille_enabled);
    _apply_live_braille_preferences();
    announcer->announce("Live Braille music " + std::string(preferences.live_braille_enabled ? "on" : "off") +
                            ". Display width " + counted(preferences.braille_cell_width, "cell") +
                            ". Refresh interval " +
                            counted(general_number(preferences.braille_refresh_interval), "second") + ".",
                        {.source = std::string(source::settings)});
}

}  // namespace brisel
