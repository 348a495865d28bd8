// The main window: the program's one top-level window and the owner of
// everything the program holds for its lifetime (the preferences, the speech,
// braille, sound, MIDI input and practice services), of the open score with
// its analysis, and of the cursor and the reading state of that score.
//
// The class is split by subject over several files: main_frame.cpp (building
// and closing), main_frame_layout.cpp (panes), main_frame_menu.cpp (menu bar),
// main_frame_loading.cpp (opening a score), main_frame_recent.cpp (recent
// scores), main_frame_cursor.cpp (what the cursor uses of the window; the
// cursor and its moves are the ScoreCursor base), main_frame_keys.cpp (the key
// dispatcher), main_frame_commands.cpp (which handler runs each command) and
// main_frame_palette.cpp (command palette and keyboard help). The commands of
// the other subsystems are further methods in files of their own, each file
// binding its commands in the registry, and share the fields below directly,
// as the frame's own methods do.
//
// Everything here runs on the main thread; the one background thread, the
// loading thread, touches no field and posts its result through the frame's
// alive token, so a result that arrives after the window closed is dropped.
#pragma once

#include "brisel/speech_braille/accessibility.hpp"
#include "brisel/speech_braille/braille_keepalive.hpp"
#include "brisel/analysis/conductor.hpp"
#include "brisel/navigation/key_dispatcher.hpp"
#include "brisel/speech_braille/live_braille.hpp"
#include "brisel/navigation/main_window_commands.hpp"
#include "brisel/navigation/menu_table.hpp"
#include "brisel/speech_braille/navigation_wording.hpp"
#include "brisel/sound/playback_follow.hpp"
#include "brisel/practice/practice.hpp"
#include "brisel/practice/practice_coach.hpp"
#include "brisel/foundations/preferences.hpp"
#include "brisel/housekeeping/housekeeping.hpp"
#include "brisel/navigation/score_cursor.hpp"
#include "brisel/ui/command_registry.hpp"
#include "brisel/ui/main_frame_services.hpp"
#include "brisel/ui/score_navigator.hpp"

#include <wx/frame.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <stop_token>
#include <utility>
#include <vector>

class wxMenu;
class wxMenuItem;
class wxSplitterWindow;
class wxTextCtrl;

class wxModalDialogHook;

namespace test_support {
class MainFrameInside;
}

namespace brisel {

// What the dialogs use of the window (each in its dialog's header).
struct DiagnosticsContext;
struct DiagnosticsFacts;
struct MidiDevicesContext;
struct OrvessaContext;
struct SoundFontManagerContext;
struct StorageManagerContext;

class MainFrame : public wxFrame, public ScoreCursor {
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
    void _set_status_text(const std::string& text) override;
    void _set_details_text(const std::string& text) override;

    // --- Opening and loading a score (main_frame_loading.cpp) ---

    void on_open(wxCommandEvent& event);
    // Said once when a load takes longer than this, so that a long silence
    // after "Loading …" is not taken for a hang.
    static constexpr double STILL_LOADING_SECONDS = 3.0;
    // Starts loading the file and returns at once; refused while a load runs.
    // `after_announcement`: "Loading …" waits for what is being said (a
    // download's result) instead of cutting it off.
    void open_score_path(const std::filesystem::path& path, bool after_announcement = false);
    // `braille_line`, when given, worked out the new score's first braille
    // line on the loading thread; the live line takes its translations over.
    void _finish_score_load(const std::filesystem::path& path, std::shared_ptr<const ScoreDocument> loaded_document,
                            std::shared_ptr<const ScoreAnalysis> loaded_analysis,
                            std::shared_ptr<LiveBrailleController> braille_line = nullptr,
                            std::shared_ptr<const ScoreSearch> loaded_search = nullptr);
    void _finish_score_load_error(const std::filesystem::path& path, const std::string& error_text);
    void _populate_events();

    // --- Recent scores (main_frame_recent.cpp) ---

    void _remember_recent_score(const std::filesystem::path& path);
    void _rebuild_recent_menu();
    void on_clear_recent_scores(wxCommandEvent& event);

    // --- The cursor: current_event, _select_index, _update_details, the moves
    // and the cursor fields come from ScoreCursor ---

    // The solo and mute menu marks show the state of the current event's
    // part and staff (main_frame_playback.cpp).
    void _sync_mix_menu() override;
    // Plays the current event through solo and mute (main_frame_playback.cpp).
    void _play_current_note_or_chord() override;

