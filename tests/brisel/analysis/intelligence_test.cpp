#include "brisel/analysis/intelligence.hpp"

#include "brisel/analysis/analysis_study.hpp"
#include "support/score_builder.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace brisel {
namespace {

using test::Place;
using test::ScoreBuilder;

// The document's pitched events, as the analysis hands them to its parts.
detail::EventRefs pitched(const ScoreDocument& document) {
    detail::EventRefs refs;
    for (const auto& event : document.events)
        if (!event.is_rest && !event.pitches_midi.empty()) refs.push_back(&event);
    return refs;
}

TEST(AnalysisResult, SpokenHedgesByConfidenceAndLowersOnlyTheFirstLetter) {
    const struct {
        const char* text;
        double confidence;
        const char* spoken;
    } cases[] = {
        {"Mostly chordal texture", 0.85, "Mostly chordal texture"},
        {"Mostly chordal texture", 0.8499, "Likely mostly chordal texture"},
        {"Mostly chordal texture", 0.6, "Likely mostly chordal texture"},
        {"Mostly chordal texture", 0.5999, "Possibly mostly chordal texture"},
        {"Mostly chordal texture", 0.3, "Possibly mostly chordal texture"},
        {"Mostly chordal texture", 0.2999, "Unable to classify: mostly chordal texture"},
        {"Mostly chordal texture", 1.2, "Mostly chordal texture"},
        {"Mostly chordal texture", -0.5, "Unable to classify: mostly chordal texture"},
        {"Mostly single-line texture", 0.9, "Mostly single-line texture"},
        {"Mostly chordal texture", 0.8, "Likely mostly chordal texture"},
        {"Mostly melody with accompaniment", 0.78, "Likely mostly melody with accompaniment"},
        {"Mixed musical texture", 0.65, "Likely mixed musical texture"},
        {"Texture could not be estimated", 0.3, "Possibly texture could not be estimated"},
        {"The accompaniment is mainly a regular broken-note pattern", 0.68,
         "Likely the accompaniment is mainly a regular broken-note pattern"},
        {"3 Voices In Canon", 0.5, "Possibly 3 Voices In Canon"},
        {"\"Quoted\" Text", 0.5, "Possibly \"Quoted\" Text"},
        {"Étude Figures", 0.7, "Likely étude Figures"},
        {"", 0.5, ""},  // nothing to say stays nothing, not a bare hedge
    };
    for (const auto& c : cases) EXPECT_EQ((AnalysisResult{c.text, c.confidence}.spoken()), c.spoken) << c.confidence;
    EXPECT_EQ(AnalysisResult{"Mostly chordal texture"}.confidence, 1.0);
    EXPECT_EQ(AnalysisResult{"Mostly chordal texture"}.spoken(), "Mostly chordal texture");
}

TEST(AnalyseScore, ADocumentWithoutEventsHasOnlyTheTextureSentence) {
    const ScoreAnalysis analysis = analyse_score(ScoreBuilder("Empty").shared());
    EXPECT_TRUE(analysis.measure_numbers.empty());
    EXPECT_TRUE(analysis.phrase_ranges.empty());
    EXPECT_FALSE(analysis.pitch_range);
    EXPECT_FALSE(analysis.highest_event_index);
    EXPECT_FALSE(analysis.lowest_event_index);
    EXPECT_FALSE(analysis.melody_staff);
    EXPECT_EQ(analysis.texture, (AnalysisResult{"Texture could not be estimated", 0.3}));
    EXPECT_EQ(analysis.accompaniment, (AnalysisResult{"", 0.0}));
    EXPECT_TRUE(analysis.melodic_patterns.empty());
    EXPECT_TRUE(analysis.rhythmic_patterns.empty());
    EXPECT_EQ(analysis.observations, (std::vector<std::string>{"Possibly texture could not be estimated."}));
    EXPECT_EQ(analysis.profile(), "Empty. No musical events were found.");
}

TEST(AnalyseScore, ADocumentOfRestsHasMeasuresAndPhrasesButNothingPitched) {
    ScoreBuilder rests("Tacet");
    for (int measure : {1, 2, 3, 5, 6}) rests.rest(4.0 * (measure - 1), 4.0, {.measure = measure});
    const ScoreAnalysis analysis = analyse_score(rests.shared());
    EXPECT_EQ(analysis.measure_numbers, (std::vector<int>{1, 2, 3, 5, 6}));
    EXPECT_EQ(analysis.phrase_ranges, (std::vector<std::pair<int, int>>{{1, 5}, {6, 6}}));
    EXPECT_FALSE(analysis.pitch_range);
    EXPECT_FALSE(analysis.melody_staff);
    EXPECT_EQ(analysis.observations, (std::vector<std::string>{"Possibly texture could not be estimated."}));
    EXPECT_EQ(analysis.profile(),
              "Tacet. One part: Piano. 5 measures. Opening key unknown. Time unknown. Possibly texture could not be "
              "estimated.");
    // Over a rest nothing sounds, and the harmony piece carries no hedge.
    EXPECT_EQ(analysis.current_insight(analysis.document->event(0)),
              "Estimated phrase region 1, measures 1 through 5. no sounding notes.");
}

TEST(AnalyseScore, ASingleNoteIsBothExtremesAndASingleLine) {
    const ScoreAnalysis analysis =
        analyse_score(ScoreBuilder("Solo").note(61, 8.0, 1.0).time(1, "3/4").key(3, "D major").shared());
    EXPECT_EQ(analysis.highest_event_index, 0);
    EXPECT_EQ(analysis.lowest_event_index, 0);
    EXPECT_EQ(analysis.pitch_range, std::make_pair(61, 61));
    EXPECT_EQ(analysis.melody_staff, 1);
    EXPECT_EQ(analysis.observations, (std::vector<std::string>{
                                         "The highest note, C sharp 4, occurs in measure 3.",
                                         "The lowest note, C sharp 4, occurs in measure 3.",
                                         "The most common sounding duration is the quarter note, used 1 time.",
                                         "Mostly single-line texture.",
                                     }));
    const ScoreEvent& note = analysis.document->event(0);
    EXPECT_EQ(analysis.current_insight(note, {.include_phrase = false, .include_harmony = false}),
              "highest point of the score.");
    EXPECT_EQ(analysis.current_insight(note),
              "Estimated phrase region 1, measures 3 through 3. single note, C sharp. highest point of the score.");
    EXPECT_EQ(analysis.profile(),
              "Solo. One part: Piano. 1 measure. Opening key D major. Time 3/4. Mostly single-line texture. Pitch "
              "range: C sharp 4 through C sharp 4.");
}

TEST(AnalyseScore, TheFirstEventWithTheExtremePitchWins) {
    const ScoreAnalysis analysis = analyse_score(ScoreBuilder()
                                                     .note(67, 0.0, 1.0)
                                                     .notes({72, 64}, 1.0, 1.0)  // top C5 first among equals
                                                     .note(72, 2.0, 1.0)
                                                     .note(55, 3.0, 1.0)  // bottom G3 first among equals
                                                     .notes({60, 55}, 4.0, 1.0)
                                                     .shared());
    EXPECT_EQ(analysis.highest_event_index, 1);
    EXPECT_EQ(analysis.lowest_event_index, 3);
    EXPECT_EQ(analysis.pitch_range, std::make_pair(55, 72));
    EXPECT_EQ(analysis.observations.at(0), "The highest note, C5, occurs in measure 1.");
    EXPECT_EQ(analysis.observations.at(1), "The lowest note, G3, occurs in measure 1.");
}

TEST(AnalyseScore, MelodyStaffHasTheHighestMeanTopPitchThenMoreEventsThenComesFirst) {
    const auto melody_staff = [](const ScoreBuilder& builder) { return analyse_score(builder.shared()).melody_staff; };
    // A chord counts by its top note.
    EXPECT_EQ(melody_staff(ScoreBuilder().note(70, 0.0, 1.0, {.staff = 2}).notes({40, 90}, 0.0, 1.0)), 1);
    EXPECT_EQ(melody_staff(ScoreBuilder().note(60, 0.0, 1.0).note(80, 0.0, 1.0, {.staff = 2})), 2);
    // Means of 71.5 on both staves: the staff with more events.
    EXPECT_EQ(melody_staff(ScoreBuilder()
                               .note(70, 0.0, 1.0)
                               .note(73, 1.0, 1.0)
                               .note(71, 0.0, 1.0, {.staff = 2})
                               .note(71, 1.0, 1.0, {.staff = 2})
                               .note(72, 2.0, 1.0, {.staff = 2})
                               .note(72, 3.0, 1.0, {.staff = 2})),
              2);
    // Equal in both: the staff whose first pitched event comes first.
    EXPECT_EQ(melody_staff(ScoreBuilder().rest(0.0, 1.0).note(72, 0.0, 1.0, {.staff = 2}).note(72, 1.0, 1.0)), 2);
}

TEST(AnalyseScore, PartsSharingAStaffNumberCountAsOneStaff) {
    const ScoreAnalysis analysis = analyse_score(ScoreBuilder()
                                                     .note(72, 0.0, 1.0, {.part = 0, .part_name = "Flute"})
                                                     .note(74, 1.0, 1.0, {.part = 0, .part_name = "Flute"})
                                                     .notes({48, 52, 55}, 0.0, 2.0, {.part = 1, .part_name = "Organ"})
                                                     .shared());
    EXPECT_EQ(analysis.melody_staff, 1);
    EXPECT_EQ(analysis.accompaniment, (AnalysisResult{"", 0.0}));
    // One staff, two onsets, one of them with four notes.
    EXPECT_EQ(analysis.texture, (AnalysisResult{"Mixed musical texture", 0.65}));
    EXPECT_EQ(analysis.profile(),
              "Study. 2 parts: Flute, Organ. 1 measure. Opening key unknown. Time unknown. Likely mixed musical "
              "texture. Pitch range: C3 through D5.");
}

struct TextureCase {
    const char* name;
    std::function<void(ScoreBuilder&)> build;
    AnalysisResult expected;
};

TEST(TextureResult, StrictThresholdsOnTheOnsetGroups) {
    const auto melody = [](ScoreBuilder& b, int onsets) {
        for (int i = 0; i < onsets; ++i) b.note(72, i, 1.0);
    };
    const AnalysisResult single{"Mostly single-line texture", 0.9}, chordal{"Mostly chordal texture", 0.8},
        accompanied{"Mostly melody with accompaniment", 0.78}, mixed{"Mixed musical texture", 0.65};
    const TextureCase cases[] = {
        {"no pitched event", [](ScoreBuilder& b) { b.rest(0, 1); }, {"Texture could not be estimated", 0.3}},
        {"one line", [&](ScoreBuilder& b) { melody(b, 5); }, single},
        {"one of five onsets with two notes: 0.2 is not below 0.2",
         [&](ScoreBuilder& b) {
             melody(b, 5);
             b.note(76, 0, 1, {.voice = "2"});
         },
         mixed},
        {"one of six onsets with two notes",
         [&](ScoreBuilder& b) {
             melody(b, 6);
             b.note(76, 0, 1, {.voice = "2"});
         },
         single},
        {"a unison of two voices is one note",
         [&](ScoreBuilder& b) {
             melody(b, 5);
             b.note(72, 0, 1, {.voice = "2"});
         },
         single},
        {"a note held from an earlier onset does not count",
         [&](ScoreBuilder& b) {
             melody(b, 6);
             b.note(48, 0, 6, {.voice = "2"});
         },
         single},
        {"onsets 1.0 and 1.00004 are one group",
         [](ScoreBuilder& b) {
             b.note(72, 1.0, 1);
             b.note(76, 1.00004, 1, {.voice = "2"});
         },
         mixed},
        {"onsets 1.0 and 1.0001 are two groups",
         [](ScoreBuilder& b) {
             b.note(72, 1.0, 1);
             b.note(76, 1.0001, 1, {.voice = "2"});
         },
         single},
        {"11 of 20 onsets chordal: 0.55 is not above 0.55",
         [&](ScoreBuilder& b) {
             melody(b, 20);
             for (int i = 0; i < 11; ++i) b.notes({60, 64}, i, 1, {.voice = "2"});
         },
         mixed},
        {"12 of 20 onsets chordal",
         [&](ScoreBuilder& b) {
             melody(b, 20);
             for (int i = 0; i < 12; ++i) b.notes({60, 64}, i, 1, {.voice = "2"});
         },
         chordal},
        {"two staves, 9 of 20 onsets with two notes: 0.45 is not above 0.45",
         [&](ScoreBuilder& b) {
             melody(b, 20);
             for (int i = 0; i < 9; ++i) b.note(48, i, 1, {.staff = 2});
         },
         mixed},
        {"two staves, 10 of 20 onsets with two notes",
         [&](ScoreBuilder& b) {
             melody(b, 20);
             for (int i = 0; i < 10; ++i) b.note(48, i, 1, {.staff = 2});
         },
         accompanied},
        {"two staves never make a single line",
         [&](ScoreBuilder& b) {
             melody(b, 20);
             b.note(48, 30, 1, {.staff = 2});
         },
         mixed},
    };
    for (const auto& c : cases) {
        ScoreBuilder builder;
        c.build(builder);
        const ScoreDocument document = builder.document();
        EXPECT_EQ(detail::texture_result(pitched(document)), c.expected) << c.name;
    }
}

TEST(AccompanimentResult, StrictThresholdsOnTheEventsOffTheMelodyStaff) {
    // `lengths` and `chords` describe the events on staff 2; staff 1 holds one melody note.
    const auto accompaniment = [](const std::vector<double>& lengths, int chords = 0,
                                  std::optional<int> melody_staff = 1) {
        ScoreBuilder builder;
        builder.note(84, 0, 1);
        double onset = 0;
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            if (static_cast<int>(i) < chords)
                builder.notes({48, 48, 52}, onset, lengths[i], {.staff = 2});  // a doubled note counts as it stands
            else
                builder.note(48, onset, lengths[i], {.staff = 2});
            onset += 2;
        }
        const ScoreDocument document = builder.document();
        return detail::accompaniment_result(pitched(document), melody_staff);
    };
    const auto repeat = [](std::vector<double> lengths, double length, int times) {
        lengths.insert(lengths.end(), static_cast<std::size_t>(times), length);
        return lengths;
    };
    // Eleven different short lengths, so that no length is regular by itself.
    const std::vector<double> assorted = {0.1, 0.15, 0.2, 0.25, 0.3, 0.35, 0.4, 0.45, 0.55, 0.6, 0.65};
    const std::vector<double> ten_assorted(assorted.begin(), assorted.begin() + 10);
    const AnalysisResult block{"The accompaniment is mainly block chords", 0.8},
        broken{"The accompaniment is mainly a regular broken-note pattern", 0.68},
        varied{"The supporting part uses a varied accompaniment pattern", 0.6}, none{"", 0.0};

