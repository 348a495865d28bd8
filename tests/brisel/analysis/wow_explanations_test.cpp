#include "brisel/analysis/wow_explanations.hpp"

#include "support/score_builder.hpp"

#include <gtest/gtest.h>

namespace brisel {
namespace {

using test::event_at;
using test::Place;
using test::ScoreBuilder;

TEST(EstimatedMelody, TheHighestNoteOnTheUpperSoundingStaff) {
    const ScoreDocument chord_over_bass =
        ScoreBuilder().notes({64, 67, 72}, 0, 1).note(48, 0, 1, {.staff = 2}).document();
    EXPECT_TRUE(is_estimated_melody(chord_over_bass, event_at(chord_over_bass, 0, 1)));
    EXPECT_FALSE(is_estimated_melody(chord_over_bass, event_at(chord_over_bass, 0, 2)));

    // The same top pitch on the lower staff is not the melody while the upper staff sounds.
    const ScoreDocument unison = ScoreBuilder().note(67, 0, 1).note(67, 0, 1, {.staff = 2}).document();
    EXPECT_TRUE(is_estimated_melody(unison, event_at(unison, 0, 1)));
    EXPECT_FALSE(is_estimated_melody(unison, event_at(unison, 0, 2)));

    // The top note on the lower staff: nobody at this instant is the melody.
    const ScoreDocument crossed = ScoreBuilder().note(60, 0, 1).note(72, 0, 1, {.staff = 2}).document();
    EXPECT_FALSE(is_estimated_melody(crossed, event_at(crossed, 0, 1)));
    EXPECT_FALSE(is_estimated_melody(crossed, event_at(crossed, 0, 2)));

    // Two voices sharing the top note on the upper staff are both accepted.
    const ScoreDocument shared = ScoreBuilder().note(72, 0, 1).notes({60, 72}, 0, 1, {.voice = "2"}).document();
    EXPECT_TRUE(is_estimated_melody(shared, shared.event(0)));
    EXPECT_TRUE(is_estimated_melody(shared, shared.event(1)));

    // A rest, and a note of no length that nothing sounds with, never are.
    const ScoreDocument rest = ScoreBuilder().note(72, 0, 2).rest(1, 1, {.voice = "2"}).document();
    EXPECT_FALSE(is_estimated_melody(rest, event_at(rest, 1)));
    const ScoreDocument grace_alone = ScoreBuilder().note(72, 0, 0).document();
    EXPECT_FALSE(is_estimated_melody(grace_alone, grace_alone.event(0)));
}

// Measures 1, 2, 3 and 10, and in measure 10 a G4 eighth on beat 2.5 with markings.
ScoreDocument gapped_score(std::string dynamic, std::vector<std::string> articulations) {
    ScoreBuilder builder;
    builder.note(60, 0, 1, {.measure = 1}).note(62, 4, 1, {.measure = 2}).note(64, 8, 1, {.measure = 3});
    builder.add(ScoreEvent{.part_name = "Flute",
                           .voice_id = "1",
                           .measure_number = 10,
                           .offset_in_measure = 1.5,
                           .absolute_offset = 37.5,
                           .duration_quarters = 0.5,
                           .pitches_midi = {67},
                           .pitches_spoken = {"G4"},
                           .dynamic = std::move(dynamic),
                           .articulations = std::move(articulations)});
    return builder.document();
}

TEST(MusicalGps, EachLevelAddsItsPieces) {
    const ScoreDocument marked = gapped_score("mf", {"staccato", "accent"});
    const ScoreEvent& event = marked.event(3);
    const std::string base =
        "Study. Measure 10 of 4, beat 2.5. staff 1, voice 1. G4, eighth note. estimated melody. Estimated single "
        "note, G. Estimated phrase region 3 of approximately 3, measures 9 through 10.";
    const std::string detailed = base +
                                 " Key unknown. Time signature unknown. Tempo 120 beats per minute. dynamic mf. "
                                 "articulation staccato, accent. ";
    EXPECT_EQ(musical_gps(marked, event, 0), "Measure 10 of 4, beat 2.5. G4. staff 1.");
    EXPECT_EQ(musical_gps(marked, event), base);
    for (int level : {2, 3, -1}) EXPECT_EQ(musical_gps(marked, event, level), detailed) << level;

    ScoreDocument plain = gapped_score("", {});
    plain.key_signatures[1] = "E flat major";
    plain.time_signatures[1] = "3/4";
    plain.tempos[2] = 90.5;
    EXPECT_EQ(musical_gps(plain, plain.event(3), 2),
              base + " Key E flat major. Time signature 3/4. Tempo 90.5 beats per minute. No dynamic or articulation "
                     "is marked here. ");
    const ScoreDocument dynamic_only = gapped_score("p", {});
    EXPECT_EQ(musical_gps(dynamic_only, dynamic_only.event(3), 2),
              base + " Key unknown. Time signature unknown. Tempo 120 beats per minute. dynamic p. ");
    // The first measure: beat 1, phrase region 1 of 3.
    EXPECT_EQ(musical_gps(marked, marked.event(0)),
              "Study. Measure 1 of 4, beat 1. staff 1, voice 1. C4, quarter note. estimated melody. Estimated single "
              "note, C. Estimated phrase region 1 of approximately 3, measures 1 through 4.");
}

TEST(ExplainEvent, TheEventItsRoleHarmonyPhraseAndMarkings) {
    const ScoreDocument marked = gapped_score("mf", {"staccato", "accent"});
    EXPECT_EQ(explain_event(marked, marked.event(3)),
              "This is G4, held for a eighth note. It is probably part of the melody because it is the highest "
              "sounding material on the upper active staff here. The sounding notes are recognised as single note, "
              "G. This measure ends the estimated phrase region. The marked dynamic is mf. The marked articulation "
              "is staccato, accent.");

    // A region of one measure begins and ends in it: the first sentence wins.
    const ScoreDocument short_region =
        ScoreBuilder().note(60, 0, 1, {.measure = 1}).note(62, 4, 1, {.measure = 5}).document();
    EXPECT_EQ(explain_event(short_region, short_region.event(1)),
              "This is D4, held for a quarter note. It is probably part of the melody because it is the highest "
              "sounding material on the upper active staff here. The sounding notes are recognised as single note, D. "
              "This measure begins an estimated phrase region, which continues through measure 5.");

    // A rest in the middle of a region, under a diminished seventh chord (medium confidence).
    const ScoreDocument rest = ScoreBuilder()
                                   .rest(0, 1, {.measure = 1})
                                   .notes({60, 63, 66, 69}, 4, 4, {.measure = 2})
                                   .rest(4, 2, {.staff = 2, .measure = 2})
                                   .rest(12, 1, {.measure = 4})
                                   .document();
    EXPECT_EQ(explain_event(rest, event_at(rest, 4, 2)),
              "This half note rest creates a silence in staff 2. It is probably accompaniment or an inner voice rather "
              "than the main melody. The sounding notes are recognised as C diminished seventh chord, root position "
              "with medium confidence. This is inside an estimated phrase region spanning measures 1 through 4.");

    // The last measure of a region; an unclassified collection has low confidence.
    const ScoreDocument last =
        ScoreBuilder().note(60, 0, 1, {.measure = 1}).notes({60, 62, 64}, 4, 1, {.measure = 2}).document();
    EXPECT_EQ(explain_event(last, last.event(1)),
              "This is chord: C4, D4, E4, held for a quarter note. It is probably part of the melody because it is the "
              "highest sounding material on the upper active staff here. The sounding notes are recognised as "
              "unclassified pitch collection: C, D, E; C in the bass with low confidence. This measure ends the "
              "estimated phrase region.");
}

TEST(ContextDescription, RegionLineDensityHarmonyAndRole) {
    const ScoreDocument two_staves = ScoreBuilder()
                                         .note(72, 0, 1).note(71, 1, 1).note(69, 2, 1).note(67, 3, 1)
                                         .note(53, 0, 4, {.staff = 2})
                                         .note(71, 4, 1)
                                         .document();
    // Staff 1 within three places of the C5: C5, B4 and A4 (the bass takes up one place).
    EXPECT_EQ(context_description(two_staves, event_at(two_staves, 0, 1)),
              "Context: estimated phrase region, measures 1 through 2; 1 measure remains after this one. The nearby "
              "line is descending. There are 2 sounding musical lines at this position. Recognised harmony: perfect "
              "twelfth, F to C. Role: estimated melody.");
    EXPECT_EQ(context_description(two_staves, event_at(two_staves, 4, 1)),
              "Context: estimated phrase region, measures 1 through 2; 0 measures remain after this one. The nearby "
              "line is level. There is 1 sounding musical line at this position. Recognised harmony: single note, B. "
              "Role: estimated melody.");
    EXPECT_EQ(context_description(two_staves, event_at(two_staves, 0, 2)),
              "Context: estimated phrase region, measures 1 through 2; 1 measure remains after this one. The nearby "
              "line is mixed. There are 2 sounding musical lines at this position. Recognised harmony: perfect "
              "twelfth, F to C. Role: accompaniment or inner voice.");

    // A rest alone at its instant: no sounding line, "are" and the plural.
    const ScoreDocument rest = ScoreBuilder().rest(0, 1).note(60, 1, 1).document();
    EXPECT_EQ(context_description(rest, rest.event(0)),
              "Context: estimated phrase region, measures 1 through 1; 0 measures remain after this one. The nearby "
              "line is mixed. There are 0 sounding musical lines at this position. Recognised harmony: no sounding "
              "notes. Role: accompaniment or inner voice.");
}

}  // namespace
}  // namespace brisel
