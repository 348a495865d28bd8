// The live braille and MIDI devices settings dialogs on the main window of
// the frame harness: what they show for stored preferences, the names a
// screen reader reads, how a real modal loop ends, and what the MIDI
// dialog's `apply` does with the MIDI input and the preferences file.
#include "brisel/ui/settings_dialogs.hpp"
#include "support/ui/atk_queries.hpp"
#include "support/ui/dialog_expectations.hpp"
#include "support/ui/main_frame_fixture.hpp"
#include "support/ui/modal_loop.hpp"
#include "support/ui/wx_test_environment.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/spinctrl.h>

#include <functional>

namespace brisel {
namespace {
using test_support::inside;
namespace fs = std::filesystem;
using test_support::ExpectMessageBox;
using test_support::MessageBoxSeen;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

class SettingsDialogTest : public test_support::MainFrameTest {
protected:
    static void click(wxDialog& dialog, int id) {
        auto* button = wxDynamicCast(dialog.FindWindow(id), wxButton);
        ASSERT_NE(button, nullptr);
        test_support::click(*button);
    }
    // The three ways of leaving without OK, each given a fresh dialog.
    static void expect_every_way_out_cancels(const std::function<std::unique_ptr<wxDialog>()>& make) {
        const std::vector<std::pair<std::string, std::function<void(wxDialog&)>>> ways = {
            {"Cancel button", [](wxDialog& dialog) { click(dialog, wxID_CANCEL); }},
            {"Escape", [](wxDialog& dialog) { test_support::press_escape(dialog); }},
            {"close box", [](wxDialog& dialog) { dialog.Close(); }},
        };
        for (const auto& [name, way] : ways) {
            SCOPED_TRACE(name);
            auto dialog = make();
            EXPECT_EQ(test_support::show_modal_and(*dialog, [&] { way(*dialog); }), wxID_CANCEL);
        }
    }
    static std::vector<std::string> items(wxChoice& choice) {
        std::vector<std::string> texts;
        for (unsigned i = 0; i < choice.GetCount(); ++i) texts.push_back(choice.GetString(i).utf8_string());
        return texts;
    }
    static std::string selected(wxChoice& choice) { return choice.GetStringSelection().utf8_string(); }

    // The main window with these MIDI ports, started with `device` stored (and so opened when listed).
    MainFrame& frame_with_midi(std::vector<std::string> ports, const std::string& device) {
        harness.midi->port_names = std::move(ports);
        stored.midi_input_device = device;
        store_preferences(stored);
        return make_frame();
    }

    Preferences stored;

