// The built program on a display of the test's own, with a private
// speech-dispatcher recording what is spoken: a score is opened from the
// recent-scores menu by keyboard, and keys typed with wxUIActionSimulator into
// the score navigator move through it; the recorder holds the exact spoken
// texts in order.
#include "support/spoken_program.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {
using ::testing::ElementsAreArray;

TEST(ProgramNavigation, KeysTypedIntoTheScoreNavigatorAreSpokenInOrder) {
    test_support::SpokenProgram program(test_support::fixtures_dir() / "main_window" / "two_hands.musicxml");
    ASSERT_TRUE(program.open_recent_score("Loaded Two Hands. 7 notes, chords, and rests."));

    // The cursor starts on the right hand's C5: 0 C5, 1 C3, 2 chord E4 G4 C5,
    // 3 D5, 4 G2, 5 E5, 6 C3 (right hand voice 1, left hand voice 5).
    const std::vector<test_support::SpokenStep> steps = {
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
    std::vector<std::string> expected =
        program.spoken_through_load("Loading two_hands.musicxml.", "Loaded Two Hands. 7 notes, chords, and rests.");
    ASSERT_TRUE(program.type_steps(steps, expected));
    EXPECT_THAT(program.speech.spoken_texts(), ElementsAreArray(expected));
    EXPECT_TRUE(program.close("Two Hands \u2014 Bexmoor Lirovel"));
}

}  // namespace
