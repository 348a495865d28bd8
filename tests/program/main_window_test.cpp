// The real program's main window, on an X display of the test's own with a
// private speech-dispatcher that writes down what is spoken: the user's road
// from start-up through the Open dialog to a loaded score, a file that fails
// to open, and what closing stores.
#include "brisel/model/model.hpp"
#include "brisel/foundations/preferences.hpp"
#include "brisel/speech_braille/accessibility.hpp"
#include "brisel/speech_braille/brlapi_display.hpp"
#include "brisel/speech_braille/live_braille.hpp"
#include "brisel/base/utf8.hpp"
#include "support/accessibility_bus.hpp"
#include "support/jack_server.hpp"
#include "support/private_x_display.hpp"
#include "support/recording_screen_reader_kit.hpp"
#include "support/speech_dispatcher_daemon.hpp"
#include "support/test_support.hpp"
#include "support/virtual_braille_display.hpp"
#include "support/x11_windows.hpp"

#include <rtmidi/RtMidi.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// Every JACK client opens JACK's metadata store (Berkeley DB, shared by all
// servers of the machine); when another test's server removes it meanwhile,
// the library keeps what it had allocated.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdb-5.3.so\n"; }
#endif

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::ChildProcess;
using test_support::TempDir;
using ::testing::Contains;
using ::testing::IsSubsetOf;

constexpr const char* START_TITLE = "Bexmoor Lirovel 1.0";
const std::string SONATA_TITLE = "Sonata \u2014 Bexmoor Lirovel";

// The toolkit's critical lines in a program's output, but for one of GTK's
// own: the accessible of a closed file chooser's popover asks its widget,
// already gone, whether it is modal when a screen reader's query reaches it
// first. That depends only on timing inside GTK and says nothing of ours.
std::vector<std::string> criticals_of_ours(const std::string& output) {
    std::vector<std::string> found;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("CRITICAL") == std::string::npos) continue;
        if (line.find("gtk_popover_get_modal: assertion 'GTK_IS_POPOVER (popover)' failed") != std::string::npos) continue;
        found.push_back(line);
    }
    return found;
}

class MainWindowProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        speech = std::make_unique<test_support::PrivateSpeechDispatcher>();
        display = std::make_unique<test_support::PrivateXDisplay>();
        display_env = std::make_unique<test_support::ScopedEnv>("DISPLAY", display->name());
    }

    fs::path preferences_file() const { return roaming / "Bexmoor/Lirovel/preferences.json"; }
    fs::path log_file() const { return local / "Bexmoor/Lirovel/logs/lirovel.log"; }
    std::string output() const {
        const auto file = home / "output.txt";
        return (fs::exists(file) ? test_support::read_file(file) : "") +
               (fs::exists(log_file()) ? test_support::read_file(log_file()) : "");
    }

    // What the status bar holds, as a screen reader reads it, once `done` says it has settled.
    std::string status_bar(const test_support::PrivateAccessibilityBus& bus,
                           const std::function<bool(const std::string&)>& done) {
        std::string text;
        test_support::eventually([&] {
            const auto found = bus.find(program->pid(), "status bar");
            text = found ? found->name : "<no status bar>";
            return done(text);
        }, 60s);
        return text;
    }

    void start(std::map<std::string, std::optional<std::string>> changes = {}) {
        std::map<std::string, std::optional<std::string>> env = {
            {"HOME", home.path().string()},
            {"APPDATA", roaming.path().string()},
            {"LOCALAPPDATA", local.path().string()},
            {"DISPLAY", display->name()},
            {"SPEECHD_ADDRESS", speech->address()},
            {"NO_AT_BRIDGE", "1"},
            {"JACK_DEFAULT_SERVER", test_support::JackServer::unused_name()},
            {"ASAN_OPTIONS", "detect_leaks=0"}};  // GTK keeps allocations until exit
        for (auto& [name, value] : changes) env[name] = value;
        program = std::make_unique<ChildProcess>(std::vector<std::string>{(test_support::app_dir() / "lirovel").string()},
                                                 env, home / "output.txt");
        ASSERT_TRUE(test_support::eventually(
            [&] { return test_support::window_exists(START_TITLE, program->pid()) || !program->running(); }, 60s));
        ASSERT_TRUE(program->running()) << output();
    }

    bool window_shown(const std::string& title, std::chrono::milliseconds limit = 60s) {
        return test_support::eventually([&] { return test_support::window_exists(title, program->pid()); }, limit);
    }

    // Ctrl+O in the main window, then the file's path typed into the Open dialog.
    void open_through_the_dialog(const test_support::PrivateAccessibilityBus& bus, const std::string& main_title,
                                 const fs::path& file) {
        ASSERT_TRUE(test_support::focus_window(main_title, program->pid()));
        test_support::press_key("o", {"Control_L"});
        ASSERT_TRUE(window_shown("Open music file", 60s)) << output();
        ASSERT_TRUE(test_support::focus_window("Open music file", program->pid()));
        test_support::type_text(file.string());
        // The location entry completes names as they are typed: Return goes
        // only once the entry holds the whole path, as a screen reader reads it.
        ASSERT_TRUE(test_support::eventually(
            [&] { return bus.find_holding(program->pid(), "text", file.string()).has_value(); }, 60s))
            << "the location entry never held " << file;
        test_support::press_key("Return");
        ASSERT_TRUE(test_support::eventually(
            [&] { return !test_support::window_exists("Open music file", program->pid()); }, 60s))
            << "the Open dialog stayed";
    }

    int close_and_wait(const std::string& title) {
        EXPECT_TRUE(test_support::request_window_close(title, program->pid()));
        const auto status = program->wait_for(60s);
        EXPECT_TRUE(status.has_value() && WIFEXITED(*status)) << output();
        return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    }

    TempDir home, roaming, local;
    // Taken by a test that connects the program to JACK; released only after
    // `program` below has ended.
    std::optional<test_support::ProgramJackClientLock> jack_client_lock;
    std::unique_ptr<test_support::PrivateSpeechDispatcher> speech;
    std::unique_ptr<test_support::PrivateXDisplay> display;
    std::unique_ptr<test_support::ScopedEnv> display_env;
    std::unique_ptr<ChildProcess> program;
};