    EXPECT_EQ(accompaniment(repeat({}, 2.0, 10), 0, std::nullopt), none);
    EXPECT_EQ(accompaniment({}), none);
    EXPECT_EQ(accompaniment(repeat({}, 2.0, 10), 6), block);
    EXPECT_EQ(accompaniment(repeat({}, 2.0, 10), 5), varied);  // 0.5 is not above 0.5
    EXPECT_EQ(accompaniment(repeat({}, 0.5, 10)), broken);
    EXPECT_EQ(accompaniment(repeat(repeat({}, 1.0, 14), 1.5, 6)), broken);  // 1.0 counts as short
    EXPECT_EQ(accompaniment(repeat(repeat({}, 1.0, 13), 1.5, 7)), varied);  // 0.65 is not above 0.65
    EXPECT_EQ(accompaniment(repeat(assorted, 0.5, 9)), varied);             // regularity 0.45
    EXPECT_EQ(accompaniment(repeat(ten_assorted, 0.5, 10)), broken);        // regularity 0.5
    // Lengths group by their value rounded to thousandths, half to even: 0.0625 joins 0.062.
    EXPECT_EQ(accompaniment(repeat(repeat(ten_assorted, 0.062, 9), 0.0625, 1)), broken);
    EXPECT_EQ(accompaniment(repeat(repeat(ten_assorted, 0.062, 9), 0.0626, 1)), varied);
    EXPECT_EQ(accompaniment(repeat(repeat(ten_assorted, 0.3333, 9), 0.33334, 1)), broken);
}

