#include "brisel/model/model.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace brisel {
namespace {

ScoreEvent note(int measure, double offset, std::string label, std::vector<std::string> names, double duration) {
    return ScoreEvent{.part_name = "Piano", .voice_id = "1", .measure_number = measure, .offset_in_measure = offset,
                      .duration_quarters = duration, .pitches_midi = std::vector<int>(names.size(), 60),
                      .pitches_spoken = std::move(names), .staff_label = std::move(label)};
}

TEST(ScoreEvent, BriefNamesMeasureBeatHandPitchAndDuration) {
    const struct {
        ScoreEvent event;
        const char* brief;
    } cases[] = {
        {note(12, 1.5, "right hand", {"C sharp 4"}, 0.5), "Measure 12, beat 2.5. right hand. C sharp 4. eighth note."},
        {note(1, 0.0, "", {"C4", "E4", "G4"}, 1.0), "Measure 1, beat 1. staff 1. chord: C4, E4, G4. quarter note."},
        {note(3, 2.75, "Violin II", {}, 0.25), "Measure 3, beat 3.75. Violin II. chord: . sixteenth note."},
        {ScoreEvent{.staff_number = 2, .measure_number = 0, .duration_quarters = 4.0, .is_rest = true},
         "Measure 0, beat 1. staff 2. rest. whole note."},
    };
    for (const auto& c : cases) EXPECT_EQ(c.event.brief(), c.brief);
}

TEST(DurationName, NamesLengthsWithinAThousandthAndOtherwiseGivesTheNumber) {
    const struct {
        double quarters;
        const char* name;
    } cases[] = {
        {4.0, "whole note"},          {3.0, "dotted half note"},     {2.0, "half note"},
        {1.5, "dotted quarter note"}, {1.0, "quarter note"},         {0.75, "dotted eighth note"},
        {0.5, "eighth note"},         {0.25, "sixteenth note"},      {0.7505, "dotted eighth note"},
        {0.999, "0.999 quarter-note duration"},  // exactly 0.001 away is not close enough
        {0.76, "0.76 quarter-note duration"},    {6.0, "6 quarter-note duration"},
        {1.0 / 3.0, "0.333333 quarter-note duration"}, {0.125, "0.125 quarter-note duration"},
        {0.0, "0 quarter-note duration"},        {-1.0, "-1 quarter-note duration"},
    };
    for (const auto& c : cases) EXPECT_EQ(duration_name(c.quarters), c.name) << c.quarters;
}

class DocumentTest : public ::testing::Test {
protected:
    ScoreDocument document{.path = "/scores/test.musicxml", .title = "Test"};
    void SetUp() override {
        // Two parts, two staves on the piano; measure 2 holds staff 1 of both parts.
        const struct {
            int part, staff, measure;
        } layout[] = {{0, 1, 1}, {0, 2, 1}, {1, 1, 1}, {0, 1, 2}, {1, 1, 2}, {0, 2, 2}};
        for (const auto& l : layout) {
            ScoreEvent e{.index = static_cast<int>(document.events.size()), .part_index = l.part,
                         .staff_number = l.staff, .voice_id = "1", .measure_number = l.measure};
            document.events.push_back(e);
        }
        document.time_signatures = {{1, "4/4"}, {9, "3/4"}};
        document.tempos = {{3, 96.5}};
    }
};

TEST_F(DocumentTest, MarksInForceAreTheLatestAtOrBeforeTheMeasure) {
    const struct {
        int measure;
        const char* time;
        double tempo;
    } cases[] = {{0, "unknown", 120.0}, {1, "4/4", 120.0}, {3, "4/4", 96.5}, {8, "4/4", 96.5}, {9, "3/4", 96.5},
                 {500, "3/4", 96.5}, {-4, "unknown", 120.0}};
    for (const auto& c : cases) {
        EXPECT_EQ(document.time_signature_at(c.measure), c.time) << c.measure;
        EXPECT_EQ(document.tempo_at(c.measure), c.tempo) << c.measure;
        EXPECT_EQ(document.key_signature_at(c.measure), "unknown");
    }
}

TEST_F(DocumentTest, EventsOfAMeasureKeepListOrderAndStaffOneMeansEveryPart) {
    auto indices = [](const std::vector<ScoreEvent>& events) {
        std::vector<int> out;
        for (const auto& e : events) out.push_back(e.index);
        return out;
    };
    EXPECT_EQ(indices(document.events_in_measure(2)), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(indices(document.events_in_measure(2, 1)), (std::vector<int>{3, 4}));
    EXPECT_EQ(indices(document.events_in_measure(1, 2)), (std::vector<int>{1}));
    EXPECT_TRUE(document.events_in_measure(7).empty());
}

TEST_F(DocumentTest, EventCountsNegativeIndicesFromTheEnd) {
    EXPECT_EQ(document.event(0).index, 0);
    EXPECT_EQ(document.event(-1).index, 5);
    EXPECT_EQ(document.event(-6).index, 0);
    EXPECT_THROW(document.event(6), std::out_of_range);
    EXPECT_THROW(document.event(-7), std::out_of_range);
    EXPECT_THROW(ScoreDocument{}.event(0), std::out_of_range);
}

TEST_F(DocumentTest, ContextForGivesNineLines) {
    const ScoreEvent rest{.part_name = "Flute", .voice_id = "1", .measure_number = 1, .duration_quarters = 1.0,
                          .is_rest = true, .staff_label = "Flute"};
    EXPECT_EQ(ScoreDocument{}.context_for(rest),
              "Measure 1, beat 1. Flute. rest. quarter note.\n"
              "Part: Flute\n"
              "Flute; voice 1\n"
              "Time signature: unknown\n"
              "Key signature: unknown\n"
              "Tempo: 120 beats per minute\n"
              "Dynamic: not marked\n"
              "Articulations: none\n"
              "MIDI pitches: none");

    ScoreEvent chord{.part_name = "Strings", .staff_number = 2, .voice_id = "2", .measure_number = 4,
                     .offset_in_measure = 1.0, .duration_quarters = 2.0, .pitches_midi = {60, 64},
                     .pitches_spoken = {"C4", "E4"}, .dynamic = "mf", .articulations = {"staccato", "accent"},
                     .staff_label = "Violin II"};
    EXPECT_EQ(document.context_for(chord),
              "Measure 4, beat 2. Violin II. chord: C4, E4. half note.\n"
              "Part: Strings\n"
              "Violin II; voice 2\n"
              "Time signature: 4/4\n"
              "Key signature: unknown\n"
              "Tempo: 96.5 beats per minute\n"
              "Dynamic: mf\n"
              "Articulations: staccato, accent\n"
              "MIDI pitches: 60, 64");
    chord.staff_label.clear();
    EXPECT_NE(document.context_for(chord).find("\nStaff 2; voice 2\n"), std::string::npos);
}

TEST(ScoreEvent, AStaffIsHeadedByTheScoresNameAsWrittenOrByTheProgramsLabelCapitalised) {
    const struct {
        const char* part;
        const char* label;
        const char* heading;
        const char* part_and_staff;
    } cases[] = {
        {"Clarinet in Bb", "Clarinet in Bb", "Clarinet in Bb", "Clarinet in Bb"},
        {"MusicXML Part", "MusicXML Part", "MusicXML Part", "MusicXML Part"},
        {"Violin II", "Violin II", "Violin II", "Violin II"},
        {"Strings", "Violin II", "Violin II", "Strings, Violin II"},
        {"Piano", "right hand", "Right hand", "Piano, right hand"},
        {"Piano", "left hand", "Left hand", "Piano, left hand"},
        {"Organ", "staff 3", "Staff 3", "Organ, staff 3"},
        {"Organ", "", "Staff 2", "Organ, staff 2"},
        {"staff 2", "staff 2", "staff 2", "staff 2"},
    };
    for (const auto& c : cases) {
        const ScoreEvent event{.part_name = c.part, .staff_number = 2, .staff_label = c.label};
        EXPECT_EQ(event.staff_heading(), c.heading) << c.part << " / " << c.label;
        EXPECT_EQ(event.part_and_staff(), c.part_and_staff) << c.part << " / " << c.label;
    }
    // One full stop where the name brings its own.
    const ScoreEvent cello{.part_name = "Violoncello.", .measure_number = 3, .duration_quarters = 1.0,
                           .pitches_spoken = {"G2"}, .staff_label = "Violoncello."};
    EXPECT_EQ(cello.brief(), "Measure 3, beat 1. Violoncello. G2. quarter note.");
}

TEST(ScoreEvent, EqualEventsHashAlikeAndServeAsKeys) {
    const ScoreEvent a = note(1, 0.0, "right hand", {"C4"}, 1.0);
    ScoreEvent b = a;
    std::unordered_set<ScoreEvent> set{a, b};
    EXPECT_EQ(set.size(), 1u);
    b.under_slur = true;
    EXPECT_NE(a, b);
    set.insert(b);
    EXPECT_EQ(set.size(), 2u);
}

}  // namespace
}  // namespace brisel
