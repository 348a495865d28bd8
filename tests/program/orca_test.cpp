// The program as the real screen reader reads it: Orca on the test's own
// display, session bus (with its AT-SPI bus) and recording speech-dispatcher,
// keys typed through the X server. What each client said is told apart by
// its client name: the program ("lirovel") and Orca ("orca"). Every step
// waits for what it expects to be said, with a deadline; nothing sleeps.
#include "brisel/analysis/music_dictionary.hpp"
#include "brisel/model/model.hpp"
#include "support/accessibility_bus.hpp"
#include "support/orca_screen_reader.hpp"
#include "support/private_x_display.hpp"
#include "support/speech_dispatcher_daemon.hpp"
#include "support/test_support.hpp"
#include "support/window_manager.hpp"
#include "support/x11_windows.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::ChildProcess;
using test_support::TempDir;

constexpr const char* START_TITLE = "Bexmoor Lirovel 1.0";
const std::string SONATA_TITLE = "Sonata \u2014 Bexmoor Lirovel";
constexpr auto WAIT = 60s;

// One key and the starts of the texts Orca is to say after it, in order.
struct ReadingStep {
    std::string key;  // an X key name
    std::vector<std::string> modifiers;
    std::vector<std::string> orca_says;
};

// What a desktop does when its user turns the screen reader on (GNOME's
// "screen-reader-enabled" setting, which the accessibility bus reflects as
// `ScreenReaderEnabled`, and which the program asks before it speaks what a
// box shows). Orca itself leaves the switch as it is, and stops when it sees
// it turned off, so it is turned on before Orca starts.
void turn_the_screen_reader_switch_on(const std::string& bus_address, const fs::path& folder) {
    ChildProcess set({"gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus",
                      "--method", "org.freedesktop.DBus.Properties.Set", "org.a11y.Status", "ScreenReaderEnabled",
                      "<true>"},
                     {{"DBUS_SESSION_BUS_ADDRESS", bus_address}}, folder / "gdbus.txt");
    const auto status = set.wait_for(WAIT);
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        << test_support::read_file(folder / "gdbus.txt");
}

class OrcaReadingTest : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path sonata = test_support::fixtures_dir() / "main_window/sonata.musicxml";
        document = brisel::load_score(sonata);
        test_support::write_file(roaming / "Bexmoor/Lirovel/preferences.json",
                                 "{\n  \"navigation_verbosity\": \"off\",\n  \"recent_scores\": [\"" +
                                     fs::absolute(sonata).string() + "\"]\n}\n");
        ASSERT_NO_FATAL_FAILURE(turn_the_screen_reader_switch_on(bus.address(), home.path()));
        orca = std::make_unique<test_support::OrcaScreenReader>(display.name(), bus.address(), speech);
        auto environment = bus.program_environment();
        environment.insert({{"HOME", home.path().string()},
                            {"APPDATA", roaming.path().string()},
                            {"LOCALAPPDATA", local.path().string()},
                            {"DISPLAY", display.name()},
                            {"SPEECHD_ADDRESS", speech.address()},
                            {"ASAN_OPTIONS", "detect_leaks=0"}});  // GTK keeps allocations until exit
        program = std::make_unique<ChildProcess>(std::vector<std::string>{(test_support::app_dir() / "lirovel").string()},
                                                 environment, home / "output.txt");
    }

    void TearDown() override {
        program.reset();
        orca.reset();
    }

    std::vector<std::string> orca_said() const { return speech.spoken_by("orca"); }
    std::vector<std::string> program_said() const { return speech.spoken_by("lirovel"); }
    std::string diagnosis() const {
        return "Orca said: " + ::testing::PrintToString(orca_said()) +
               "\nthe program said: " + ::testing::PrintToString(program_said()) + "\nOrca's output: " +
               orca->output() + "\nthe program's output: " + test_support::read_file(home / "output.txt");
    }

    // Waits until Orca has said, from its `from`th text on, texts that begin
    // with each of `starts`, in that order.
    ::testing::AssertionResult orca_says(const std::vector<std::string>& starts, std::size_t from) const {
        const auto said = [&] {
            const auto texts = orca_said();
            auto text = texts.begin() + static_cast<std::ptrdiff_t>(std::min(from, texts.size()));
            for (const std::string& start : starts) {
                text = std::find_if(text, texts.end(), [&](const std::string& one) { return one.starts_with(start); });
                if (text == texts.end()) return false;
                ++text;
            }
            return true;
        };
        if (test_support::eventually(said, WAIT)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "Orca never said " << ::testing::PrintToString(starts) << "\n"
                                             << diagnosis();
    }

    // Presses each step's key once Orca has said all that the step before
    // asked for (a key pressed sooner would cut Orca short).
    ::testing::AssertionResult read_with_orca(const std::vector<ReadingStep>& steps) const {
        for (const ReadingStep& step : steps) {
            const std::size_t before = orca_said().size();
            test_support::press_key(step.key, step.modifiers);
            if (auto said = orca_says(step.orca_says, before); !said) return said << "\nafter the key " << step.key;
        }
        return ::testing::AssertionSuccess();
    }

    bool program_spoke(const std::string& text) const {
        return test_support::eventually([&] {
            const auto texts = program_said();
            return std::find(texts.begin(), texts.end(), text) != texts.end();
        }, WAIT);
    }

    // The main window focused, and Orca reading it.
    void focus_the_program() {
        ASSERT_TRUE(test_support::eventually(
            [&] { return test_support::window_exists(START_TITLE, program->pid()) || !program->running(); }, WAIT));
        ASSERT_TRUE(program->running()) << diagnosis();
        ASSERT_TRUE(test_support::focus_window(START_TITLE, program->pid()));
        ASSERT_TRUE(orca_says({"Score navigator"}, 0)) << "Orca follows the program's focus";
    }

    // The score open, the engraved view done and the navigator focused.
    void open_the_score() {
        ASSERT_NO_FATAL_FAILURE(focus_the_program());
        ASSERT_TRUE(read_with_orca({{"f", {"Alt_L"}, {"File menu"}},
                                    {"Down", {}, {"Recent scores"}},
                                    {"Right", {}, {"1 sonata.musicxml"}}}));
        test_support::press_key("Return");
        ASSERT_TRUE(program_spoke("Loaded Sonata. 5 notes, chords, and rests.")) << diagnosis();
        // The engraved view takes the focus while it loads and gives it back when done.
        ASSERT_TRUE(test_support::eventually([&] {
            const auto status = bus.find(program->pid(), "status bar");
            return status && (status->name.starts_with("Visual score ready") ||
                              status->name.find("could not") != std::string::npos);
        }, WAIT)) << diagnosis();
        ASSERT_TRUE(test_support::eventually([&] {
            const auto navigator = bus.find(program->pid(), "panel", "Score navigator");
            return navigator && navigator->focused;
        }, WAIT)) << diagnosis();
    }

    // Everything a test starts, in the order it is needed.
    test_support::PrivateXDisplay display;
    test_support::ScopedEnv display_env{"DISPLAY", display.name()};
    // Orca follows window activation, which a desktop's window manager does.
    test_support::WindowManager window_manager{display.name()};
    test_support::PrivateAccessibilityBus bus{display.name()};
    test_support::PrivateSpeechDispatcher speech;
    TempDir home, roaming, local;
    brisel::ScoreDocument document;
    std::unique_ptr<test_support::OrcaScreenReader> orca;
    std::unique_ptr<ChildProcess> program;
};