TEST(PhraseRanges, RunsOfFourEntriesOfTheMeasureList) {
    const struct {
        std::vector<int> measures;
        std::vector<std::pair<int, int>> ranges;
    } cases[] = {
        {{}, {}},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {{1, 4}, {5, 8}, {9, 9}}},
        {{0, 1, 2, 3, 4}, {{0, 3}, {4, 4}}},
        {{1, 2, 3, 5, 6}, {{1, 5}, {6, 6}}},
        {{7}, {{7, 7}}},
    };
    for (const auto& c : cases) EXPECT_EQ(detail::phrase_ranges(c.measures), c.ranges);
}

TEST(ExtremeNames, SpokenNameOfTheMatchingNoteOrElseTheMidiName) {
    const struct {
        int midi;
        const char* name;
    } midi_names[] = {{60, "C4"}, {61, "C sharp4"}, {70, "B flat4"}, {127, "G9"}, {0, "C-1"}, {11, "B-1"}, {12, "C0"}};
    for (const auto& c : midi_names) EXPECT_EQ(detail::midi_name(c.midi), c.name);

    const ScoreEvent chord{.pitches_midi = {64, 72, 60, 72}, .pitches_spoken = {"E4", "C5", "B sharp 3", "C5 again"}};
    using detail::Extreme;
    EXPECT_EQ(detail::event_extreme_name(&chord, 72, Extreme::highest), "C5");  // the first of equal tops
    EXPECT_EQ(detail::event_extreme_name(&chord, 60, Extreme::lowest), "B sharp 3");
    EXPECT_EQ(detail::event_extreme_name(&chord, 60, Extreme::highest), "C4");  // a chord tone, but not the top
    EXPECT_EQ(detail::event_extreme_name(&chord, 71, Extreme::highest), "B4");  // not the chord's top note
    EXPECT_EQ(detail::event_extreme_name(nullptr, 70, Extreme::lowest), "B flat4");
    const ScoreEvent unnamed{.pitches_midi = {66}};
    EXPECT_EQ(detail::event_extreme_name(&unnamed, 66, Extreme::highest), "F sharp4");
    // Pairs stop at the shorter list: the unnamed top note cannot be named from the event.
    const ScoreEvent short_names{.pitches_midi = {60, 67}, .pitches_spoken = {"C4"}};
    EXPECT_EQ(detail::event_extreme_name(&short_names, 67, Extreme::highest), "G4");
    EXPECT_EQ(detail::event_extreme_name(&short_names, 60, Extreme::highest), "C4");
}

