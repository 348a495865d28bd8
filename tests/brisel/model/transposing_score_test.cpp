// A transposing part in the score model: the player reads and hears named the
// written pitch, while playback and the analysis take the concert pitch.
#include "brisel/analysis/wow.hpp"
#include "brisel/model/model.hpp"
#include "support/test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace brisel {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const std::filesystem::path CLARINET_AND_PIANO =
    test_support::fixtures_dir() / "transposing" / "clarinet_and_piano.musicxml";

const ScoreEvent& first_of_part(const ScoreDocument& document, int part, int measure) {
    for (const ScoreEvent& event : document.events)
        if (event.part_index == part && event.measure_number == measure) return event;
    throw std::runtime_error("no such event");
}

TEST(TransposingScore, WrittenPitchIsReadAndConcertPitchSounds) {
    const ScoreDocument document = load_score(CLARINET_AND_PIANO);
    const ScoreEvent& clarinet = first_of_part(document, 0, 1);
    EXPECT_THAT(clarinet.pitches_midi, ElementsAre(74));
    EXPECT_THAT(clarinet.pitches_spoken, ElementsAre("D5"));
    EXPECT_EQ(clarinet.event_name(), "D5") << "spoken as the player reads it";
    EXPECT_THAT(clarinet.sounding_midi, ElementsAre(72));
    EXPECT_THAT(clarinet.sounding_spoken, ElementsAre("C5"));
    EXPECT_THAT(clarinet.sounding_pitches(), ElementsAre(72));

    const ScoreEvent& doubled = first_of_part(document, 0, 2);
    EXPECT_THAT(doubled.pitches_spoken, ElementsAre("E5"));
    EXPECT_THAT(doubled.sounding_midi, ElementsAre(61, 73));
    EXPECT_THAT(doubled.sounding_spoken, ElementsAre("C sharp 4", "C sharp 5"));

    const ScoreEvent& piano = first_of_part(document, 1, 1);
    EXPECT_THAT(piano.sounding_midi, IsEmpty()) << "a part that is not transposed sounds as written";
    EXPECT_THAT(piano.sounding_pitches(), ElementsAre(64, 67));
    EXPECT_TRUE(document.has_transposed_events());
}

TEST(TransposingScore, TheConcertScoreReplacesOnlyTransposedPitches) {
    const auto document = std::make_shared<const ScoreDocument>(load_score(CLARINET_AND_PIANO));
    const auto concert = ScoreDocument::at_sounding_pitch(document);
    ASSERT_NE(concert, document);
    ASSERT_EQ(concert->events.size(), document->events.size());
    EXPECT_THAT(first_of_part(*concert, 0, 1).pitches_spoken, ElementsAre("C5"));
    EXPECT_EQ(first_of_part(*concert, 1, 1), first_of_part(*document, 1, 1));
    EXPECT_FALSE(concert->has_transposed_events());

    // Nothing is copied for a score without transposition, a MIDI file included.
    const auto midi = std::make_shared<const ScoreDocument>(
        load_score(test_support::corpus_dir() / "midi-test-files/midi/test-c-major-scale.mid"));
    EXPECT_FALSE(midi->has_transposed_events());
    EXPECT_EQ(ScoreDocument::at_sounding_pitch(midi), midi);
}

TEST(TransposingScore, TheHarmonyAtASharedBeatIsOneChordAtConcertPitch) {
    const ScoreDocument document = load_score(CLARINET_AND_PIANO);
    // Written, the clarinet's D5 over the piano's E4 and G4 would be no C chord.
    for (const int part : {0, 1}) {
        const HarmonyRecognition harmony = recognise_harmony(document, first_of_part(document, part, 1));
        EXPECT_THAT(harmony.spoken_name, HasSubstr("C major")) << "from part " << part;
        EXPECT_EQ(harmony.root_name, "C") << "from part " << part;
    }
}

}  // namespace
}  // namespace brisel
