// The built program on a display of the test's own, with a private
// speech-dispatcher recording what is spoken and TimGM6mb restored into a
// synthesizer that plays to ALSA's null device: the playback keys typed into
// the score navigator, and the play-while-navigating switch that is saved.
#include "support/spoken_program.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

const std::filesystem::path TIMGM6MB = "/usr/share/sounds/sf2/TimGM6mb.sf2";

TEST(ProgramPlayback, SpaceEscapeAndThePlayWhileNavigatingSwitchAreSpokenAndTheSwitchIsSaved) {
    ASSERT_TRUE(std::filesystem::exists(TIMGM6MB)) << "the timgm6mb-soundfont package is needed";
    // ALSA's null device stands in for a sound card, so FluidSynth starts its audio for real.
    test_support::SpokenProgram program(test_support::fixtures_dir() / "main_window" / "two_hands.musicxml",
                                        "\"last_soundfont\": \"" + TIMGM6MB.string() + "\",\n  ",
                                        {{".asoundrc", "pcm.!default { type null }\n"}});
    ASSERT_TRUE(program.open_recent_score("Loaded Two Hands. 7 notes, chords, and rests."));
    std::vector<std::string> expected = {"Loading two_hands.musicxml.", "Loaded Two Hands. 7 notes, chords, and rests."};

    // The play is followed silently: Stop is the next thing heard.
    program.type(WXK_SPACE);
    ASSERT_TRUE(program.type_steps({{"Escape", WXK_ESCAPE, wxMOD_NONE, "Playback stopped."},
                                    {"Control+Alt+Enter", WXK_RETURN, wxMOD_CONTROL | wxMOD_ALT,
                                     "Play while navigating on."}},
                                   expected));
    EXPECT_THAT(program.preferences(), HasSubstr("\"play_on_navigation\": true")) << "saved at once";
    ASSERT_TRUE(program.type_steps(
        {{"Control+Alt+Enter", WXK_RETURN, wxMOD_CONTROL | wxMOD_ALT, "Play while navigating off."}}, expected));
    EXPECT_THAT(program.speech.spoken_texts(), ElementsAreArray(expected)) << program.output();

    EXPECT_TRUE(program.close("Two Hands \u2014 Bexmoor Lirovel"));
    EXPECT_THAT(program.preferences(), HasSubstr("\"play_on_navigation\": false"));
}

}  // namespace
