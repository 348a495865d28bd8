#include "brisel/ui/main_frame.hpp"
#include "brisel/ui/platform_windows.hpp"
#include "brisel/ui/main_frame_practice_window.hpp"

#include "brisel/analysis/music_dictionary.hpp"
#include "brisel/housekeeping/housekeeping.hpp"
#include "brisel/foundations/paths.hpp"
#include "brisel/ui/platform_accessibility.hpp"
#include "brisel/base/version.hpp"
#include "crash_log.hpp"

#include "brisel/support/text.hpp"

#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/splitter.h>
#include <wx/statusbr.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brisel {

namespace {

// Runs one step of closing (or the start-up housekeeping); a failure is
// logged and the next step still runs.
template <class Step>
void close_step(Step&& step) {
    try {
        step();
    } catch (...) {
        crash_log::log_current_exception();
    }
}

// Runs a save; what the user is told when it fails ("Settings could not be
// saved: No space left on device."), in the system's own words for the cause.
template <class Save>
std::optional<std::string> save_failure(std::string_view what, Save&& save) {
    try {
        save();
        return std::nullopt;
    } catch (const std::filesystem::filesystem_error& error) {
        return std::string(what) + " could not be saved: " + error.code().message() + ".";
    }
}

constexpr std::string_view SETTINGS = "Settings";
constexpr std::string_view PRACTICE_RECORDS = "Practice records";

}  // namespace

MainFrame::MainFrame(MainFrameServices services)
    : services_(std::move(services)),
      preferences_store(paths::preferences_path()),
      preferences(preferences_store.load()),
      navigation_formatter(preferences.navigation_verbosity) {
    const std::string title = std::string(PRODUCT_NAME) + " " + std::string(VERSION);
    Create(nullptr, wxID_ANY, wxString::FromUTF8(title), wxDefaultPosition,
           wxSize(preferences.window_width, preferences.window_height), wxDEFAULT_FRAME_STYLE,
           wxString::FromUTF8(std::string(PRODUCT_NAME) + " main window"));

    playback_speed = _validated_playback_speed(preferences.playback_speed);
    gps_level = std::clamp(preferences.gps_level, 0, 2);

    practice = std::make_unique<PracticeStore>(paths::practice_path(), *services_.clock);
    player = services_.make_player();
    playback_follower = std::make_unique<PlaybackFollower>(*services_.main_thread, alive_);
    speech = std::make_unique<SpeechService>(*services_.screen_reader_kit, *services_.clock);
    braille_output = std::make_unique<BrailleService>(*services_.screen_reader_kit);
    const nlohmann::json refresh_interval = preferences.braille_refresh_interval;
    // Nothing to show yet: the display stays the screen reader's.
    braille_output->hold(false);
    // The line goes out with the display's cursor on the current event.
    braille_keep_alive = std::make_unique<BrailleKeepAlive>(
        [this](const std::string& text) {
            braille_output->display(text, live_braille ? live_braille->cursor_for(text) : std::nullopt);
        },
        *services_.main_thread, refresh_interval);
    braille_keep_alive->configure(preferences.live_braille_enabled, refresh_interval);
    live_braille = std::make_unique<LiveBrailleController>(
        *braille_output, LiveBrailleSettings{.width = preferences.braille_cell_width,
                                             .rolling = preferences.braille_rolling_context,
                                             .keep_alive = braille_keep_alive.get(),
                                             .error_log = [this](const std::string& message) {
                                                 _log_braille_failure(message);
                                             }});
    live_braille->configure(preferences.live_braille_enabled, preferences.braille_cell_width,
                            preferences.braille_rolling_context);
    // Called on the MIDI driver's thread, which only posts to the main thread.
    midi = services_.make_midi_input([this](const MidiMessage& message) { _midi_message_from_thread(message); });
    earcons = services_.make_earcons(paths::application_directory() / "sounds");
    music_dictionary::reference();  // read once, at start-up
    // A tidy-up must never stop the program: a failure (a state file that
    // cannot be written, a data folder that cannot be listed) is logged and
    // start-up goes on.
    close_step([&] { _housekeeper().automatic_housekeeping(); });

    _bind_commands();
    _build_menu();
    _build_ui();
    _bind_events();
    platform_accessibility::mark_as_status_bar(*CreateStatusBar(1));
    announcer = std::make_unique<AnnouncementService>(
        *speech, [this](const std::string& text) { _set_status_text(text); },
        [this](const std::string& text) { _set_details_text(text); });
    _make_practice_coach();

    _install_braille_dialog_hook();
    _set_status_text("Open a MusicXML or MIDI file to begin.");
    _restore_soundfont();
    platform_windows::lay_out_before_first_show(*this);
    CentreOnScreen();
    _reopen_midi_device();
}