// A line of single notes on one staff and voice, one per quarter note from `onset`.
void line(ScoreBuilder& builder, const std::vector<int>& midi, double onset = 0.0, Place place = {},
          double length = 1.0) {
    for (int pitch : midi) {
        builder.note(pitch, onset, length, place);
        onset += length;
    }
}

std::vector<MotifOccurrence> occurrences_of(const MelodicFigures& figures, const MelodicKey& key) {
    const auto* found = figures.find(key);
    return found ? *found : std::vector<MotifOccurrence>{};
}

TEST(PatternIndex, AFigureAndItsTranspositionShareAMelodicKey) {
    ScoreBuilder builder;
    // Positions 10 to 14 repeat the intervals of positions 0 to 4 a fifth higher; no other two windows agree.
    line(builder, {60, 62, 64, 65, 67, 71, 59, 68, 57, 70, 67, 69, 71, 72, 74});
    const ScoreDocument document = builder.document();
    const MelodicFigures melodic = detail::melodic_pattern_index(pitched(document));
    MelodicFigures expected;
    expected.insert_or_assign({2, 2, 1, 2}, {{0, 1}, {10, 3}});
    EXPECT_EQ(melodic, expected);
    // Every length is a quarter note, so every window has the same rhythm.
    const RhythmicFigures rhythmic = detail::rhythmic_pattern_index(pitched(document));
    ASSERT_EQ(rhythmic.size(), 1u);
    EXPECT_EQ(rhythmic.begin()->first, (RhythmicKey{1, 1, 1, 1, 1}));
    EXPECT_EQ(rhythmic.begin()->second.size(), 11u);
}