    // --- Playback commands, solo and mute, SoundFont choice (main_frame_playback.cpp) ---

    // A part and staff of the score (part index, staff number): what solo and mute act on.
    using MixTarget = std::pair<int, int>;
    // The speed the window starts with: within 0.25 to 2.0 (the slowest and
    // fastest speeds offered), 1.0 for a stored value that is not a number.
    static double _validated_playback_speed(double stored);

    // Starts a play that the cursor follows silently; throws PlaybackError
    // when the player refuses it. `on_complete` runs on the main thread when
    // the play ends by itself and no newer play or Stop came in between.
    void _play_events_following_cursor(std::vector<ScoreEvent> events, double bpm, bool repeat = false,
                                       std::function<void()> on_complete = {});
    // The same for a list that `start` hands the player with the options
    // given; `sounds` says whether anything of the list sounds.
    void _start_followed_play(bool sounds, double bpm, bool repeat, std::function<void()> on_complete,
                              const std::function<void(PlayOptions)>& start);
    // A position report of the play numbered `generation`: moves the cursor
    // there silently when that play is still the newest.
    void _follow_playback_position(int index, std::uint64_t generation);
    void on_stop_playback(wxEvent& event);
    void _play_from_current();
    void _play_measure(std::optional<int> staff_number = std::nullopt);
    void on_loop_measure(wxEvent& event);
    // The tempo of a play from the cursor: the last tempo mark at or before
    // its measure (120 without one) times the playback speed.
    double _current_bpm() const;
    // Runs `action`; a failure plays the "error" cue, is spoken and shown.
    // True when the action ran without failing.
    bool _safe_play(const std::function<void()>& action);
    void on_set_playback_speed(wxEvent& event);
    void on_toggle_play_on_navigation(wxEvent& event);

    static MixTarget _event_mix_target(const ScoreEvent& event);
    // What solo and mute let through, as a value: a list can be filtered by
    // it on the player's thread while the window changes its own.
    struct MixFilter {
        std::optional<MixTarget> solo;
        std::set<MixTarget> muted;
        bool lets_through(const ScoreEvent& event) const;
        std::vector<ScoreEvent> filtered(std::span<const ScoreEvent> events) const;
    };
    MixFilter _mix_filter() const { return {_solo_target, _muted_targets}; }
    std::optional<MixTarget> _current_mix_target() const;
    std::string _mix_target_name(std::optional<MixTarget> target = std::nullopt) const;
    // The events that solo and mute let through, in their order.
    std::vector<ScoreEvent> _filter_playback_events(std::span<const ScoreEvent> events) const;
    void on_toggle_solo(wxEvent& event);
    void on_toggle_mute(wxEvent& event);

    void on_choose_soundfont(wxEvent& event);
    // Starts loading the file chosen in the SoundFont dialog and returns at
    // once; once it has loaded it is remembered for the next start and the
    // window says so. The loaded SoundFont sounds until then, and stays when
    // the new one fails.
    void _load_chosen_soundfont(const std::filesystem::path& chosen);
    // Loads `path` into the player on a background thread. On the main
    // thread, `loaded` then gets the file as loaded (absolute, links
    // resolved), or `failed` the message and whether no audio output could be
    // opened. A load overtaken by a later one reports nothing (its
    // failure neither): the later one is what the user chose.
    using SoundFontLoaded = std::function<void(MainFrame&, const std::filesystem::path& loaded)>;
    using SoundFontFailed = std::function<void(MainFrame&, const std::string& message, bool no_audio_output)>;
    void _load_soundfont_in_background(const std::filesystem::path& path, SoundFontLoaded loaded,
                                       SoundFontFailed failed);
    void _chosen_soundfont_loaded(const std::filesystem::path& chosen, const std::filesystem::path& loaded);
    void _chosen_soundfont_failed(const std::string& message, bool no_audio_output);

private:
    // Where the newest followed play began, then each event it reached; -1: none.
    int _playback_last_index = -1;
    std::optional<MixTarget> _solo_target;
    std::set<MixTarget> _muted_targets;
    // True while a followed play that sounds holds the braille keep-alive's re-sends.
    bool _braille_paused_for_play = false;

public:

    // --- Keys, commands, palette and help ---

