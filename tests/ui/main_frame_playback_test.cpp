// The playback commands, solo and mute, and the SoundFont choice of the main
// window, over the recording synthesizer and screen-reader kit: what each
// command plays, says and shows, the cursor that follows a play, and the
// braille keep-alive that rests only while a followed play sounds.
#include "brisel/analysis/intelligence.hpp"
#include "brisel/ui/labelled_dialogs.hpp"
#include "brisel/ui/main_frame.hpp"
#include "brisel/speech_braille/brlapi_display.hpp"
#include "brisel/sound/fake_synthesizer.hpp"
#include "brisel/support/worker_threads.hpp"
#include "support/fake_time.hpp"
#include "support/recording_cues.hpp"
#include "support/score_builder.hpp"
#include "support/virtual_braille_display.hpp"
#include "support/ui/dialog_expectations.hpp"
#include "support/ui/main_frame_fixture.hpp"
#include "support/ui/wx_test_environment.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <wx/filedlg.h>
#include <wx/listbox.h>
#include <wx/menuitem.h>

#include <chrono>
#include <cmath>
#include <limits>

namespace brisel {
namespace {
using test_support::inside;

using playback_test::SteppingClock;
using test_support::ExpectCancelledFileDialog;
using test_support::ExpectDialog;
using test_support::ExpectMessageBox;
using test_support::FileDialogSeen;
using test_support::MessageBoxSeen;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class MainFramePlaybackTest : public test_support::MainFrameTest {
protected:
    MainFramePlaybackTest() {
        harness.make_earcons = [this](const std::filesystem::path&) { return cues.make_player(); };
        test_support::write_file(soundfont, "RIFF");
    }

    std::vector<std::string> new_cues() { return std::exchange(*cue_log, {}); }
    // The note-ons the synthesizer got since the last call, as "on CHANNEL KEY VELOCITY".
    std::vector<std::string> new_notes() {
        std::vector<std::string> notes;
        for (const std::string& entry : harness.synthesizer->log->take())
            if (entry.starts_with("on ")) notes.push_back(entry);
        return notes;
    }

    // Builds the frame, loads `score` and, unless told not to, a SoundFont.
    void open(const std::filesystem::path& score, bool with_soundfont = true) {
        make_frame().Show();
        if (with_soundfont) inside(frame).player->load_soundfont(soundfont);
        load(score);
        harness.synthesizer->log->take();
        new_speech();
        new_cues();
    }
    void open_document(ScoreDocument built, bool with_soundfont = true) {
        auto document = std::make_shared<const ScoreDocument>(std::move(built));
        harness.loader = [document](const std::filesystem::path&) {
            return LoadedScore{document, std::make_shared<const ScoreAnalysis>(analyse_score(document))};
        };
        open("built.musicxml", with_soundfont);
    }
    // Plays run to their end at once on the player's worker.
    void instant_plays() { harness.player_clock = std::make_shared<SteppingClock>(); }
    // Opens the two hands' score with live braille on BRLTTY's `display` and
    // plays running at once, and puts the cursor on the left hand: `left_hand`
    // is its line, which the display shows.
    void open_two_hands_on(test_support::VirtualBrailleDisplay& display, std::string& left_hand) {
        harness.real_kit = make_system_screen_reader_kit(
            {.speech_socket = std::nullopt, .braille_host = display.host(), .braille_auth = display.auth()});
        Preferences stored;
        stored.live_braille_enabled = true;
        stored.braille_cell_width = display.columns();
        store_preferences(stored);
        instant_plays();
        open(fixture("two_hands.musicxml"));
        ASSERT_TRUE(inside(frame).braille_output->available());
        frame->_select_index(1);  // the left hand
        left_hand = inside(frame).braille_keep_alive->viewport();
        ASSERT_TRUE(display.wait_for_line(left_hand)) << display.cells();
    }
    const ScoreEvent& event(int index) const { return inside(frame).document->events.at(static_cast<std::size_t>(index)); }
    void select(int index) {
        frame->_select_index(index);
        new_speech();
        new_cues();
    }

    std::shared_ptr<std::vector<std::string>> cue_log = std::make_shared<std::vector<std::string>>();
    test_support::RecordingCues cues{cue_log};
    test_support::TempDir soundfonts;
    std::filesystem::path soundfont = soundfonts / "piano.sf2";
};

// Staff 1 holds one quarter note on each beat from 0 to 50 (events 0 to 50),
// staff 2 one on each beat from 51 to 120 (events 51 to 120).
ScoreDocument long_two_staff_score() {
    test::ScoreBuilder builder("Long");
    for (int beat = 0; beat <= 50; ++beat) builder.note(60 + beat % 12, beat, 1, {.staff = 1});
    for (int beat = 51; beat <= 120; ++beat) builder.note(48, beat, 1, {.staff = 2});
    return builder.document();
}

// --- Stop and the cursor that follows ---

TEST_F(MainFramePlaybackTest, StopWithNothingPlayedLeavesTheCursorAndSaysNothing) {
    open(fixture("two_hands.musicxml"));
    select(3);
    const std::string before = status();
    wxCommandEvent menu(wxEVT_MENU);
    frame->on_stop_playback(menu);
    EXPECT_THAT(new_cues(), ElementsAre("cue stop"));
    EXPECT_THAT(new_speech(), IsEmpty()) << "nothing stopped";
    EXPECT_EQ(status(), before);
    EXPECT_EQ(inside(frame).current_index, 3);
    EXPECT_EQ(inside(frame)._playback_last_index, -1);
}

TEST_F(MainFramePlaybackTest, APlayThatEndedByItselfIsWhereStopReturnsTheCursorSilently) {
    instant_plays();
    open_document(long_two_staff_score());
    const std::uint64_t before = inside(frame).playback_follower->current();
    wxCommandEvent menu(wxEVT_MENU);
    select(60);
    frame->on_toggle_mute(menu);  // staff 2: the play from 10 sounds to event 50 and ends there
    select(10);
    harness.view->calls.clear();

    press(WXK_SPACE, "", ' ');
    EXPECT_EQ(inside(frame).playback_follower->current(), before + 1);
    ASSERT_TRUE(test_support::run_events_until([&] { return inside(frame).current_index == 50; }));
    test_support::run_pending_events();
    EXPECT_EQ(inside(frame)._playback_last_index, 50);
    EXPECT_FALSE(inside(frame)._braille_paused_for_play) << "the play ended by itself";
    EXPECT_THAT(new_cues(), ElementsAre("cue play")) << "following is silent";
    EXPECT_THAT(new_speech(), IsEmpty());
    EXPECT_EQ(harness.view->calls.front(), "show 10");
    EXPECT_EQ(harness.view->calls.back(), "show 50");
    EXPECT_EQ(harness.view->calls.size(), 41u) << "one silent move per event followed";
    EXPECT_EQ(status(), event(50).brief());

    select(100);
    press(WXK_ESCAPE);
    EXPECT_EQ(inside(frame).current_index, 50);
    EXPECT_THAT(new_cues(), ElementsAre("cue stop"));
    EXPECT_THAT(new_speech(), IsEmpty()) << "the play had ended: nothing stopped";
}

TEST_F(MainFramePlaybackTest, OnlyReportsOfTheNewestPlayWithinTheScoreMoveTheCursor) {
    open_document(long_two_staff_score());
    select(5);
    // The real clock: the play from 5 sounds for a minute, long after the checks.
    press(WXK_SPACE, "", ' ');
    const std::uint64_t current = inside(frame).playback_follower->current();
    const struct {
        const char* what;
        int index;
        std::uint64_t generation;
        int cursor_after;
    } reports[] = {
        {"an older play", 30, current - 1, 5},
        {"past the end", 121, current, 5},
        {"before the start", -1, current, 5},
        {"current and within the score", 40, current, 40},
    };
    for (const auto& report : reports) {
        SCOPED_TRACE(report.what);
        frame->_follow_playback_position(report.index, report.generation);
        EXPECT_EQ(inside(frame).current_index, report.cursor_after);
    }
    EXPECT_EQ(inside(frame)._playback_last_index, 40);
    // After Stop, the stopped play's reports are older.
    press(WXK_ESCAPE);
    frame->_follow_playback_position(70, current);
    EXPECT_EQ(inside(frame).current_index, 40);
}

TEST_F(MainFramePlaybackTest, LoadingAnotherScoreForgetsTheLastFollowedEvent) {
    instant_plays();
    open(fixture("two_hands.musicxml"));
    press(WXK_SPACE, "", ' ');
    ASSERT_TRUE(test_support::run_events_until([&] { return inside(frame).current_index == 5; }));
    press_letter('S', "A");  // solo the right hand
    load(fixture("two_hands.musicxml"));
    EXPECT_EQ(inside(frame)._playback_last_index, -1);
    EXPECT_EQ(inside(frame)._solo_target, (MainFrame::MixTarget{0, 1})) << "solo and mute outlive the score";
    select(2);
    press(WXK_ESCAPE);
    EXPECT_EQ(inside(frame).current_index, 2) << "Stop does not jump to an event of the previous score";
}

// --- What each command plays ---

TEST_F(MainFramePlaybackTest, EachKeyPlaysItsEventsThroughTheMix) {
    instant_plays();
    open(fixture("two_hands.musicxml"));
    // Measure 1: 0 C5, 1 C3, 2 chord E4 G4 C5, 3 D5, 4 G2 (right hand staff 1, left hand staff 2).
    const struct {
        const char* keys;
        std::function<void()> press;
        std::vector<std::string> notes;
    } cases[] = {
        {"Enter", [&] { press(WXK_RETURN); }, {"on 0 72 95"}},
        {"B", [&] { press_letter('B'); },
         {"on 0 72 95", "on 0 48 95", "on 0 64 95", "on 0 67 95", "on 0 72 95", "on 0 74 95", "on 0 43 95"}},
        {"Shift+B", [&] { press_letter('B', "S"); }, {"on 0 72 95", "on 0 64 95", "on 0 67 95", "on 0 72 95", "on 0 74 95"}},
        {"Ctrl+B", [&] { press_letter('B', "C"); }, {"on 0 48 95", "on 0 43 95"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        select(0);
        c.press();
        inside(frame).player->wait_for_worker();
        EXPECT_THAT(new_notes(), ::testing::ElementsAreArray(c.notes));
        EXPECT_THAT(new_cues(), ElementsAre("cue play"));
        test_support::run_pending_events();
    }
}

TEST_F(MainFramePlaybackTest, CommandsWithNothingAudibleSayWhyAndPlayNothing) {
    open(fixture("two_hands.musicxml"));
    wxCommandEvent menu(wxEVT_MENU);
    select(1);
    frame->on_toggle_mute(menu);  // the left hand
    select(0);
    frame->on_toggle_mute(menu);  // and the right hand: everything is muted
    new_speech();
    const struct {
        const char* keys;
        std::function<void()> press;
        std::vector<std::string> cues;
        std::string spoken;
    } cases[] = {
        {"Enter", [&] { press(WXK_RETURN); }, {}, "Piano, right hand is not currently audible. | playback-mix"},
        {"Space", [&] { press(WXK_SPACE, "", ' '); }, {}, "No audible notes remain from this position. | playback-mix"},
        {"B", [&] { press_letter('B'); }, {"cue boundary"},
         "That measure contains no currently audible notes or rests. | playback"},
        {"L", [&] { press_letter('L'); }, {}, "This measure contains no currently audible notes. | playback-mix"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        c.press();
        EXPECT_THAT(new_cues(), ::testing::ElementsAreArray(c.cues));
        EXPECT_THAT(new_speech(), ElementsAre(c.spoken));
    }
    EXPECT_THAT(new_notes(), IsEmpty());
}

TEST_F(MainFramePlaybackTest, EnterOnASilencedEventLeavesTheRunningPlaySounding) {
    open(fixture("two_hands.musicxml"));
    select(1);
    press_letter('M', "A");  // the left hand
    select(0);
    press(WXK_SPACE, "", ' ');  // the right hand from the start, at the real pace
    const std::uint64_t generation = inside(frame).playback_follower->current();
    frame->_place_cursor(1);
    new_speech();
    press(WXK_RETURN);
    EXPECT_THAT(new_speech(), ElementsAre("Piano, left hand is not currently audible. | playback-mix"));
    EXPECT_EQ(inside(frame).playback_follower->current(), generation);
    EXPECT_TRUE(inside(frame)._braille_paused_for_play) << "the play goes on";
}

TEST_F(MainFramePlaybackTest, AStaffTheMeasureLacksHasNothingToPlay) {
    open_document(test::ScoreBuilder().note(60, 0, 4).note(62, 4, 4).document());
    press_letter('B', "C");
    EXPECT_THAT(new_cues(), ElementsAre("cue boundary"));
    EXPECT_THAT(new_speech(), ElementsAre("That measure contains no currently audible notes or rests. | playback"));
}

TEST_F(MainFramePlaybackTest, ALoopSaysHowToStopItAndRepeatsUntilStopped) {
    open(fixture("two_hands.musicxml"));
    press_letter('L');
    EXPECT_THAT(new_cues(), ElementsAre("cue play"));
    EXPECT_THAT(new_speech(), ElementsAre("Looping measure 1. Press Escape to stop. | general"));
    EXPECT_TRUE(inside(frame)._braille_paused_for_play);
    press(WXK_ESCAPE);
    inside(frame).player->wait_for_worker();  // returns only because the loop was stopped
    EXPECT_FALSE(inside(frame)._braille_paused_for_play);
}

TEST_F(MainFramePlaybackTest, AMeasureOfRestsStartsAPlayThatPausesNothing) {
    open_document(test::ScoreBuilder().rest(0, 4).note(60, 4, 4).document());
    press_letter('B');
    EXPECT_THAT(new_cues(), ElementsAre("cue play"));
    EXPECT_FALSE(inside(frame)._braille_paused_for_play) << "a list that sounds nothing never starts";
    EXPECT_EQ(inside(frame)._playback_last_index, 0);
}

TEST_F(MainFramePlaybackTest, WithoutASoundFontAPlayIsRefusedAloudAndInABox) {
    open(fixture("two_hands.musicxml"), /*with_soundfont=*/false);
    MessageBoxSeen box;
    wxTEST_DIALOG(press(WXK_SPACE, "", ' '), ExpectMessageBox(box));
    EXPECT_THAT(new_cues(), ElementsAre("cue play", "cue error"));
    EXPECT_THAT(new_speech(), ElementsAre("Choose a SoundFont from the Playback menu first. | general"));
    EXPECT_EQ(box.title, "Playback unavailable");
    EXPECT_EQ(box.message, "Choose a SoundFont from the Playback menu first.");
    EXPECT_EQ(box.style & (wxOK | wxICON_INFORMATION), wxOK | wxICON_INFORMATION);
    EXPECT_FALSE(inside(frame)._braille_paused_for_play) << "a refused play pauses nothing";
    EXPECT_EQ(inside(frame)._playback_last_index, 0);
    press(WXK_ESCAPE);
    EXPECT_THAT(new_speech(), IsEmpty()) << "a refused play leaves nothing to stop";
}

TEST_F(MainFramePlaybackTest, AnyOtherFailureIsReportedAsPlaybackFailed) {
    open(fixture("two_hands.musicxml"));
    MessageBoxSeen box;
    wxTEST_DIALOG(frame->_safe_play([] { throw std::runtime_error("the worker could not start"); }),
                  ExpectMessageBox(box));
    EXPECT_THAT(new_cues(), ElementsAre("cue error"));
    EXPECT_THAT(new_speech(), ElementsAre("Playback failed. | general"));
    EXPECT_EQ(box.title, "Playback error");
    EXPECT_EQ(box.message, "Playback failed.\n\nthe worker could not start");
    EXPECT_EQ(box.style & (wxOK | wxICON_ERROR), wxOK | wxICON_ERROR);
}

// --- Tempo and speed ---

TEST_F(MainFramePlaybackTest, ThePlaysTempoIsTheLastMarkAtOrBeforeTheCursorTimesTheSpeed) {
    // One whole note in each of measures 1 to 8.
    test::ScoreBuilder builder;
    for (int measure = 1; measure <= 8; ++measure) builder.note(60, (measure - 1) * 4.0, 4);
    ScoreDocument marked = builder.document();
    marked.tempos = {{1, 90.0}, {5, 140.0}};
    ScoreDocument late = builder.document();
    late.tempos = {{5, 140.0}};
    const struct {
        const char* what;
        const ScoreDocument* score;
        int measure;
        double speed;
        double bpm;
    } cases[] = {
        {"measure 7 at half speed", &marked, 7, 0.5, 70.0},
        {"measure 3", &marked, 3, 1.0, 90.0},
        {"only a later mark", &late, 3, 0.75, 90.0},
        {"the mark's own measure", &marked, 5, 2.0, 280.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        open_document(*c.score);
        select(c.measure - 1);
        inside(frame).playback_speed = c.speed;
        EXPECT_DOUBLE_EQ(frame->_current_bpm(), c.bpm);
        close_frame();
    }
}

TEST_F(MainFramePlaybackTest, TheSpeedDialogPreselectsTheNearestSpeedAndSetsTheChosenOne) {
    const struct {
        double stored;
        std::string preselected;
    } cases[] = {{1.75, "150 percent"}, {3.0, "200 percent"}, {0.1, "25 percent"}, {1.0, "100 percent"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        Preferences stored;
        stored.playback_speed = c.stored;
        store_preferences(stored);
        make_frame();
        std::string preselected;
        wxCommandEvent menu(wxEVT_MENU);
        wxTEST_DIALOG(frame->on_set_playback_speed(menu), ExpectDialog<LabelledChoiceDialog>([&](LabelledChoiceDialog& dialog) {
                          preselected = dialog.choice_control->GetString(dialog.GetSelection()).utf8_string();
                          EXPECT_EQ(dialog.GetTitle(), "Playback speed");
                          EXPECT_EQ(dialog.GetSize(), wxSize(560, 440));
                          EXPECT_EQ(dialog.choice_control->GetCount(), 7u);
                          dialog.SetSelection(4);
                          return wxID_OK;
                      }));
        EXPECT_EQ(preselected, c.preselected);
        EXPECT_EQ(inside(frame).playback_speed, 1.25);
        EXPECT_THAT(new_speech(), Contains("Playback speed 125 percent. | general"));
        close_frame();
        EXPECT_EQ(saved_preferences().playback_speed, 1.25) << "written back at close";
    }
}

TEST_F(MainFramePlaybackTest, ACancelledSpeedDialogChangesNothing) {
    make_frame();
    wxCommandEvent menu(wxEVT_MENU);
    wxTEST_DIALOG(frame->on_set_playback_speed(menu),
                  ExpectDialog<LabelledChoiceDialog>([](LabelledChoiceDialog&) { return wxID_CANCEL; }));
    EXPECT_EQ(inside(frame).playback_speed, 1.0);
    EXPECT_THAT(new_speech(), IsEmpty());
}

TEST_F(MainFramePlaybackTest, AStoredSpeedIsBroughtIntoTheOfferedRange) {
    const struct {
        double stored;
        double started;
    } cases[] = {{0.0, 0.25}, {-2.0, 0.25}, {1e308, 2.0}, {0.75, 0.75}, {1.75, 1.75}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        Preferences stored;
        stored.playback_speed = c.stored;
        store_preferences(stored);
        EXPECT_EQ(inside(make_frame()).playback_speed, c.started);
        close_frame();
    }
    EXPECT_EQ(MainFrame::_validated_playback_speed(std::numeric_limits<double>::quiet_NaN()), 1.0);
}

TEST_F(MainFramePlaybackTest, ControlAltEnterSwitchesPlayWhileNavigatingAndSavesIt) {
    instant_plays();
    open(fixture("two_hands.musicxml"));
    press(WXK_RETURN, "CA");
    EXPECT_TRUE(inside(frame).play_on_navigation_item->IsChecked());
    EXPECT_THAT(new_speech(), ElementsAre("Play while navigating on. | settings"));
    EXPECT_TRUE(saved_preferences().play_on_navigation);
    // A move now plays the event reached.
    press(WXK_RIGHT);
    inside(frame).player->wait_for_worker();
    EXPECT_THAT(new_notes(), ElementsAre("on 0 64 95", "on 0 67 95", "on 0 72 95"));
    new_speech();
    press(WXK_NUMPAD_ENTER, "CA");
    EXPECT_FALSE(inside(frame).play_on_navigation_item->IsChecked());
    EXPECT_THAT(new_speech(), ElementsAre("Play while navigating off. | settings"));
    EXPECT_FALSE(saved_preferences().play_on_navigation);
}

// --- Solo and mute ---

struct MixStep {
    const char* what;
    int cursor;
    char key;  // 'S' solo, 'M' mute, 0 none
    std::string spoken;
    bool solo_mark;
    bool mute_mark;
};

TEST_F(MainFramePlaybackTest, SoloAndMuteNameTheirTargetAndTheMarksFollowTheCursor) {
    open(fixture("two_hands.musicxml"));
    // 0 is the right hand (staff 1), 1 the left hand (staff 2).
    const MixStep steps[] = {
        {"solo the right hand", 0, 'S', "Soloed Piano, right hand. | playback-mix", true, false},
        {"the left hand is not soloed", 1, 0, "", false, false},
        {"solo the left hand", 1, 'S', "Soloed Piano, left hand. Piano, right hand is no longer soloed. | playback-mix",
         true, false},
        {"solo it again", 1, 'S', "Solo off. All unmuted parts and staves will play. | playback-mix", false, false},
        {"mute the left hand", 1, 'M', "Muted Piano, left hand. | playback-mix", false, true},
        {"solo the muted left hand", 4, 'S', "Soloed Piano, left hand. | playback-mix", true, true},
        {"the right hand's marks", 3, 0, "", false, false},
        {"unmute the left hand", 4, 'M', "Unmuted Piano, left hand. | playback-mix", true, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        select(step.cursor);
        if (step.key) press_letter(step.key, "A");
        EXPECT_THAT(new_speech(), step.spoken.empty() ? std::vector<std::string>{} : std::vector{step.spoken});
        EXPECT_EQ(inside(frame).solo_item->IsChecked(), step.solo_mark);
        EXPECT_EQ(inside(frame).mute_item->IsChecked(), step.mute_mark);
    }
}

TEST_F(MainFramePlaybackTest, TheMixFilterKeepsTheSoloedTargetAndDropsTheMutedOnes) {
    open(fixture("two_hands.musicxml"));
    const auto& all = inside(frame).document->events;
    auto indices = [&] {
        std::vector<int> kept;
        for (const ScoreEvent& kept_event : frame->_filter_playback_events(all)) kept.push_back(kept_event.index);
        return kept;
    };
    EXPECT_THAT(indices(), ElementsAre(0, 1, 2, 3, 4, 5, 6));
    inside(frame)._solo_target = MainFrame::MixTarget{0, 2};
    EXPECT_THAT(indices(), ElementsAre(1, 4, 6)) << "both voices of the left hand";
    inside(frame)._muted_targets.insert({0, 2});
    EXPECT_THAT(indices(), IsEmpty());
    inside(frame)._solo_target.reset();
    EXPECT_THAT(indices(), ElementsAre(0, 2, 3, 5));
    // Targets that this score does not have.
    inside(frame)._muted_targets = {{3, 1}};
    EXPECT_THAT(indices(), ElementsAre(0, 1, 2, 3, 4, 5, 6));
    inside(frame)._solo_target = MainFrame::MixTarget{3, 1};
    EXPECT_THAT(indices(), IsEmpty());
    EXPECT_EQ(frame->_mix_target_name(MainFrame::MixTarget{3, 1}), "current part or staff");
}

TEST_F(MainFramePlaybackTest, TogglingMuteStopsALoopWithoutRaisingTheGeneration) {
    open(fixture("two_hands.musicxml"));
    press_letter('L');
    const std::uint64_t generation = inside(frame).playback_follower->current();
    press_letter('M', "A");
    inside(frame).player->wait_for_worker();  // returns only because the loop was stopped
    EXPECT_EQ(inside(frame).playback_follower->current(), generation);
    EXPECT_FALSE(inside(frame)._braille_paused_for_play);
    EXPECT_THAT(new_cues(), ElementsAre("cue play")) << "no stop cue";
}

// --- The braille line after a play ---

TEST_F(MainFramePlaybackTest, WhenAPlayEndsByItselfTheBrailleLineOfWhereTheCursorStoppedIsSent) {
    Preferences stored;
    stored.live_braille_enabled = true;
    stored.braille_cell_width = 40;
    store_preferences(stored);
    instant_plays();
    open(fixture("two_hands.musicxml"));
    select(1);  // the left hand's line is on the display
    const std::string left_hand = harness.kit->texts("braille").back();
    press(WXK_SPACE, "", ' ');
    ASSERT_TRUE(test_support::run_events_until([&] { return !inside(frame)._braille_paused_for_play; }));
    // The play from 1 ends on measure 2, whose first event is the right hand's E5.
    EXPECT_EQ(inside(frame).current_index, 5);
    const std::string sent = harness.kit->texts("braille").back();
    const std::string held = inside(frame).braille_keep_alive->viewport();
    const std::string right_hand = inside(frame).live_braille->show_event(&event(5));
    EXPECT_NE(right_hand, left_hand);
    EXPECT_EQ(sent, right_hand);
    EXPECT_EQ(held, right_hand);
}

TEST_F(MainFramePlaybackTest, OnARealBrailleDisplayThePlaysLastEventsLineIsShownWhenItEnds) {
    test_support::VirtualBrailleDisplay display;
    std::string left_hand;
    ASSERT_NO_FATAL_FAILURE(open_two_hands_on(display, left_hand));

    press(WXK_SPACE, "", ' ');
    ASSERT_TRUE(test_support::run_events_until([&] { return !inside(frame)._braille_paused_for_play; }));
    EXPECT_EQ(inside(frame).current_index, 5);
    const std::string right_hand = inside(frame).braille_keep_alive->viewport();
    EXPECT_NE(right_hand, left_hand);
    EXPECT_TRUE(display.wait_for_line(right_hand))
        << display.cells();
}

// The display is the screen reader's while another window has the focus: a
// play that ends there moves the cursor and keeps the navigator's line, but
// does not take the display back; the navigator does, with the focus.
TEST_F(MainFramePlaybackTest, APlayThatEndsWhileAnotherWindowHasTheFocusLeavesTheDisplayToTheScreenReader) {
    test_support::VirtualBrailleDisplay display;
    // The screen reader: another BrlAPI client on the same terminal.
    BrlapiDisplay screen_reader(display.host(), display.auth());
    std::string left_hand;
    ASSERT_NO_FATAL_FAILURE(open_two_hands_on(display, left_hand));

    // The user goes to another window, where the screen reader writes.
    wxFrame* other = new wxFrame(nullptr, wxID_ANY, "Another program");
    other->Show();
    other->Raise();
    other->SetFocus();
    ASSERT_TRUE(test_support::run_events_until([&] { return !inside(frame).braille_output->held(); }));
    screen_reader.write("\u280e\u2817");
    ASSERT_TRUE(display.wait_until_shown("\u280e\u2817")) << display.cells();

    frame->_play_from_current();
    ASSERT_TRUE(test_support::run_events_until([&] { return !inside(frame)._braille_paused_for_play; }));
    EXPECT_EQ(inside(frame).current_index, 5);
    const std::string right_hand = inside(frame).braille_keep_alive->viewport();
    EXPECT_NE(right_hand, left_hand);
    EXPECT_EQ(inside(frame).score_navigator->braille_value(), right_hand);
    EXPECT_FALSE(inside(frame).braille_output->held());
    EXPECT_TRUE(test_support::VirtualBrailleDisplay::without_cursor(display.cells()).starts_with("\u280e\u2817"))
        << display.cells();

    // Back in the program, the navigator takes the display with its line.
    other->Destroy();
    frame->Raise();
    inside(frame).score_navigator->SetFocus();
    ASSERT_TRUE(test_support::run_events_until([&] { return inside(frame).braille_output->held(); }));
    EXPECT_TRUE(display.wait_for_line(right_hand))
        << display.cells();
}

// --- SoundFont choice ---

TEST_F(MainFramePlaybackTest, TheSoundFontDialogOffersSoundFontsFirstAndItsCancelChangesNothing) {
    make_frame();
    FileDialogSeen seen;
    wxCommandEvent menu(wxEVT_MENU);
    wxTEST_DIALOG(frame->on_choose_soundfont(menu), ExpectCancelledFileDialog(seen));
    EXPECT_EQ(seen.title, "Choose SoundFont");
    EXPECT_EQ(seen.wildcard, "SoundFont files (*.sf2)|*.sf2;*.SF2|All files (*.*)|*.*");
    EXPECT_EQ(seen.style & (wxFD_OPEN | wxFD_FILE_MUST_EXIST), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    EXPECT_EQ(seen.filter, 0);
    EXPECT_FALSE(inside(frame).player->ready());
    EXPECT_THAT(new_speech(), IsEmpty());
}

TEST_F(MainFramePlaybackTest, TheSoundFontChooserStartsInTheSystemSoundFontFolderUntilOneWasChosen) {
    test_support::TempDir data;
    std::filesystem::create_directories(data / "sounds/sf2");
    // The toolkit finds its icons and file types there too.
    test_support::ScopedEnv data_dirs("XDG_DATA_DIRS", data.path().string() + ":/usr/local/share:/usr/share");
    make_frame();
    wxCommandEvent menu(wxEVT_MENU);
    const struct {
        const char* what;
        std::string last_soundfont;
        std::string directory;
    } cases[] = {
        {"a fresh install", "", (data / "sounds/sf2").string()},
        {"a SoundFont was chosen before", (soundfonts / "piano.sf2").string(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        inside(frame).preferences.last_soundfont = c.last_soundfont;
        FileDialogSeen seen;
        wxTEST_DIALOG(frame->on_choose_soundfont(menu), ExpectCancelledFileDialog(seen));
        EXPECT_EQ(seen.directory, c.directory);
    }
}

TEST_F(MainFramePlaybackTest, WithoutAnAudioOutputTheChoiceAndThePlaysSaySoInsteadOfBlamingTheSoundFont) {
    harness.synthesizer->behaviour.audio_fails = true;
    open(fixture("two_hands.musicxml"), /*with_soundfont=*/false);
    const std::string no_audio = "Playback is unavailable: no audio output could be opened: the fake driver.";
    const std::string before = inside(frame).preferences.last_soundfont;

    MessageBoxSeen box;
    wxTEST_DIALOG(choose_soundfont(soundfont), ExpectMessageBox(box));
    EXPECT_EQ(box.title, "Playback unavailable");
    EXPECT_EQ(box.message, no_audio);
    EXPECT_EQ(status(), no_audio);
    EXPECT_THAT(new_speech(), ElementsAre(no_audio + " | settings")) << "no screen reader reads the box here";
    EXPECT_EQ(inside(frame).preferences.last_soundfont, before);

    // The loop is not announced: the status bar and speech say why nothing plays.
    MessageBoxSeen refused;
    wxTEST_DIALOG(press_letter('L'), ExpectMessageBox(refused));
    EXPECT_EQ(refused.title, "Playback unavailable");
    EXPECT_EQ(refused.message, no_audio);
    EXPECT_THAT(new_cues(), ElementsAre("cue play", "cue error"));
    EXPECT_THAT(new_speech(), ElementsAre(no_audio + " | general"));
    EXPECT_EQ(status(), no_audio);
}

TEST_F(MainFramePlaybackTest, ASoundFontChosenThroughALinkIsStoredResolvedAndAnnouncedByTheLinksName) {
    const std::filesystem::path timgm = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    ASSERT_TRUE(std::filesystem::exists(timgm)) << "the timgm6mb-soundfont package is needed";
    harness.real_synthesizer(soundfonts / "rendered.wav");
    const std::filesystem::path link = soundfonts / "My piano.sf2";
    std::filesystem::create_symlink(timgm, link);
    const std::filesystem::path notes = soundfonts / "notes.sf2";
    test_support::write_file(notes, "These are my notes, not a SoundFont.");
    make_frame();

    choose_soundfont(link);
    EXPECT_TRUE(inside(frame).player->ready());
    EXPECT_EQ(inside(frame).preferences.last_soundfont, std::filesystem::canonical(timgm).string());
    EXPECT_EQ(saved_preferences().last_soundfont, std::filesystem::canonical(timgm).string());
    EXPECT_THAT(new_speech(),
                ElementsAre("Loaded SoundFont My piano.sf2. It will be restored next time Lirovel starts. | settings"));

    MessageBoxSeen box;
    wxTEST_DIALOG(choose_soundfont(notes), ExpectMessageBox(box));
    EXPECT_EQ(box.title, "SoundFont error");
    EXPECT_EQ(box.message, "The SoundFont could not be loaded.\n\nFluidSynth could not load " + notes.string());
    EXPECT_EQ(box.style & (wxOK | wxICON_ERROR), wxOK | wxICON_ERROR);
    EXPECT_EQ(saved_preferences().last_soundfont, std::filesystem::canonical(timgm).string());
    // With no screen reader to read the box, the program says it.
    EXPECT_THAT(new_speech(), ElementsAre("The SoundFont could not be loaded. FluidSynth could not load " +
                                          notes.string() + " | settings"));
    // The SoundFont the preference names is still the one loaded, and it plays.
    EXPECT_TRUE(inside(frame).player->ready());
    EXPECT_EQ(inside(frame).player->current_soundfont(), std::filesystem::canonical(timgm));
}

TEST_F(MainFramePlaybackTest, ChoosingASoundFontAnswersAtOnceAndSaysOnceWhenItHasLoaded) {
    instant_plays();
    open(fixture("two_hands.musicxml"));
    auto gate = std::make_shared<playback_test::LoadGate>();
    harness.synthesizer->behaviour.load_gate = gate;
    const std::filesystem::path grand = soundfonts / "Grand piano.sf2";
    test_support::write_file(grand, "RIFF");
    const std::string before = inside(frame).preferences.last_soundfont;

    {
        test_support::GTestModalHook no_dialog_expected;
        frame->_load_chosen_soundfont(grand);  // returns while the file is still being read
    }
    ASSERT_TRUE(gate->wait_for_load(grand.string()));
    EXPECT_EQ(status(), "Loading SoundFont Grand piano.sf2\u2026");
    EXPECT_THAT(new_speech(), IsEmpty());
    // Meanwhile the loaded SoundFont plays the score.
    EXPECT_EQ(inside(frame).player->current_soundfont(), std::filesystem::canonical(soundfont));
    press(WXK_SPACE, "", ' ');
    inside(frame).player->wait_for_worker();
    EXPECT_THAT(new_notes(), Not(IsEmpty()));
    EXPECT_EQ(inside(frame).preferences.last_soundfont, before) << "not stored before it has loaded";

    gate->open(grand.string());
    wait_for_soundfont_loads();
    EXPECT_THAT(new_speech(),
                ElementsAre("Loaded SoundFont Grand piano.sf2. It will be restored next time Lirovel starts. | settings"));
    EXPECT_EQ(inside(frame).player->current_soundfont(), std::filesystem::canonical(grand));
    EXPECT_EQ(inside(frame).preferences.last_soundfont, std::filesystem::canonical(grand).string());
    EXPECT_EQ(saved_preferences().last_soundfont, std::filesystem::canonical(grand).string());
    test_support::run_pending_events();
    EXPECT_THAT(new_speech(), IsEmpty()) << "said once";
}

TEST_F(MainFramePlaybackTest, OfTwoSoundFontChoicesLoadingAtOnceTheLaterWins) {
    const std::filesystem::path earlier = soundfonts / "earlier.sf2", later = soundfonts / "later.sf2";
    test_support::write_file(earlier, "RIFF");
    test_support::write_file(later, "RIFF");
    const std::string later_loaded =
        "Loaded SoundFont later.sf2. It will be restored next time Lirovel starts. | settings";
    const struct {
        const char* what;
        bool later_finishes_first;
        std::set<std::string> failing;
        std::string kept;  // the SoundFont loaded and stored afterwards
        std::vector<std::string> said;
        std::string box;  // the error box's message; empty: none
    } cases[] = {
        {"the later finishes first", true, {}, later.string(), {later_loaded}, ""},
        {"the earlier finishes first", false, {}, later.string(), {later_loaded}, ""},
        {"the earlier fails", false, {earlier.string()}, later.string(), {later_loaded}, ""},
        {"the later fails", false, {later.string()}, soundfont.string(),
         {"The SoundFont could not be loaded. FluidSynth could not load " + later.string() + " | settings"},
         "The SoundFont could not be loaded.\n\nFluidSynth could not load " + later.string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        harness.synthesizer->behaviour = {};
        make_frame();
        choose_soundfont(soundfont);
        new_speech();
        auto gate = std::make_shared<playback_test::LoadGate>();
        harness.synthesizer->behaviour.load_gate = gate;
        harness.synthesizer->behaviour.failing_soundfonts = c.failing;
        frame->_load_chosen_soundfont(earlier);
        ASSERT_TRUE(gate->wait_for_load(earlier.string()));
        frame->_load_chosen_soundfont(later);
        ASSERT_TRUE(gate->wait_for_load(later.string()));
        const auto finish = [&] {
            for (const auto& path : c.later_finishes_first ? std::vector{later, earlier} : std::vector{earlier, later}) {
                gate->open(path.string());
                // Each outcome is handled before the next load ends.
                test_support::run_events_until([&] { return inside(frame)._soundfont_loads_pending < 2; });
            }
            wait_for_soundfont_loads();
        };
        if (c.box.empty()) {
            test_support::GTestModalHook no_dialog_expected;
            finish();
        } else {
            MessageBoxSeen box;
            wxTEST_DIALOG(finish(), ExpectMessageBox(box));
            EXPECT_EQ(box.title, "SoundFont error");
            EXPECT_EQ(box.message, c.box);
        }
        EXPECT_EQ(new_speech(), c.said);
        EXPECT_EQ(inside(frame).player->current_soundfont(), std::filesystem::canonical(c.kept));
        EXPECT_EQ(saved_preferences().last_soundfont, std::filesystem::canonical(c.kept).string());
        close_frame();
    }
}

TEST_F(MainFramePlaybackTest, ClosingTheWindowWhileASoundFontLoadsDropsTheLoadAndItsResult) {
    auto poster = std::make_shared<test_support::QueuedPoster>();
    harness.main_thread = poster;
    auto gate = std::make_shared<playback_test::LoadGate>();
    harness.synthesizer->behaviour.load_gate = gate;
    make_frame();
    frame->_load_chosen_soundfont(soundfont);
    ASSERT_TRUE(gate->wait_for_load(soundfont.string()));
    close_frame();

    gate->open(soundfont.string());
    // The program's owner of background threads joins the load, as it does when the program ends.
    EXPECT_TRUE(background_workers().stop_and_join(std::chrono::seconds(30)));
    test_support::run_pending_events();
    poster->run_all();  // would touch the destroyed window if the result were not dropped
    EXPECT_THAT(harness.spoken(), IsEmpty());
    EXPECT_EQ(saved_preferences().last_soundfont, "") << "nothing is stored for a SoundFont that never came in";
    // The closed player did not take the synthesizer that finished loading after it.
    const auto calls = harness.synthesizer->log->entries();
    EXPECT_EQ(calls.back(), "delete synth 1");
    EXPECT_THAT(calls, Not(Contains(testing::StartsWith("cc "))));
}

}  // namespace
}  // namespace brisel