TEST(PatternIndex, LinesOfFewerThanFiveEventsHaveNoWindow) {
    ScoreBuilder four;
    line(four, {60, 62, 64, 65});
    line(four, {60, 62, 64, 65}, 0.0, {.staff = 2});
    EXPECT_TRUE(detail::melodic_pattern_index(pitched(four.document())).empty());
    EXPECT_TRUE(detail::rhythmic_pattern_index(pitched(four.document())).empty());

    ScoreBuilder five;  // one window per line, equal in both lines
    line(five, {60, 62, 64, 65, 67});
    line(five, {60, 62, 64, 65, 67}, 0.0, {.staff = 2});
    const ScoreDocument document = five.document();
    EXPECT_EQ(occurrences_of(detail::melodic_pattern_index(pitched(document)), {2, 2, 1, 2}),
              (std::vector<MotifOccurrence>{{0, 1}, {1, 1}}));
}

TEST(PatternIndex, LinesAreSeparatePartsStavesAndVoicesMetInOrder) {
    ScoreBuilder builder;
    // The left hand is added first, but the right hand comes first in the document: lines follow document order.
    line(builder, {48, 50, 52, 53, 55}, 0.0, {.staff = 2});
    line(builder, {72, 74, 76, 77, 79}, 0.0, {.staff = 1});
    // Two voices interleaved on one staff: each keeps its own line.
    line(builder, {60, 61, 62, 63, 64, 65}, 8.0, {.staff = 3, .voice = "1"}, 0.5);
    line(builder, {40, 47, 42, 49, 44, 51}, 8.25, {.staff = 3, .voice = "2"}, 0.5);
    const ScoreDocument document = builder.document();
    const MelodicFigures melodic = detail::melodic_pattern_index(pitched(document));
    MelodicFigures expected;
    expected.insert_or_assign({2, 2, 1, 2}, {{0, 1}, {1, 1}});    // staff 1 (index 0) before staff 2
    expected.insert_or_assign({1, 1, 1, 1}, {{10, 3}, {12, 3}});  // voice 1 only
    EXPECT_EQ(melodic, expected);
}

