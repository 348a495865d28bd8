// The Practice menu in the main window: the practice diary commands, the
// practice session dialog and guided sessions graded from the MIDI keyboard.
// Time is the harness's manual scheduler; plays run at once on the player's
// worker (a stepping clock) and report back through the real main-thread poster.
#include "brisel/foundations/paths.hpp"
#include "brisel/practice/practice.hpp"
#include "brisel/ui/dialog_building.hpp"
#include "brisel/ui/labelled_dialogs.hpp"
#include "brisel/ui/main_frame.hpp"
#include "brisel/ui/practice_session_dialog.hpp"
#include "brisel/ui/readonly_text_window.hpp"
#include "brisel/sound/fake_synthesizer.hpp"
#include "support/fake_time.hpp"
#include "support/score_builder.hpp"
#include "support/ui/atk_queries.hpp"
#include "support/ui/dialog_expectations.hpp"
#include "support/ui/main_frame_fixture.hpp"
#include "support/ui/modal_loop.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobox.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <chrono>

namespace brisel {
namespace {
using test_support::inside;

namespace fs = std::filesystem;
using test_support::ExpectDialog;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

class MainFramePracticeTest : public test_support::MainFrameTest {
protected:
    MainFramePracticeTest() {
        harness.clock = clock;
        harness.scheduler = scheduler;
        harness.player_clock = std::make_shared<playback_test::SteppingClock>();
    }

    MainFrame& open(const fs::path& score) {
        MainFrame& window = make_frame();
        window.Show();
        const fs::path soundfont = roaming / "piano.sf2";
        test_support::write_file(soundfont, "RIFF");
        inside(window).player->load_soundfont(soundfont);
        load(score);
        new_speech();
        return window;
    }
    // One whole note in each of ten measures, tempo 100 from measure 1.
    MainFrame& open_ten_measures() {
        test::ScoreBuilder builder("Ten");
        for (int measure = 1; measure <= 10; ++measure) builder.note(60 + measure, 4.0 * (measure - 1), 4);
        auto built = builder.document();
        built.tempos[1] = 100.0;
        built.path = roaming / "ten.musicxml";
        auto document = std::make_shared<const ScoreDocument>(std::move(built));
        harness.loader = [document](const fs::path&) {
            return LoadedScore{document, std::make_shared<const ScoreAnalysis>(analyse_score(document))};
        };
        return open(roaming / "ten.musicxml");
    }
    void wait(double seconds) { scheduler->advance(seconds); }

