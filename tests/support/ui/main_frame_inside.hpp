// The one way window tests reach the main window's fields, which are private
// to the window: `inside(frame).document` names the frame's own field.
#pragma once

#include "brisel/ui/main_frame.hpp"

namespace test_support {

// Gives tests direct access to the main window's state by holding a reference to each listed
// field, bound once in the constructor. Nothing is copied: reading gives the frame's present
// value, and assigning changes the frame itself. The inside functions build such an object on the
// spot from a frame reference or pointer, so it is cheap to make anew for each access, as the
// fixture does in its waiting conditions. An object that is kept must not be used after its frame
// is destroyed, since its references would then dangle.
class MainFrameInside {
public:
    // Adding a field takes two edits, the member below and its initializer here; a reference left
    // without an initializer does not compile. The initializers follow the order of the
    // declarations, which is the order in which members are initialized anyway.
    explicit MainFrameInside(brisel::MainFrame& frame)
        : _playback_last_index(frame._playback_last_index),
          _solo_target(frame._solo_target),
          _muted_targets(frame._muted_targets),
          _braille_paused_for_play(frame._braille_paused_for_play),
          brf_exporter(frame.brf_exporter),
          housekeeping_files(frame.housekeeping_files),
          _midi_recent(frame._midi_recent),
          _midi_speech_timer(frame._midi_speech_timer),
          preferences_store(frame.preferences_store),
          preferences(frame.preferences),
          document(frame.document),
          analysis(frame.analysis),
          conductor(frame.conductor),
          curiosity_index(frame.curiosity_index),
          bookmarks(frame.bookmarks),
          last_search(frame.last_search),
          playback_speed(frame.playback_speed),
          gps_level(frame.gps_level),
          navigation_formatter(frame.navigation_formatter),
          _loading(frame._loading),
          _soundfont_loads_pending(frame._soundfont_loads_pending),
          _midi_listing_running(frame._midi_listing_running),
          practice(frame.practice),
          player(frame.player),
          playback_follower(frame.playback_follower),
          speech(frame.speech),
          braille_output(frame.braille_output),
          braille_keep_alive(frame.braille_keep_alive),
          live_braille(frame.live_braille),
          midi(frame.midi),
          earcons(frame.earcons),
          announcer(frame.announcer),
          coach(frame.coach),
          open_item(frame.open_item),
          recent_menu(frame.recent_menu),
          play_on_navigation_item(frame.play_on_navigation_item),
          solo_item(frame.solo_item),
          mute_item(frame.mute_item),
          live_braille_item(frame.live_braille_item),
          navigation_verbosity_items(frame.navigation_verbosity_items),
          score_navigator(frame.score_navigator),
          splitter(frame.splitter),
          score_view(frame.score_view),
          details(frame.details),
          current_index(frame.current_index),
          chord_note_index(frame.chord_note_index),
          _harmony_index(frame._harmony_index),
          _harmony_level(frame._harmony_level),
          _play_after_navigation(frame._play_after_navigation) {}

    // These references are not const, so they bind only to a field of the matching type: changing
    // a field's type in the window stops the build here instead of silently giving tests a
    // converted copy.
    int& _playback_last_index;
    std::optional<brisel::MainFrame::MixTarget>& _solo_target;
    std::set<brisel::MainFrame::MixTarget>& _muted_targets;
    bool& _braille_paused_for_play;
    brisel::MainFrame::BrfExporter& brf_exporter;
    // The pointer can be redirected through this reference, so a test can put in its own file
    // operations, but the object it points to is const. A replacement must live as long as the
    // frame may use it.
    const brisel::housekeeping::FileOperations*& housekeeping_files;
    std::set<int>& _midi_recent;
    std::optional<brisel::Scheduler::TaskId>& _midi_speech_timer;
    brisel::PreferencesStore& preferences_store;
    brisel::Preferences& preferences;
    // This refers to the frame's own shared pointer, so it shows a new document as soon as the
    // frame stores one. Copy the shared pointer to keep the earlier document for comparison.
    std::shared_ptr<const brisel::ScoreDocument>& document;
    std::shared_ptr<const brisel::ScoreAnalysis>& analysis;
    std::optional<brisel::Conductor>& conductor;
    int& curiosity_index;
    std::set<int>& bookmarks;
    std::string& last_search;
    double& playback_speed;
    int& gps_level;
    brisel::NavigationAnnouncementFormatter& navigation_formatter;
    // The fixture's load runs events until this is false, so a test that sets it by hand also
    // changes when that wait ends.
    bool& _loading;
    int& _soundfont_loads_pending;
    bool& _midi_listing_running;
    // Ownership stays with the frame: resetting or moving from one of these unique pointers
    // through its reference takes the object away from the running window.
    std::unique_ptr<brisel::PracticeStore>& practice;
    std::shared_ptr<brisel::FluidSynthPlayer>& player;
    std::unique_ptr<brisel::PlaybackFollower>& playback_follower;
    std::unique_ptr<brisel::SpeechService>& speech;
    std::unique_ptr<brisel::BrailleService>& braille_output;
    std::unique_ptr<brisel::BrailleKeepAlive>& braille_keep_alive;
    std::unique_ptr<brisel::LiveBrailleController>& live_braille;
    std::unique_ptr<brisel::MidiInputService>& midi;
    std::unique_ptr<brisel::EarconPlayer>& earcons;
    std::unique_ptr<brisel::AnnouncementService>& announcer;
    std::unique_ptr<brisel::PracticeCoach>& coach;
    // A reference to the pointer, not to the menu item, so it follows the frame if the item is
    // created or replaced later.
    wxMenuItem*& open_item;
    wxMenu*& recent_menu;
    wxMenuItem*& play_on_navigation_item;
    wxMenuItem*& solo_item;
    wxMenuItem*& mute_item;
    wxMenuItem*& live_braille_item;
    std::map<std::string, wxMenuItem*>& navigation_verbosity_items;
    brisel::ScoreNavigatorControl*& score_navigator;
    wxSplitterWindow*& splitter;
    brisel::ScoreView*& score_view;
    wxTextCtrl*& details;
    // The cursor's state, from the window's cursor part.
    int& current_index;
    int& chord_note_index;
    int& _harmony_index;
    int& _harmony_level;
    bool& _play_after_navigation;
};

// The returned object may be a temporary: inside(frame).document stays valid after the statement,
// because it refers to the frame's field and not to the temporary.
inline MainFrameInside inside(brisel::MainFrame& frame) { return MainFrameInside(frame); }
// The pointer is dereferenced at once, so it must not be null; in the fixture that means after
// make_frame and before close_frame.
inline MainFrameInside inside(brisel::MainFrame* frame) { return MainFrameInside(*frame); }

}  // namespace test_support