TEST(PatternIndex, RestsAreSkippedAndChordsGiveTheirTopNote) {
    ScoreBuilder builder;
    builder.notes({48, 60}, 0, 1).rest(1, 1).note(60, 2, 1).note(62, 3, 1).note(64, 4, 1).note(60, 5, 1);
    builder.notes({55, 67}, 8, 1).note(67, 9, 1).note(69, 10, 1).note(71, 11, 1).rest(12, 1).note(67, 13, 1);
    const ScoreDocument document = builder.document();
    EXPECT_EQ(occurrences_of(detail::melodic_pattern_index(pitched(document)), {0, 2, 2, -4}),
              (std::vector<MotifOccurrence>{{0, 1}, {6, 3}}));
}

TEST(PatternIndex, RunsOfEqualNotesOverlapAndOrderGoesByOnsetThenIndex) {
    ScoreBuilder builder;
    line(builder, {65, 65, 65, 65, 65, 65, 65, 65, 65});
    const ScoreDocument document = builder.document();
    const MelodicFigures melodic = detail::melodic_pattern_index(pitched(document));
    EXPECT_EQ(occurrences_of(melodic, {0, 0, 0, 0}),
              (std::vector<MotifOccurrence>{{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 2}}));

    // Events given out of onset order are put in onset order within their line.
    const detail::EventRefs shuffled = {&document.events[8], &document.events[3], &document.events[0],
                                        &document.events[5], &document.events[1], &document.events[7],
                                        &document.events[2], &document.events[6], &document.events[4]};
    EXPECT_EQ(detail::melodic_pattern_index(shuffled), melodic);
    // The same event given twice is one occurrence, not two.
    detail::EventRefs doubled = pitched(document);
    doubled.insert(doubled.end(), doubled.begin(), doubled.begin() + 5);
    EXPECT_EQ(occurrences_of(detail::melodic_pattern_index(doubled), {0, 0, 0, 0}).front(), (MotifOccurrence{0, 1}));
}

TEST(PatternIndex, RhythmicKeysCompareLengthsRoundedToThousandths) {
    ScoreBuilder builder;
    const auto lengths = [&](double onset, std::vector<double> values) {
        for (double length : values) {
            builder.note(60, onset, length);
            onset += length;
        }
    };
    lengths(0, {0.33333, 0.33333, 0.33333, 1.0, 1.0});
    lengths(8, {0.333334, 0.333334, 0.333334, 1.0, 1.0});  // the same triplets, stored a little differently
    lengths(16, {0.5, 0.5, 0.5, 1.0, 1.0});                // plain eighths are another rhythm
    const ScoreDocument document = builder.document();
    RhythmicFigures expected;
    expected.insert_or_assign({0.333, 0.333, 0.333, 1.0, 1.0}, {{0, 1}, {5, 3}});
    EXPECT_EQ(detail::rhythmic_pattern_index(pitched(document)), expected);
}

TEST(PatternIndex, OtherWindowSizes) {
    ScoreBuilder builder;
    line(builder, {60, 62, 64, 62, 60});
    builder.note(50, 10, 0.5, {.staff = 2}).note(52, 11, 2.0, {.staff = 2});
    const ScoreDocument document = builder.document();
    MelodicFigures pairs;
    pairs.insert_or_assign({2}, {{0, 1}, {1, 1}, {5, 3}});
    pairs.insert_or_assign({-2}, {{2, 1}, {3, 1}});
    EXPECT_EQ(detail::melodic_pattern_index(pitched(document), 2), pairs);
    EXPECT_TRUE(detail::melodic_pattern_index(pitched(document), 1).empty());
    RhythmicFigures single_lengths;
    single_lengths.insert_or_assign({1.0}, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 2}});
    EXPECT_EQ(detail::rhythmic_pattern_index(pitched(document), 1), single_lengths);
    EXPECT_TRUE(detail::rhythmic_pattern_index(pitched(document), 0).empty());
}

TEST(AnalyseScore, FigureSentencesNameTheStrongestFigures) {
    ScoreBuilder builder;
    // Ten equal notes: the figure of four unisons starts six times, in measures 2, 2, 4, 6, 8 and 9.
    const int measures[] = {2, 2, 4, 6, 8, 9, 9, 9, 9, 9};
    for (int i = 0; i < 10; ++i) builder.note(67, i, 1.0, {.measure = measures[i]});
    const ScoreAnalysis analysis = analyse_score(builder.shared());
    EXPECT_EQ(analysis.observations, (std::vector<std::string>{
                                         "The highest note, G4, occurs in measure 2.",
                                         "The lowest note, G4, occurs in measure 2.",
                                         "The most common sounding duration is the quarter note, used 10 times.",
                                         "A recurring melodic figure begins in measures 2, 2, 4, 6.",
                                         "The most repeated rhythmic figure occurs 6 times.",
                                         "Mostly single-line texture.",
                                     }));
}