TEST_F(MainWindowProgramTest, OpensAScoreSpeaksItAndKeepsItWhenTheNextFileIsBroken) {
    const fs::path sonata = test_support::fixtures_dir() / "main_window/sonata.musicxml";
    const fs::path broken = roaming / "broken.musicxml";
    test_support::write_file(broken, "<score-partwise><part-list>");
    const fs::path damaged_soundfont = roaming / "damaged.sf2";
    test_support::write_file(damaged_soundfont, "not a SoundFont");
    brisel::Preferences stored;
    stored.last_soundfont = damaged_soundfont.string();
    stored.midi_input_device = "A keyboard that is gone";
    brisel::PreferencesStore(preferences_file()).save(stored);
    test_support::PrivateAccessibilityBus accessibility(display->name());
    test_support::ScopedEnv bus_env("DBUS_SESSION_BUS_ADDRESS", accessibility.address());

    ASSERT_NO_FATAL_FAILURE(start(accessibility.program_environment()));
    const auto ends_with_full_stop = [](const std::string& text) { return text.ends_with("."); };
    EXPECT_EQ(status_bar(accessibility, ends_with_full_stop), "Open a MusicXML or MIDI file to begin.")
        << "the damaged SoundFont and the missing keyboard are passed over in silence";

    ASSERT_NO_FATAL_FAILURE(open_through_the_dialog(accessibility, START_TITLE, sonata));
    ASSERT_TRUE(speech->wait_until_spoken("Loaded Sonata. 5 notes, chords, and rests.")) << output();
    EXPECT_TRUE(window_shown(SONATA_TITLE));
    // A screen reader asks for the states of every object right after a load:
    // each one answers, and the toolkit finds nothing wrong on the way.
    const auto answered = accessibility.query_every_state(program->pid());
    ASSERT_TRUE(answered.has_value());
    EXPECT_GT(*answered, 5);
    EXPECT_THAT(criticals_of_ours(output()), ::testing::IsEmpty()) << output();
    const auto spoken = speech->spoken_texts();
    const auto loading = std::find(spoken.begin(), spoken.end(), "Loading sonata.musicxml.");
    const auto loaded = std::find(spoken.begin(), spoken.end(), "Loaded Sonata. 5 notes, chords, and rests.");
    // "Loading …" may be cancelled by "Loaded …" before it reaches the
    // synthesizer; when it was spoken, it came first.
    ASSERT_NE(loaded, spoken.end());
    if (loading != spoken.end()) {
        EXPECT_TRUE(loading < loaded) << "Loading comes first";
    }

    // The status bar ends with the engraved view's message, after "Loaded …".
    const std::string engraved = status_bar(accessibility, [](const std::string& text) {
        return text.starts_with("Visual score ready;") || text.find("could not") != std::string::npos;
    });
    EXPECT_TRUE(engraved.starts_with("Visual score ready;")) << engraved;
    const auto navigator = accessibility.find(program->pid(), "panel", "Score navigator");
    ASSERT_TRUE(navigator.has_value());
    EXPECT_TRUE(navigator->focused) << "the score navigator has the keyboard focus";
    const auto details = accessibility.find(program->pid(), "text", "Current musical item details");
    ASSERT_TRUE(details.has_value());
    const brisel::ScoreDocument document = brisel::load_score(sonata);
    EXPECT_EQ(details->text, document.context_for(document.events[0])) << "the first event is selected";

    ASSERT_NO_FATAL_FAILURE(open_through_the_dialog(accessibility, SONATA_TITLE, broken));
    ASSERT_TRUE(speech->wait_until_spoken("Could not load broken.musicxml.")) << output();
    ASSERT_TRUE(window_shown("Open failed")) << output();
    ASSERT_TRUE(test_support::focus_window("Open failed", program->pid()));
    test_support::press_key("Return");
    ASSERT_TRUE(test_support::eventually([&] { return !test_support::window_exists("Open failed", program->pid()); }, 60s));
    EXPECT_TRUE(test_support::window_exists(SONATA_TITLE, program->pid())) << "the open score stays";
    EXPECT_EQ(status_bar(accessibility, ends_with_full_stop), "Could not load broken.musicxml.");
    const auto details_after = accessibility.find(program->pid(), "text", "Current musical item details");
    ASSERT_TRUE(details_after.has_value());
    EXPECT_EQ(details_after->text, details->text);

    EXPECT_EQ(close_and_wait(SONATA_TITLE), 0) << output();
    const brisel::Preferences saved = brisel::PreferencesStore(preferences_file()).load();
    EXPECT_EQ(saved.recent_scores, std::vector<std::string>{fs::canonical(sonata).string()});
    EXPECT_EQ(saved.last_soundfont, damaged_soundfont.string()) << "tried again at the next start";
    EXPECT_EQ(saved.midi_input_device, "") << "a device that is gone is not tried again";
    EXPECT_GE(saved.window_width, 700);
    EXPECT_GE(saved.window_height, 500);
    EXPECT_THAT(output(), ::testing::Not(::testing::HasSubstr("Unhandled exception")));
}