TEST_F(OrcaReadingTest, OrcaSpeaksTheMovesWhenAskedToAndReadsTheDialogsByTheirLabels) {
    ASSERT_NO_FATAL_FAILURE(open_the_score());

    // "Off: screen reader only": the program is silent and Orca speaks the note.
    const std::size_t program_before = program_said().size();
    EXPECT_TRUE(read_with_orca({{"Right", {}, {document.events[1].brief()}},
                                // Orca's Where Am I (keypad Enter) gives the note too.
                                {"KP_Enter", {}, {"Score navigator panel", document.events[1].brief()}}}));
    EXPECT_EQ(program_said().size(), program_before) << diagnosis();

    // Tab through the live braille settings: each control by its own label,
    // the refresh interval with its hint, OK before Cancel.
    EXPECT_TRUE(read_with_orca(
        {{"h", {"Alt_L"}, {"Help menu"}},
         {"Left", {}, {"Accessibility menu"}},
         {"Down", {}, {"Where am I"}},
         {"Down", {}, {"Focused item in Braille"}},
         {"Down", {}, {"Live Braille music while navigating"}},
         {"Down", {}, {"Live Braille music settings"}},
         {"Return", {}, {"Enable live Braille music while navigating check box"}},
         {"Tab", {}, {"Braille display width in cells: 20 spin button"}},
         {"Tab", {}, {"Include previous and next measures for rolling context check box"}},
         {"Tab", {}, {"Refresh Braille display every: 3.0 spin button", "seconds. Use 0 for navigation changes only."}},
         {"Tab", {}, {"OK push button"}},
         {"Tab", {}, {"Cancel push button"}},
         {"Tab", {}, {"Enable live Braille music while navigating check box"}},
         {"Escape", {}, {"Score navigator"}}}));

    // At any other verbosity the program speaks the move and Orca adds
    // nothing: Orca presents events in order, so what it would have said of
    // the move comes before its answer to Where Am I.
    test_support::press_key("v", {"Control_L", "Alt_L"});
    ASSERT_TRUE(program_spoke("Note navigation speech concise.")) << diagnosis();
    const std::size_t orca_before = orca_said().size();
    const std::size_t program_before_move = program_said().size();
    test_support::press_key("Right");
    ASSERT_TRUE(test_support::eventually([&] { return program_said().size() > program_before_move; }, WAIT))
        << diagnosis();
    ASSERT_TRUE(read_with_orca({{"KP_Enter", {}, {"Score navigator"}}}));
    const auto after_move = orca_said();
    for (auto text = after_move.begin() + static_cast<std::ptrdiff_t>(orca_before); text != after_move.end(); ++text)
        EXPECT_EQ(text->find(document.events[2].brief()), std::string::npos) << *text << "\n" << diagnosis();

    ASSERT_TRUE(test_support::request_window_close(SONATA_TITLE, program->pid()));
    const auto status = program->wait_for(WAIT);
    ASSERT_TRUE(status.has_value()) << diagnosis();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << diagnosis();
}