    std::string preferences_text() const {
        return fs::exists(preferences_file()) ? test_support::read_file(preferences_file()) : "<none>";
    }
};

// --- Live braille settings ---

TEST_F(SettingsDialogTest, TheLiveBrailleDialogShowsTheStoredSettingsWithTheWidthClamped) {
    MainFrame& window = make_frame();
    struct Case {
        int stored_width;
        int shown_width;
    };
    for (const Case c : {Case{20, 20}, Case{4, 8}, Case{500, 160}, Case{8, 8}, Case{160, 160}}) {
        SCOPED_TRACE(c.stored_width);
        Preferences preferences;
        preferences.braille_cell_width = c.stored_width;
        LiveBrailleSettingsDialog dialog(&window, preferences);
        EXPECT_EQ(dialog.width->GetValue(), c.shown_width);
    }

    LiveBrailleSettingsDialog dialog(&window, Preferences{});
    EXPECT_EQ(dialog.GetTitle(), "Live Braille music settings");
    EXPECT_FALSE(dialog.enabled->GetValue());
    EXPECT_EQ(dialog.width->GetValue(), 20);
    EXPECT_TRUE(dialog.rolling->GetValue());
    EXPECT_DOUBLE_EQ(dialog.refresh_interval->GetValue(), 3.0);
    EXPECT_EQ(dialog.refresh_interval->GetDigits(), 1u);
    EXPECT_DOUBLE_EQ(dialog.refresh_interval->GetIncrement(), 0.5);
    EXPECT_EQ(dialog.GetMinSize(), wxSize(600, 300));
    EXPECT_GE(dialog.GetSize().GetWidth(), 600);
    EXPECT_GE(dialog.GetSize().GetHeight(), 300);
    EXPECT_EQ(dialog.FindWindow(wxID_OK)->GetName(), "Save live Braille settings");
    EXPECT_EQ(dialog.FindWindow(wxID_CANCEL)->GetName(), "Cancel live Braille settings");
    EXPECT_EQ(test_support::atk_name(*dialog.width), "Braille display width in cells");
    EXPECT_EQ(test_support::atk_name(*dialog.refresh_interval), "Refresh Braille display every");
    EXPECT_EQ(test_support::atk_name(*dialog.enabled), "Enable live Braille music while navigating");
    EXPECT_EQ(test_support::atk_description(*dialog.refresh_interval), "seconds. Use 0 for navigation changes only.")
        << "the hint is read with its field";
    // Each field's text is selected already, as taking the focus selects it,
    // so the first Tab into it moves no caret, which Orca would read in
    // place of the field ("20 selected").
    for (wxWindow* field : {static_cast<wxWindow*>(dialog.width), static_cast<wxWindow*>(dialog.refresh_interval)}) {
        GtkEditable* entry = GTK_EDITABLE(field->GetConnectWidget());
        gint start = -1, end = -1;
        ASSERT_TRUE(gtk_editable_get_selection_bounds(entry, &start, &end));
        const gint length = gtk_entry_get_text_length(GTK_ENTRY(entry));
        EXPECT_EQ(std::pair(start, end), std::pair(0, length));
        EXPECT_EQ(gtk_editable_get_position(entry), length);
    }
}

TEST_F(SettingsDialogTest, AfterOkTheLiveBrailleDialogHandsBackWhatItsControlsHoldAndWritesNothing) {
    Preferences stored;
    stored.live_braille_enabled = true;
    stored.braille_refresh_interval = 7.5;
    store_preferences(stored);
    MainFrame& window = make_frame();
    const std::string before = preferences_text();

    LiveBrailleSettingsDialog dialog(&window, inside(window).preferences);
    EXPECT_DOUBLE_EQ(dialog.refresh_interval_value(), 7.5);
    const int result = test_support::show_modal_and(dialog, [&] {
        EXPECT_EQ(wxWindow::FindFocus(), dialog.enabled) << "the first control has the focus";
        dialog.enabled->SetValue(false);
        dialog.width->SetValue(40);
        dialog.rolling->SetValue(false);
        dialog.refresh_interval->SetValue(0.0);
        click(dialog, wxID_OK);
    });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_FALSE(dialog.enabled_value());
    EXPECT_EQ(dialog.width_value(), 40);
    EXPECT_FALSE(dialog.rolling_value());
    EXPECT_EQ(dialog.refresh_interval_value(), 0.0);
    EXPECT_EQ(inside(window).preferences, stored) << "the dialog changes no preference";
    EXPECT_EQ(preferences_text(), before) << "nor the file";
}

TEST_F(SettingsDialogTest, CancelEscapeAndTheCloseBoxEndEitherDialogWithCancel) {
    MainFrame& window = make_frame();
    expect_every_way_out_cancels([&] { return std::make_unique<LiveBrailleSettingsDialog>(&window, Preferences{}); });
    expect_every_way_out_cancels([&] { return std::make_unique<MidiDevicesDialog>(&window, window._midi_devices_context()); });
}

// --- MIDI devices ---

TEST_F(SettingsDialogTest, TheMidiDialogListsThePortsAfterNoMidiInputAndSelectsWhatIsStored) {
    harness.midi->port_names = {"Piano", "No MIDI input", "Piano"};
    MainFrame& window = make_frame();
    {
        MidiDevicesDialog dialog(&window, window._midi_devices_context());
        EXPECT_EQ(dialog.GetTitle(), "MIDI devices");
        EXPECT_EQ(dialog.GetName(), "MIDI devices");
        EXPECT_EQ(dialog.GetSize(), wxSize(620, 390));
        EXPECT_EQ(dialog.GetMinSize(), wxSize(520, 390));
        EXPECT_THAT(items(*dialog.devices), ElementsAre("No MIDI input", "Piano", "No MIDI input", "Piano"));
        EXPECT_EQ(selected(*dialog.devices), "No MIDI input");
        EXPECT_TRUE(dialog.speak->GetValue());
        EXPECT_FALSE(dialog.teacher->GetValue());
        EXPECT_EQ(dialog.program->GetCount(), 128u);
        EXPECT_EQ(dialog.program->GetSelection(), 0);
        EXPECT_EQ(selected(*dialog.program), "1. Acoustic Grand Piano");
        EXPECT_EQ(test_support::atk_name(*dialog.devices), "MIDI input device");
        EXPECT_EQ(test_support::atk_name(*dialog.program), "Live instrument");
        EXPECT_EQ(dialog.FindWindow(wxID_OK)->GetName(), "Save MIDI device settings");
        EXPECT_EQ(dialog.FindWindow(wxID_CANCEL)->GetName(), "Cancel MIDI device settings");
        dialog.devices->SetSelection(2);
        EXPECT_EQ(dialog.chosen_device(), "") << "a port called No MIDI input cannot be chosen";
    }
    struct Case {
        std::string device;
        int program;
        int device_selection;
        std::string instrument;
    };
    for (const Case& c : {Case{"Piano", 200, 1, "128. Gunshot"}, Case{"Unplugged", -5, 0, "1. Acoustic Grand Piano"},
                          Case{"", 40, 0, "41. Violin"}}) {
        SCOPED_TRACE(c.device);
        inside(window).preferences.midi_input_device = c.device;
        inside(window).preferences.midi_program = c.program;
        MidiDevicesDialog dialog(&window, window._midi_devices_context());
        EXPECT_EQ(dialog.devices->GetSelection(), c.device_selection);
        EXPECT_EQ(selected(*dialog.program), c.instrument);
    }
}

TEST_F(SettingsDialogTest, OkOnAnUnpluggedDeviceClosesTheInputAndStoresNoDevice) {
    MainFrame& window = frame_with_midi({"Piano"}, "Piano");
    ASSERT_TRUE(inside(window).midi->connected());
    harness.midi->port_names = {"Organ"};  // the piano was unplugged meanwhile

    MidiDevicesDialog dialog(&window, window._midi_devices_context());
    EXPECT_EQ(selected(*dialog.devices), "No MIDI input");
    EXPECT_TRUE(dialog.apply());
    EXPECT_FALSE(inside(window).midi->connected());
    EXPECT_EQ(inside(window).preferences.midi_input_device, "");
    EXPECT_EQ(saved_preferences().midi_input_device, "");
}

TEST_F(SettingsDialogTest, AListingFailureIsShownAndOkThenClearsTheDevice) {
    MainFrame& window = frame_with_midi({"Piano"}, "Piano");
    harness.midi->listing_fails = true;

    MessageBoxSeen box;
    std::unique_ptr<MidiDevicesDialog> dialog;
    {
        wxTEST_DIALOG(dialog = std::make_unique<MidiDevicesDialog>(&window, window._midi_devices_context()), ExpectMessageBox(box));
    }
    ASSERT_TRUE(box.shown);
    EXPECT_EQ(box.title, "MIDI unavailable");
    EXPECT_THAT(box.message, StartsWith("Could not list MIDI input devices."));
    EXPECT_TRUE(box.style & wxICON_ERROR);
    // No screen reader reads the box here: the program says it.
    EXPECT_THAT(new_speech(), ElementsAre(StartsWith("MIDI unavailable. Could not list MIDI input devices.")));
    EXPECT_THAT(items(*dialog->devices), ElementsAre("No MIDI input"));
    EXPECT_TRUE(dialog->apply());
    EXPECT_FALSE(inside(window).midi->connected());
    EXPECT_EQ(saved_preferences().midi_input_device, "");
}

TEST_F(SettingsDialogTest, WithoutAnyMidiSystemTheDialogSaysSoInOneSentence) {
    MainFrame& window = frame_with_midi({"Piano"}, "Piano");
    harness.midi->absent = true;
    MessageBoxSeen box;
    std::unique_ptr<MidiDevicesDialog> dialog;
    {
        wxTEST_DIALOG(dialog = std::make_unique<MidiDevicesDialog>(&window, window._midi_devices_context()), ExpectMessageBox(box));
    }
    ASSERT_TRUE(box.shown);
    EXPECT_EQ(box.title, "MIDI unavailable");
    EXPECT_EQ(box.message, "No MIDI system is available on this computer.");
    EXPECT_THAT(items(*dialog->devices), ElementsAre("No MIDI input"));
}

TEST_F(SettingsDialogTest, ApplyWithTheSameDeviceReopensItAndStoresTheOtherSettings) {
    MainFrame& window = frame_with_midi({"Piano", "Organ"}, "Organ");
    MidiDevicesDialog dialog(&window, window._midi_devices_context());
    EXPECT_EQ(selected(*dialog.devices), "Organ");
    dialog.speak->SetValue(false);
    dialog.teacher->SetValue(true);
    dialog.program->SetSelection(40);
    harness.midi->opened.clear();

    EXPECT_TRUE(dialog.apply());
    EXPECT_THAT(harness.midi->opened, ElementsAre("close", "open Organ"));
    EXPECT_TRUE(inside(window).midi->connected());
    Preferences expected = stored;
    expected.midi_speak_notes = false;
    expected.midi_teacher_mode = true;
    expected.midi_program = 40;
    EXPECT_EQ(inside(window).preferences, expected);
    EXPECT_EQ(saved_preferences(), expected);
}

TEST_F(SettingsDialogTest, AnOpenFailureIsShownAndKeepsTheStoredDeviceAndDropsTheOtherChoices) {
    MainFrame& window = frame_with_midi({"Piano", "Organ"}, "Piano");
    const std::string before = preferences_text();
    MidiDevicesDialog dialog(&window, window._midi_devices_context());
    dialog.devices->SetStringSelection("Organ");
    dialog.teacher->SetValue(true);
    dialog.program->SetSelection(12);
    harness.midi->opening_fails = true;

    MessageBoxSeen box;
    bool applied = true;
    {
        wxTEST_DIALOG(applied = dialog.apply(), ExpectMessageBox(box));
    }
    EXPECT_FALSE(applied);
    EXPECT_EQ(box.title, "MIDI input error");
    EXPECT_THAT(box.message, StartsWith("Could not open MIDI input Organ"));
    EXPECT_TRUE(box.style & wxICON_ERROR);
    EXPECT_THAT(new_speech(), ElementsAre(StartsWith("MIDI input error. Could not open MIDI input Organ")));
    EXPECT_FALSE(inside(window).midi->connected()) << "the previous input is closed by then";
    EXPECT_EQ(inside(window).preferences, stored);
    EXPECT_EQ(preferences_text(), before);
}

}  // namespace
}  // namespace brisel
