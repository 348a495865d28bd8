// The main window's menus, key dispatcher, command palette and keyboard help,
// and the cursor wired into the window: keys reach the navigator's key hook
// as the toolkit delivers them, dialogs are answered by the testing hook.
#include "brisel/navigation/command_palette.hpp"
#include "brisel/base/utf8.hpp"
#include "brisel/ui/labelled_dialogs.hpp"
#include "brisel/ui/main_frame.hpp"
#include "brisel/ui/readonly_text_window.hpp"
#include "support/recording_cues.hpp"
#include "support/ui/atk_queries.hpp"
#include "support/ui/dialog_expectations.hpp"
#include "support/ui/main_frame_fixture.hpp"
#include "support/ui/wx_test_environment.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

namespace brisel {
namespace {
using test_support::inside;

using test_support::ExpectDialog;
using test_support::ExpectMessageBox;
using test_support::MessageBoxSeen;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class MainFrameNavigationTest : public test_support::MainFrameTest {
protected:
    MainFrameNavigationTest() {
        harness.make_earcons = [this](const std::filesystem::path&) { return cues.make_player(); };
    }

    std::vector<std::string> new_cues() {
        std::vector<std::string> found(cue_log->begin(), cue_log->end());
        cue_log->clear();
        return found;
    }
    void load_two_hands() {
        make_frame().Show();
        load(fixture("two_hands.musicxml"));
        new_speech();
        new_cues();
    }

    std::shared_ptr<std::vector<std::string>> cue_log = std::make_shared<std::vector<std::string>>();
    test_support::RecordingCues cues{cue_log};
};

// --- Menus ---

struct MenuShape {
    std::vector<std::string> titles;
    std::vector<std::string> lines;  // "Title: label [check] [checked] [disabled]", "Title: ---", "Title: > submenu"
    int command_items = 0;
    int separators = 0;
    int submenus = 0;
};

MenuShape shape_of(wxMenuBar& bar) {
    MenuShape shape;
    for (std::size_t m = 0; m < bar.GetMenuCount(); ++m) {
        const std::string title = bar.GetMenuLabel(m).utf8_string();
        shape.titles.push_back(title);
        for (wxMenuItem* item : bar.GetMenu(m)->GetMenuItems()) {
            std::string line = title + ": ";
            if (item->IsSeparator()) {
                ++shape.separators;
                line += "---";
            } else if (item->IsSubMenu()) {
                ++shape.submenus;
                line += "> " + item->GetItemLabel().utf8_string();
            } else {
                ++shape.command_items;
                line += item->GetItemLabel().utf8_string();
                if (item->IsCheckable()) line += item->IsChecked() ? " [checked]" : " [check]";
                if (!item->IsEnabled()) line += " [disabled]";
            }
            shape.lines.push_back(line);
        }
    }
    return shape;
}

TEST_F(MainFrameNavigationTest, TheMenuBarHasTheTablesMenusItemsAndInitialMarks) {
    Preferences preferences;
    preferences.play_on_navigation = true;
    preferences.live_braille_enabled = false;
    preferences.navigation_verbosity = "detailed";
    store_preferences(preferences);
    MainFrame& window = make_frame();

    const MenuShape shape = shape_of(*window.GetMenuBar());
    EXPECT_THAT(shape.titles, ElementsAre("&File", "&Playback", "&Navigate", "&Analyse", "P&ractice", "A&ccessibility",
                                          "&Help"));
    EXPECT_EQ(shape.command_items, 43);
    EXPECT_EQ(shape.separators, 3);
    EXPECT_EQ(shape.submenus, 2);
    EXPECT_THAT(shape.lines, ::testing::IsSupersetOf({
                                 "&File: &Open\u2026\tCtrl+O",
                                 "&File: > &Recent scores",
                                 "&File: E&xit\tAlt+F4",
                                 "&Playback: &Play notes while navigating\tCtrl+Alt+Enter [checked]",
                                 "&Playback: S&olo current part or staff\tAlt+S [check]",
                                 "&Playback: M&ute current part or staff\tAlt+M [check]",
                                 "&Playback: &Stop playback\tEscape",
                                 "&Navigate: Command &palette\u2026\tCtrl+Shift+P",
                                 "A&ccessibility: &Live Braille music while navigating [check]",
                                 "A&ccessibility: > &Note navigation speech",
                                 "&Help: &Keyboard commands\tShift+F1",
                             }));
    EXPECT_EQ(inside(window).open_item->GetId(), wxID_OPEN);
    EXPECT_TRUE(inside(window).open_item->IsEnabled());
    EXPECT_TRUE(inside(window).play_on_navigation_item->IsChecked());
    EXPECT_FALSE(inside(window).live_braille_item->IsChecked());
    EXPECT_FALSE(inside(window).solo_item->IsChecked());
    EXPECT_FALSE(inside(window).mute_item->IsChecked());
    EXPECT_NE(window.GetMenuBar()->FindItem(wxID_FIND), nullptr) << "Find in score has the stock identifier";
    EXPECT_NE(window.GetMenuBar()->FindItem(wxID_EXIT), nullptr);

    std::vector<std::string> verbosity;
    for (const auto& [mode, item] : inside(window).navigation_verbosity_items)
        verbosity.push_back(mode + " " + item->GetItemLabel().utf8_string() + (item->IsChecked() ? " checked" : ""));
    EXPECT_THAT(verbosity, ElementsAre("concise Concise", "detailed Detailed checked", "normal Normal",
                                       "off Off: screen reader only"));
}

TEST_F(MainFrameNavigationTest, AnUnknownStoredVerbosityChecksConcise) {
    Preferences preferences;
    preferences.navigation_verbosity = "chatty";
    store_preferences(preferences);
    MainFrame& window = make_frame();
    for (const auto& [mode, item] : inside(window).navigation_verbosity_items)
        EXPECT_EQ(item->IsChecked(), mode == "concise") << mode;
    EXPECT_FALSE(inside(window).play_on_navigation_item->IsChecked());
}

TEST_F(MainFrameNavigationTest, ExitRunsTheFramesCloseHandling) {
    MainFrame& window = make_frame();
    window.Show();
    window.SetSize(900, 650);
    wxCommandEvent exit(wxEVT_MENU, wxID_EXIT);
    window.ProcessWindowEvent(exit);
    ASSERT_TRUE(test_support::run_events_until([&] { return !frame_alive(); }));
    const Preferences saved = saved_preferences();
    EXPECT_EQ(saved.window_width, 900) << "the close handler stored the window's size";
}

// --- Command palette and keyboard help ---

std::vector<std::string> choices_of(LabelledChoiceDialog& dialog) {
    std::vector<std::string> found;
    for (const wxString& entry : dialog.choice_control->GetStrings()) found.push_back(entry.utf8_string());
    return found;
}

TEST_F(MainFrameNavigationTest, ThePaletteRunsTheChosenCommandAfterItHasClosed) {
    MainFrame& window = make_frame();
    std::vector<std::string> offered;
    std::string help_title;
    wxCommandEvent event(wxEVT_MENU);
    {
        wxTEST_DIALOG(window.on_command_palette(event), ExpectDialog<LabelledChoiceDialog>([&](LabelledChoiceDialog& palette) {
                          offered = choices_of(palette);
                          EXPECT_EQ(palette.GetTitle(), "Command palette");
                          EXPECT_EQ(palette.GetSize(), wxSize(680, 560));
                          EXPECT_EQ(palette.GetSelection(), 0) << "the first command is selected";
                          EXPECT_EQ(palette.choice_control->GetName(), "Available commands");
                          palette.SetSelection(palette.choice_control->FindString("Keyboard commands"));
                          return wxID_OK;
                      }),
                      ExpectDialog<ReadonlyTextWindow>([&](ReadonlyTextWindow& help) {
                          help_title = help.GetTitle().utf8_string();
                          return wxID_CLOSE;
                      }));
    }
    // The commands built so far, in the palette's order; the others are left out.
    EXPECT_THAT(offered, ::testing::IsSupersetOf({"Find in score", "Score summary", "Musical GPS",
                                                  "Announcement history", "Keyboard commands",
                                                  "Loop current measure", "Set playback speed",
                                                  "Solo current part or staff", "Mute current part or staff",
                                                  "Choose local SoundFont", "Manage SoundFonts"}));
    EXPECT_THAT(offered, ::testing::Contains("Export Braille music BRF"));
    EXPECT_THAT(offered, ::testing::Contains("Open Orvessa music library"));
    EXPECT_EQ(offered.back(), "Keyboard commands");
    EXPECT_EQ(help_title, "Keyboard commands");
}

TEST_F(MainFrameNavigationTest, ACancelledPaletteRunsNothing) {
    MainFrame& window = make_frame();
    wxCommandEvent event(wxEVT_MENU);
    // An unexpected message box would fail the testing hook.
    wxTEST_DIALOG(window.on_command_palette(event),
                  ExpectDialog<LabelledChoiceDialog>([](LabelledChoiceDialog&) { return wxID_CANCEL; }));
}

// In a read-only text window, as the statistics are, where a screen reader
// reads line by line: a message box's text is read as one run-on sentence.
TEST_F(MainFrameNavigationTest, TheKeyboardHelpShowsItsThirtySevenLinesInATextWindow) {
    MainFrame& window = make_frame();
    wxCommandEvent event(wxEVT_MENU);
    bool seen = false;
    wxTEST_DIALOG(window.on_show_commands(event), ExpectDialog<ReadonlyTextWindow>([&](ReadonlyTextWindow& help) {
                      seen = true;
                      EXPECT_EQ(help.GetTitle(), "Keyboard commands");
                      const std::string text = help.text_control->GetValue().utf8_string();
                      EXPECT_EQ(text, keyboard_help_text());
                      EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 36);
                      EXPECT_TRUE(help.text_control->IsMultiLine());
                      EXPECT_FALSE(help.text_control->IsEditable());
                      EXPECT_EQ(test_support::atk_name(*help.text_control), "Keyboard commands");
                      EXPECT_EQ(help.text_control->GetNumberOfLines(), 37) << "one line of the text a line";
                      return wxID_CLOSE;
                  }));
    EXPECT_TRUE(seen);
}

// --- Keys ---

TEST_F(MainFrameNavigationTest, NavigationKeysMoveTheCursorWithCueAndSpeech) {
    load_two_hands();
    EXPECT_EQ(inside(frame).current_index, 0);
    EXPECT_FALSE(press(WXK_RIGHT));
    EXPECT_EQ(inside(frame).current_index, 2);
    EXPECT_THAT(new_cues(), ElementsAre("cue move"));
    EXPECT_THAT(new_speech(), ElementsAre("chord: E4, G4, C5. | navigation"));
    EXPECT_EQ(status(), inside(frame).document->events[2].brief());
    EXPECT_EQ(inside(frame).score_navigator->label_text(), "Measure 1, beat 2 \u2014 Piano, right hand: chord: E4, G4, C5");

    EXPECT_FALSE(press(WXK_DOWN, "S"));
    EXPECT_THAT(new_speech(), ElementsAre("G4, note 2 of 3 of chord | information"));
    EXPECT_FALSE(press(WXK_DOWN));
    EXPECT_THAT(new_speech(), ElementsAre("No other staff at this position. | general"))
        << "the left hand's half note began earlier";
    EXPECT_EQ(status(), "No other staff at this position.");
    EXPECT_FALSE(press(WXK_RIGHT, "C"));
    EXPECT_EQ(inside(frame).current_index, 5);
    EXPECT_FALSE(press(WXK_END, "C"));
    EXPECT_FALSE(press(WXK_RIGHT));
    EXPECT_THAT(new_speech(), ElementsAre("E5. | navigation", "C3. | navigation", "End of score. | navigation-boundary"));
    EXPECT_THAT(new_cues(), ElementsAre("cue chord_note", "cue boundary", "cue measure", "cue staff_down", "cue boundary"));
}

TEST_F(MainFrameNavigationTest, WithNavigationSpeechOffTheScreenReaderIsGivenEachMoveAndOtherwiseNothing) {
    load_two_hands();
    const struct {
        const char* mode;
        bool program_speaks;
    } cases[] = {{"off", false}, {"concise", true}, {"normal", true}, {"detailed", true}, {"off", false}};
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        wxCommandEvent choice;
        frame->on_set_navigation_verbosity(choice, c.mode);
        new_speech();
        EXPECT_FALSE(press(index == 0 ? WXK_RIGHT : WXK_LEFT));
        index = inside(frame).current_index;
        const std::string brief = inside(frame).document->events[static_cast<std::size_t>(index)].brief();
        EXPECT_EQ(new_speech().empty(), !c.program_speaks);
        EXPECT_EQ(test_support::atk_description(*inside(frame).score_navigator), c.program_speaks ? "" : brief)
            << "the screen reader speaks the description of the focused navigator";
        EXPECT_EQ(test_support::atk_name(*inside(frame).score_navigator), "Score navigator");
    }
}

