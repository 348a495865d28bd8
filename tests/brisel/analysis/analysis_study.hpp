// "Analysis Study": a six-measure piano piece, kept both as the MusicXML
// fixture tests/fixtures/analysis/analysis_study.musicxml and as the same
// document built by hand, with everything its analysis must say. The right
// hand repeats a figure (measures 1 and 2) over a left hand of half notes and
// quarter-note broken chords, reaching A5 in measure 5 and C2 in measure 6.
#pragma once

#include "brisel/analysis/intelligence.hpp"
#include "support/score_builder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

namespace brisel {

// Readable failure messages for the analysis records.
inline void PrintTo(const MotifOccurrence& occurrence, std::ostream* out) {
    *out << "(event " << occurrence.start_index << ", measure " << occurrence.measure_number << ")";
}
inline void PrintTo(const AnalysisResult& result, std::ostream* out) {
    *out << "\"" << result.text << "\" at " << result.confidence;
}
inline void PrintTo(const PhraseRegion& region, std::ostream* out) {
    *out << "region " << region.number << ", measures " << region.first_measure << "-" << region.last_measure;
}

}  // namespace brisel

namespace brisel::test {

inline std::filesystem::path analysis_study_path() {
    return std::filesystem::path(LIROVEL_FIXTURES_DIR) / "analysis" / "analysis_study.musicxml";
}

// The document the loader makes of the fixture.
inline ScoreDocument analysis_study_document() {
    ScoreBuilder study("Analysis Study");
    study.key(1, "C major").time(1, "4/4");
    const Place right{.staff = 1, .voice = "1"};
    const Place left{.staff = 2, .voice = "2"};
    const struct {
        double onset;
        std::vector<int> midi;
        double length;
    } right_hand[] = {
        {0, {72}, 1},          {1, {74}, 1},      {2, {76}, 1},    {3, {72}, 1},  // m1
        {4, {72}, 1},          {5, {74}, 1},      {6, {76}, 1},    {7, {72}, 1},  // m2
        {8, {72}, 1},          {9, {77}, 1},      {10, {79}, 2},                  // m3
        {12, {76}, 1},         {13, {77}, 1},     {14, {79}, 2},                  // m4
        {16, {79}, 0.5},       {16.5, {81}, 0.5}, {17, {79}, 0.5}, {17.5, {77}, 0.5},
        {18, {76}, 1},         {19, {72}, 1},  // m5
        {20, {72, 76, 79}, 4},                 // m6
    };
    const struct {
        double onset;
        int midi;
        double length;
    } left_hand[] = {
        {0, 48, 2},  {2, 43, 2},                             // m1
        {4, 48, 2},  {6, 43, 2},                             // m2
        {8, 48, 1},  {9, 52, 1},  {10, 55, 1}, {11, 52, 1},  // m3
        {12, 48, 1}, {13, 52, 1}, {14, 55, 1}, {15, 52, 1},  // m4
        {16, 41, 2}, {18, 43, 2},                            // m5
        {20, 36, 4},                                         // m6
    };
    for (const auto& n : right_hand) study.notes(n.midi, n.onset, n.length, right);
    for (const auto& n : left_hand) study.note(n.midi, n.onset, n.length, left);
    return study.document();
}

// Event indexes of the study (onset order, right hand before left hand).
inline constexpr int study_first_event = 0;          // C5, measure 1
inline constexpr int study_second_figure_start = 6;  // C5, measure 2
inline constexpr int study_half_note_figure = 9;     // E5, measure 2: starts the 1-1-1-1-2 rhythm
inline constexpr int study_left_hand_quarters = 13;  // C3, measure 3
inline constexpr int study_highest = 28;             // A5, measure 5
inline constexpr int study_lowest = 35;              // C2, measure 6

inline void expect_analysis_study(const ScoreAnalysis& analysis) {
    ASSERT_EQ(analysis.document->events.size(), 36u);
    EXPECT_EQ(analysis.measure_numbers, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(analysis.pitch_range, std::make_pair(36, 81));
    EXPECT_EQ(analysis.highest_event_index, study_highest);
    EXPECT_EQ(analysis.lowest_event_index, study_lowest);
    EXPECT_EQ(analysis.melody_staff, 1);
    // 23 onset groups, 13 with two or more notes, 1 with three or more.
    EXPECT_EQ(analysis.texture, (AnalysisResult{"Mostly melody with accompaniment", 0.78}));
    // 15 left-hand events: no chords, 8 short ones (8/15 is not above 0.65).
    EXPECT_EQ(analysis.accompaniment, (AnalysisResult{"The supporting part uses a varied accompaniment pattern", 0.6}));
    EXPECT_EQ(analysis.phrase_ranges, (std::vector<std::pair<int, int>>{{1, 4}, {5, 6}}));

    MelodicFigures melodic;
    melodic.insert_or_assign({2, 2, -4, 0}, {{0, 1}, {6, 2}});
    EXPECT_EQ(analysis.melodic_patterns, melodic);
    RhythmicFigures rhythmic;
    rhythmic.insert_or_assign({1, 1, 1, 1, 1}, {{0, 1},
                                                {2, 1},
                                                {3, 1},
                                                {5, 1},
                                                {6, 2},
                                                {8, 2},  // right hand
                                                {13, 3},
                                                {15, 3},
                                                {17, 3},
                                                {18, 3}});  // left hand
    rhythmic.insert_or_assign({1, 1, 1, 1, 2}, {{9, 2}, {20, 4}});
    EXPECT_EQ(analysis.rhythmic_patterns, rhythmic);

    EXPECT_EQ(analysis.observations, (std::vector<std::string>{
                                         "The highest note, A5, occurs in measure 5.",
                                         "The lowest note, C2, occurs in measure 6.",
                                         "The most common sounding duration is the quarter note, used 22 times.",
                                         "A recurring melodic figure begins in measures 1, 2.",
                                         "The most repeated rhythmic figure occurs 10 times.",
                                         "Likely mostly melody with accompaniment.",
                                         "Likely the supporting part uses a varied accompaniment pattern.",
                                     }));
    EXPECT_EQ(analysis.profile(),
              "Analysis Study. One part: Piano. 6 measures. Opening key C major. Time 4/4. Likely mostly melody with "
              "accompaniment. Likely the supporting part uses a varied accompaniment pattern. Pitch range: C2 through "
              "A5. Detected 1 repeated melodic figure and 2 repeated rhythmic figures.");

    const ScoreDocument& document = *analysis.document;
    const auto insight = [&](int index) { return analysis.current_insight(document.event(index)); };
    const auto facts = [&](int index) {
        return analysis.current_insight(document.event(index), {.include_phrase = false, .include_harmony = false});
    };
    // C5 over C3: one pitch class in two octaves is no chord.
    EXPECT_EQ(insight(study_first_event),
              "Estimated phrase region 1, measures 1 through 4. Estimated unclassified pitch collection: C; C in the "
              "bass. this melodic figure also appears in measure 2.");
    EXPECT_EQ(facts(study_second_figure_start), "this melodic figure also appears in measure 1.");
    // A5 over the held F2; the G5 before it has just ended.
    EXPECT_EQ(insight(study_highest),
              "Estimated phrase region 2, measures 5 through 6. 40-semitone interval, F to A. highest point of the "
              "score.");
    EXPECT_EQ(insight(study_lowest),
              "Estimated phrase region 2, measures 5 through 6. C major triad, root position. lowest point of the "
              "score.");
    EXPECT_EQ(facts(study_left_hand_quarters), "this rhythm appears 10 times.");
    EXPECT_EQ(facts(study_half_note_figure), "this rhythm appears 2 times.");
    EXPECT_EQ(facts(1), "");
    EXPECT_EQ(analysis.phrase_for(document.event(study_highest)), (PhraseRegion{2, 5, 6}));
}

}  // namespace brisel::test
