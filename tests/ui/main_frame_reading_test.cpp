// The main window's reading commands, through the keys, menus and dialogs that
// reach them: the information keys, the navigation verbosity, repeating and
// listing what was spoken, the analysis's explanations, the summary, the
// statistics, the search and the bookmarks. Speech is read from the speech
// history (text and source tag), cues from a recording cue kit, and modal
// windows are answered by the testing hook.
#include "brisel/analysis/intelligence.hpp"
#include "brisel/analysis/wow_similar.hpp"
#include "brisel/ui/labelled_dialogs.hpp"
#include "brisel/ui/main_frame.hpp"
#include "brisel/ui/readonly_text_window.hpp"
#include "support/fake_time.hpp"
#include "support/recording_cues.hpp"
#include "support/score_builder.hpp"
#include "support/ui/atk_queries.hpp"
#include "support/ui/dialog_expectations.hpp"
#include "support/ui/main_frame_fixture.hpp"
#include "support/ui/wx_test_environment.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

namespace brisel {
namespace {
using test_support::inside;

using test_support::ExpectDialog;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Twenty measures of 4/4 for the flute, each the same figure: a dotted
// quarter C5 (bare: no dynamic, no articulation), an eighth D5, a quarter E5
// and a staccato quarter G5 under "mf". Events 4m-4 to 4m-1 are measure m's.
std::shared_ptr<const ScoreDocument> twenty_measures() {
    test::ScoreBuilder builder("Twenty Measures");
    builder.key(1, "C major").time(1, "4/4");
    const test::Place flute{.part_name = "Flute"};
    for (int measure = 0; measure < 20; ++measure) {
        const double start = 4.0 * measure;
        builder.note(72, start, 1.5, flute).note(74, start + 1.5, 0.5, flute).note(76, start + 2, 1, flute);
        ScoreEvent marked = test::ScoreBuilder().note(79, start + 3, 1, flute).document().events.front();
        marked.dynamic = "mf";
        marked.articulations = {"staccato"};
        builder.add(marked);
    }
    return builder.shared();
}

class MainFrameReadingTest : public test_support::MainFrameTest {
protected:
    MainFrameReadingTest() {
        harness.make_earcons = [this](const std::filesystem::path&) { return cues.make_player(); };
        harness.clock = clock;
        // Any path loads the hand-built score, analysed as the program does.
        harness.loader = [](const std::filesystem::path& path) {
            if (path.filename() != "twenty_measures") return load_and_analyse_score(path);
            auto document = twenty_measures();
            return LoadedScore{document, std::make_shared<const ScoreAnalysis>(analyse_score(document))};
        };
    }

    // A key taken by the key hook, well after the one before: outside the
    // speech service's duplicate window.
    void press(int code, std::string_view modifiers = "", wxChar typed = 0) {
        clock->advance(1.0);
        EXPECT_FALSE(MainFrameTest::press(code, modifiers, typed)) << "key " << code << " was not taken";
    }
    void press_letter(char upper, std::string_view modifiers = "") {
        clock->advance(1.0);
        EXPECT_FALSE(MainFrameTest::press_letter(upper, modifiers)) << "key " << upper << " was not taken";
    }
    std::vector<std::string> new_cues() {
        std::vector<std::string> found(cue_log->begin(), cue_log->end());
        cue_log->clear();
        return found;
    }
    void open(const std::filesystem::path& path) {
        if (!frame) make_frame().Show();
        load(path);
        new_speech();
        new_cues();
    }
    void open_twenty_measures() { open("twenty_measures"); }
    void open_sonata() { open(fixture("sonata.musicxml")); }
    std::string details() const { return inside(frame).details->GetValue().utf8_string(); }
    const ScoreEvent& event(int index) const { return inside(frame).document->events.at(static_cast<std::size_t>(index)); }
    wxCommandEvent menu_event;

