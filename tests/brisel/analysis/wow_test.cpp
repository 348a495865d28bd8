#include "brisel/analysis/wow.hpp"
#include "brisel/model/model_loading.hpp"

#include "support/score_builder.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace brisel {
namespace {

using test::Place;
using test::ScoreBuilder;

// One quarter note in each of the given measures.
ScoreDocument score_with_measures(const std::vector<int>& measures) {
    ScoreBuilder builder;
    double onset = 0.0;
    for (int measure : measures) {
        builder.note(60, onset, 1.0, {.measure = measure});
        onset += 4.0;
    }
    return builder.document();
}

ScoreEvent event_in_measure(int measure) { return ScoreEvent{.measure_number = measure}; }

TEST(PhraseBounds, BlocksOfFourFromTheLowestMeasureCutAtTheHighest) {
    const struct {
        std::vector<int> measures;
        int event_measure;
        std::pair<int, int> bounds;
    } cases[] = {
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 1, {1, 4}},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 4, {1, 4}},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 5, {5, 8}},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 9, {9, 10}},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 10, {9, 10}},
        {{17, 18, 19, 20, 21, 22, 23, 24, 25}, 22, {21, 24}},  // aligned to 17, not to 1
        {{1, 2, 3, 10}, 10, {9, 10}},                          // measure 9 need not exist
        {{5}, 5, {5, 5}},
        {{0, 1, 2, 3, 4, 5}, 4, {4, 5}},  // a pickup numbered 0 starts the blocks
        {{3, 4, 5, 6, 7}, 1, {-1, 2}},    // below the lowest: the remainder stays non-negative
    };
    for (const auto& c : cases) {
        const ScoreDocument document = score_with_measures(c.measures);
        EXPECT_EQ(phrase_bounds(document, event_in_measure(c.event_measure)), c.bounds) << c.event_measure;
    }
}

// One quarter note in each measure; the first measure marked as a pickup.
ScoreDocument score_with_pickup(const std::vector<int>& measures) {
    ScoreBuilder builder;
    double onset = 0.0;
    for (int measure : measures) {
        ScoreEvent note{.measure_number = measure, .absolute_offset = onset, .duration_quarters = 1.0,
                        .pitches_midi = {60}, .pitches_spoken = {"C4"}};
        note.is_pickup_measure = measure == measures.front();
        builder.add(note);
        onset += 4.0;
    }
    return builder.document();
}

TEST(PhraseBounds, AfterAPickupTheBlocksCountFromTheFirstFullMeasure) {
    const struct {
        std::vector<int> measures;  // the first is the pickup
        int event_measure;
        std::pair<int, int> bounds;
        std::pair<int, int> place;  // number and count
    } cases[] = {
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 0, {0, 4}, {1, 3}},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 4, {0, 4}, {1, 3}},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 5, {5, 8}, {2, 3}},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 9, {9, 9}, {3, 3}},
        {{1, 2, 3, 4, 5, 6}, 1, {1, 5}, {1, 2}},  // a pickup numbered 1
        {{1, 2, 3, 4, 5, 6}, 6, {6, 6}, {2, 2}},
        {{0, 2, 3}, 0, {0, 3}, {1, 1}},             // the first full measure need not follow by one
        {{0}, 0, {0, 0}, {1, 1}},                   // nothing after it: no pickup to speak of
    };
    for (const auto& c : cases) {
        const ScoreDocument document = score_with_pickup(c.measures);
        EXPECT_EQ(phrase_bounds(document, event_in_measure(c.event_measure)), c.bounds) << c.event_measure;
        const PhrasePlace place = phrase_place(document, event_in_measure(c.event_measure));
        EXPECT_EQ(std::make_pair(place.number, place.count), c.place) << c.event_measure;
        EXPECT_EQ(std::make_pair(place.first_measure, place.last_measure), c.bounds) << c.event_measure;
    }
}

TEST(PhraseBounds, MeasureNumbersAtTheEndsOfTheIntRangeDoNotOverflow) {
    constexpr int most = std::numeric_limits<int>::max();
    constexpr int least = std::numeric_limits<int>::min();
    const struct {
        std::vector<int> measures;
        int event_measure;
        std::pair<int, int> bounds;
    } cases[] = {
        {{most - 1, most}, most, {most - 1, most}},
        {{most}, most, {most, most}},
        {{least, least + 1}, least + 1, {least, least + 1}},
        {{least, most}, most, {most - 3, most}},
        {{most - 1, most}, least, {least, least + 1}},  // far below the lowest: clamped, not wrapped
    };
    for (const auto& c : cases) {
        const ScoreDocument document = score_with_measures(c.measures);
        EXPECT_EQ(phrase_bounds(document, event_in_measure(c.event_measure)), c.bounds) << c.event_measure;
    }
    const ScoreDocument pickup = score_with_pickup({most - 1, most});
    EXPECT_EQ(phrase_bounds(pickup, event_in_measure(most)), std::make_pair(most - 1, most));
}