    std::shared_ptr<test_support::ManualClock> clock = std::make_shared<test_support::ManualClock>();
    std::shared_ptr<test_support::ManualScheduler> scheduler =
        std::make_shared<test_support::ManualScheduler>(clock.get());
    wxCommandEvent menu{wxEVT_MENU};
};

// --- Practice record commands ---

TEST_F(MainFramePracticeTest, AnAttemptIsRecordedAtThePlayedTempoAndItsMeasureSummaryIsSpoken) {
    MainFrame& window = open_ten_measures();
    inside(window).playback_speed = 0.75;
    window._select_index(2);
    new_speech();
    wxTEST_DIALOG(window.on_record_attempt(menu), ExpectDialog<LabelledChoiceDialog>([&](LabelledChoiceDialog& d) {
                      EXPECT_EQ(d.GetTitle(), "Record practice attempt");
                      EXPECT_EQ(d.choice_control->GetCount(), 2u);
                      EXPECT_EQ(d.GetSelection(), 0);
                      return wxID_OK;
                  }));
    EXPECT_THAT(new_speech(), ElementsAre("Practice attempt saved. Measure 3: 1 attempt, 100 percent successful, "
                                          "average tempo 75, best tempo 75, and 0 recorded mistakes. | practice"));
    PracticeStore saved(paths::practice_path(), *clock);
    EXPECT_DOUBLE_EQ(saved._stats(practice_score_key(*inside(window).document), 3).total_tempo, 75.0);

    wxTEST_DIALOG(window.on_record_attempt(menu), ExpectDialog<LabelledChoiceDialog>([](LabelledChoiceDialog& d) {
                      d.SetSelection(1);  // "Needs more work"
                      return wxID_OK;
                  }));
    EXPECT_THAT(new_speech(), ElementsAre(HasSubstr("Measure 3: 2 attempts, 50 percent successful")));
    wxTEST_DIALOG(window.on_record_attempt(menu),
                  ExpectDialog<LabelledChoiceDialog>([](LabelledChoiceDialog&) { return wxID_CANCEL; }));
    EXPECT_THAT(new_speech(), IsEmpty());
    EXPECT_EQ(inside(window).practice->_stats(practice_score_key(*inside(window).document), 3).attempts, 2);
}

TEST_F(MainFramePracticeTest, AMistakeKeepsItsKindTheCursorsNameAndTheTrimmedDetails) {
    MainFrame& window = open(fixture("two_hands.musicxml"));
    window._select_index(2);  // the chord E4 G4 C5
    new_speech();
    const auto choose = [](int kind) {
        return ExpectDialog<LabelledChoiceDialog>([kind](LabelledChoiceDialog& d) {
            d.SetSelection(kind);
            return wxID_OK;
        });
    };
    const auto details = [](std::string text, int answer) {
        return ExpectDialog<LabelledTextEntryDialog>([text, answer](LabelledTextEntryDialog& d) {
            EXPECT_EQ(d.GetTitle(), "Mistake details");
            d.value_control->SetValue(wxString::FromUTF8(text));
            return answer;
        });
    };
    wxTEST_DIALOG(window.on_record_mistake(menu), choose(5), details("   ", wxID_OK));
    EXPECT_THAT(new_speech(), ElementsAre("Recorded other in measure 1. | general"));
    wxTEST_DIALOG(window.on_record_mistake(menu), choose(4), details("  played G4 late ", wxID_OK));
    EXPECT_THAT(new_speech(), ElementsAre("Recorded late rhythm in measure 1. | general"));
    wxTEST_DIALOG(window.on_record_mistake(menu), choose(0), details("E4", wxID_CANCEL));
    EXPECT_THAT(new_speech(), IsEmpty()) << "a cancelled details dialog records nothing";

    PracticeStore saved(paths::practice_path(), *clock);
    const std::vector<Mistake>& mistakes = saved._stats(practice_score_key(*inside(window).document), 1).mistakes;
    ASSERT_EQ(mistakes.size(), 2u);
    EXPECT_EQ(mistakes[0].kind, "Other");
    EXPECT_EQ(mistakes[0].actual, "");
    EXPECT_EQ(mistakes[0].expected, inside(window).document->events[2].event_name());
    EXPECT_THAT(mistakes[0].expected, StartsWith("chord: "));
    EXPECT_EQ(mistakes[1].actual, "played G4 late");
}

TEST_F(MainFramePracticeTest, RehearsalMeasuresAreToggledAndVisitedInTurn) {
    MainFrame& window = open_ten_measures();
    window._select_index(4);
    window.on_next_rehearsal(menu);
    window.on_toggle_rehearsal(menu);
    window.on_toggle_rehearsal(menu);
    EXPECT_THAT(new_speech(), Contains("The rehearsal list is empty. | general"));
    EXPECT_THAT(new_speech(), IsEmpty());
    for (int measure : {8, 3}) {
        window._select_index(measure - 1);
        window.on_toggle_rehearsal(menu);
    }
    std::vector<std::string> heard = new_speech();
    EXPECT_THAT(heard, Contains("Measure 3 added to the rehearsal list. | general"));
    EXPECT_EQ(*inside(window).practice->rehearsal().find(practice_score_key(*inside(window).document)), (std::vector<int>{3, 8}));

    const std::pair<int, int> visits[] = {{5, 8}, {8, 3}, {10, 3}};
    for (const auto& [from, to] : visits) {
        window._select_index(from - 1);
        new_speech();
        window.on_next_rehearsal(menu);
        EXPECT_EQ(window.current_event()->measure_number, to) << "from " << from;
        EXPECT_THAT(new_speech().back(), StartsWith("Rehearsal measure " + std::to_string(to) +
                                                    ". Measure " + std::to_string(to) + " has no recorded"));
    }
}

// A disk that was full while the musician practised: the records held in
// memory get one more try when the window closes, and if that fails too the
// musician is told before they are gone.
TEST_F(MainFramePracticeTest, RecordsThatCouldNotBeSavedAreTriedAgainWhenTheWindowCloses) {
    for (const bool freed : {true, false}) {
        SCOPED_TRACE(freed ? "the place was freed meanwhile" : "it still cannot be saved");
        fs::remove_all(paths::practice_path());
        MainFrame& window = open_ten_measures();
        window._select_index(2);
        fs::create_directories(paths::practice_path() / "inside");  // a folder where the file goes: saves fail
        new_speech();
        wxTEST_DIALOG(window.on_record_attempt(menu),
                      ExpectDialog<LabelledChoiceDialog>([](LabelledChoiceDialog&) { return wxID_OK; }));
        EXPECT_THAT(new_speech(), ElementsAre("Practice records could not be saved: Is a directory. | practice"))
            << "said alone: nothing was saved";
        const std::string key = practice_score_key(*inside(window).document);
        if (freed) {
            fs::remove_all(paths::practice_path());
            close_frame();
            EXPECT_EQ(PracticeStore(paths::practice_path(), *clock).data().at(key).at("3").attempts, 1);
        } else {
            test_support::MessageBoxSeen box;
            wxTEST_DIALOG(close_frame(), test_support::ExpectMessageBox(box));
            EXPECT_EQ(box.message, "Practice records could not be saved: Is a directory.");
            EXPECT_EQ(box.title, "Not saved");
            EXPECT_TRUE(box.style & wxICON_ERROR);
        }
    }
}

TEST_F(MainFramePracticeTest, WithoutAScoreTheCommandsSaySomethingOnlyWhereTheyMust) {
    MainFrame& window = make_frame();
    window.on_record_attempt(menu);
    window.on_toggle_rehearsal(menu);
    window.on_next_rehearsal(menu);
    window.on_practice_report(menu);
    EXPECT_THAT(new_speech(), IsEmpty());
    window.on_start_practice_session(menu);
    window.on_stop_practice_session(menu);
    EXPECT_THAT(new_speech(),
                ElementsAre("Open a score and select a note or chord before starting practice. | practice-session",
                            "No practice session is running. | practice-session"));
}

// --- The practice session dialog ---

class PracticeSessionDialogTest : public MainFramePracticeTest {};

TEST_F(PracticeSessionDialogTest, StoredChoicesArePreselectedAndDecideWhatIsEnabled) {
    MainFrame& window = open(fixture("two_hands.musicxml"));
    window._select_index(5);  // measure 2
    struct Case {
        std::string scope, mode, chunk;
        bool from_cursor;
        int scope_position, mode_position, chunk_position;
    };
    const Case cases[] = {{"measure_range", "listen_repeat", "measure", false, 4, 1, 3},
                          {"current_staff", "teacher", "4", true, 0, 0, 2},
                          {"nowhere", "sing", "8", true, 0, 0, 2}};
    for (const Case& c : cases) {
        inside(window).preferences.practice_scope = c.scope;
        inside(window).preferences.practice_mode = c.mode;
        inside(window).preferences.practice_chunk_size = c.chunk;
        inside(window).preferences.practice_start_from_cursor = c.from_cursor;
        PracticeSessionDialog dialog(&window, inside(window).preferences, window.current_event()->measure_number);
        EXPECT_EQ(dialog.scope->GetSelection(), c.scope_position) << c.scope;
        EXPECT_EQ(dialog.mode->GetSelection(), c.mode_position) << c.mode;
        EXPECT_EQ(dialog.chunk->GetSelection(), c.chunk_position) << c.chunk;
        EXPECT_EQ(dialog.start_from_cursor->GetValue(), c.from_cursor);
        const bool range = c.scope_position == 4;
        EXPECT_EQ(dialog.start_measure->IsEnabled(), range);
        EXPECT_EQ(dialog.end_measure->IsEnabled(), range);
        EXPECT_EQ(dialog.chunk->IsEnabled(), c.mode_position == 1);
        EXPECT_EQ(dialog.start_measure->GetValue(), 2) << "the bounds open at the cursor's measure";
        EXPECT_EQ(dialog.end_measure->GetValue(), 2);
        EXPECT_EQ(dialog.options().chunk_size, c.chunk == "8" ? "4" : c.chunk) << "an unknown 8 gives 4 score items";
    }
}

TEST_F(PracticeSessionDialogTest, TheBoundsFollowTheScopeAndComeBackUnordered) {
    MainFrame& window = make_frame();
    window.Show();
    PracticeSessionDialog dialog(&window, inside(window).preferences, std::nullopt);
    EXPECT_EQ(dialog.start_measure->GetValue(), 1) << "no cursor event";
    EXPECT_EQ(dialog.start_measure->GetMin(), 0) << "a pickup measure is measure 0";
    dialog.scope->SetSelection(4);
    wxCommandEvent changed(wxEVT_RADIOBOX, dialog.scope->GetId());
    dialog.scope->HandleWindowEvent(changed);
    EXPECT_TRUE(dialog.start_measure->IsEnabled());
    dialog.start_measure->SetValue(12);
    dialog.end_measure->SetValue(8);
    dialog.scope->SetSelection(2);
    dialog.scope->HandleWindowEvent(changed);
    EXPECT_FALSE(dialog.end_measure->IsEnabled());
    const PracticeOptions options = dialog.options();
    EXPECT_EQ(options.start_measure, 12);
    EXPECT_EQ(options.end_measure, 8);
    EXPECT_EQ(options.scope, "entire_score");
    EXPECT_EQ(options.mode, "teacher");

    EXPECT_EQ(dialog.GetName(), "Start practice session");
    EXPECT_EQ(test_support::atk_name(*dialog.start_measure), "Start measure");
    EXPECT_EQ(test_support::atk_name(*dialog.end_measure), "End measure");
    EXPECT_EQ(test_support::atk_name(*dialog.chunk), "Listen-and-repeat chunk size");
    EXPECT_EQ(dialog.scope->GetName(), "Practice scope");
    EXPECT_EQ(dialog.start_from_cursor->GetName(), "Start practice from current score position");
    auto* start = dynamic_cast<wxButton*>(dialog.FindWindow(wxID_OK));
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->GetLabel(), "Start");
    EXPECT_EQ(start->GetName(), "Start practice session");
    EXPECT_EQ(dialog.GetEscapeId(), wxID_CANCEL);
    EXPECT_EQ(dialog.GetAffirmativeId(), wxID_OK);
    EXPECT_GE(dialog.GetMinSize().GetHeight(), 560);
}

TEST_F(PracticeSessionDialogTest, ItOpensOnTheScopeEscapeCancelsAndStartIsTheDefault) {
    MainFrame& window = make_frame();
    window.Show();
    PracticeSessionDialog dialog(&window, inside(window).preferences, std::nullopt);
    wxWindow* focused = nullptr;
    const int result = test_support::show_modal_and(dialog, [&] {
        focused = wxWindow::FindFocus();
        test_support::press_escape(dialog);
    });
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_TRUE(focused == dialog.scope || (focused && focused->GetParent() == dialog.scope))
        << "the scope has the focus";
    EXPECT_EQ(dialog.GetDefaultItem(), dialog.FindWindow(wxID_OK)) << "Enter presses Start";
    EXPECT_EQ(test_support::show_modal_and(dialog, [&] { test_support::click(*_dialog_button(dialog, wxID_OK)); }),
              wxID_OK);
}

// --- Guided sessions (driven step by step in the practice coach's own tests) ---

class GuidedSessionTest : public MainFramePracticeTest {
protected:
    MainFrame& start_session(const std::string& mode, const std::string& chunk) {
        harness.midi->port_names = {"Keyboard"};
        MainFrame& window = open(fixture("two_hands.musicxml"));
        window.set_midi_device("Keyboard");
        window._select_index(0);
        inside(window).preferences.midi_teacher_mode = true;
        new_speech();
        harness.view->calls.clear();
        start(window, mode, chunk);
        return window;
    }
    void start(MainFrame& window, const std::string& mode, const std::string& chunk) {
        wxTEST_DIALOG(window.on_start_practice_session(menu),
                      ExpectDialog<PracticeSessionDialog>([&](PracticeSessionDialog& d) {
                          d.scope->SetSelection(0);
                          d.mode->SetSelection(mode == "teacher" ? 0 : 1);
                          d.chunk->SetSelection(chunk == "2" ? 1 : 2);
                          d.start_from_cursor->SetValue(true);
                          return wxID_OK;
                      }));
    }
    void play_group(std::initializer_list<int> notes) {
        for (int note : notes)
            frame->_handle_midi_message(MidiMessage{.type = "note_on", .note = note, .velocity = 100});
        wait(0.1);
    }
    // Waits (tens of seconds at most) until the played chunk has reported back.
    bool chunk_played() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            if (inside(frame).coach->session() && inside(frame).coach->session()->awaiting_input) return true;
            wxTheApp->Yield(true);
        }
        return false;
    }
    // Answers the summary window that a finish shows.
    void finish_with_summary(double seconds, std::string& shown) {
        wxTEST_DIALOG(wait(seconds), ExpectDialog<ReadonlyTextWindow>([&](ReadonlyTextWindow& d) {
                          shown = d.GetTitle().utf8_string();
                          return wxID_OK;
                      }));
    }
};