    std::shared_ptr<test_support::ManualClock> clock = std::make_shared<test_support::ManualClock>();
    std::shared_ptr<std::vector<std::string>> cue_log = std::make_shared<std::vector<std::string>>();
    test_support::RecordingCues cues{cue_log};
};

// --- Information keys ---

TEST_F(MainFrameReadingTest, EachInformationKeySpeaksOneFactAndShowsItBelowTheContext) {
    open_twenty_measures();
    struct Case {
        int index;
        char key;
        std::string spoken;
    };
    const std::vector<Case> cases = {
        {0, 'M', "Measure 1, beat 1. staff 1. C5. dotted quarter note."},
        {0, 'N', "C5"},
        {0, 'D', "Duration 1.5 quarter notes"},
        {2, 'D', "Duration 1 quarter note"},
        {0, 'T', "Time signature: 4/4"},
        {0, 'K', "Key signature: C major"},
        {0, 'V', "Voice 1"},
        {0, 'A', "Dynamic not marked; articulations none"},
        {3, 'A', "Dynamic mf; articulations staccato"},
    };
    for (const Case& c : cases) {
        frame->_select_index(c.index, {.announce = false});
        frame->SetStatusText("before");
        press_letter(c.key);
        EXPECT_THAT(new_speech(), ElementsAre(c.spoken + " | general")) << c.key;
        EXPECT_EQ(details(), inside(frame).document->context_for(event(c.index)) + "\n\n" + c.spoken) << c.key;
        EXPECT_EQ(status(), event(c.index).brief()) << c.key << ": the status bar holds the brief, not the fact";
    }
}

TEST_F(MainFrameReadingTest, WithoutAScoreTheInformationKeysDoNothing) {
    make_frame().Show();
    frame->SetStatusText("untouched");
    for (char key : {'M', 'N', 'D', 'T', 'K', 'V', 'A'}) press_letter(key);
    EXPECT_THAT(new_speech(), IsEmpty());
    EXPECT_EQ(status(), "untouched");
    EXPECT_EQ(details(), "");
}

// --- Verbosity ---

TEST_F(MainFrameReadingTest, CyclingFromDetailedTurnsSpeechOffAndIsSavedOnlyAtClose) {
    Preferences stored;
    stored.navigation_verbosity = "detailed";
    store_preferences(stored);
    const std::string file_before = test_support::read_file(preferences_file());
    make_frame().Show();

    press_letter('V', "CA");
    EXPECT_THAT(new_speech(), ElementsAre("Note navigation speech off; screen reader only. | settings"));
    EXPECT_EQ(status(), "Note navigation speech off; screen reader only.");
    EXPECT_EQ(inside(frame).navigation_formatter.mode(), "off");
    EXPECT_TRUE(inside(frame).navigation_verbosity_items.at("off")->IsChecked());
    EXPECT_FALSE(inside(frame).navigation_verbosity_items.at("detailed")->IsChecked());
    EXPECT_EQ(inside(frame).preferences.navigation_verbosity, "off");
    EXPECT_EQ(test_support::read_file(preferences_file()), file_before) << "nothing is written before the close";

    close_frame();
    EXPECT_EQ(saved_preferences().navigation_verbosity, "off");
}

TEST_F(MainFrameReadingTest, CyclingRunsThroughTheFourVerbositiesAndEachMenuItemSetsItsOwn) {
    make_frame().Show();  // default: concise
    for (const std::string expected : {"normal", "detailed", "off", "concise"}) {
        press_letter('V', "CA");
        EXPECT_EQ(inside(frame).navigation_formatter.mode(), expected);
        EXPECT_TRUE(inside(frame).navigation_verbosity_items.at(expected)->IsChecked()) << expected;
    }
    new_speech();
    for (const auto& [mode, item] : inside(frame).navigation_verbosity_items) {
        EXPECT_TRUE(item->IsEnabled()) << mode;
        clock->advance(1.0);
        wxCommandEvent chosen(wxEVT_MENU, item->GetId());
        frame->ProcessWindowEvent(chosen);
        EXPECT_EQ(inside(frame).navigation_formatter.mode(), mode);
    }
    EXPECT_THAT(new_speech(), ElementsAre("Note navigation speech concise. | settings",
                                          "Note navigation speech detailed. | settings",
                                          "Note navigation speech normal. | settings",
                                          "Note navigation speech off; screen reader only. | settings"));
}

TEST_F(MainFrameReadingTest, AMenuChoiceOfVerbosityIsKeptForTheNextStart) {
    make_frame().Show();
    wxCommandEvent chosen(wxEVT_MENU, inside(frame).navigation_verbosity_items.at("normal")->GetId());
    frame->ProcessWindowEvent(chosen);
    close_frame();
    make_frame();
    EXPECT_EQ(inside(frame).navigation_formatter.mode(), "normal");
    EXPECT_TRUE(inside(frame).navigation_verbosity_items.at("normal")->IsChecked());
}

// --- Repeat and history ---

TEST_F(MainFrameReadingTest, BackspaceRepeatsTheNewestTextWithoutAddingToTheHistory) {
    make_frame().Show();
    press(WXK_BACK);
    EXPECT_EQ(status(), "No previous announcement.");
    EXPECT_THAT(harness.spoken(), IsEmpty()) << "nothing to repeat, nothing spoken";

    open_twenty_measures();
    press_letter('N');
    press_letter('D');
    const std::size_t remembered = inside(frame).speech->history().size();
    press(WXK_BACK);
    press(WXK_BACK);
    EXPECT_EQ(status(), "Duration 1.5 quarter notes");
    const auto spoken = harness.spoken();
    ASSERT_GE(spoken.size(), 2u);
    EXPECT_EQ(spoken[spoken.size() - 1], "Duration 1.5 quarter notes");
    EXPECT_EQ(spoken[spoken.size() - 2], "Duration 1.5 quarter notes");
    EXPECT_EQ(inside(frame).speech->history().size(), remembered);

    // Within the duplicate window a second repeat is not spoken again.
    clock->advance(1.0);
    const std::size_t before = harness.spoken().size();
    wxCommandEvent unused;
    frame->on_repeat_announcement(unused);
    frame->on_repeat_announcement(unused);
    EXPECT_EQ(harness.spoken().size(), before + 1);
}

std::string history_shown(MainFrame& window) {
    std::string shown;
    wxCommandEvent event(wxEVT_MENU);
    wxTEST_DIALOG(window.on_show_history(event), ExpectDialog<ReadonlyTextWindow>([&](ReadonlyTextWindow& history) {
                      shown = history.text_control->GetValue().utf8_string();
                      return wxID_CLOSE;
                  }));
    return shown;
}

TEST_F(MainFrameReadingTest, TheHistoryWindowListsTheNewestAnnouncementFirst) {
    make_frame().Show();
    EXPECT_EQ(history_shown(*frame), "No announcements have been recorded yet.");

    open_twenty_measures();
    press_letter('N');
    press_letter('V');
    EXPECT_EQ(history_shown(*frame), "Voice 1\nC5\nLoaded Twenty Measures. 80 notes, chords, and rests.\n"
                                     "Loading twenty_measures.");
    // Control+H opens the same window.
    wxTEST_DIALOG(press_letter('H', "C"),
                  ExpectDialog<ReadonlyTextWindow>([](ReadonlyTextWindow& history) {
                      EXPECT_EQ(history.GetTitle(), "Announcement history");
                      return wxID_CLOSE;
                  }));
}

// --- Read-only text windows ---

struct WindowCase {
    std::string what;
    std::function<void(MainFrame&)> open;
    std::string title, accessible_name, panel, close, text;
    wxSize size, minimum;
    int close_border;
};

TEST_F(MainFrameReadingTest, EachReadOnlyWindowNamesItsPartsAsTheScreenReaderReadsThem) {
    open_sonata();
    const std::vector<WindowCase> cases = {
        {"statistics", [](MainFrame& w) { wxCommandEvent e; w.on_score_statistics(e); }, "Score statistics",
         "Score statistics", "Score statistics panel", "Close Score statistics",
         inside(frame).document->statistics(), {760, 560}, {540, 400}, wxLEFT | wxRIGHT | wxBOTTOM},
        {"readonly text", [](MainFrame& w) { w._show_readonly_text("Focused item in Braille music", "Focused Braille music", "⠼⠁"); },
         "Focused item in Braille music", "Focused item in Braille music", "Focused Braille music panel",
         "Close Focused Braille music", "⠼⠁", {760, 560}, {540, 400}, wxLEFT | wxRIGHT | wxBOTTOM},
        {"text dialog", [](MainFrame& w) { w._show_text_dialog("Practice report", "", "Practice report text"); },
         "Practice report", "Practice report", "Practice report panel", "Close Practice report", "",
         {760, 560}, {560, 420}, wxALL},
        {"history", [](MainFrame& w) { wxCommandEvent e; w.on_show_history(e); }, "Announcement history",
         "Announcements, newest first", "Announcement history panel", "Close announcement history",
         "Loaded Sonata. 5 notes, chords, and rests.\nLoading sonata.musicxml.", {720, 520}, {560, 420},
         wxLEFT | wxRIGHT | wxBOTTOM},
    };
    for (const WindowCase& c : cases) {
        bool seen = false;
        wxTEST_DIALOG(c.open(*frame), ExpectDialog<ReadonlyTextWindow>([&](ReadonlyTextWindow& window) {
                          seen = true;
                          EXPECT_EQ(window.GetParent(), frame);
                          EXPECT_EQ(window.GetTitle().utf8_string(), c.title);
                          EXPECT_EQ(window.GetSize(), c.size);
                          EXPECT_EQ(window.GetMinSize(), c.minimum);
                          EXPECT_EQ(window.GetEscapeId(), wxID_CLOSE);
                          EXPECT_EQ(window.panel->GetName().utf8_string(), c.panel);
                          // The screen reader says the role after the name: "panel" once.
                          EXPECT_EQ(test_support::atk_name(*window.panel) + " panel", c.panel);
                          EXPECT_EQ(window.label->GetLabel().utf8_string(), c.accessible_name);
                          EXPECT_EQ(window.text_control->GetValue().utf8_string(), c.text);
                          EXPECT_TRUE(window.text_control->IsMultiLine());
                          EXPECT_FALSE(window.text_control->IsEditable());
                          EXPECT_EQ(window.text_control->GetName().utf8_string(), c.accessible_name);
                          EXPECT_EQ(test_support::atk_name(*window.text_control), c.accessible_name);
                          EXPECT_EQ(window.close_button->GetId(), wxID_CLOSE);
                          EXPECT_EQ(window.close_button->GetLabel(), "Close");
                          EXPECT_EQ(window.close_button->GetName().utf8_string(), c.close);
                          EXPECT_EQ(test_support::atk_name(*window.close_button), "Close")
                              << "the screen reader reads the caption the user sees";
                          const wxSizerItem* close = window.panel->GetSizer()->GetItem(window.close_button);
                          EXPECT_EQ(close->GetFlag() & wxALL, c.close_border);
                          EXPECT_EQ(close->GetBorder(), 10);
                          // Keyboard order: the text first, then Close; no default button.
                          const wxWindowList& children = window.panel->GetChildren();
                          EXPECT_LT(children.IndexOf(window.text_control), children.IndexOf(window.close_button));
                          EXPECT_EQ(window.GetDefaultItem(), nullptr);
                          return wxID_CLOSE;
                      }));
        EXPECT_TRUE(seen) << c.what;
    }
}

TEST_F(MainFrameReadingTest, EscapeClosesAReadOnlyWindowWithCancelBeforeTheTextSeesIt) {
    make_frame().Show();
    std::string lines;
    for (int line = 1; line <= 5000; ++line) lines += "Line " + std::to_string(line) + "\n";
    ReadonlyTextWindow window(frame, readonly_text_layout("Score statistics", "Score statistics"), lines);
    EXPECT_EQ(window.text_control->GetValue().utf8_string(), lines) << "a long text is shown whole";
    int keys_seen_by_text = 0;
    window.text_control->Bind(wxEVT_KEY_DOWN, [&](wxKeyEvent& key) {
        ++keys_seen_by_text;
        key.Skip();
    });
    window.CallAfter([&] {
        wxKeyEvent escape(wxEVT_CHAR_HOOK);
        escape.m_keyCode = WXK_ESCAPE;
        escape.SetEventObject(window.text_control);
        window.text_control->GetEventHandler()->ProcessEvent(escape);
        // A window the key failed to close does not hang the test.
        window.CallAfter([&] {
            if (window.IsModal()) window.EndModal(wxID_ABORT);
        });
    });
    EXPECT_EQ(window.ShowModal(), wxID_CANCEL);
    EXPECT_EQ(keys_seen_by_text, 0);

    window.CallAfter([&] {
        wxCommandEvent click(wxEVT_BUTTON, wxID_CLOSE);
        click.SetEventObject(window.close_button);
        window.close_button->GetEventHandler()->ProcessEvent(click);
        window.CallAfter([&] {
            if (window.IsModal()) window.EndModal(wxID_ABORT);
        });
    });
    EXPECT_EQ(window.ShowModal(), wxID_CLOSE);
}

// --- Analysis and explanation commands ---

TEST_F(MainFrameReadingTest, WhereAmIRunsItsLevelsAndCarriesTheLevelIntoTheNextStart) {
    open_twenty_measures();
    const ScoreEvent& first = event(0);
    for (int level : {1, 2, 0, 1}) {
        press_letter('W');
        const std::string text = inside(frame).conductor->gps(first, level);
        EXPECT_THAT(new_speech(), ElementsAre(SpeechService::clean(text) + " | gps")) << level;
        EXPECT_EQ(details(), inside(frame).document->context_for(first) + "\n\n" + text);
        EXPECT_EQ(status(), first.brief());
    }
    EXPECT_EQ(inside(frame).gps_level, 2);
    // The level carries over to the next score ...
    open_sonata();
    press_letter('W');
    EXPECT_THAT(new_speech(), ElementsAre(SpeechService::clean(inside(frame).conductor->gps(event(0), 2)) + " | gps"));
    // ... and to the next start.
    close_frame();
    EXPECT_EQ(saved_preferences().gps_level, 0);
    make_frame();
    EXPECT_EQ(inside(frame).gps_level, 0);
}

TEST_F(MainFrameReadingTest, WithoutAScoreOnlyWhereAmIAndHarmonySayNothingIsSelected) {
    make_frame().Show();
    press_letter('W');
    press_letter('X');
    press_letter('C');
    press_letter('R', "S");
    press_letter('H', "S");
    EXPECT_THAT(new_speech(), ElementsAre("No note, chord, or rest is selected. | general",
                                          "No note, chord, or rest is selected. | general"));
    EXPECT_THAT(new_cues(), IsEmpty());
    EXPECT_EQ(inside(frame).gps_level, 1) << "a refused request does not move the level";
}

TEST_F(MainFrameReadingTest, ExplanationAndContextAreShownBelowTheContextAndInTheStatusBar) {
    open_twenty_measures();
    frame->_select_index(5, {.announce = false});
    new_speech();
    struct Case {
        char key;
        std::string text, source;
    };
    const std::vector<Case> cases = {{'X', inside(frame).conductor->explain(event(5)), "explain"},
                                     {'C', inside(frame).conductor->context(event(5)), "context"}};
    for (const Case& c : cases) {
        press_letter(c.key);
        EXPECT_THAT(new_speech(), ElementsAre(SpeechService::clean(c.text) + " | " + c.source));
        EXPECT_EQ(details(), inside(frame).document->context_for(event(5)) + "\n\n" + c.text);
        EXPECT_EQ(status(), SpeechService::clean(c.text));
    }
}

TEST_F(MainFrameReadingTest, HarmonyGainsDetailOnRepeatsAndStartsAgainAfterAMove) {
    open_twenty_measures();
    auto harmony = [&](int index, int level) {
        return SpeechService::clean(inside(frame).conductor->harmony_description(event(index), level)) +
               " | harmony-recognition";
    };
    for (int i = 0; i < 4; ++i) press_letter('H', "S");
    EXPECT_THAT(new_speech(), ElementsAre(harmony(0, 0), harmony(0, 1), harmony(0, 2), harmony(0, 0)));
    press(WXK_RIGHT);
    press(WXK_LEFT);
    new_speech();
    press_letter('H', "S");
    EXPECT_THAT(new_speech(), ElementsAre(harmony(0, 0))) << "moving away and back starts again";
    // A cursor that follows playback forgets it as well.
    press_letter('H', "S");
    frame->_place_cursor(0);
    press_letter('H', "S");
    EXPECT_THAT(new_speech(), ElementsAre(harmony(0, 1), harmony(0, 0)));
}

TEST_F(MainFrameReadingTest, CuriosityWalksTheObservationsWrapsAndStartsAgainAtALoad) {
    open_twenty_measures();
    const std::size_t count = inside(frame).analysis->observations.size();
    ASSERT_GE(count, 1u);
    std::vector<std::string> expected;
    for (std::size_t i = 0; i <= count; ++i) {
        press_letter('I');
        expected.push_back(SpeechService::clean(inside(frame).analysis->observations[i % count]) + " | curiosity");
    }
    EXPECT_EQ(new_speech(), expected);
    EXPECT_EQ(status(), SpeechService::clean(inside(frame).analysis->observations[0]));
    open_twenty_measures();
    press_letter('I');
    EXPECT_THAT(new_speech(), ElementsAre(expected.front()));
}

TEST_F(MainFrameReadingTest, CuriosityWithoutObservationsSaysThereAreNone) {
    make_frame().Show();
    press_letter('I');
    EXPECT_THAT(new_speech(), ElementsAre("No musical observations are available yet. | curiosity"));
    EXPECT_EQ(status(), "No musical observations are available yet.");
}

TEST_F(MainFrameReadingTest, FindSimilarMovesToTheMatchOrSaysThereIsNone) {
    open_sonata();
    press_letter('R', "S");
    EXPECT_THAT(new_cues(), ElementsAre("cue boundary"));
    EXPECT_THAT(new_speech(), ElementsAre("No sufficiently similar passage was found. | general"));
    EXPECT_EQ(inside(frame).current_index, 0);

    open_twenty_measures();
    const std::optional<PassageMatch> match = find_similar_passage(*inside(frame).document, event(0));
    ASSERT_TRUE(match.has_value());
    ASSERT_NE(match->start_index, 0);
    press_letter('R', "S");
    EXPECT_EQ(inside(frame).current_index, match->start_index);
    const std::string found = "Similar passage at measure " + std::to_string(event(match->start_index).measure_number) +
                              "; " + match->description + ".";
    EXPECT_THAT(new_speech(), ElementsAre("C5. | navigation", found + " | general"));
    EXPECT_EQ(status(), found);
    EXPECT_EQ(harness.view->calls.back(), "show " + std::to_string(match->start_index));
}

// --- Summary and statistics ---

TEST_F(MainFrameReadingTest, TheSummarySpeaksTheProfileAndKeepsTheBriefInTheStatusBar) {
    make_frame().Show();
    press_letter('S');
    EXPECT_THAT(new_speech(), ElementsAre("Open a score first. | general"));
    wxCommandEvent unused;
    frame->on_score_statistics(unused);  // an unexpected window would fail the testing hook
    EXPECT_EQ(status(), "Open a score first.");

    open_twenty_measures();
    press_letter('S');
    const std::string profile = inside(frame).analysis->profile();
    EXPECT_THAT(new_speech(), ElementsAre(SpeechService::clean(profile) + " | general"));
    EXPECT_EQ(details(), inside(frame).document->context_for(event(0)) + "\n\n" + profile);
    EXPECT_EQ(status(), event(0).brief());

    // Without events the profile is spoken all the same; no event, no details.
    open(fixture("silence.musicxml"));
    frame->SetStatusText("kept");
    press_letter('S');
    EXPECT_THAT(new_speech(), ElementsAre(::testing::EndsWith("No musical events were found. | general")));
    EXPECT_EQ(details(), "");
    EXPECT_EQ(status(), "kept");
}

// --- Find ---

// Answers the find dialog with `text` (OK) or cancels it (no text).
ExpectDialog<LabelledTextEntryDialog> find_dialog(std::optional<std::string> text, std::string* initial = nullptr) {
    return ExpectDialog<LabelledTextEntryDialog>([text, initial](LabelledTextEntryDialog& dialog) {
        EXPECT_EQ(dialog.GetTitle(), "Find in score");
        EXPECT_EQ(dialog.value_control->GetName(), "Search text");
        if (initial) *initial = dialog.GetValue();
        if (!text) return wxID_CANCEL;
        dialog.value_control->ChangeValue(wxString::FromUTF8(*text));
        return wxID_OK;
    });
}

TEST_F(MainFrameReadingTest, FindNextBeforeAnySearchOpensTheDialogAndMatchesBySubstring) {
    open_twenty_measures();
    std::string initial = "unset";
    wxTEST_DIALOG(press(WXK_F3), find_dialog(" Measure 1 ", &initial));
    EXPECT_EQ(initial, "");
    EXPECT_EQ(inside(frame).last_search, "Measure 1");
    // Measures 1 and 10 to 19: 44 events; the first after the cursor (event 0) is event 1.
    EXPECT_EQ(inside(frame).current_index, 1);
    EXPECT_THAT(new_speech(), ElementsAre("D5. | navigation", "Match 2 of 44. D5, measure 1, beat 2.5. | search"));
    EXPECT_EQ(status(), "Match 2 of 44. D5, measure 1, beat 2.5.");

    press(WXK_F3);
    press(WXK_F3);
    press(WXK_F3);
    EXPECT_EQ(event(inside(frame).current_index).measure_number, 10) << "measure 2 to 9 do not match";
    EXPECT_EQ(inside(frame).current_index, 36);

    // From the last match the next find wraps to the first.
    frame->_select_index(79, {.announce = false});
    new_speech();
    press(WXK_F3);
    EXPECT_EQ(inside(frame).current_index, 0);
    EXPECT_THAT(new_speech(), ElementsAre("C5. | navigation", "Match 1 of 44. C5, measure 1, beat 1. | search"));
}

TEST_F(MainFrameReadingTest, ASingleMatchAtTheCursorIsSelectedAgain) {
    open_sonata();
    frame->_select_index(2, {.announce = false});
    new_speech();
    wxTEST_DIALOG(press_letter('F', "C"), find_dialog("rest"));
    EXPECT_EQ(inside(frame).current_index, 2);
    EXPECT_THAT(new_speech(), ::testing::Contains("Match 1 of 1. rest, measure 1, beat 3. | search"));
}

TEST_F(MainFrameReadingTest, CancellingKeepsTheSearchAndBlanksFindNothing) {
    open_twenty_measures();
    wxTEST_DIALOG(press_letter('F', "C"), find_dialog("staccato"));
    EXPECT_EQ(inside(frame).current_index, 3);
    new_speech();
    new_cues();
    std::string initial;
    wxTEST_DIALOG(press_letter('F', "C"), find_dialog(std::nullopt, &initial));
    EXPECT_EQ(initial, "staccato") << "the dialog offers the last search";
    EXPECT_EQ(inside(frame).last_search, "staccato");
    EXPECT_THAT(new_speech(), IsEmpty());
    EXPECT_EQ(inside(frame).current_index, 3);

    wxTEST_DIALOG(press_letter('F', "C"), find_dialog("   "));
    EXPECT_EQ(inside(frame).last_search, "");
    EXPECT_THAT(new_cues(), ElementsAre("cue boundary"));
    EXPECT_THAT(new_speech(), ElementsAre("No matches for . | search"));
    EXPECT_EQ(inside(frame).current_index, 3);
    // With the search text empty again, Find next opens the dialog.
    wxTEST_DIALOG(press(WXK_F3), find_dialog("fortissimo"));
    EXPECT_THAT(new_speech(), ElementsAre("No matches for fortissimo. | search"));
}

TEST_F(MainFrameReadingTest, FindWithoutAScoreAsksForOne) {
    make_frame().Show();
    press_letter('F', "C");
    press(WXK_F3);
    EXPECT_THAT(new_speech(), ElementsAre("Open a score first. | general", "Open a score first. | general"));
}

// --- Bookmarks ---

TEST_F(MainFrameReadingTest, BookmarksToggleAndAreVisitedInScoreOrderWrapping) {
    open_twenty_measures();
    press_letter('J', "C");
    EXPECT_THAT(new_speech(), ElementsAre("There are no bookmarks. | general"));

    frame->_select_index(5, {.announce = false});
    press_letter('D', "C");
    press_letter('D', "C");
    EXPECT_THAT(new_speech(), ElementsAre("Bookmark added at measure 2, beat 2.5. | general",
                                          "Bookmark removed. | general"));
    EXPECT_THAT(inside(frame).bookmarks, IsEmpty());

    // Two in one measure, one earlier; added out of order.
    for (int index : {6, 5, 1}) {
        frame->_select_index(index, {.announce = false});
        press_letter('D', "C");
    }
    frame->_select_index(2, {.announce = false});
    new_speech();
    std::vector<int> visited;
    for (int i = 0; i < 4; ++i) {
        press_letter('J', "C");
        visited.push_back(inside(frame).current_index);
    }
    EXPECT_THAT(visited, ElementsAre(5, 6, 1, 5));
    const auto spoken = new_speech();
    EXPECT_THAT(spoken, ::testing::Contains("Bookmark. " + event(6).brief() + " | general"));
    EXPECT_EQ(status(), "Bookmark. " + event(5).brief());

    // A load empties them, and the search text.
    inside(frame).last_search = "staccato";
    open_twenty_measures();
    EXPECT_THAT(inside(frame).bookmarks, IsEmpty());
    EXPECT_EQ(inside(frame).last_search, "");
    press_letter('J', "C");
    EXPECT_THAT(new_speech(), ElementsAre("There are no bookmarks. | general"));
}

TEST_F(MainFrameReadingTest, ASingleBookmarkAtTheCursorIsSelectedAgainAndWithoutAScoreTheToggleIsSilent) {
    make_frame().Show();
    press_letter('D', "C");
    EXPECT_THAT(new_speech(), IsEmpty());
    open_sonata();
    press_letter('D', "C");
    new_speech();
    press_letter('J', "C");
    EXPECT_EQ(inside(frame).current_index, 0);
    EXPECT_EQ(status(), "Bookmark. " + event(0).brief());
}

// --- The palette offers them ---

TEST_F(MainFrameReadingTest, ThePaletteRunsAReadingCommand) {
    open_twenty_measures();
    wxTEST_DIALOG(frame->on_command_palette(menu_event),
                  ExpectDialog<LabelledChoiceDialog>([](LabelledChoiceDialog& palette) {
                      const int row = palette.choice_control->FindString("Score summary");
                      EXPECT_NE(row, wxNOT_FOUND);
                      palette.SetSelection(row);
                      return wxID_OK;
                  }));
    EXPECT_THAT(new_speech(), ElementsAre(SpeechService::clean(inside(frame).analysis->profile()) + " | general"));
}

}  // namespace
}  // namespace brisel