MainFrame::~MainFrame() {
    alive_.reset();
    _remove_braille_dialog_hook();
    // A load still running is asked to stop: its thread holds nothing of the
    // frame, and a result finds the alive token expired. A running braille
    // export still writes its file. The background workers join both before
    // the program ends.
    loading_stop_.request_stop();
}

void MainFrame::_bind_window_commands() {
    // Leaving goes through the same close handling as the close button.
    commands_.bind(Command::exit, [this] { Close(); });
}

void MainFrame::_restore_soundfont() {
    const std::filesystem::path soundfont = preferences.last_soundfont;
    std::error_code error;
    if (soundfont.empty() || !std::filesystem::is_regular_file(soundfont, error)) return;
    // Loaded in the background: the window opens and reads at once, and plays
    // once the SoundFont is in. Its line goes in the status bar only while
    // that still shows what it showed at the start: a newer line (the MIDI
    // device reopened just after, a score opened meanwhile) is not hidden by
    // an older event.
    const wxString shown = GetStatusBar()->GetStatusText();
    const auto show = [shown](MainFrame& frame, const std::string& text) {
        if (frame.GetStatusBar()->GetStatusText() == shown) frame._set_status_text(text);
    };
    _load_soundfont_in_background(
        soundfont,
        [show, name = soundfont.filename().string()](MainFrame& frame, const std::filesystem::path&) {
            show(frame, "Ready. SoundFont " + name + " restored.");
        },
        [show](MainFrame& frame, const std::string& message, bool no_audio_output) {
            // Not said aloud at start-up, but shown: every play would be refused.
            if (no_audio_output) show(frame, message);
            // Any other failure: the program runs without sound, and the same
            // file is tried at the next start.
        });
}

void MainFrame::_reopen_midi_device() {
    const std::string device = preferences.midi_input_device;
    if (device.empty()) return;
    try {
        midi->open(device);
        _set_status_text("MIDI input " + device + " connected.");
    } catch (const MidiInputError&) {
        // Not tried again at the next start; the empty name is saved with the next save.
        preferences.midi_input_device.clear();
    }
}

void MainFrame::_save_preferences() {
    // A failed save keeps the record in memory for the next save; the file
    // stays as it was. The failure is said after what the command says.
    const auto failure = save_failure(SETTINGS, [&] { preferences_store.save(preferences); });
    if (!failure) return;
    post_if_alive(*services_.main_thread, alive_, [this, text = *failure] {
        announcer->announce(text, from_source(announcement_source::settings, /*interrupt=*/false));
    });
}

void MainFrame::_store_window_state() {
    const wxSize size = GetSize();
    preferences.window_width = std::max(size.GetWidth(), MINIMUM_STORED_WIDTH);
    preferences.window_height = std::max(size.GetHeight(), MINIMUM_STORED_HEIGHT);
}

void MainFrame::on_close(wxCloseEvent& event) {
    // Each step runs even when an earlier one fails, so that the window's
    // state is saved and every device is let go whatever happened.
    close_step([&] { braille_keep_alive->stop(); });
    close_step([&] { score_view->clear(); });
    close_step([&] { _store_window_state(); });
    close_step([&] { preferences.visual_splitter_position = splitter->GetSashPosition(); });
    close_step([&] {
        preferences.playback_speed = playback_speed;
        preferences.gps_level = gps_level;
        preferences.navigation_verbosity = navigation_formatter.mode();
    });
    // What cannot be saved now is lost with the window: the user is told once, in one box.
    std::vector<std::string> unsaved;
    close_step([&] {
        if (auto failure = save_failure(SETTINGS, [&] { preferences_store.save(preferences); }))
            unsaved.push_back(std::move(*failure));
    });
    close_step([&] {
        // Records whose save failed (a full disk) get one more try: space may have been freed since.
        if (!practice->has_unsaved_changes()) return;
        if (auto failure = save_failure(PRACTICE_RECORDS, [&] { practice->save(); }))
            unsaved.push_back(std::move(*failure));
    });
    if (!unsaved.empty()) {
        close_step([&] {
            wxMessageBox(wxString::FromUTF8(join(unsaved, "\n")), "Not saved", wxOK | wxICON_ERROR, this);
        });
    }
    close_step([&] { _housekeeper().automatic_housekeeping(); });
    close_step([&] { midi->close(); });
    close_step([&] { player->close(); });
    close_step([&] { earcons->close(); });
    alive_.reset();  // whatever is still posted to the frame is dropped from now on
    event.Skip();  // the default handler destroys the frame, which ends the event loop
}

}  // namespace brisel