TEST_F(GuidedSessionTest, TeacherModePromptsGradesAndFinishesWithARecordAndSummary) {
    MainFrame& window = start_session("teacher", "4");
    EXPECT_FALSE(inside(window).preferences.midi_teacher_mode);
    EXPECT_EQ(saved_preferences().practice_mode, "teacher");
    std::vector<std::string> said = new_speech();
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back(), "Practice session started. teacher mode, current staff. 4 score items. | practice-session");
    EXPECT_EQ(harness.view->calls.back(), "state waiting");
    wait(0.25);
    EXPECT_THAT(new_speech(), ElementsAre("Measure 1. right hand. Play C5 when you are ready. | practice-session"));

    play_group({72});
    EXPECT_THAT(new_speech(), Contains("Correct. | practice-session"));
    wait(0.35);
    EXPECT_EQ(inside(window).current_index, 2);
    play_group({64, 67});  // G4 and E4 without the C5
    said = new_speech();
    EXPECT_THAT(said, Contains("Not quite. You played Chord: E4, G4. Missing C5. Try the same item again. | "
                               "practice-session"))
        << ::testing::PrintToString(said);
    play_group({64, 67, 72});
    wait(0.35);
    play_group({74});
    wait(0.35);
    new_speech();
    play_group({76});
    EXPECT_THAT(new_speech(), Contains("Excellent. That completes the session. | practice-session"));
    std::string shown;
    finish_with_summary(0.65, shown);
    EXPECT_EQ(shown, "Practice session summary");
    EXPECT_THAT(new_speech(), Contains(StartsWith("Practice session complete. ")));
    EXPECT_EQ(inside(window).coach->session(), nullptr);
    EXPECT_EQ(harness.view->calls.back(), "state current");
    PracticeStore saved(paths::practice_path(), *clock);
    ASSERT_NE(saved.sessions().find(practice_score_key(*inside(window).document)), nullptr);
    EXPECT_EQ(saved.sessions().find(practice_score_key(*inside(window).document))->size(), 1u);
    EXPECT_EQ(saved._stats(practice_score_key(*inside(window).document), 1).mistakes.at(0).kind, "Practice session mismatch");
}

