// Playing on a MIDI keyboard in the main window: every key sounds at once,
// notes struck together are named once after a 90 ms quiet period, and in
// teacher mode the group is graded against the cursor's event. Time is the
// harness's manual scheduler; speech is read from the speech history.
#include "brisel/foundations/paths.hpp"
#include "brisel/practice/practice.hpp"
#include "brisel/ui/main_frame.hpp"
#include "brisel/ui/settings_dialogs.hpp"
#include "support/fake_time.hpp"
#include "support/ui/dialog_expectations.hpp"
#include "support/ui/main_frame_fixture.hpp"
#include "support/ui/wx_test_environment.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/choice.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace brisel {
namespace {
using test_support::inside;

namespace fs = std::filesystem;
using test_support::ExpectDialog;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

MidiMessage note_on(int note, int velocity = 100, int channel = 0) {
    return MidiMessage{.type = "note_on", .note = note, .velocity = velocity, .channel = channel};
}
MidiMessage note_off(int note) { return MidiMessage{.type = "note_off", .note = note}; }
MidiMessage control(int number, std::optional<int> value) {
    return MidiMessage{.type = "control_change", .control = number, .value = value};
}

// The MIDI devices command as the user gives it: the ports are listed on a
// worker, and the dialog opens once they are known.
void open_midi_devices(MainFrame& window) {
    wxCommandEvent event;
    window.on_midi_devices(event);
    EXPECT_TRUE(test_support::run_events_until([&] { return !inside(window)._midi_listing_running; }))
        << "the ports were never listed";
}

class MainFrameMidiTest : public test_support::MainFrameTest {
protected:
    MainFrameMidiTest() {
        harness.clock = clock;
        harness.scheduler = scheduler;
    }

    MainFrame& open_two_hands(bool with_soundfont = true) {
        MainFrame& window = make_frame();
        window.Show();
        if (with_soundfont) load_soundfont(window);
        load(fixture("two_hands.musicxml"));
        new_speech();
        harness.synthesizer->log->take();
        harness.view->calls.clear();
        return window;
    }
    void load_soundfont(MainFrame& window) {
        const fs::path soundfont = roaming / "piano.sf2";
        test_support::write_file(soundfont, "RIFF");
        inside(window).player->load_soundfont(soundfont);
    }
    // Time moves on for the speech service and the frame's timers together.
    void wait(double seconds) { scheduler->advance(seconds); }
    void play(std::initializer_list<int> notes) {
        for (int note : notes) frame->_handle_midi_message(note_on(note));
    }
    // Strikes the notes together and lets the group end.
    void play_group(std::initializer_list<int> notes) {
        play(notes);
        wait(0.1);
    }
    std::vector<std::string> sounded() {
        std::vector<std::string> calls;
        for (const std::string& call : harness.synthesizer->log->take())
            if (call.rfind("on ", 0) == 0 || call.rfind("off ", 0) == 0 || call.rfind("cc ", 0) == 0 ||
                call.rfind("program ", 0) == 0)
                calls.push_back(call);
        return calls;
    }