TEST_F(MainFrameNavigationTest, WithLiveBrailleOnTheNavigatorsBrailleLineFollowsEachMove) {
    Preferences stored;
    stored.live_braille_enabled = true;
    stored.braille_cell_width = 40;
    store_preferences(stored);
    load_two_hands();
    EXPECT_EQ(inside(frame).score_navigator->braille_value(), inside(frame).live_braille->show_event(&inside(frame).document->events[0]))
        << "a completed load shows the first event's line";

    // Each announced move shows the moved-to staff's line: the right hand's,
    // then the left hand's, which differ.
    EXPECT_FALSE(press(WXK_RIGHT));
    const std::string right_hand = inside(frame).score_navigator->braille_value();
    EXPECT_FALSE(right_hand.empty());
    EXPECT_EQ(right_hand, inside(frame).live_braille->show_event(&inside(frame).document->events[2]));
    EXPECT_FALSE(press(WXK_END, "C"));
    const std::string left_hand = inside(frame).score_navigator->braille_value();
    EXPECT_FALSE(left_hand.empty());
    EXPECT_NE(left_hand, right_hand);
    for (const char32_t cell : brisel::to_utf32(left_hand)) EXPECT_TRUE(cell >= 0x2800 && cell <= 0x28FF);
    // The display gets the same line, sent once through the keep-alive.
    const auto sent = harness.kit->texts("braille");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), left_hand);
}

