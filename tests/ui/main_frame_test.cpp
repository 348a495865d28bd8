// The main window's life: what it builds from the preferences, what it
// restores at start, its panes and their names, and what it stores and lets
// go when it closes.
#include "brisel/sound/playback_fluidsynth.hpp"
#include "brisel/ui/main_frame.hpp"
#include "support/ui/atk_queries.hpp"
#include "support/ui/dialog_expectations.hpp"
#include "support/ui/main_frame_fixture.hpp"
#include "support/ui/wx_test_environment.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/menuitem.h>
#include <wx/splitter.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

namespace brisel {
namespace {
using test_support::inside;
namespace fs = std::filesystem;
using test_support::MainFrameTest;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr const char* BEGIN = "Open a MusicXML or MIDI file to begin.";

class MainFrameLifecycleTest : public MainFrameTest {};

TEST_F(MainFrameLifecycleTest, BuildsTheWindowFromThePreferencesAndSaysNothing) {
    Preferences stored;
    stored.window_width = 600;  // used as it is: no minimum size at start
    stored.window_height = 400;
    stored.playback_speed = 0.75;
    stored.navigation_verbosity = "detailed";
    store_preferences(stored);

    MainFrame& window = make_frame();
    EXPECT_EQ(window.GetTitle(), "Bexmoor Lirovel 1.0");
    EXPECT_EQ(window.GetName(), "Bexmoor Lirovel main window");
    EXPECT_EQ(window.GetSize(), wxSize(600, 400));
    EXPECT_FALSE(window.IsShown()) << "the caller shows it";
    EXPECT_EQ(inside(window).playback_speed, 0.75);
    EXPECT_EQ(inside(window).navigation_formatter.mode(), "detailed");
    EXPECT_EQ(inside(window).document, nullptr);
    EXPECT_EQ(inside(window).current_index, -1);
    EXPECT_EQ(window.current_event(), nullptr);
    EXPECT_FALSE(inside(window)._loading);
    EXPECT_EQ(window.GetStatusBar()->GetFieldsCount(), 1);
    EXPECT_EQ(status(), BEGIN);
    EXPECT_THAT(harness.kit->calls(), IsEmpty()) << "the constructor speaks nothing";
    EXPECT_EQ(inside(window).practice->path(), roaming / "Bexmoor/Lirovel/practice.json");
}

TEST_F(MainFrameLifecycleTest, ClampsTheMusicalGpsLevelAndFallsBackToConciseSpeech) {
    const struct {
        int stored_level;
        int level;
        const char* stored_verbosity;
        const char* verbosity;
    } cases[] = {{5, 2, "normal", "normal"}, {-3, 0, "off", "off"}, {1, 1, "shouting", "concise"}};
    for (const auto& c : cases) {
        Preferences stored;
        stored.gps_level = c.stored_level;
        stored.navigation_verbosity = c.stored_verbosity;
        store_preferences(stored);
        MainFrame& window = make_frame();
        EXPECT_EQ(inside(window).gps_level, c.level) << c.stored_level;
        EXPECT_EQ(inside(window).navigation_formatter.mode(), c.verbosity) << c.stored_verbosity;
        close_frame();
    }
}

TEST_F(MainFrameLifecycleTest, RestoresTheSoundFontAndTheMidiDeviceWithTheirStatusTexts) {
    const fs::path soundfont = roaming / "piano.sf2";
    test_support::write_file(soundfont, "RIFF");
    harness.midi->port_names = {"Other keyboard", "Stage piano"};
    const struct {
        const char* what;
        std::string soundfont;
        int soundfont_id;  // negative: the SoundFont does not load
        std::string device;
        const char* status;
        bool sound;
        const char* device_kept;
    } cases[] = {
        {"nothing stored", "", 1, "", BEGIN, false, ""},
        {"a SoundFont that loads", soundfont.string(), 1, "", "Ready. SoundFont piano.sf2 restored.", true, ""},
        {"a SoundFont that is gone", (roaming / "gone.sf2").string(), 1, "", BEGIN, false, ""},
        {"a damaged SoundFont", soundfont.string(), -1, "", BEGIN, false, ""},
        {"a device that is there", "", 1, "Stage piano", "MIDI input Stage piano connected.", false, "Stage piano"},
        // The SoundFont's line, though it comes in later, does not hide the device's.
        {"both", soundfont.string(), 1, "Stage piano", "MIDI input Stage piano connected.", true, "Stage piano"},
        {"a device no longer there", soundfont.string(), 1, "Lost keyboard", "Ready. SoundFont piano.sf2 restored.",
         true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Preferences stored;
        stored.last_soundfont = c.soundfont;
        stored.midi_input_device = c.device;
        store_preferences(stored);
        harness.synthesizer->behaviour.soundfont_id = c.soundfont_id;
        harness.synthesizer->log->take();

        MainFrame& window = make_frame();
        wait_for_soundfont_loads();
        EXPECT_EQ(status(), c.status);
        EXPECT_EQ(inside(window).preferences.midi_input_device, c.device_kept);
        EXPECT_EQ(inside(window).preferences.last_soundfont, c.soundfont) << "a failed SoundFont is tried again next time";
        EXPECT_EQ(inside(window).player->ready(), c.sound);
        EXPECT_THAT(harness.kit->calls(), IsEmpty());
        if (c.soundfont.find("gone") != std::string::npos) {
            EXPECT_THAT(harness.synthesizer->log->entries(), IsEmpty()) << "a missing file is not tried";
        }
        close_frame();
        EXPECT_EQ(saved_preferences().midi_input_device, c.device_kept) << "stored at close";
    }
}

TEST_F(MainFrameLifecycleTest, RestoresARealSoundFontIntoFluidSynth) {
    const fs::path timgm = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    ASSERT_TRUE(fs::exists(timgm)) << "the timgm6mb-soundfont package is needed";
    const fs::path damaged = roaming / "damaged.sf2";
    test_support::write_file(damaged, "not a SoundFont at all");
    const fs::path rendered = roaming / "rendered.wav";
    harness.real_synthesizer(rendered);

    for (const auto& [soundfont, expected] :
         {std::pair{timgm, std::string("Ready. SoundFont TimGM6mb.sf2 restored.")}, std::pair{damaged, std::string(BEGIN)}}) {
        Preferences stored;
        stored.last_soundfont = soundfont.string();
        store_preferences(stored);
        MainFrame& window = make_frame();
        wait_for_soundfont_loads();
        EXPECT_EQ(status(), expected);
        EXPECT_EQ(inside(window).player->ready(), soundfont == timgm);
        close_frame();
    }
}

TEST_F(MainFrameLifecycleTest, TheWindowOpensWhileItsSoundFontStillLoadsAndALaterChoiceWins) {
    const fs::path soundfont = roaming / "piano.sf2", chosen = roaming / "organ.sf2";
    test_support::write_file(soundfont, "RIFF");
    test_support::write_file(chosen, "RIFF");
    Preferences stored;
    stored.last_soundfont = soundfont.string();
    store_preferences(stored);
    auto gate = std::make_shared<playback_test::LoadGate>();
    harness.synthesizer->behaviour.load_gate = gate;

    for (const bool choose_meanwhile : {false, true}) {
        SCOPED_TRACE(choose_meanwhile ? "another SoundFont chosen while it loads" : "left to load");
        MainFrame& window = make_frame();  // built while the SoundFont's file is still being read
        ASSERT_TRUE(gate->wait_for_load(soundfont.string()));
        EXPECT_EQ(status(), BEGIN);
        EXPECT_FALSE(inside(window).player->ready());
        if (choose_meanwhile) {
            window._load_chosen_soundfont(chosen);
            ASSERT_TRUE(gate->wait_for_load(chosen.string()));
            gate->open(chosen.string());
        }
        gate->open(soundfont.string());
        wait_for_soundfont_loads();
        if (choose_meanwhile) {
            EXPECT_EQ(status(), "Loaded SoundFont organ.sf2. It will be restored next time Lirovel starts.");
            EXPECT_EQ(inside(window).player->current_soundfont(), fs::canonical(chosen));
            EXPECT_EQ(inside(window).preferences.last_soundfont, fs::canonical(chosen).string());
        } else {
            EXPECT_EQ(status(), "Ready. SoundFont piano.sf2 restored.");
            EXPECT_EQ(inside(window).player->current_soundfont(), fs::canonical(soundfont));
        }
        close_frame();
        gate = std::make_shared<playback_test::LoadGate>();
        harness.synthesizer->behaviour.load_gate = gate;
        store_preferences(stored);
    }
}

TEST_F(MainFrameLifecycleTest, ClosingStoresTheWindowsStateAndLetsEveryDeviceGo) {
    const fs::path soundfont = roaming / "piano.sf2";
    test_support::write_file(soundfont, "RIFF");
    harness.midi->port_names = {"Stage piano"};
    Preferences stored;
    stored.last_soundfont = soundfont.string();
    stored.midi_input_device = "Stage piano";
    stored.recent_scores = {"/no/such/score.musicxml"};
    store_preferences(stored);

    for (const bool view_fails : {false, true}) {
        SCOPED_TRACE(view_fails ? "the engraved view fails to clear" : "every step works");
        harness.midi->opened.clear();
        MainFrame& window = make_frame();
        window.Show();
        window.SetSize(1200, 800);
        test_support::run_pending_events();
        inside(window).splitter->SetSashPosition(300);
        inside(window).playback_speed = 1.5;
        inside(window).gps_level = 0;
        inside(window).navigation_formatter.set_mode("normal");
        harness.view->clear_fails = view_fails;
        harness.synthesizer->log->take();

        close_frame();
        const Preferences saved = saved_preferences();
        EXPECT_EQ(saved.window_width, 1200);
        EXPECT_EQ(saved.window_height, 800);
        EXPECT_EQ(saved.visual_splitter_position, 300);
        EXPECT_EQ(saved.playback_speed, 1.5);
        EXPECT_EQ(saved.gps_level, 0);
        EXPECT_EQ(saved.navigation_verbosity, "normal");
        EXPECT_EQ(saved.recent_scores, std::vector<std::string>{}) << "the pruned list reaches the file";
        EXPECT_EQ(harness.view->calls.back(), "clear");
        EXPECT_THAT(harness.midi->opened, Contains("close"));
        EXPECT_THAT(harness.synthesizer->log->entries(), Contains(HasSubstr("delete synth")));
    }
    EXPECT_THAT(test_support::read_file(log_file()), HasSubstr("the web view went away"))
        << "a failed step is logged";
}

TEST_F(MainFrameLifecycleTest, ClosingASmallWindowStoresTheSmallestSize) {
    for (const auto& [size, stored] : {std::pair{wxSize(300, 200), wxSize(700, 500)},
                                       std::pair{wxSize(1200, 800), wxSize(1200, 800)}}) {
        MainFrame& window = make_frame();
        window.SetSize(size);
        close_frame();
        EXPECT_EQ(saved_preferences().window_width, stored.GetWidth());
        EXPECT_EQ(saved_preferences().window_height, stored.GetHeight());
    }
}

TEST_F(MainFrameLifecycleTest, ClosingSaysWhenThePreferencesCannotBeSavedAndStillFinishes) {
    make_frame();
    fs::remove_all(roaming / "Bexmoor");
    test_support::write_file(roaming / "Bexmoor", "a file where the folder should be");
    test_support::MessageBoxSeen box;
    wxTEST_DIALOG(close_frame(), test_support::ExpectMessageBox(box));
    EXPECT_EQ(box.message, "Settings could not be saved: Not a directory.");
    EXPECT_EQ(test_support::read_file(roaming / "Bexmoor"), "a file where the folder should be");
}

// A setting changed while the preferences cannot be written is said to be
// unsaved, after what the command itself says.
TEST_F(MainFrameLifecycleTest, ASettingThatCannotBeSavedIsSaidToBeUnsaved) {
    MainFrame& window = make_frame();
    fs::create_directories(preferences_file() / "inside");  // a folder where the file goes
    new_speech();
    inside(window).play_on_navigation_item->Check(true);
    wxCommandEvent menu(wxEVT_MENU);
    window.on_toggle_play_on_navigation(menu);
    test_support::run_pending_events();
    EXPECT_THAT(new_speech(), ElementsAre("Play while navigating on. | settings",
                                          "Settings could not be saved: Is a directory. | settings"));
    fs::remove_all(preferences_file());
    close_frame();
    EXPECT_TRUE(saved_preferences().play_on_navigation) << "the record in memory is saved at close";
}

class MainWindowLayoutTest : public MainFrameTest {};

TEST_F(MainWindowLayoutTest, EveryPaneCarriesItsNameAndTheScreenReaderReadsTheLabels) {
    MainFrame& window = make_frame();
    const char* names[] = {"Main application panel",
                           "Score navigator label",
                           "Score navigator",
                           "Visual score and current note details",
                           "Visual score pane",
                           "Visual score label",
                           "Visual score",
                           "Current musical item information",
                           "Current musical item details label",
                           "Current musical item details"};
    for (const char* name : names) EXPECT_NE(wxWindow::FindWindowByName(name, &window), nullptr) << name;

    EXPECT_EQ(wxWindow::FindWindowByName("Score navigator", &window), inside(window).score_navigator);
    EXPECT_EQ(wxWindow::FindWindowByName("Visual score", &window), &inside(window).score_view->window());
    EXPECT_EQ(wxWindow::FindWindowByName("Current musical item details", &window), inside(window).details);
    EXPECT_EQ(test_support::atk_name(*inside(window).details), "Current musical item details");
    EXPECT_EQ(test_support::atk_name(inside(window).score_view->window()), "Visual score");
    EXPECT_EQ(test_support::atk_name(*inside(window).score_navigator), "Score navigator");
    EXPECT_EQ(test_support::atk_relation_targets(*inside(window).details, ATK_RELATION_LABELLED_BY),
              std::vector<std::string>{"Current musical item details"});
    EXPECT_EQ(inside(window).score_navigator->GetToolTipText(), "Use the arrow keys to move through the score.");
    EXPECT_TRUE(inside(window).details->IsMultiLine());
    EXPECT_FALSE(inside(window).details->IsEditable());
    EXPECT_EQ(inside(window).splitter->GetSplitMode(), wxSPLIT_HORIZONTAL);
    EXPECT_TRUE(inside(window).splitter->HasFlag(wxSP_LIVE_UPDATE));
    EXPECT_EQ(inside(window).splitter->GetMinimumPaneSize(), 180);
    EXPECT_EQ(inside(window).splitter->GetWindow1()->GetName(), "Visual score pane");
    EXPECT_EQ(inside(window).splitter->GetWindow2()->GetName(), "Current musical item information");

    // The status bar, which the toolkit draws itself, is found and read as one.
    wxStatusBar& status_bar = *window.GetStatusBar();
    EXPECT_EQ(atk_object_get_role(test_support::atk_object(status_bar)), ATK_ROLE_STATUSBAR);
    EXPECT_EQ(test_support::atk_name(status_bar), BEGIN);
    window._set_status_text("Loaded 5 notes, chords, and rests from Sonata.");
    EXPECT_EQ(test_support::atk_name(status_bar), "Loaded 5 notes, chords, and rests from Sonata.");
}

TEST_F(MainWindowLayoutTest, TheSashStartsAtTheStoredPositionButNeverAbove260) {
    for (const auto& [stored, initial] : {std::pair{100, 260}, std::pair{430, 430}, std::pair{515, 515}}) {
        Preferences preferences;
        preferences.visual_splitter_position = stored;
        preferences.window_height = 1100;  // room for the largest position below
        store_preferences(preferences);
        MainFrame& window = make_frame();
        window.Show();
        ASSERT_TRUE(test_support::run_events_until([&] { return inside(window).splitter->GetSize().GetHeight() > 800; }));
        test_support::run_pending_events();
        EXPECT_EQ(inside(window).splitter->GetSashPosition(), initial) << stored;
        close_frame();
    }
}

TEST_F(MainWindowLayoutTest, TheNavigatorGetsTheLiveBrailleLineAsItsAccessibleValue) {
    MainFrame& window = make_frame();
    inside(window).score_navigator->set_braille_value("\u2809\u2811");
    EXPECT_EQ(test_support::atk_value_text(*inside(window).score_navigator), "\u2809\u2811");
    EXPECT_EQ(test_support::atk_name(*inside(window).score_navigator), "Score navigator");
}

}  // namespace
}  // namespace brisel