    std::shared_ptr<test_support::ManualClock> clock = std::make_shared<test_support::ManualClock>();
    std::shared_ptr<test_support::ManualScheduler> scheduler =
        std::make_shared<test_support::ManualScheduler>(clock.get());
};

// --- Live input ---

TEST_F(MainFrameMidiTest, NotesStruckWithinNinetyMillisecondsAreReportedOnce) {
    open_two_hands();
    play({64});
    wait(0.08);
    play({67});
    wait(0.08);
    frame->_handle_midi_message(note_off(64));  // a release does not end the group
    play({72, 67});                             // a repeated key counts once
    wait(0.089);
    EXPECT_THAT(new_speech(), IsEmpty()) << "the group is still open";
    wait(0.002);
    EXPECT_THAT(new_speech(), ElementsAre("C major chord, E in the bass | midi"));
    EXPECT_EQ(status(), "MIDI: C major chord, E in the bass");

    wait(0.5);
    play_group({60});
    EXPECT_THAT(new_speech(), ElementsAre("C4 | midi"));
    EXPECT_EQ(status(), "MIDI: C4");
    EXPECT_TRUE(inside(frame)._midi_recent.empty());
}

// The live channel is one no score uses: a key struck while a part plays on
// channel 0 leaves that part's instrument alone.
TEST_F(MainFrameMidiTest, KeysSoundAtOnceOnTheLiveChannelWithTheLiveInstrumentAndThePedalWorks) {
    MainFrame& window = open_two_hands();
    inside(window).preferences.midi_program = 40;
    window._handle_midi_message(note_on(60, 100, 9));  // a drum channel still plays the live instrument
    window._handle_midi_message(note_on(62, 0, 3));    // no velocity: played at 90
    window._handle_midi_message(note_off(60));
    EXPECT_THAT(sounded(), ElementsAre("program 16 0 40", "on 16 60 100", "on 16 62 90", "off 16 60"));

    const std::pair<std::optional<int>, const char*> pedal[] = {
        {63, "cc 16 64 0"}, {64, "cc 16 64 127"}, {127, "cc 16 64 127"}, {std::nullopt, "cc 16 64 0"}};
    for (const auto& [value, call] : pedal) {
        window._handle_midi_message(control(64, value));
        EXPECT_THAT(sounded(), ElementsAre(call)) << value.value_or(-1);
    }
    window._handle_midi_message(control(7, 100));  // volume: not used
    EXPECT_THAT(sounded(), IsEmpty());
    EXPECT_EQ(inside(window)._midi_recent, (std::set<int>{60, 62})) << "the pedal collects nothing";
}

TEST_F(MainFrameMidiTest, WithoutASoundFontEveryKeySaysSoAndNothingIsCollected) {
    MainFrame& window = open_two_hands(/*with_soundfont=*/false);
    play({60});
    wait(0.5);
    play({64});
    wait(0.5);
    EXPECT_THAT(new_speech(), ElementsAre("Choose a SoundFont before using a MIDI keyboard. | midi",
                                          "Choose a SoundFont before using a MIDI keyboard. | midi"));
    EXPECT_TRUE(inside(window)._midi_recent.empty());
    EXPECT_EQ(scheduler->pending(), 0u);
    // The pedal without a SoundFont is silent.
    window._handle_midi_message(control(64, 127));
    EXPECT_THAT(new_speech(), IsEmpty());
}

TEST_F(MainFrameMidiTest, WithSpeechAndTeacherModeOffOnlyTheStatusBarNamesTheNotes) {
    MainFrame& window = open_two_hands();
    inside(window).preferences.midi_speak_notes = false;
    play_group({60, 64});
    EXPECT_THAT(new_speech(), IsEmpty());
    EXPECT_EQ(status(), "MIDI: Chord: C4, E4");
}

TEST_F(MainFrameMidiTest, SwitchingTheDeviceDropsAPendingGroup) {
    harness.midi->port_names = {"Piano"};
    MainFrame& window = open_two_hands();
    play({60, 64, 67});
    window.set_midi_device("Piano");
    wait(0.2);
    EXPECT_THAT(new_speech(), IsEmpty());
    EXPECT_THAT(status(), Not(HasSubstr("MIDI:"))) << "no report";
}

TEST_F(MainFrameMidiTest, AMessageFromTheDriverThreadIsHandledOnTheMainThread) {
    MainFrame& window = open_two_hands();
    std::thread driver([&] { window._midi_message_from_thread(note_on(65)); });
    driver.join();
    EXPECT_TRUE(inside(window)._midi_recent.empty()) << "nothing is handled on the driver's thread";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (inside(window)._midi_recent.empty() && std::chrono::steady_clock::now() < deadline) wxTheApp->Yield(true);
    EXPECT_EQ(inside(window)._midi_recent, std::set<int>{65});
    EXPECT_THAT(sounded(), ElementsAre("program 16 0 0", "on 16 65 100"));
}

// --- Teacher mode (graded case by case in the practice coach's own tests) ---

class TeacherModeTest : public MainFrameMidiTest {
protected:
    MainFrame& start() {
        MainFrame& window = open_two_hands();
        inside(window).preferences.midi_teacher_mode = true;
        inside(window).playback_speed = 0.5;
        window._select_index(0);
        new_speech();
        harness.view->calls.clear();
        return window;
    }
};

TEST_F(TeacherModeTest, ACorrectNoteIsPraisedAndTheCursorMovesToTheNextTargetOfTheHand) {
    MainFrame& window = start();
    play_group({72});
    EXPECT_THAT(new_speech(), ElementsAre("Correct. C5. right hand. | midi-teacher"));
    EXPECT_EQ(status(), "MIDI: C5");
    EXPECT_EQ(inside(window).current_index, 0) << "the move waits 450 ms";
    wait(0.45);
    EXPECT_EQ(inside(window).current_index, 2);
    EXPECT_EQ(harness.view->calls.back(), "state waiting");

    new_speech();
    play_group({64, 67, 72});
    EXPECT_THAT(new_speech(), ElementsAre("Correct. C major chord, E in the bass. right hand. | midi-teacher"));

    wait(0.45);
    ASSERT_EQ(inside(window).current_index, 3);
    new_speech();
    play_group({72});
    EXPECT_THAT(new_speech(),
                ElementsAre("Not quite. You played C5. Missing D5. Extra C5. Expected D5 in right hand. | midi-teacher"));
    EXPECT_EQ(harness.view->calls.back(), "state incorrect");
    wait(1.0);
    EXPECT_EQ(inside(window).current_index, 3) << "a wrong answer keeps the cursor";

    PracticeStore saved(paths::practice_path(), *clock);  // what the file holds
    const MeasurePractice& measure = saved._stats(practice_score_key(*inside(window).document), 1);
    EXPECT_EQ(measure.attempts, 3);
    EXPECT_EQ(measure.successful_attempts, 2);
    EXPECT_DOUBLE_EQ(measure.total_tempo, 3 * 60.0) << "120 times the speed of 0.5, each time";
    ASSERT_EQ(measure.mistakes.size(), 1u);
    EXPECT_EQ(measure.mistakes[0].kind, "Teacher mode mismatch");
    EXPECT_EQ(measure.mistakes[0].expected, "D5");
    EXPECT_EQ(measure.mistakes[0].actual, "C5; missing D5; extra C5");
}

// --- The MIDI devices command ---

TEST_F(MainFrameMidiTest, TheMidiDevicesCommandAnnouncesTheChosenInput) {
    harness.midi->port_names = {"Piano"};
    MainFrame& window = open_two_hands();
    window._select_index(0);
    struct Case {
        std::string device;  // chosen in the list
        bool teacher;
        std::vector<std::string> spoken;
        std::string highlight;
    };
    const Case cases[] = {
        {"No MIDI input", false, {"MIDI input no MIDI input. | midi"}, "state current"},
        {"Piano", true, {"MIDI input Piano. Teacher mode on. | midi"}, "state waiting"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        clock->advance(1.0);
        new_speech();
        harness.view->calls.clear();
        wxTEST_DIALOG(open_midi_devices(window), ExpectDialog<MidiDevicesDialog>([&](MidiDevicesDialog& dialog) {
                          dialog.devices->SetStringSelection(wxString::FromUTF8(c.device));
                          dialog.teacher->SetValue(c.teacher);
                          return wxID_OK;
                      }));
        EXPECT_THAT(new_speech(), ::testing::ElementsAreArray(c.spoken));
        EXPECT_THAT(harness.view->calls, ElementsAre(c.highlight));
        EXPECT_EQ(saved_preferences().midi_input_device, c.device == "Piano" ? "Piano" : "");
    }
}

TEST_F(MainFrameMidiTest, TheMidiDevicesCommandSaysNothingWhenCancelledAndOnlyTheErrorWhenTheDeviceFails) {
    harness.midi->port_names = {"Piano"};
    MainFrame& window = open_two_hands();
    wxTEST_DIALOG(open_midi_devices(window),
                  ExpectDialog<MidiDevicesDialog>([](MidiDevicesDialog&) { return wxID_CANCEL; }));
    EXPECT_THAT(new_speech(), IsEmpty());

    harness.midi->opening_fails = true;
    test_support::MessageBoxSeen box;
    wxTEST_DIALOG(open_midi_devices(window), ExpectDialog<MidiDevicesDialog>([](MidiDevicesDialog& dialog) {
                      dialog.devices->SetStringSelection("Piano");
                      return wxID_OK;
                  }),
                  test_support::ExpectMessageBox(box));
    EXPECT_TRUE(box.shown);
    EXPECT_EQ(box.title, "MIDI input error");
    // No screen reader reads the box here: the program says it, and nothing more.
    EXPECT_THAT(new_speech(), ElementsAre(StartsWith("MIDI input error. ")));
    EXPECT_EQ(inside(window).preferences.midi_input_device, "");
    // Every dialog was destroyed: only the main window is left.
    wxTheApp->Yield(true);
    for (wxWindow* top : wxTopLevelWindows) EXPECT_EQ(top, &window) << top->GetName();
}

// Listing the ports opens a client of the MIDI system, which can take a
// while: the window answers meanwhile, a second press opens no second
// dialog, and a listing that fails still opens the dialog after saying why.
TEST_F(MainFrameMidiTest, TheMidiDevicesCommandListsThePortsWithoutHoldingTheWindow) {
    harness.midi->port_names = {"Piano"};
    MainFrame& window = open_two_hands();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> listings = 0;
    harness.midi->listing = [&listings, released] {
        ++listings;
        released.wait();
    };
    wxCommandEvent event;
    {
        test_support::GTestModalHook no_dialog_yet;
        window.on_midi_devices(event);
        window.on_midi_devices(event);
        EXPECT_TRUE(inside(window)._midi_listing_running);
    }
    release.set_value();
    std::vector<std::string> offered;
    wxTEST_DIALOG(EXPECT_TRUE(test_support::run_events_until([&] { return !inside(window)._midi_listing_running; })),
                  ExpectDialog<MidiDevicesDialog>([&](MidiDevicesDialog& dialog) {
                      for (const wxString& item : dialog.devices->GetStrings()) offered.push_back(item.utf8_string());
                      return wxID_CANCEL;
                  }));
    EXPECT_EQ(listings.load(), 1);
    EXPECT_THAT(offered, ElementsAre("No MIDI input", "Piano"));

    harness.midi->listing = nullptr;
    harness.midi->listing_fails = true;
    test_support::MessageBoxSeen box;
    wxTEST_DIALOG(open_midi_devices(window), test_support::ExpectMessageBox(box),
                  ExpectDialog<MidiDevicesDialog>([&](MidiDevicesDialog& dialog) {
                      EXPECT_EQ(dialog.devices->GetCount(), 1u) << "only No MIDI input";
                      return wxID_CANCEL;
                  }));
    EXPECT_EQ(box.title, "MIDI unavailable");
    EXPECT_THAT(box.message, StartsWith("Could not list MIDI input devices."));
}

}  // namespace
}  // namespace brisel
