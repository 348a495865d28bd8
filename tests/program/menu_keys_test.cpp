// The built program on a display of the test's own, with a private
// speech-dispatcher recording what is spoken: keys typed into the score
// navigator that belong to the menus reach them. A letter with Alt opens its
// menu instead of running the navigator's letter key, and Control+Shift+F
// asks for the SoundFont library rather than Find.
#include "support/spoken_program.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

TEST(ProgramMenuKeys, AltWithALetterOpensItsMenuAndControlShiftFTheSoundFontLibrary) {
    const auto score = test_support::fixtures_dir() / "main_window" / "sonata.musicxml";
    test_support::SpokenProgram program(score, "\"navigation_verbosity\": \"off\",\n  ");
    ASSERT_TRUE(program.open_recent_score("Loaded Sonata. 5 notes, chords, and rests."));
    const std::string title = "Sonata \u2014 Bexmoor Lirovel";
    const std::size_t spoken_before = program.speech.spoken_texts().size();

    // Alt+N opens the Navigate menu, whose first item is Find; the score's
    // name key (N) is not run.
    program.type('n', wxMOD_ALT);
    program.type(WXK_RETURN);
    ASSERT_TRUE(program.window_shown("Find in score")) << program.spoken() << program.output();
    ASSERT_TRUE(program.focus("Find in score"));
    program.type(WXK_ESCAPE);
    ASSERT_TRUE(program.window_gone("Find in score"));

    // Control+Shift+F asks for the SoundFont library, which this build has no key for.
    ASSERT_TRUE(program.focus(title));
    program.type('f', wxMOD_CONTROL | wxMOD_SHIFT);
    ASSERT_TRUE(program.window_shown("SoundFont library unavailable")) << program.spoken() << program.output();
    // No screen reader runs to read the box: the program says it.
    ASSERT_TRUE(program.speech.wait_until_spoken(
        "The SoundFont library is unavailable because this build has no valid API key. Place configure beside the "
        "application and set ORVESSA_API_KEY.",
        std::chrono::seconds(60)))
        << program.spoken();
    const std::vector<std::string> spoken = program.speech.spoken_texts();
    ASSERT_GE(spoken.size(), spoken_before);
    for (std::size_t i = spoken_before; i < spoken.size(); ++i)
        EXPECT_THAT(spoken[i], ::testing::StartsWith("The SoundFont library is unavailable")) << "nothing else was said";
    ASSERT_TRUE(program.focus("SoundFont library unavailable"));
    program.type(WXK_RETURN);
    ASSERT_TRUE(program.window_gone("SoundFont library unavailable"));

    EXPECT_TRUE(program.close(title));
}

}  // namespace
