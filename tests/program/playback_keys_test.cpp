// The built program on a display of the test's own, with a private
// speech-dispatcher recording what is spoken and TimGM6mb restored into a
// synthesizer that plays to ALSA's null device: the playback keys typed into
// the score navigator, and the play-while-navigating switch that is saved.
#include "support/spoken_program.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {
using ::testing::ElementsAre;
using ::testing::HasSubstr;

const std::filesystem::path TIMGM6MB = "/usr/share/sounds/sf2/TimGM6mb.sf2";

TEST(ProgramPlayback, SpaceEscapeAndThePlayWhileNavigatingSwitchAreSpokenAndTheSwitchIsSaved) {
    ASSERT_TRUE(std::filesystem::exists(TIMGM6MB)) << "the timgm6mb-soundfont package is needed";
    // ALSA's null device stands in for a sound card, so FluidSynth starts its audio for real.
    test_support::SpokenProgram program(test_support::fixtures_dir() / "main_window" / "two_hands.musicxml",
                                        "\"last_soundfont\": \"" + TIMGM6MB.string() + "\",\n  ",
                                        {{".asoundrc", "pcm.!default { type null }\n"}});
    ASSERT_TRUE(program.open_recent_score("Loaded Two Hands. 7 notes, chords, and rests."));
    // Each text is waited for before the next key; the loading texts may
    // interrupt each other, so only what the keys said is counted.
    auto say = [&](int key, int modifiers, const std::string& text) {
        program.type(key, modifiers);
        return program.speech.wait_until_spoken(text, std::chrono::seconds(60));
    };

    // The play is followed silently: Stop is the next thing heard.
    program.type(WXK_SPACE);
    ASSERT_TRUE(say(WXK_ESCAPE, wxMOD_NONE, "Playback stopped.")) << program.spoken() << program.output();
    ASSERT_TRUE(say(WXK_RETURN, wxMOD_CONTROL | wxMOD_ALT, "Play while navigating on.")) << program.spoken();
    EXPECT_THAT(program.preferences(), HasSubstr("\"play_on_navigation\": true")) << "saved at once";
    ASSERT_TRUE(say(WXK_RETURN, wxMOD_CONTROL | wxMOD_ALT, "Play while navigating off.")) << program.spoken();
    const std::vector<std::string> spoken = program.speech.spoken_texts();
    ASSERT_GE(spoken.size(), 4u);
    EXPECT_THAT(std::vector<std::string>(spoken.end() - 4, spoken.end()),
                ElementsAre("Loaded Two Hands. 7 notes, chords, and rests.", "Playback stopped.",
                            "Play while navigating on.", "Play while navigating off."))
        << "nothing spoken while the play was followed";

    EXPECT_TRUE(program.close("Two Hands \u2014 Bexmoor Lirovel"));
    EXPECT_THAT(program.preferences(), HasSubstr("\"play_on_navigation\": false"));
}

}  // namespace