TEST_F(MainWindowProgramTest, RestoresTheLastSoundFontIntoTheSynthesizer) {
    const fs::path timgm = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    ASSERT_TRUE(fs::exists(timgm)) << "the timgm6mb-soundfont package is needed";
    brisel::Preferences stored;
    stored.last_soundfont = timgm.string();
    brisel::PreferencesStore(preferences_file()).save(stored);
    // ALSA's null device stands in for a sound card, so FluidSynth starts its audio for real.
    test_support::write_file(home / ".asoundrc", "pcm.!default { type null }\n");
    test_support::PrivateAccessibilityBus accessibility(display->name());
    test_support::ScopedEnv bus_env("DBUS_SESSION_BUS_ADDRESS", accessibility.address());

    ASSERT_NO_FATAL_FAILURE(start(accessibility.program_environment()));
    EXPECT_EQ(status_bar(accessibility, [](const std::string& text) { return text.ends_with("restored."); }),
              "Ready. SoundFont TimGM6mb.sf2 restored.")
        << output();
    EXPECT_EQ(close_and_wait(START_TITLE), 0) << output();
}

// The line of a score's first event as the program shows it on a display of
// `width` cells: the cells, with the cursor's dots 7 and 8 on the event.
std::string first_line_shown(const fs::path& score, int width) {
    test_support::RecordingScreenReaderKit kit;
    brisel::BrailleService channel(kit);
    brisel::LiveBrailleController live(channel, {.width = width});
    live.configure(true, width);
    auto document = std::make_shared<const brisel::ScoreDocument>(brisel::load_score(score));
    live.set_document(document);
    std::u32string cells = brisel::to_utf32(live.show_event(&document->events.front()));
    if (live.cursor()) cells[*live.cursor()] |= 0xC0;
    return brisel::to_utf8(cells);
}

TEST_F(MainWindowProgramTest, TheBrailleDisplayShowsEachNewScoresLineAndIsSharedWithTheScreenReader) {
    test_support::VirtualBrailleDisplay braille;
    const fs::path sonata = test_support::fixtures_dir() / "main_window/sonata.musicxml";
    const fs::path two_hands = test_support::fixtures_dir() / "main_window/two_hands.musicxml";
    brisel::Preferences stored;
    stored.live_braille_enabled = true;
    stored.braille_cell_width = braille.columns();
    brisel::PreferencesStore(preferences_file()).save(stored);
    // The screen reader: another BrlAPI client, whose text shows until the program has a line.
    brisel::BrlapiDisplay screen_reader(braille.host(), braille.auth());
    screen_reader.write("\u280e\u2817");
    ASSERT_TRUE(braille.wait_until_shown("\u280e\u2817")) << braille.cells();

    test_support::PrivateAccessibilityBus accessibility(display->name());
    test_support::ScopedEnv bus_env("DBUS_SESSION_BUS_ADDRESS", accessibility.address());
    auto environment = accessibility.program_environment();
    environment["BRLAPI_HOST"] = braille.host();
    environment["BRLAPI_AUTH"] = braille.auth();
    ASSERT_NO_FATAL_FAILURE(start(environment));
    ASSERT_NO_FATAL_FAILURE(open_through_the_dialog(accessibility, START_TITLE, sonata));
    const std::string sonata_line = first_line_shown(sonata, braille.columns());
    EXPECT_TRUE(braille.wait_for_cells([&](const std::string& cells) { return cells == sonata_line; }))
        << braille.cells() << "\n" << output();
    const auto shown_before_load = braille.lines();
    // BRLTTY blinks the cursor: the line shows with and without dots 7 and 8.
    const auto without_cursor = &test_support::VirtualBrailleDisplay::without_cursor;
    const std::string brltty_own = "\u281d\u2815\u2800\u280e\u2809\u2817\u2811\u2811\u281d";  // "no screen"
    for (const std::string& line : shown_before_load)
        EXPECT_TRUE(line.starts_with("\u280e\u2817") || without_cursor(line).starts_with(brltty_own) ||
                    without_cursor(line) == without_cursor(sonata_line))
            << "the program took the display only to show the line: " << line;

    // The next score's line replaces the first before any move.
    ASSERT_NO_FATAL_FAILURE(open_through_the_dialog(accessibility, SONATA_TITLE, two_hands));
    const std::string two_hands_line = first_line_shown(two_hands, braille.columns());
    ASSERT_NE(two_hands_line, sonata_line);
    EXPECT_TRUE(braille.wait_for_cells([&](const std::string& cells) { return cells == two_hands_line; }))
        << braille.cells() << "\n" << output();

    // While a dialog is open the screen reader's braille shows; back in the
    // navigator, the line returns.
    const std::string two_hands_title = brisel::load_score(two_hands).title + " \u2014 Bexmoor Lirovel";
    ASSERT_TRUE(window_shown(two_hands_title)) << output();
    ASSERT_TRUE(test_support::focus_window(two_hands_title, program->pid()));
    test_support::press_key("o", {"Control_L"});
    ASSERT_TRUE(window_shown("Open music file")) << output();
    screen_reader.write("\u2819\u280a");
    EXPECT_TRUE(braille.wait_until_shown("\u2819\u280a")) << braille.cells();
    ASSERT_TRUE(test_support::focus_window("Open music file", program->pid()));
    test_support::press_key("Escape");
    ASSERT_TRUE(test_support::eventually([&] { return !test_support::window_exists("Open music file", program->pid()); }));
    EXPECT_TRUE(braille.wait_for_cells([&](const std::string& cells) { return cells == two_hands_line; }))
        << braille.cells();

    EXPECT_EQ(close_and_wait(two_hands_title), 0) << output();
}

