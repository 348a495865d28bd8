// The built program on a display of the test's own, with a private
// speech-dispatcher recording what is spoken: the reading commands typed into
// the score navigator (musical GPS, explanation, summary, bookmarks and the
// verbosity) leave their texts in the recorder in order. The expected texts
// are asked of the same analysis the program runs.
#include "brisel/analysis/conductor.hpp"
#include "brisel/analysis/intelligence.hpp"
#include "brisel/speech_braille/accessibility.hpp"
#include "support/spoken_program.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {
using brisel::SpeechService;
using ::testing::ElementsAreArray;

TEST(ProgramReading, ReadingKeysTypedIntoTheScoreNavigatorAreSpokenInOrder) {
    const auto score = test_support::fixtures_dir() / "main_window" / "sonata.musicxml";
    // Navigation speech off, so that each key speaks exactly one text.
    test_support::SpokenProgram program(score, "\"navigation_verbosity\": \"off\",\n  ");
    const auto document = std::make_shared<const brisel::ScoreDocument>(brisel::load_score(score));
    const auto analysis = std::make_shared<const brisel::ScoreAnalysis>(brisel::analyse_score(document));
    const brisel::Conductor conductor(document, analysis);
    const brisel::ScoreEvent& first = document->events.front();
    ASSERT_TRUE(program.open_recent_score("Loaded Sonata. 5 notes, chords, and rests."));

    // The cursor stays on the first event, C5 in measure 1.
    const std::vector<test_support::SpokenStep> steps = {
        {"W", 'w', wxMOD_NONE, SpeechService::clean(conductor.gps(first, 1))},
        {"X", 'x', wxMOD_NONE, SpeechService::clean(conductor.explain(first))},
        {"S", 's', wxMOD_NONE, SpeechService::clean(analysis->profile())},
        {"Control+D", 'd', wxMOD_CONTROL, "Bookmark added at measure 1, beat 1."},
        {"Control+J", 'j', wxMOD_CONTROL, "Bookmark. " + first.brief()},
        {"Control+Alt+V", 'v', wxMOD_CONTROL | wxMOD_ALT, "Note navigation speech concise."},
    };
    std::vector<std::string> expected =
        program.spoken_through_load("Loading sonata.musicxml.", "Loaded Sonata. 5 notes, chords, and rests.");
    ASSERT_TRUE(program.type_steps(steps, expected));
    EXPECT_THAT(program.speech.spoken_texts(), ElementsAreArray(expected));

    EXPECT_TRUE(program.close("Sonata \u2014 Bexmoor Lirovel"));
    // The verbosity chosen is kept for the next start.
    EXPECT_THAT(program.preferences(), ::testing::HasSubstr("\"navigation_verbosity\": \"concise\""));
}

}  // namespace
