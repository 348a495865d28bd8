// The built program on a display of the test's own, with a private
// speech-dispatcher recording what is spoken: a score is opened from the
// recent-scores menu by keyboard, and keys typed with wxUIActionSimulator into
// the score navigator move through it; the recorder holds the exact spoken
// texts in order.
#include "support/key_typer.hpp"
#include "support/private_x_display.hpp"
#include "support/speech_dispatcher_daemon.hpp"
#include "support/test_support.hpp"
#include "support/x11_windows.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <wx/utils.h>

#include <sys/wait.h>

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::ChildProcess;
using test_support::KeyTyper;
using test_support::TempDir;
using ::testing::ElementsAreArray;

constexpr const char* TITLE = "Bexmoor Lirovel 1.0";

struct Step {
    std::string keys;  // for the failure message
    int key;
    int modifiers;
    std::string spoken;
};

TEST(ProgramNavigation, KeysTypedIntoTheScoreNavigatorAreSpokenInOrder) {
    test_support::PrivateXDisplay display;
    test_support::PrivateSpeechDispatcher speech;
    TempDir home, roaming, local;
    const fs::path score = test_support::fixtures_dir() / "main_window" / "two_hands.musicxml";
    test_support::write_file(roaming / "Bexmoor/Lirovel/preferences.json",
                             "{\n  \"recent_scores\": [\"" + fs::absolute(score).string() + "\"]\n}\n");
    ChildProcess program({(test_support::app_dir() / "lirovel").string()},
                         {{"HOME", home.path().string()},
                          {"APPDATA", roaming.path().string()},
                          {"LOCALAPPDATA", local.path().string()},
                          {"DISPLAY", display.name()},
                          {"SPEECHD_ADDRESS", speech.address()},
                          {"NO_AT_BRIDGE", "1"},
                          {"ASAN_OPTIONS", "detect_leaks=0"}},
                         home / "output.txt");
    auto program_output = [&] { return test_support::read_file(home / "output.txt"); };

    KeyTyper keys(display.name());
    ASSERT_TRUE(keys.started());
    ASSERT_TRUE(test_support::eventually([&] { return test_support::window_exists(TITLE, program.pid()); }, 60s))
        << program_output();
    ASSERT_TRUE(test_support::focus_window(TITLE, program.pid()));

    // File menu, Recent scores, its first entry.
    keys.type('f', wxMOD_ALT);
    keys.type(WXK_DOWN);
    keys.type(WXK_RIGHT);
    keys.type(WXK_RETURN);
    ASSERT_TRUE(speech.wait_until_spoken("Loaded Two Hands. 7 notes, chords, and rests.", 60s))
        << "spoken: " << testing::PrintToString(speech.spoken_texts()) << program_output();

    // The cursor starts on the right hand's C5: 0 C5, 1 C3, 2 chord E4 G4 C5,
    // 3 D5, 4 G2, 5 E5, 6 C3 (right hand voice 1, left hand voice 5).
    const std::vector<Step> steps = {
        {"Right", WXK_RIGHT, wxMOD_NONE, "chord: E4, G4, C5."},
        {"Shift+Down", WXK_DOWN, wxMOD_SHIFT, "G4, note 2 of 3 of chord"},
        {"Shift+Down", WXK_DOWN, wxMOD_SHIFT, "C5, top of chord"},
        {"Shift+Up", WXK_UP, wxMOD_SHIFT, "G4, note 2 of 3 of chord"},
        {"Right", WXK_RIGHT, wxMOD_NONE, "D5."},
        {"Down", WXK_DOWN, wxMOD_NONE, "G2."},
        {"Left", WXK_LEFT, wxMOD_NONE, "C3."},
        {"Up", WXK_UP, wxMOD_NONE, "C5."},
        {"Control+Right", WXK_RIGHT, wxMOD_CONTROL, "E5."},
        {"Control+Left", WXK_LEFT, wxMOD_CONTROL, "C5."},
        {"Control+End", WXK_END, wxMOD_CONTROL, "C3."},
        {"Right", WXK_RIGHT, wxMOD_NONE, "End of score."},
        {"Control+Home", WXK_HOME, wxMOD_CONTROL, "C5."},
        {"Left", WXK_LEFT, wxMOD_NONE, "Beginning of score."},
        {"End", WXK_END, wxMOD_NONE, "E5."},
        {"Home", WXK_HOME, wxMOD_NONE, "C5."},
        {"Home", WXK_HOME, wxMOD_NONE, "Beginning of current staff."},
    };
    std::vector<std::string> expected = {"Loading two_hands.musicxml.", "Loaded Two Hands. 7 notes, chords, and rests."};
    for (const auto& step : steps) {
        keys.type(step.key, step.modifiers);
        expected.push_back(step.spoken);
        // One text at a time, so that no text interrupts the one before.
        ASSERT_TRUE(test_support::eventually([&] { return speech.spoken_texts().size() >= expected.size(); }, 20s))
            << step.keys << " was not spoken; spoken: " << testing::PrintToString(speech.spoken_texts());
    }
    EXPECT_THAT(speech.spoken_texts(), ElementsAreArray(expected));

    ASSERT_TRUE(test_support::request_window_close("Two Hands \u2014 Bexmoor Lirovel", program.pid()));
    const auto status = program.wait_for(60s);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << program_output();
}

}  // namespace