TEST(PhraseBounds, ADocumentWithoutEventsGivesTheEventsOwnMeasure) {
    EXPECT_EQ(phrase_bounds(ScoreDocument{}, event_in_measure(7)), std::make_pair(7, 7));
}

std::vector<int> indexes(const std::vector<ScoreEvent>& events) {
    std::vector<int> found;
    for (const auto& event : events) found.push_back(event.index);
    return found;
}

TEST(ActiveEvents, HeldNotesSoundAndNotesEndingAtTheInstantDoNot) {
    const ScoreDocument document = ScoreBuilder()
                                       .note(48, 0.0, 2.0, {.staff = 2})  // index 0, held over beat 2
                                       .note(60, 1.0, 1.0)                // index 1
                                       .note(62, 2.0, 1.0)                // index 2
                                       .document();
    // The held bass comes first although the melody note begins at the instant.
    EXPECT_EQ(indexes(active_events(document, document.events[1])), (std::vector<int>{0, 1}));
    // Both earlier notes end exactly at 2.0.
    EXPECT_EQ(indexes(active_events(document, document.events[2])), (std::vector<int>{2}));
    EXPECT_EQ(indexes(active_events(document, document.events[0])), (std::vector<int>{0}));
}

TEST(ActiveEvents, OnsetsWithinAThousandthAfterTheInstantCount) {
    const ScoreDocument document = ScoreBuilder()
                                       .note(60, 1.0, 1.0)
                                       .note(64, 1.0005, 1.0, {.staff = 2})
                                       .note(67, 1.002, 1.0, {.staff = 3})
                                       .note(55, 0.0, 1.0009, {.staff = 4})  // ends within the tolerance: not sounding
                                       .note(53, 0.0, 1.0011, {.staff = 5})  // ends just after it: sounding
                                       .document();
    const auto& selected = test::event_at(document, 1.0);
    std::vector<int> sounding;
    for (const auto& event : active_events(document, selected)) sounding.push_back(event.pitches_midi.front());
    EXPECT_EQ(sounding, (std::vector<int>{53, 60, 64}));
}

TEST(ActiveEvents, ARestOrAZeroLengthEventIsNeverInTheResult) {
    const ScoreDocument document = ScoreBuilder()
                                       .note(48, 0.0, 4.0, {.staff = 2})
                                       .rest(1.0, 1.0)
                                       .note(72, 1.0, 0.0005, {.voice = "2"})  // a grace-like sliver
                                       .note(67, 1.0, 1.0, {.staff = 3})
                                       .document();
    const auto& rest = document.events[1];
    ASSERT_TRUE(rest.is_rest);
    EXPECT_EQ(indexes(active_events(document, rest)), (std::vector<int>{0, 3}));
    EXPECT_EQ(indexes(active_events(document, document.events[2])), (std::vector<int>{0, 3}));
    EXPECT_TRUE(active_events(ScoreDocument{}, rest).empty());
}

TEST(IntervalName, NamesUpToAThirteenthThenOctavesThenSemitones) {
    const struct {
        int semitones;
        const char* name;
    } cases[] = {
        {0, "perfect unison"},        {1, "minor second"},          {6, "tritone"},
        {7, "perfect fifth"},         {11, "major seventh"},        {12, "perfect octave"},
        {13, "minor ninth"},          {16, "major tenth"},          {18, "augmented eleventh"},
        {19, "perfect twelfth"},      {21, "major thirteenth"},     {22, "22-semitone interval"},
        {24, "2-octave interval"},    {26, "26-semitone interval"}, {36, "3-octave interval"},
        {40, "40-semitone interval"},
    };
    for (const auto& c : cases) EXPECT_EQ(detail::interval_name(c.semitones), c.name) << c.semitones;
}

TEST(PitchName, FixedNamesByPitchClassWhateverTheOctave) {
    const std::vector<std::string> expected = {"C",       "C sharp", "D",      "E flat", "E",      "F",
                                               "F sharp", "G",       "A flat", "A",      "B flat", "B"};
    for (int pc = 0; pc < 12; ++pc) {
        EXPECT_EQ(pitch_name(60 + pc), expected[static_cast<std::size_t>(pc)]);
        EXPECT_EQ(pitch_name(pc), expected[static_cast<std::size_t>(pc)]);
    }
    EXPECT_EQ(pitch_name(-1), "B");
}