TEST_F(GuidedSessionTest, ListenAndRepeatPlaysTheChunkReplaysItAndHalvesItAfterTwoMisses) {
    MainFrame& window = start_session("listen_repeat", "2");
    new_speech();
    wait(0.35);
    ASSERT_TRUE(chunk_played()) << "the chunk played to its end";
    std::vector<std::string> said = new_speech();
    EXPECT_THAT(said, Contains("Measure 1. Listen. | practice-session"));
    EXPECT_EQ(said.back(), "Your turn. | practice-session");
    EXPECT_THAT(harness.synthesizer->log->take(), Contains(HasSubstr("on 0 72")));

    play_group({60});
    EXPECT_THAT(new_speech().back(), HasSubstr("Let's hear that chunk again."));
    wait(0.65);
    ASSERT_TRUE(chunk_played());
    new_speech();
    play_group({60});
    EXPECT_THAT(new_speech().back(), HasSubstr("Let's make that chunk smaller and try again."));
    EXPECT_EQ(inside(window).coach->session()->current_chunk(), std::vector<int>{0}) << "only the first half replays";

    new_speech();
    wxTEST_DIALOG(window.on_stop_practice_session(menu), ExpectDialog<ReadonlyTextWindow>([](ReadonlyTextWindow&) { return wxID_OK; }));
    EXPECT_THAT(new_speech(), Contains(StartsWith("Practice session stopped. ")));
    wait(1.0);
    EXPECT_THAT(new_speech(), IsEmpty()) << "the pending replay belonged to the stopped session";
}