    // The score navigator's key hook: runs what the key dispatcher finds for
    // the key; any other key passes on to the menus and the navigator.
    void on_key(wxKeyEvent& event);
    void on_command_palette(wxEvent& event);
    void on_show_commands(wxEvent& event);

    // Runs the command as its menu item or palette entry does.
    void run_command(Command command, wxEvent& event) const { commands_.run(command, event); }
    const CommandRegistry& command_registry() const { return commands_; }

    // --- Reading commands (main_frame_reading.cpp; windows in readonly_text_window.cpp) ---

    // Modal windows showing a long text, destroyed when closed.
    void _show_readonly_text(const std::string& title, const std::string& name, const std::string& text);
    void _show_text_dialog(const std::string& title, const std::string& text, const std::string& control_name);
    // Information keys m, n, d, t, k, v and a; nothing without an event.
    void _announce_information(char key);
    void on_set_navigation_verbosity(wxEvent& event, const std::string& mode);
    void on_cycle_navigation_verbosity(wxEvent& event);
    void on_repeat_announcement(wxEvent& event);
    void on_show_history(wxEvent& event);
    void on_where_am_i(wxEvent& event);
    void on_explain_this(wxEvent& event);
    void on_context_mode(wxEvent& event);
    void on_recognise_harmony(wxEvent& event);
    void on_curiosity(wxEvent& event);
    void on_find_similar(wxEvent& event);
    void on_score_summary(wxEvent& event);
    void on_score_statistics(wxEvent& event);
    void on_find(wxEvent& event);
    void on_find_next(wxEvent& event);
    void _find_next();
    void on_toggle_bookmark(wxEvent& event);
    void on_next_bookmark(wxEvent& event);

    // --- Braille commands (main_frame_braille_commands.cpp) ---

    // Asks where to write the open score as a BRF file and exports it on a
    // thread of its own; several exports may run, but never two to one file.
    void on_export_brf(wxEvent& event);
    // What writes a BRF file; a test may replace it (empty: export_score_to_brf).
    using BrfExporter =
        std::function<std::filesystem::path(const ScoreDocument& document, const std::filesystem::path& destination)>;

private:
    BrfExporter brf_exporter;

public:
    void _finish_brf_export(const std::filesystem::path& output);
    void _finish_brf_error(const std::string& message);
    void on_focused_braille(wxEvent& event);
    void on_toggle_live_braille(wxEvent& event);
    // The live braille settings dialog; on OK the four values are stored,
    // applied and announced, on any other end nothing changes.
    void on_live_braille_settings(wxEvent& event);
    // The one step behind the live braille switch and its settings: hands the
    // preferences to the controller and the keep-alive, saves them, and shows
    // the cursor's line or blanks the display once.
    void _apply_live_braille_preferences();

    // --- Music reference window (music_reference_window.cpp) ---
    void on_music_dictionary(wxEvent& event);

    // --- The score library and the SoundFont library (main_frame_catalogue.cpp) ---

    // Opens the score library, or says why it cannot when no key is configured.
    void on_open_orvessa(wxEvent& event);
    // Opens the SoundFont manager, or says why it cannot when no key is configured.
    void on_manage_soundfonts(wxEvent& event);
    // What each window uses of this one.
    OrvessaContext _orvessa_context();
    SoundFontManagerContext _soundfont_manager_context();

    // --- Storage manager and diagnostics (main_frame_housekeeping.cpp) ---
    void on_storage_manager(wxEvent& event);
    void on_system_diagnostics(wxEvent& event);
    // The data folder's measurer and cleaner, on the frame's clock and `housekeeping_files`.
    housekeeping::Housekeeper _housekeeper() const;
    // What the storage windows delete and list through; a test may make a path fail.
private:
    const housekeeping::FileOperations* housekeeping_files = &housekeeping::real_file_operations();

public:
    // What each window uses of this one.
    StorageManagerContext _storage_manager_context();
    DiagnosticsContext _diagnostics_context();
    // The running program as the diagnostics report tells it.
    DiagnosticsFacts _diagnostics_facts() const;

    // --- Settings (main_frame_settings.cpp) ---

    // Closes the MIDI input, opens the named port unless the name is empty
    // (the same device is closed and opened again), then stores the name and
    // saves the preferences. Throws MidiInputError; the previous input is
    // closed by then, and the stored name and the file keep their old values.
    void set_midi_device(const std::string& device);
    MidiDevicesContext _midi_devices_context();