// The notes sound together as one chord (or, with `split`, one event per note
// on separate staves); the recognition is asked at that chord.
HarmonyRecognition recognise(const std::vector<int>& midi, bool split = false) {
    ScoreBuilder builder;
    if (split) {
        int staff = 1;
        for (int pitch : midi) builder.note(pitch, 0.0, 1.0, {.staff = staff++});
    } else {
        builder.notes(midi, 0.0, 1.0);
    }
    const ScoreDocument document = builder.document();
    return recognise_harmony(document, document.events.front());
}

TEST(RecogniseHarmony, NamesEveryOutcomeWithItsConfidence) {
    const struct {
        std::vector<int> midi;
        const char* spoken;
        const char* confidence;
    } cases[] = {
        {{66}, "single note, F sharp", "high"},
        {{60, 67}, "perfect fifth, C to G", "high"},
        {{64, 72}, "minor sixth, E to C", "high"},
        {{48, 74}, "26-semitone interval, C to D", "high"},
        {{48, 64, 72}, "2-octave interval, C to C", "high"},  // outer notes, whatever lies between
        {{48, 64, 84}, "3-octave interval, C to C", "high"},
        {{48, 70}, "22-semitone interval, C to B flat", "high"},
        {{48, 60}, "unclassified pitch collection: C; C in the bass", "low"},
        {{60, 64, 67}, "C major triad, root position", "high"},
        {{64, 67, 72}, "C major triad, first inversion, with E in the bass", "high"},
        {{55, 60, 64}, "C major triad, second inversion, with G in the bass", "high"},
        {{57, 60, 64}, "A minor triad, root position", "high"},
        {{59, 62, 65}, "B diminished triad, root position", "high"},
        {{53, 55, 59, 62}, "G dominant seventh chord, third inversion, with F in the bass", "high"},
        {{60, 64, 67, 69}, "C sixth chord, root position", "high"},
        {{57, 60, 64, 67}, "A minor seventh chord, root position", "high"},
        {{64, 67, 69, 72}, "C sixth chord, first inversion, with E in the bass", "high"},
        {{55, 60, 62}, "G suspended fourth chord, root position", "high"},
        {{62, 67, 72}, "C suspended second chord, first inversion, with D in the bass", "high"},
        {{63, 66, 69, 72}, "E flat diminished seventh chord, root position", "medium"},
        {{60, 63, 66, 69}, "C diminished seventh chord, root position", "medium"},
        {{64, 68, 72}, "E augmented triad, root position", "high"},
        {{59, 62, 65, 69}, "B half-diminished seventh chord, root position", "high"},
        {{60, 64, 68, 71}, "C augmented major seventh chord, root position", "high"},
        {{60, 64, 70}, "unclassified pitch collection: C, E, B flat; C in the bass", "low"},
        {{60, 62, 64, 67}, "unclassified pitch collection: C, D, E, G; C in the bass", "low"},
        {{60, 64, 67, 70, 74}, "C dominant ninth chord, root position", "high"},
        {{60, 64, 67, 71, 74}, "C major ninth chord, root position", "high"},
        {{60, 63, 67, 70, 74}, "C minor ninth chord, root position", "high"},
        // Ninth chords count inversions in stacking order: third, fifth, seventh, ninth.
        {{64, 67, 70, 72, 74}, "C dominant ninth chord, first inversion, with E in the bass", "high"},
        {{55, 60, 64, 70, 74}, "C dominant ninth chord, second inversion, with G in the bass", "high"},
        {{58, 60, 64, 67, 74}, "C dominant ninth chord, third inversion, with B flat in the bass", "high"},
        {{62, 64, 67, 70, 72}, "C dominant ninth chord, fourth inversion, with D in the bass", "high"},
    };
    for (const auto& c : cases) {
        const HarmonyRecognition chord = recognise(c.midi);
        EXPECT_EQ(chord.spoken_name, c.spoken);
        EXPECT_EQ(chord.confidence, c.confidence) << c.spoken;
        // The same notes spread over staves are the same harmony.
        EXPECT_EQ(recognise(c.midi, true), chord) << c.spoken;
    }
}