TEST_F(MainFrameNavigationTest, UnknownKeysAndTheMenusOwnKeysPassOn) {
    load_two_hands();
    EXPECT_TRUE(press_letter('P')) << "P alone matches no row";
    EXPECT_TRUE(press_letter('O', "C")) << "Control+O is the menus'";
    EXPECT_TRUE(press(WXK_F5));
    EXPECT_THAT(new_speech(), IsEmpty());
    EXPECT_FALSE(press_letter('X', "CA")) << "the practice keys are built";
    EXPECT_THAT(new_speech(), ElementsAre("No practice session is running. | practice-session"));
    EXPECT_EQ(inside(frame).current_index, 0);
}

TEST_F(MainFrameNavigationTest, ControlAltBSaysWhetherThereIsABrailleLineToRefresh) {
    load_two_hands();
    EXPECT_FALSE(press_letter('B', "CA"));
    EXPECT_THAT(new_speech(), ElementsAre("No live Braille viewport is available. | settings"));
    EXPECT_EQ(status(), "No live Braille viewport is available.");
}

TEST_F(MainFrameNavigationTest, ShiftF1AndControlShiftPOpenTheHelpAndThePalette) {
    load_two_hands();
    std::string help_title;
    wxTEST_DIALOG(EXPECT_FALSE(press(WXK_F1, "S")), ExpectDialog<ReadonlyTextWindow>([&](ReadonlyTextWindow& help) {
                      help_title = help.GetTitle().utf8_string();
                      return wxID_CLOSE;
                  }));
    EXPECT_EQ(help_title, "Keyboard commands");
    wxTEST_DIALOG(EXPECT_FALSE(press_letter('P', "CS")),
                  ExpectDialog<LabelledChoiceDialog>([](LabelledChoiceDialog&) { return wxID_CANCEL; }));
}

}  // namespace
}  // namespace brisel