    // --- MIDI keyboard and teacher mode (main_frame_midi.cpp) ---

    void on_midi_devices(wxEvent& event);
    // The MIDI devices dialog over the ports a worker listed (or why it could not).
    void _show_midi_devices(std::optional<std::vector<std::string>> listed, std::optional<std::string> listing_failure);
    // The MIDI driver's thread: only posts the message to the main thread.
    void _midi_message_from_thread(const MidiMessage& message);
    // Sounds the key at once and collects note-ons for the next report.
    void _handle_midi_message(const MidiMessage& message);
    // (Re)starts the 90 ms quiet period after which the group is reported.
    void _schedule_midi_report();
    // Names the collected group and hands it on: the practice coach or speech.
    void _report_midi_notes();
    // Engraved-view highlight ("current", "waiting", "correct", "incorrect",
    // "listening"); a failure, or no view, is ignored.
    void _set_score_highlight(const std::string& state);

private:
    std::set<int> _midi_recent;  // every note struck since the last report
    std::optional<Scheduler::TaskId> _midi_speech_timer;

public:
    // --- Practice records and guided sessions (main_frame_practice.cpp) ---

    void on_record_attempt(wxEvent& event);
    void on_record_mistake(wxEvent& event);
    void on_toggle_rehearsal(wxEvent& event);
    void on_next_rehearsal(wxEvent& event);
    void on_practice_report(wxEvent& event);
    void on_start_practice_session(wxEvent& event);
    void on_stop_practice_session(wxEvent& event);
    void on_repeat_practice_prompt(wxEvent& event);

private:
    // Window tests reach the fields through their one harness.
    friend class test_support::MainFrameInside;

    // --- Preferences ---
    PreferencesStore preferences_store;
    Preferences preferences;

    // --- The open score and its reading state ---
    std::shared_ptr<const ScoreDocument> document;
    std::shared_ptr<const ScoreAnalysis> analysis;
    std::optional<Conductor> conductor;  // the explanations of the open score, made after each load
    int curiosity_index = 0;
    std::set<int> bookmarks;
    std::string last_search;  // stripped; the matches are found afresh at every find
    // The open score's search texts, and the document they were made from.
    std::shared_ptr<const ScoreSearch> score_search;
    std::shared_ptr<const ScoreDocument> score_search_document;

    // --- Working settings, written back at close ---
    double playback_speed = 1.0;
    int gps_level = 1;
    NavigationAnnouncementFormatter navigation_formatter;

    bool _loading = false;
    // SoundFont loads started and not yet reported back; the number of the latest one.
    int _soundfont_loads_pending = 0;
    // The MIDI devices command is listing the ports.
    bool _midi_listing_running = false;
    std::uint64_t _soundfont_load_number = 0;

    // --- Services ---
    std::unique_ptr<PracticeStore> practice;
    // Shared with the threads that load SoundFonts into it, which may end
    // after the window has gone.
    std::shared_ptr<FluidSynthPlayer> player;
    // Raised by every play the cursor follows and by Stop: reports of an
    // older play never move the cursor.
    std::unique_ptr<PlaybackFollower> playback_follower;
    std::unique_ptr<SpeechService> speech;
    std::unique_ptr<BrailleService> braille_output;
    std::unique_ptr<BrailleKeepAlive> braille_keep_alive;
    std::unique_ptr<LiveBrailleController> live_braille;
    std::unique_ptr<MidiInputService> midi;
    std::unique_ptr<EarconPlayer> earcons;
    std::unique_ptr<AnnouncementService> announcer;
    // Teacher mode, guided sessions and the practice diary's writes; it
    // uses the services above and goes before them.
    std::unique_ptr<PracticeCoach> coach;