TEST(RecogniseHarmony, FillsTheFieldsOfEachOutcome) {
    EXPECT_EQ(recognise({64, 67, 72}),
              (HarmonyRecognition{.spoken_name = "C major triad, first inversion, with E in the bass",
                                  .root_name = "C",
                                  .quality = "major triad",
                                  .bass_name = "E",
                                  .inversion = "first inversion",
                                  .confidence = "high",
                                  .pitch_names = {"C", "E", "G"}}));
    EXPECT_EQ(recognise({48, 64, 72}), (HarmonyRecognition{.spoken_name = "2-octave interval, C to C",
                                                           .quality = "2-octave interval",
                                                           .bass_name = "C",
                                                           .confidence = "high",
                                                           .pitch_names = {"C", "E"}}));
    EXPECT_EQ(recognise({66, 66}, true), (HarmonyRecognition{.spoken_name = "single note, F sharp",
                                                             .bass_name = "F sharp",
                                                             .confidence = "high",
                                                             .pitch_names = {"F sharp"}}));
    EXPECT_EQ(recognise({60, 64, 70}),
              (HarmonyRecognition{.spoken_name = "unclassified pitch collection: C, E, B flat; C in the bass",
                                  .bass_name = "C",
                                  .confidence = "low",
                                  .pitch_names = {"C", "E", "B flat"}}));
    // Pitch names are by pitch class, not by height, and G sharp is spelled A flat.
    EXPECT_EQ(recognise({64, 68, 72}).pitch_names, (std::vector<std::string>{"C", "E", "A flat"}));
    EXPECT_EQ(recognise({76, 67, 60}).pitch_names, (std::vector<std::string>{"C", "E", "G"}));
}

TEST(RecogniseHarmony, SilenceIsNoSoundingNotesWithHighConfidence) {
    const ScoreDocument document =
        ScoreBuilder().rest(0.0, 4.0).rest(0.0, 4.0, {.staff = 2}).note(60, 4.0, 1.0).document();
    const HarmonyRecognition silence = recognise_harmony(document, document.events.front());
    EXPECT_EQ(silence, (HarmonyRecognition{.spoken_name = "no sounding notes", .confidence = "high"}));
    EXPECT_EQ(harmony_name(document, document.events.front()), "no sounding notes");
}

TEST(RecogniseHarmony, HeldNotesTakePartAndEndedOnesDoNot) {
    const ScoreDocument document = ScoreBuilder()
                                       .note(43, 0.0, 2.0, {.staff = 2})  // G2 held under the next chord
                                       .notes({59, 62, 65}, 1.0, 1.0)     // B D F
                                       .notes({60, 64, 67}, 2.0, 1.0)     // G2 has ended here
                                       .document();
    EXPECT_EQ(harmony_name(document, document.events[1]), "G dominant seventh chord, root position");
    EXPECT_EQ(harmony_name(document, document.events[2]), "C major triad, root position");
}

}  // namespace
}  // namespace brisel

namespace brisel {
namespace {

TEST(PitchInWords, ReadsNamesAndSpokenPitchesAndRefusesTheRest) {
    const struct {
        const char* text;
        std::optional<std::string> pitch;  // in the toolkit's signs
    } cases[] = {
        // Names in words, as the harmony speaks them.
        {"C", "C"},
        {"F sharp", "F#"},
        {"E double flat", "E--"},
        {"F double sharp", "F##"},
        {"C half sharp", "C~"},
        {"B half flat", "B`"},
        {"G sharp and a half", "G#~"},
        {"E flat and a half", "E-`"},
        {"c sharp", "C#"},
        // Every form in which the loader speaks a pitch.
        {"G4", "G"},
        {"C-1", "C"},
        {"B flat 3", "B-"},
        {"D flat 4", "D-"},
        {"C sharp -1", "C#"},
        {"C sharp  sharp 5", "C##"},
        {"E flat  flat 4", "E--"},
        {"C half sharp 4", "C~"},
        {"G sharp  half sharp 4", "G#~"},
        {"B`3", "B`"},
        {"B flat `3", "B-`"},
        // Anything else.
        {"pitch 60", std::nullopt},
        {"C double", std::nullopt},
        {"C half", std::nullopt},
        {"C and a half", std::nullopt},
        {"C 4 sharp", std::nullopt},
        {"C4 4", std::nullopt},
        {"C#4", std::nullopt},
        {"C sharp sharp sharp sharp sharp", std::nullopt},
        {"", std::nullopt},
        {"H", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<notation::Pitch> read = detail::pitch_in_words(c.text);
        EXPECT_EQ(read ? std::optional<std::string>(read->name()) : std::nullopt, c.pitch) << c.text;
    }
}

TEST(PitchInWords, EverySpokenPitchOfTheLoaderReadsBack) {
    for (const char step : std::string("CDEFGAB")) {
        for (const double alter : {-2.0, -1.5, -1.0, -0.5, 0.0, 0.5, 1.0, 1.5, 2.0}) {
            for (const int octave : {-1, 0, 4, 9}) {
                const notation::Pitch pitch{step, alter, octave};
                const std::string spoken = spoken_pitch_name(pitch);
                const std::optional<notation::Pitch> read = detail::pitch_in_words(spoken);
                ASSERT_TRUE(read) << spoken;
                EXPECT_EQ(*read, (notation::Pitch{step, alter, 4})) << spoken;
            }
        }
    }
}

}  // namespace
}  // namespace brisel