TEST(AnalyseScore, TheCommonestDurationIsTheFirstMetAmongEqualCounts) {
    const ScoreAnalysis analysis = analyse_score(ScoreBuilder()
                                                     .note(60, 0, 1.5)
                                                     .note(62, 1.5, 0.5)
                                                     .note(64, 2, 0.5)
                                                     .note(65, 3, 1.5)
                                                     .note(67, 4.5, 1.0 / 3.0)
                                                     .shared());
    EXPECT_EQ(analysis.observations.at(2),
              "The most common sounding duration is the dotted quarter note, used 2 times.");
    const ScoreAnalysis odd = analyse_score(ScoreBuilder().note(60, 0, 1.0 / 3.0).shared());
    EXPECT_EQ(odd.observations.at(2),
              "The most common sounding duration is the 0.333333 quarter-note duration, used 1 time.");
}

// An analysis of `document` with hand-made figures, for the queries.
ScoreAnalysis with_figures(std::shared_ptr<const ScoreDocument> document, MelodicFigures melodic,
                           RhythmicFigures rhythmic) {
    ScoreAnalysis analysis = analyse_score(std::move(document));
    analysis.melodic_patterns = std::move(melodic);
    analysis.rhythmic_patterns = std::move(rhythmic);
    analysis.index = index_analysis(analysis);  // the index finds the figures it was made with
    return analysis;
}

TEST(ScoreAnalysisQueries, PhraseForNumbersTheRangesOrFallsBackToTheBlock) {
    ScoreBuilder builder;
    for (int measure = 1; measure <= 10; ++measure) builder.note(60, 4.0 * (measure - 1), 1.0);
    ScoreAnalysis analysis = analyse_score(builder.shared());
    const ScoreDocument& document = *analysis.document;
    EXPECT_EQ(analysis.phrase_for(document.event(9)), (PhraseRegion{3, 9, 10}));
    EXPECT_EQ(analysis.phrase_for(document.event(4)), (PhraseRegion{2, 5, 8}));
    analysis.phrase_ranges.clear();
    EXPECT_EQ(analysis.phrase_for(document.event(5)), (PhraseRegion{1, 5, 8}));
    // A measure outside every range gets the block around it, still numbered 1.
    analysis.phrase_ranges = {{1, 4}};
    EXPECT_EQ(analysis.phrase_for(document.event(9)), (PhraseRegion{1, 9, 10}));
}

TEST(ScoreAnalysisQueries, RepetitionAtPrefersTheFirstMelodicFigureStartingOnTheEvent) {
    ScoreBuilder builder;
    for (int i = 0; i < 8; ++i) builder.note(60 + i, i, 1.0);
    const auto document = builder.shared();
    MelodicFigures melodic;
    melodic.insert_or_assign({9, 9, 9, 9}, {{5, 2}});                  // one occurrence: never answers
    melodic.insert_or_assign({1, 1, 1, 1}, {{1, 1}, {2, 1}, {6, 2}});  // names the first other measure
    melodic.insert_or_assign({2, 2, 2, 2}, {{3, 7}, {1, 5}});          // also starts on event 1, but comes later
    RhythmicFigures rhythmic;
    rhythmic.insert_or_assign({1, 1, 1, 1, 1}, {{1, 1}, {5, 2}});
    rhythmic.insert_or_assign({2, 2, 2, 2, 2}, {{5, 2}, {7, 2}, {4, 1}});
    const ScoreAnalysis analysis = with_figures(document, melodic, rhythmic);
    const auto repetition = [&](int index) { return analysis.repetition_at(document->event(index)); };
    EXPECT_EQ(repetition(1), "this melodic figure also appears in measure 1");
    EXPECT_EQ(repetition(2), "this melodic figure also appears in measure 1");
    EXPECT_EQ(repetition(6), "this melodic figure also appears in measure 1");
    EXPECT_EQ(repetition(3), "this melodic figure also appears in measure 5");
    EXPECT_EQ(repetition(5), "this rhythm appears 2 times");  // the single melodic occurrence does not count
    EXPECT_EQ(repetition(7), "this rhythm appears 3 times");
    EXPECT_EQ(repetition(0), "");  // inside figures, but starting none
}