// JACK names a client's socket after the client and the user only, so the
// keyboard of this test needs a name of its own.
const std::string KEYBOARD_CLIENT = "lirovel-test-keyboard-" + std::to_string(::getpid());

TEST_F(MainWindowProgramTest, ReconnectsTheStoredMidiKeyboard) {
    test_support::JackServer jack;
    test_support::ScopedEnv server("JACK_DEFAULT_SERVER", jack.name());
    RtMidiOut keyboard(RtMidi::UNIX_JACK, KEYBOARD_CLIENT);
    keyboard.openVirtualPort("keys");
    const std::string device = KEYBOARD_CLIENT + ":keys";
    brisel::Preferences stored;
    stored.midi_input_device = device;
    brisel::PreferencesStore(preferences_file()).save(stored);
    test_support::PrivateAccessibilityBus accessibility(display->name());
    test_support::ScopedEnv bus_env("DBUS_SESSION_BUS_ADDRESS", accessibility.address());

    auto environment = accessibility.program_environment();
    environment["JACK_DEFAULT_SERVER"] = jack.name();
    jack_client_lock.emplace();
    ASSERT_NO_FATAL_FAILURE(start(environment));
    EXPECT_EQ(status_bar(accessibility, [](const std::string& text) { return text.ends_with("connected."); }),
              "MIDI input " + device + " connected.");
    // Our port shows in JACK's graph once the program has opened it.
    ASSERT_TRUE(test_support::eventually([&] {
        RtMidiOut probe(RtMidi::UNIX_JACK, KEYBOARD_CLIENT + "-probe");  // lists the input ports
        for (unsigned i = 0; i < probe.getPortCount(); ++i)
            if (probe.getPortName(i).find("Bexmoor Lirovel") != std::string::npos) return true;
        return false;
    })) << output();
    EXPECT_EQ(close_and_wait(START_TITLE), 0) << output();
    EXPECT_EQ(brisel::PreferencesStore(preferences_file()).load().midi_input_device, device);
}

