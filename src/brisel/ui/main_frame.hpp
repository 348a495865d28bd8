// The main window: the program's one top-level window and the owner of
// everything the program holds for its lifetime (the preferences, the speech,
// braille, sound, MIDI input and practice services), of the open score with
// its analysis, and of the cursor and the reading state of that score.
//
// The class is split by subject over several files: main_frame.cpp (building
// and closing), main_frame_layout.cpp (panes), main_frame_menu.cpp (menu bar),
// main_frame_loading.cpp (opening a score), main_frame_recent.cpp (recent
// scores) and main_frame_cursor.cpp (the cursor). The commands of the other
// subsystems are further methods in files of their own and share the fields
// below directly, as the frame's own methods do.
//
// Everything here runs on the main thread; the one background thread, the
// loading thread, touches no field and posts its result through the frame's
// alive token, so a result that arrives after the window closed is dropped.
#pragma once

#include "brisel/accessibility.hpp"
#include "brisel/braille_keepalive.hpp"
#include "brisel/navigation_wording.hpp"
#include "brisel/playback_follow.hpp"
#include "brisel/practice.hpp"
#include "brisel/practice_session.hpp"
#include "brisel/preferences.hpp"
#include "brisel/ui/main_frame_services.hpp"
#include "brisel/ui/score_navigator.hpp"

#include <wx/frame.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

class wxMenu;
class wxMenuItem;
class wxSplitterWindow;
class wxTextCtrl;

namespace brisel {

class MainFrame : public wxFrame {
    // First in, last out: every service below uses these parts.
    const MainFrameServices services_;

public:
    static constexpr std::string_view PRODUCT_NAME = "Bexmoor Lirovel";
    static constexpr int MINIMUM_STORED_WIDTH = 700;
    static constexpr int MINIMUM_STORED_HEIGHT = 500;

    // Builds the complete window and every service, not yet shown. Only the
    // restoring of the last SoundFont and MIDI device catches its failures;
    // any other error reaches the caller.
    explicit MainFrame(MainFrameServices services);
    ~MainFrame() override;

    // --- Building and closing (main_frame.cpp) ---

    // Writes the preferences at once; a file-system error is ignored.
    void _save_preferences();
    void on_close(wxCloseEvent& event);

    // --- Layout (main_frame_layout.cpp) and menus (main_frame_menu.cpp) ---

    void _build_menu();
    void _build_ui();
    void _bind_events();
    void _set_status_text(const std::string& text);
    void _set_details_text(const std::string& text);

    // --- Opening and loading a score (main_frame_loading.cpp) ---

    void on_open(wxCommandEvent& event);
    // Starts loading the file and returns at once; refused while a load runs.
    void open_score_path(const std::filesystem::path& path);
    void _finish_score_load(const std::filesystem::path& path, std::shared_ptr<const ScoreDocument> loaded_document,
                            std::shared_ptr<const ScoreAnalysis> loaded_analysis);
    void _finish_score_load_error(const std::filesystem::path& path, const std::string& error_text);
    void _populate_events();

    // --- Recent scores (main_frame_recent.cpp) ---

    void _remember_recent_score(const std::filesystem::path& path);
    void _rebuild_recent_menu();
    void on_clear_recent_scores(wxCommandEvent& event);

    // --- The cursor (main_frame_cursor.cpp) ---

    // The event under the cursor, or null.
    const ScoreEvent* current_event() const;
    // Shows the current event's context (and `extra` below it) in the details
    // pane and its brief description in the status bar.
    void _update_details(const std::string& extra = "");
    // Puts the cursor on the event at `index` (clamped) and shows it in the
    // details pane, the status bar, the navigator and the engraved view,
    // silently: no cue, braille, speech or playing. The first selection after
    // a load, and the cursor following a playback, move it so.
    void _place_cursor(int index);

    // --- Preferences ---
    PreferencesStore preferences_store;
    Preferences preferences;

    // --- The open score and its reading state ---
    std::shared_ptr<const ScoreDocument> document;
    std::shared_ptr<const ScoreAnalysis> analysis;
    int curiosity_index = 0;
    int _harmony_index = -1;
    int _harmony_level = 0;
    int current_index = -1;  // -1: no current event
    int chord_note_index = 0;
    std::set<int> bookmarks;
    std::string last_search;
    std::vector<int> search_matches;
    int search_match_position = -1;

    // --- Working settings, written back at close ---
    double playback_speed = 1.0;
    int gps_level = 1;
    NavigationAnnouncementFormatter navigation_formatter;

    bool _loading = false;

    // --- Services ---
    std::unique_ptr<PracticeStore> practice;
    std::unique_ptr<FluidSynthPlayer> player;
    // Raised by every play the cursor follows and by Stop: reports of an
    // older play never move the cursor.
    std::unique_ptr<PlaybackFollower> playback_follower;
    std::unique_ptr<SpeechService> speech;
    std::unique_ptr<BrailleService> braille_output;
    std::unique_ptr<BrailleKeepAlive> braille_keep_alive;
    std::unique_ptr<MidiInputService> midi;
    std::unique_ptr<PracticeSession> practice_session;  // the running guided session, if any
    std::unique_ptr<EarconPlayer> earcons;
    std::unique_ptr<AnnouncementService> announcer;

    // --- Controls (owned by the window tree) ---
    wxMenuItem* open_item = nullptr;
    wxMenu* recent_menu = nullptr;
    ScoreNavigatorControl* score_navigator = nullptr;
    wxSplitterWindow* splitter = nullptr;
    ScoreView* score_view = nullptr;
    wxTextCtrl* details = nullptr;

private:
    void _restore_soundfont();
    void _reopen_midi_device();
    void _store_window_state();
    // Stops what belongs to the score being replaced: its playback and a
    // running practice session, so that none of their reports reaches the new one.
    void _end_score_activity();
    void _on_recent_score(wxCommandEvent& event);
    void _join_finished_load();

    // Expires when the window closes: results posted after that are dropped.
    AliveToken alive_ = make_alive_token();
    std::thread loading_thread_;
};

}  // namespace brisel
