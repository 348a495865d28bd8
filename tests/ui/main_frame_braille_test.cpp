// The main window's braille commands: the BRF export on its own thread (save
// dialog, file, announcements, failures and a second export to one file), the
// focused-item preview, and the live braille switch, last on a real BRLTTY
// display. Modal windows are answered by the testing hook.
#include "brisel/speech_braille/braille_export.hpp"
#include "brisel/speech_braille/brlapi_display.hpp"
#include "brisel/speech_braille/screen_reader_kit.hpp"
#include "brisel/ui/main_frame.hpp"
#include "brisel/ui/readonly_text_window.hpp"
#include "brisel/ui/settings_dialogs.hpp"
#include "support/recording_cues.hpp"
#include "support/ui/dialog_expectations.hpp"
#include "support/ui/main_frame_fixture.hpp"
#include "support/ui/wx_test_environment.hpp"
#include "support/virtual_braille_display.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <wx/filedlg.h>
#include <wx/checkbox.h>
#include <wx/menuitem.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include <condition_variable>
#include <mutex>

namespace brisel {
namespace {
using test_support::inside;

using test_support::ExpectDialog;
using test_support::ExpectMessageBox;
using test_support::MessageBoxSeen;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

class MainFrameBrailleTest : public test_support::MainFrameTest {
protected:
    MainFrameBrailleTest() {
        harness.make_earcons = [this](const std::filesystem::path&) { return cues.make_player(); };
    }

    void open_sonata() {
        if (!frame) make_frame().Show();
        load(fixture("sonata.musicxml"));
        new_speech();
        cue_log->clear();
    }

    // Answers the save dialog with `destination` after noting the proposed name.
    ExpectDialog<wxFileDialog> save_as(const std::filesystem::path& destination) {
        return ExpectDialog<wxFileDialog>([this, destination](wxFileDialog& dialog) {
            proposed_name = dialog.GetFilename().utf8_string();
            dialog.SetPath(wxString::FromUTF8(destination.string()));
            return wxID_OK;
        });
    }

    bool wait_for_status(std::string_view beginning) {
        return test_support::run_events_until([&] { return status().starts_with(beginning); });
    }