// A virtual keyboard on a private JACK server, stored as the program's MIDI
// input, with TimGM6mb sounding into ALSA's null device.
class MidiKeyboardProgramTest : public MainWindowProgramTest {
protected:
    // `verbosity`: how much the program says of each cursor move.
    void start_with_keyboard(bool teacher_mode, const std::string& verbosity) {
        keyboard.openVirtualPort("keys");
        brisel::Preferences stored;
        stored.midi_input_device = KEYBOARD_CLIENT + ":keys";
        stored.midi_teacher_mode = teacher_mode;
        stored.last_soundfont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
        stored.navigation_verbosity = verbosity;
        brisel::PreferencesStore(preferences_file()).save(stored);
        test_support::write_file(home / ".asoundrc", "pcm.!default { type null }\n");
        accessibility = std::make_unique<test_support::PrivateAccessibilityBus>(display->name());
        bus_env = std::make_unique<test_support::ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", accessibility->address());
        auto environment = accessibility->program_environment();
        environment["JACK_DEFAULT_SERVER"] = jack.name();
        jack_client_lock.emplace();
        ASSERT_NO_FATAL_FAILURE(start(environment));
        ASSERT_EQ(status_bar(*accessibility, [](const std::string& text) { return text.ends_with("connected."); }),
                  "MIDI input " + KEYBOARD_CLIENT + ":keys connected.")
            << output();
        // JACK joins the two ports a little after the program has opened its
        // own: a probe key is struck again until the program names one.
        const auto named = [&] {
            const auto found = accessibility->find(program->pid(), "status bar");
            return found && found->name.starts_with("MIDI: ");
        };
        ASSERT_TRUE(test_support::eventually([&] {
            strike({36});
            return test_support::eventually(named, 3s);
        }, 90s)) << output();
    }
    void strike(std::initializer_list<unsigned char> notes) {
        for (unsigned char note : notes) {
            std::vector<unsigned char> message = {0x90, note, 100};
            keyboard.sendMessage(&message);
        }
    }

    test_support::JackServer jack;
    test_support::ScopedEnv server{"JACK_DEFAULT_SERVER", jack.name()};
    RtMidiOut keyboard{RtMidi::UNIX_JACK, KEYBOARD_CLIENT};
    // Made once SetUp has started the display.
    std::unique_ptr<test_support::PrivateAccessibilityBus> accessibility;
    std::unique_ptr<test_support::ScopedEnv> bus_env;
};

TEST_F(MidiKeyboardProgramTest, InTeacherModeTheNotePlayedIsGradedAgainstTheCursor) {
    // Cursor moves say nothing: the move to the next target 450 ms after the
    // reply would otherwise cut the reply off before a loaded machine's
    // speech-dispatcher has spoken it.
    ASSERT_NO_FATAL_FAILURE(start_with_keyboard(/*teacher_mode=*/true, "off"));
    ASSERT_NO_FATAL_FAILURE(
        open_through_the_dialog(*accessibility, START_TITLE, test_support::fixtures_dir() / "main_window/two_hands.musicxml"));
    // Loaded: the cursor is on the first event, the C5 of the right hand.
    ASSERT_TRUE(window_shown("Two Hands \u2014 Bexmoor Lirovel")) << output();
    strike({72});
    EXPECT_TRUE(speech->wait_until_spoken("Correct. C5. right hand.", 60s)) << output();
    // The status bar's "MIDI: " line is read in the chord test below: with the
    // engraved view's page loaded, the accessible tree cannot be walked
    // reliably on a loaded machine.
    EXPECT_THAT(output(), ::testing::Not(::testing::HasSubstr("Unhandled exception")));
}