TEST(ScoreAnalysisQueries, CurrentInsightJoinsItsPiecesInOrder) {
    ScoreBuilder builder;
    builder.notes({60, 63, 66, 69}, 0, 1.0).notes({60, 64, 70}, 1, 1.0).note(59, 2, 1.0).note(84, 3, 1.0);
    builder.rest(4, 1.0);
    const auto document = builder.shared();
    RhythmicFigures rhythmic;
    rhythmic.insert_or_assign({1, 1}, {{3, 1}, {1, 1}});
    const ScoreAnalysis analysis = with_figures(document, {}, rhythmic);
    const auto insight = [&](int index, InsightOptions options = {}) {
        return analysis.current_insight(document->event(index), options);
    };
    // A medium confidence is hedged with "Estimated".
    EXPECT_EQ(insight(0),
              "Estimated phrase region 1, measures 1 through 2. Estimated C diminished seventh chord, "
              "root position.");
    EXPECT_EQ(insight(1),
              "Estimated phrase region 1, measures 1 through 2. Estimated unclassified pitch collection: "
              "C, E, B flat; C in the bass. this rhythm appears 2 times.");
    EXPECT_EQ(insight(1, {.include_phrase = false}),
              "Estimated unclassified pitch collection: C, E, B flat; C in the bass. this rhythm appears 2 times.");
    EXPECT_EQ(insight(2, {.include_harmony = false}),
              "Estimated phrase region 1, measures 1 through 2. lowest point of the score.");
    EXPECT_EQ(insight(3, {.include_phrase = false, .include_harmony = false}),
              "highest point of the score. this rhythm appears 2 times.");
    EXPECT_EQ(insight(4, {.include_phrase = false}), "no sounding notes.");
    EXPECT_EQ(insight(4, {.include_phrase = false, .include_harmony = false}), "");
}

TEST(ScoreAnalysisProfile, NamesUpToFourPartsInCharacterOrder) {
    const auto parts_sentence = [](const std::vector<std::string>& names) {
        ScoreBuilder builder("Ensemble");
        int part = 0;
        for (const auto& name : names) {
            builder.note(60 + part, 0, 1.0, {.part = part, .part_name = name});
            ++part;
        }
        const std::string profile = analyse_score(builder.shared()).profile();
        const auto start = profile.find(' ') + 1;
        return profile.substr(start, profile.find(". ", start) + 1 - start);
    };
    EXPECT_EQ(parts_sentence({"Violin"}), "One part: Violin.");
    EXPECT_EQ(parts_sentence({"viola", "Violin", "Cello", "Bass"}), "4 parts: Bass, Cello, Violin, viola.");
    EXPECT_EQ(parts_sentence({"viola", "Violin", "Cello", "Bass", "Alto"}),
              "5 parts: Alto, Bass, Cello, Violin and others.");
    EXPECT_EQ(parts_sentence({"Oboe", "Oboe"}), "One part: Oboe.");
}

TEST(ScoreAnalysisProfile, NamesTheRangeFromTheExtremeEventsAndCountsFigures) {
    ScoreBuilder builder("Range");
    builder.key(1, "E flat major").time(1, "3/4");
    // The lowest note is event 0 (index 0 is a real event) and has a spelled name.
    builder.add(ScoreEvent{.part_name = "Piano",
                           .voice_id = "1",
                           .measure_number = 1,
                           .duration_quarters = 1.0,
                           .pitches_midi = {63},
                           .pitches_spoken = {"D sharp 4"}});
    builder.notes({72, 79}, 1, 1.0).note(64, 2, 0.5, {.staff = 2}).note(65, 3, 0.5, {.staff = 2});
    const auto document = builder.shared();
    MelodicFigures melodic;
    melodic.insert_or_assign({1}, {{0, 1}, {1, 1}});
    melodic.insert_or_assign({2}, {{1, 1}, {2, 1}});
    melodic.insert_or_assign({3}, {{3, 1}});  // one occurrence: not counted
    const ScoreAnalysis analysis = with_figures(document, melodic, {});
    EXPECT_EQ(analysis.profile(),
              "Range. One part: Piano. 1 measure. Opening key E flat major. Time 3/4. Likely mixed musical texture. "
              "Likely the accompaniment is mainly a regular broken-note pattern. Pitch range: D sharp 4 through G5. "
              "Detected 2 repeated melodic figures and 0 repeated rhythmic figures.");
}

TEST(AnalysisStudy, HandBuiltTwinOfTheFixture) {
    test::expect_analysis_study(analyse_score(std::make_shared<const ScoreDocument>(test::analysis_study_document())));
}

}  // namespace
}  // namespace brisel