    wxCommandEvent menu_event;
    std::string proposed_name;
    test_support::TempDir out;
    std::shared_ptr<std::vector<std::string>> cue_log = std::make_shared<std::vector<std::string>>();
    test_support::RecordingCues cues{cue_log};
};

// --- Export ---

TEST_F(MainFrameBrailleTest, ExportWritesABrailleReadyFileAndNamesItWhenDone) {
    open_sonata();
    const std::filesystem::path destination = out / "sonata.brf";
    wxTEST_DIALOG(frame->on_export_brf(menu_event), save_as(destination));
    EXPECT_EQ(proposed_name, "sonata.brf");
    ASSERT_TRUE(wait_for_status("Braille music exported")) << status();

    const std::string written = test_support::read_file(destination);
    ASSERT_FALSE(written.empty());
    // Lines end in CR LF (the last may stop without one); 40 cells at most, printable ASCII.
    std::size_t start = 0;
    while (start < written.size()) {
        std::size_t end = written.find("\r\n", start);
        if (end == std::string::npos) end = written.size();
        const std::string line = written.substr(start, end - start);
        EXPECT_LE(line.size(), 40u) << line;
        for (unsigned char c : line) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << "byte " << int(c) << " in " << line;
        start = end + 2;
    }
    EXPECT_NE(written.find("\r\n"), std::string::npos);
    EXPECT_THAT(new_speech(),
                ElementsAre("Exporting Braille music. | braille",
                            "Braille music exported to sonata.brf. Automated transcription should be proofread "
                            "before embossing. | braille"));
    EXPECT_THAT(*cue_log, IsEmpty());
}

TEST_F(MainFrameBrailleTest, AFailedExportPlaysTheCueAnnouncesItAndShowsTheReason) {
    struct Case {
        std::string name;
        std::function<void(MainFrame&)> arrange;
        std::string message_beginning;
    };
    const std::vector<Case> cases = {
        {"missing folder", [](MainFrame&) {}, "Could not write sonata.brf: "},
        // Not an error the exporter announces: still a failed export, never a silent one.
        {"other error",
         [](MainFrame& frame) {
             inside(frame).brf_exporter = [](const ScoreDocument&, const std::filesystem::path&) -> std::filesystem::path {
                 throw std::logic_error("the translator lost its place");
             };
         },
         "the translator lost its place"},
    };
    open_sonata();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange(*frame);
        MessageBoxSeen box;
        wxTEST_DIALOG(
            {
                frame->on_export_brf(menu_event);
                EXPECT_TRUE(test_support::run_events_until([&] { return box.shown; }));
            },
            save_as(out / "missing" / "sonata.brf"), ExpectMessageBox(box));
        EXPECT_EQ(box.title, "Braille export failed");
        EXPECT_THAT(box.message, StartsWith(c.message_beginning));
        EXPECT_NE(box.style & wxICON_ERROR, 0);
        EXPECT_EQ(status(), "Braille music export failed.");
        EXPECT_THAT(new_speech(),
                    ElementsAre("Exporting Braille music. | braille", "Braille music export failed. | braille"));
        EXPECT_THAT(*cue_log, ElementsAre("cue error"));
        cue_log->clear();
        EXPECT_FALSE(std::filesystem::exists(out / "missing"));
    }
}

TEST_F(MainFrameBrailleTest, ASecondExportToTheSameFileIsRefusedWhileAnotherFileExportsBesideIt) {
    open_sonata();
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    int started = 0;
    inside(frame).brf_exporter = [&](const ScoreDocument&, const std::filesystem::path& destination) {
        std::unique_lock lock(mutex);
        ++started;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
        return destination;
    };
    const auto release = [&] {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    };
    wxTEST_DIALOG(frame->on_export_brf(menu_event), save_as(out / "sonata.brf"));
    // The same file named another way is still the same file.
    wxTEST_DIALOG(frame->on_export_brf(menu_event), save_as(out / "." / "sonata.brf"));
    EXPECT_EQ(status(), "Braille music is already being exported to sonata.brf.");
    wxTEST_DIALOG(frame->on_export_brf(menu_event), save_as(out / "second.brf"));
    {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return started == 2; }));
    }
    EXPECT_THAT(new_speech(), ElementsAre("Exporting Braille music. | braille",
                                          "Braille music is already being exported to sonata.brf. | braille",
                                          "Exporting Braille music. | braille"));
    release();
    std::vector<std::string> heard;
    EXPECT_TRUE(test_support::run_events_until([&] {
        for (std::string& line : new_speech()) heard.push_back(std::move(line));
        return heard.size() == 2;
    }));
    EXPECT_THAT(heard, ::testing::UnorderedElementsAre(HasSubstr("exported to sonata.brf."),
                                                       HasSubstr("exported to second.brf.")));
    // Once it has reported, the same file can be exported again.
    wxTEST_DIALOG(frame->on_export_brf(menu_event), save_as(out / "sonata.brf"));
    EXPECT_TRUE(wait_for_status("Braille music exported to sonata.brf."));
}

TEST_F(MainFrameBrailleTest, WithoutAScoreOrWhenTheDialogIsCancelledNothingIsExported) {
    make_frame().Show();
    frame->on_export_brf(menu_event);  // no dialog may open
    EXPECT_THAT(new_speech(), ElementsAre("Open a score before exporting Braille music. | braille"));

    open_sonata();
    const std::string before = status();
    wxTEST_DIALOG(frame->on_export_brf(menu_event), wxExpectModal<wxFileDialog>(wxString()).Optional());
    test_support::run_pending_events();
    EXPECT_EQ(status(), before);
    EXPECT_THAT(new_speech(), IsEmpty());
}

// --- Focused item ---

TEST_F(MainFrameBrailleTest, TheFocusedPreviewSpeaksTheBrailleOnOneLineAndOpensItsWindow) {
    open_sonata();
    const ScoreEvent& event = *frame->current_event();
    const FocusedBraille expected = focused_item_to_braille(*inside(frame).document, event);
    std::string window_title, window_text;
    wxTEST_DIALOG(frame->on_focused_braille(menu_event), ExpectDialog<ReadonlyTextWindow>([&](ReadonlyTextWindow& w) {
                      window_title = w.GetTitle().utf8_string();
                      window_text = w.text_control->GetValue().utf8_string();
                      return wxID_CLOSE;
                  }));
    EXPECT_EQ(window_title, "Focused item in Braille music");
    EXPECT_EQ(window_text, expected.display_text(event));
    const std::vector<std::string> spoken = new_speech();
    ASSERT_EQ(spoken.size(), 1u);
    EXPECT_THAT(spoken[0], StartsWith("Braille for " + event.event_name() + ": "));
    EXPECT_THAT(spoken[0], ::testing::EndsWith(". | braille"));
    EXPECT_THAT(spoken[0], ::testing::Not(HasSubstr("\n")));
    EXPECT_THAT(status(), HasSubstr(expected.ascii_braille.substr(0, expected.ascii_braille.find_first_of("\r\n"))));
}