    // --- Controls (owned by the window tree) ---
    wxMenuItem* open_item = nullptr;
    wxMenu* recent_menu = nullptr;
    wxMenuItem* play_on_navigation_item = nullptr;
    wxMenuItem* solo_item = nullptr;
    wxMenuItem* mute_item = nullptr;
    wxMenuItem* live_braille_item = nullptr;
    std::map<std::string, wxMenuItem*> navigation_verbosity_items;  // by verbosity mode
    ScoreNavigatorControl* score_navigator = nullptr;
    wxSplitterWindow* splitter = nullptr;
    ScoreView* score_view = nullptr;
    wxTextCtrl* details = nullptr;

protected:
    // What the cursor uses of the window (main_frame_cursor.cpp).
    const ScoreDocument* _cursor_document() const override { return document.get(); }
    // The analysis made at load counted them once: a count per move would read
    // every event of a long score at every key.
    int _cursor_measure_count() const override {
        if (conductor && &conductor->document() == document.get())
            return static_cast<int>(conductor->analysis().lookup().measure_count());
        return ScoreCursor::_cursor_measure_count();
    }
    bool _cursor_plays_on_navigation() const override { return preferences.play_on_navigation; }
    SpeechService& _cursor_speech() override { return *speech; }
    AnnouncementService& _cursor_announcer() override { return *announcer; }
    EarconPlayer& _cursor_earcons() override { return *earcons; }
    NavigationAnnouncementFormatter& _cursor_formatter() override { return navigation_formatter; }
    void _show_event_in_navigator(const ScoreEvent* event) override;
    void _describe_event_for_screen_reader(std::string_view text) override;
    void _show_event_in_score_view(const ScoreEvent& event) override;
    void _show_braille_line(const ScoreEvent& event) override;
    void _force_braille_context(const ScoreEvent& event) override;

private:
    // One entry of the menu table, appended to `menu` (main_frame_menu.cpp).
    void _append_menu_entry(wxMenu& menu, const MenuEntry& entry);
    wxMenu* _build_verbosity_menu();
    // Ctrl+Alt+B: sends the braille line again when there is one.
    void _refresh_live_braille();

    // Every command and what runs it, for the menus, the palette and the
    // keys. Each part of the window binds its own commands in its own file
    // (main_frame_commands.cpp calls them all), before the menus are built.
    CommandRegistry commands_;
    void _bind_commands();
    void _bind_window_commands();
    void _bind_loading_commands();
    void _bind_palette_commands();
    void _bind_cursor_commands();
    void _bind_playback_commands();
    void _bind_reading_commands();
    void _bind_braille_commands();
    void _bind_music_reference_commands();
    void _bind_catalogue_commands();
    void _bind_housekeeping_commands();
    void _bind_midi_commands();
    void _bind_practice_commands();

    // The braille display shared with the screen reader (main_frame_braille.cpp).
    void _log_braille_failure(const std::string& message);
    void _take_braille_display();
    void _give_back_braille_display();
    void _on_navigator_focus(bool focused);
    void _on_menu_open(bool open);
    void _on_dialog(bool open);
    void _install_braille_dialog_hook();
    void _remove_braille_dialog_hook();
    bool _navigator_focused = false;
    bool _menu_open = false;
    bool _navigator_before_dialog = false;
    int _open_dialogs = 0;
    std::unique_ptr<wxModalDialogHook> braille_dialog_hook_;

public:
    // The live braille check item's handler: saves the choice, shows or
    // clears the line and says "Live Braille music on." or "… off.".
    void _set_live_braille_enabled(bool enabled);

private:

    // The coach's view of the window (main_frame_practice.cpp).
    class PracticeWindow;
    std::unique_ptr<PracticeWindow> practice_window_;
    void _make_practice_coach();

    void _restore_soundfont();
    void _reopen_midi_device();
    // The braille keep-alive rests only while a followed play sounds: when
    // that play ends in any way, it resumes and, with live braille on, the
    // line of the event where the cursor stopped is shown.
    void _end_braille_pause_of_play(bool show_line = true);
    // The player's stop alone, for commands that end a play without Stop.
    void _stop_player();
    void _store_window_state();
    // Stops what belongs to the score being replaced: its playback and a
    // running practice session, so that none of their reports reaches the new one.
    void _end_score_activity();
    void _on_recent_score(wxCommandEvent& event);
    void _say_still_loading(const std::filesystem::path& path);
    void _end_still_loading_reminder();
    std::optional<Scheduler::TaskId> _still_loading_timer;

    // Expires when the window closes: results posted after that are dropped.
    AliveToken alive_ = make_alive_token();
    // Read by the MIDI driver's thread, which must not touch `alive_` itself.
    const std::weak_ptr<const bool> midi_alive_ = alive_;
    // Asks the running load, if any, to stop (when the window closes).
    std::stop_source loading_stop_;
    // The files being exported; a file stays in the set until its export
    // has reported on the main thread.
    std::set<std::filesystem::path> exports_running_;
};

}  // namespace brisel