TEST_F(OrcaReadingTest, OrcaReadsTheMusicReferencesTermsAsTheyAreArrowedTo) {
    ASSERT_NO_FATAL_FAILURE(focus_the_program());
    const auto terms =
        brisel::MusicDictionary::load(test_support::source_dir() / "assets/dictionary/music_reference.json")
            .search_entries();
    ASSERT_GE(terms.size(), 3u);
    // The Terms list starts on its first term; each arrow reads the next.
    EXPECT_TRUE(read_with_orca({{"F1", {}, {"Search or filter terms:"}},
                                {"Tab", {}, {"Categories:"}},
                                {"Tab", {}, {"Terms:"}},
                                {"Down", {}, {terms[1].term}},
                                {"Down", {}, {terms[2].term}},
                                {"Up", {}, {terms[1].term}}}));
}

TEST_F(OrcaReadingTest, EachMenuHasItsLetterDialogsAreDialogsAndAnErrorBoxIsHeardOnce) {
    ASSERT_NO_FATAL_FAILURE(open_the_score());

    // Alt and a menu's letter opens that menu, the first time and every time.
    EXPECT_TRUE(read_with_orca({{"p", {"Alt_L"}, {"Playback menu"}},
                                {"Escape", {}, {}},
                                {"r", {"Alt_L"}, {"Practice menu"}},
                                {"Escape", {}, {}},
                                {"p", {"Alt_L"}, {"Playback menu"}},
                                {"Escape", {}, {}},
                                {"a", {"Alt_L"}, {"Analyse menu"}},
                                {"Escape", {}, {}},
                                {"c", {"Alt_L"}, {"Accessibility menu"}},
                                {"Escape", {}, {}}}));

    // The keyboard help, by its letter in the Help menu: a dialog whose text
    // is read a line at a time.
    EXPECT_TRUE(read_with_orca({{"h", {"Alt_L"}, {"Help menu"}},
                                {"k", {}, {"Keyboard commands dialog"}},
                                {"Down", {}, {"Control+Shift+F: manage curated SoundFonts"}},
                                {"Down", {}, {"Control+Shift+M: choose a MIDI input device and live instrument"}},
                                {"Escape", {}, {"Score navigator"}}}));

    // Find is a dialog, and its hint is read with the field.
    EXPECT_TRUE(read_with_orca(
        {{"f", {"Control_L"}, {"Find in score dialog", "Search text", "Enter a pitch, rest, chord, dynamic, part, key"}},
         {"Escape", {}, {"Score navigator"}}}));

    // An error shown in a box: the screen reader reads it, the program leaves it to it.
    const std::string refusal = "The SoundFont library is unavailable";
    const auto mentions_refusal = [&](const std::vector<std::string>& texts) {
        return std::count_if(texts.begin(), texts.end(),
                             [&](const std::string& text) { return text.find(refusal) != std::string::npos; });
    };
    const std::size_t orca_before = orca_said().size();
    test_support::press_key("f", {"Control_L", "Shift_L"});
    const std::string box = "SoundFont library unavailable";
    ASSERT_TRUE(test_support::eventually([&] { return test_support::window_exists(box, program->pid()); }, WAIT))
        << diagnosis();
    // As a window manager activates a new window (GTK's box does not take the focus by itself).
    ASSERT_TRUE(test_support::focus_window(box, program->pid()));
    ASSERT_TRUE(test_support::eventually([&] { return mentions_refusal(orca_said()) > 0; }, WAIT)) << diagnosis();
    ASSERT_TRUE(read_with_orca({{"Return", {}, {"Score navigator"}}}));
    const auto orca_after = orca_said();
    EXPECT_EQ(mentions_refusal({orca_after.begin() + static_cast<std::ptrdiff_t>(orca_before), orca_after.end()}), 1)
        << diagnosis();
    EXPECT_EQ(mentions_refusal(program_said()), 0) << "the box is left to the screen reader\n" << diagnosis();
}

}  // namespace
