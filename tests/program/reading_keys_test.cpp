// The built program on a display of the test's own, with a private
// speech-dispatcher recording what is spoken: the reading commands typed into
// the score navigator (musical GPS, explanation, summary, bookmarks and the
// verbosity) leave their texts in the recorder in order. The expected texts
// are asked of the same analysis the program runs.
#include "brisel/analysis/conductor.hpp"
#include "brisel/analysis/intelligence.hpp"
#include "brisel/speech_braille/accessibility.hpp"
#include "support/key_typer.hpp"
#include "support/private_x_display.hpp"
#include "support/speech_dispatcher_daemon.hpp"
#include "support/test_support.hpp"
#include "support/x11_windows.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

TEST(ProgramReading, ReadingKeysTypedIntoTheScoreNavigatorAreSpokenInOrder) {
    test_support::PrivateXDisplay display;
    test_support::PrivateSpeechDispatcher speech;
    TempDir home, roaming, local;
    const fs::path score = test_support::fixtures_dir() / "main_window" / "sonata.musicxml";
    // Navigation speech off, so that each key speaks exactly one text.
    test_support::write_file(roaming / "Bexmoor/Lirovel/preferences.json",
                             "{\n  \"recent_scores\": [\"" + fs::absolute(score).string() +
                                 "\"],\n  \"navigation_verbosity\": \"off\"\n}\n");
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

    const auto document = std::make_shared<const brisel::ScoreDocument>(brisel::load_score(score));
    const auto analysis = std::make_shared<const brisel::ScoreAnalysis>(brisel::analyse_score(document));
    const brisel::Conductor conductor(document, analysis);
    const brisel::ScoreEvent& first = document->events.front();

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
    ASSERT_TRUE(speech.wait_until_spoken("Loaded Sonata. 5 notes, chords, and rests.", 60s))
        << "spoken: " << testing::PrintToString(speech.spoken_texts()) << program_output();

    // The cursor stays on the first event, C5 in measure 1.
    const std::vector<Step> steps = {
        {"W", 'w', wxMOD_NONE, brisel::SpeechService::clean(conductor.gps(first, 1))},
        {"X", 'x', wxMOD_NONE, brisel::SpeechService::clean(conductor.explain(first))},
        {"S", 's', wxMOD_NONE, brisel::SpeechService::clean(analysis->profile())},
        {"Control+D", 'd', wxMOD_CONTROL, "Bookmark added at measure 1, beat 1."},
        {"Control+J", 'j', wxMOD_CONTROL, "Bookmark. " + first.brief()},
        {"Control+Alt+V", 'v', wxMOD_CONTROL | wxMOD_ALT, "Note navigation speech concise."},
    };
    std::vector<std::string> expected = {"Loading sonata.musicxml.", "Loaded Sonata. 5 notes, chords, and rests."};
    for (const auto& step : steps) {
        keys.type(step.key, step.modifiers);
        expected.push_back(step.spoken);
        // One text at a time, so that no text interrupts the one before.
        ASSERT_TRUE(test_support::eventually([&] { return speech.spoken_texts().size() >= expected.size(); }, 20s))
            << step.keys << " was not spoken; spoken: " << testing::PrintToString(speech.spoken_texts());
    }
    EXPECT_THAT(speech.spoken_texts(), ElementsAreArray(expected));

    ASSERT_TRUE(test_support::request_window_close("Sonata \u2014 Bexmoor Lirovel", program.pid()));
    const auto status = program.wait_for(60s);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << program_output();
    // The verbosity chosen is kept for the next start.
    EXPECT_THAT(test_support::read_file(roaming / "Bexmoor/Lirovel/preferences.json"),
                ::testing::HasSubstr("\"navigation_verbosity\": \"concise\""));
}

}  // namespace
