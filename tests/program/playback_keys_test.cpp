// The built program on a display of the test's own, with a private
// speech-dispatcher recording what is spoken and TimGM6mb restored into a
// synthesizer that plays to ALSA's null device: the playback keys typed into
// the score navigator, and the play-while-navigating switch that is saved.
#include "brisel/foundations/preferences.hpp"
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

constexpr const char* TITLE = "Bexmoor Lirovel 1.0";
const fs::path TIMGM6MB = "/usr/share/sounds/sf2/TimGM6mb.sf2";

TEST(ProgramPlayback, SpaceEscapeAndThePlayWhileNavigatingSwitchAreSpokenAndTheSwitchIsSaved) {
    ASSERT_TRUE(fs::exists(TIMGM6MB)) << "the timgm6mb-soundfont package is needed";
    test_support::PrivateXDisplay display;
    test_support::PrivateSpeechDispatcher speech;
    TempDir home, roaming, local;
    // ALSA's null device stands in for a sound card, so FluidSynth starts its audio for real.
    test_support::write_file(home / ".asoundrc", "pcm.!default { type null }\n");
    const fs::path preferences_file = roaming / "Bexmoor/Lirovel/preferences.json";
    brisel::Preferences stored;
    stored.last_soundfont = TIMGM6MB.string();
    stored.recent_scores = {fs::absolute(test_support::fixtures_dir() / "main_window" / "two_hands.musicxml").string()};
    brisel::PreferencesStore(preferences_file).save(stored);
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
    auto spoken = [&] { return testing::PrintToString(speech.spoken_texts()); };

    KeyTyper keys(display.name());
    ASSERT_TRUE(keys.started());
    ASSERT_TRUE(test_support::eventually([&] { return test_support::window_exists(TITLE, program.pid()); }, 60s))
        << program_output();
    ASSERT_TRUE(test_support::focus_window(TITLE, program.pid()));
    keys.open_first_recent_score();
    ASSERT_TRUE(speech.wait_until_spoken("Loaded Two Hands. 7 notes, chords, and rests.", 60s))
        << "spoken: " << spoken() << program_output();

    // The play is followed silently; Stop is the next thing heard.
    keys.type(WXK_SPACE);
    keys.type(WXK_ESCAPE);
    ASSERT_TRUE(test_support::eventually([&] { return speech.spoken_texts().size() >= 3; }, 20s)) << spoken();
    EXPECT_EQ(speech.spoken_texts().back(), "Playback stopped.") << spoken() << program_output();

    keys.type(WXK_RETURN, wxMOD_CONTROL | wxMOD_ALT);
    ASSERT_TRUE(speech.wait_until_spoken("Play while navigating on.")) << spoken();
    EXPECT_TRUE(brisel::PreferencesStore(preferences_file).load().play_on_navigation) << "saved at once";
    keys.type(WXK_RETURN, wxMOD_CONTROL | wxMOD_ALT);
    ASSERT_TRUE(speech.wait_until_spoken("Play while navigating off.")) << spoken();
    const auto texts = speech.spoken_texts();
    EXPECT_THAT(std::vector<std::string>(texts.end() - 3, texts.end()),
                testing::ElementsAre("Playback stopped.", "Play while navigating on.", "Play while navigating off."));

    ASSERT_TRUE(test_support::request_window_close("Two Hands \u2014 Bexmoor Lirovel", program.pid()));
    const auto status = program.wait_for(60s);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << program_output();
    EXPECT_FALSE(brisel::PreferencesStore(preferences_file).load().play_on_navigation);
}

}  // namespace