TEST_F(MainFrameBrailleTest, TheFocusedPreviewWithoutAnEventSaysSo) {
    make_frame().Show();
    frame->on_focused_braille(menu_event);
    EXPECT_THAT(new_speech(), ElementsAre("No note, chord, or rest is selected. | braille"));
}

// --- Live braille switch ---

TEST_F(MainFrameBrailleTest, TheSwitchSavesAtOnceAndAnnouncesTheNewState) {
    make_frame().Show();  // no score: nothing to show, the choice is still kept
    for (const bool on : {true, false}) {
        inside(frame).live_braille_item->Check(on);
        frame->on_toggle_live_braille(menu_event);
        EXPECT_EQ(saved_preferences().live_braille_enabled, on);
        EXPECT_EQ(inside(frame).live_braille->enabled(), on);
        EXPECT_THAT(new_speech(),
                    ElementsAre(std::string(on ? "Live Braille music on." : "Live Braille music off.") + " | settings"));
    }
}

TEST_F(MainFrameBrailleTest, TheSettingsDialogStoresAppliesAndAnnouncesItsValuesAndCancelChangesNothing) {
    open_sonata();
    using Settings = ExpectDialog<LiveBrailleSettingsDialog>;
    wxTEST_DIALOG(frame->on_live_braille_settings(menu_event), Settings([](LiveBrailleSettingsDialog& dialog) {
                      dialog.enabled->SetValue(true);
                      dialog.refresh_interval->SetValue(0.0);
                      return wxID_OK;
                  }));
    EXPECT_THAT(new_speech(),
                ElementsAre("Live Braille music on. Display width 20 cells. Refresh interval 0 seconds. | settings"));
    EXPECT_TRUE(inside(frame).live_braille_item->IsChecked());
    EXPECT_TRUE(inside(frame).live_braille->enabled());
    const Preferences saved = saved_preferences();
    EXPECT_TRUE(saved.live_braille_enabled);
    EXPECT_EQ(saved.braille_refresh_interval, 0.0);

    wxTEST_DIALOG(frame->on_live_braille_settings(menu_event), Settings([](LiveBrailleSettingsDialog& dialog) {
                      dialog.enabled->SetValue(false);
                      dialog.width->SetValue(40);
                      return wxID_CANCEL;
                  }));
    EXPECT_THAT(new_speech(), IsEmpty());
    EXPECT_TRUE(inside(frame).live_braille_item->IsChecked());
    EXPECT_TRUE(inside(frame).live_braille->enabled());
    EXPECT_EQ(inside(frame).live_braille->width(), 20);
    EXPECT_EQ(saved_preferences().braille_cell_width, 20);
}

TEST_F(MainFrameBrailleTest, OnARealDisplayTheSwitchShowsTheCursorsLineAndOffGivesTheDisplayBack) {
    test_support::VirtualBrailleDisplay display(20);
    // The screen reader: another BrlAPI client on the same terminal.
    BrlapiDisplay screen_reader(display.host(), display.auth());
    screen_reader.write("\u280e\u2817");
    ASSERT_TRUE(display.wait_until_shown("\u280e\u2817")) << display.cells();
    harness.real_kit = make_system_screen_reader_kit(
        {.speech_socket = std::nullopt, .braille_host = display.host(), .braille_auth = display.auth()});
    open_sonata();
    ASSERT_TRUE(inside(frame).braille_output->available()) << inside(frame).braille_output->initialization_error();

    inside(frame).live_braille_item->Check(true);
    frame->on_toggle_live_braille(menu_event);
    EXPECT_TRUE(saved_preferences().live_braille_enabled);
    const std::string line = inside(frame).score_navigator->braille_value();
    ASSERT_FALSE(line.empty());
    EXPECT_TRUE(display.wait_for_line(line))
        << display.cells();

    inside(frame).live_braille_item->Check(false);
    frame->on_toggle_live_braille(menu_event);
    EXPECT_FALSE(saved_preferences().live_braille_enabled);
    EXPECT_EQ(inside(frame).score_navigator->braille_value(), "");
    screen_reader.write("\u2819\u280a");
    EXPECT_TRUE(display.wait_until_shown("\u2819\u280a")) << display.cells();
}

}  // namespace
}  // namespace brisel