TEST_F(MidiKeyboardProgramTest, AGuidedSessionStartedFromTheKeysRunsToItsSummary) {
    // Each move to the next target is spoken: after a right answer it is the
    // last thing said before the next answer is struck.
    ASSERT_NO_FATAL_FAILURE(start_with_keyboard(/*teacher_mode=*/false, "concise"));
    ASSERT_NO_FATAL_FAILURE(
        open_through_the_dialog(*accessibility, START_TITLE, test_support::fixtures_dir() / "main_window/two_hands.musicxml"));
    const std::string title = "Two Hands \u2014 Bexmoor Lirovel";
    ASSERT_TRUE(window_shown(title)) << output();
    ASSERT_TRUE(test_support::focus_window(title, program->pid()));
    test_support::press_key("t", {"Control_L", "Alt_L"});
    ASSERT_TRUE(window_shown("Start practice session")) << output();
    ASSERT_TRUE(test_support::focus_window("Start practice session", program->pid()));
    const std::size_t said_before = speech->spoken_texts().size();
    test_support::press_key("Return");
    // The start announcement is followed 250 ms later by the prompt, which
    // interrupts it: on a loaded machine it may be cut off before it is
    // spoken. The prompt, after which the program waits for the player, is not.
    const std::string prompt = "Measure 1. right hand. Play C5 when you are ready.";
    ASSERT_TRUE(speech->wait_until_spoken(prompt, 60s)) << output();
    // The cursor is put on the first target (C5) as the session starts.
    const auto spoken = speech->spoken_texts();
    EXPECT_THAT(std::vector<std::string>(spoken.begin() + static_cast<long>(said_before), spoken.end()),
                IsSubsetOf({std::string("C5."),
                            std::string("Practice session started. teacher mode, current staff. 4 score items."), prompt}));
    // After a right answer the program says "Correct." and, 350 ms later,
    // moves to the next target and names it; on a loaded machine the move
    // may cut "Correct." off, but nothing cuts off the next target's name,
    // which comes only after a right answer. Each answer is struck once it
    // has been heard.
    const struct {
        std::initializer_list<unsigned char> notes;
        std::string next_target;
    } answers[] = {{{72}, "chord: E4, G4, C5."}, {{64, 67, 72}, "D5."}, {{74}, "E5."}};
    for (const auto& answer : answers) {
        strike(answer.notes);
        ASSERT_TRUE(speech->wait_until_spoken(answer.next_target, 60s))
            << ::testing::PrintToString(speech->spoken_texts()) << output();
    }
    // The last answer's reply, "Excellent. That completes the session.", is
    // followed 650 ms later by the summary, which interrupts it as the
    // session's finish does; the summary, said last, is heard whole. Its
    // counts say that all four answers were right and none was lost.
    strike({76});
    EXPECT_TRUE(window_shown("Practice session summary")) << output();
    std::string summary;
    EXPECT_TRUE(test_support::eventually([&] {
        for (const std::string& text : speech->spoken_texts())
            if (text.starts_with("Practice session complete. ")) summary = text;
        return !summary.empty();
    }, 60s)) << output();
    EXPECT_THAT(summary, ::testing::StartsWith("Practice session complete. 4 score items completed in "));
    EXPECT_THAT(summary, ::testing::EndsWith(". 4 attempts, 100 percent correct, 0 retries, and a longest streak of 4."));
    EXPECT_THAT(output(), ::testing::Not(::testing::HasSubstr("Unhandled exception")));
}

TEST_F(MidiKeyboardProgramTest, NotesStruckTogetherAreSpokenOnceAsAChord) {
    ASSERT_NO_FATAL_FAILURE(start_with_keyboard(/*teacher_mode=*/false, "concise"));
    strike({64, 67, 72});
    EXPECT_TRUE(speech->wait_until_spoken("C major chord, E in the bass", 60s)) << output();
    EXPECT_EQ(status_bar(*accessibility,
                         [](const std::string& text) { return text == "MIDI: C major chord, E in the bass"; }),
              "MIDI: C major chord, E in the bass");
    const auto spoken = speech->spoken_texts();
    EXPECT_EQ(std::count(spoken.begin(), spoken.end(), "C major chord, E in the bass"), 1);
    EXPECT_EQ(std::count_if(spoken.begin(), spoken.end(), [](const std::string& text) { return text == "E4" || text == "G4"; }),
              0) << "no note of the chord is named alone";
}

}  // namespace