TEST_F(GuidedSessionTest, AStartThatFindsNothingToPractiseKeepsTheChoicesAndNoSession) {
    MainFrame& window = open(fixture("two_hands.musicxml"));
    window._select_index(0);
    new_speech();
    window.on_start_practice_session(menu);  // no MIDI input: the dialog is not shown
    EXPECT_THAT(new_speech(),
                ElementsAre("Connect a MIDI input device before starting a practice session. | practice-session"));

    harness.midi->port_names = {"Keyboard"};
    window.set_midi_device("Keyboard");
    new_speech();
    wxTEST_DIALOG(window.on_start_practice_session(menu),
                  ExpectDialog<PracticeSessionDialog>([](PracticeSessionDialog& d) {
                      d.scope->SetSelection(3);  // rehearsal measures, and the score has none
                      d.mode->SetSelection(1);
                      return wxID_OK;
                  }));
    EXPECT_THAT(new_speech(),
                ElementsAre("No playable notes or chords were found in that practice scope. | practice-session"));
    EXPECT_EQ(inside(window).coach->session(), nullptr);
    EXPECT_EQ(saved_preferences().practice_scope, "rehearsal");
    EXPECT_EQ(saved_preferences().practice_mode, "listen_repeat");
}

}  // namespace
}  // namespace brisel
