#include "brisel/analysis/wow_similar.hpp"

#include "support/score_builder.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace brisel {

inline void PrintTo(const PassageMatch& match, std::ostream* out) {
    *out << "(event " << match.start_index << ", measure " << match.measure_number << ", " << match.score << ", \""
         << match.description << "\")";
}

namespace {

using test::ScoreBuilder;

constexpr int rest = -1;

// One line of quarter notes (a rest where the pitch is `rest`), four to a measure.
ScoreDocument line(const std::vector<int>& pitches, const std::vector<double>& lengths = {}) {
    ScoreBuilder builder;
    double onset = 0;
    for (std::size_t i = 0; i < pitches.size(); ++i) {
        const double length = lengths.empty() ? 1.0 : lengths[i];
        if (pitches[i] == rest) builder.rest(onset, length);
        else builder.note(pitches[i], onset, length);
        onset += length;
    }
    return builder.document();
}

std::optional<PassageMatch> similar(const ScoreDocument& document, int index, int window = 6) {
    return find_similar_passage(document, document.event(index), window);
}

TEST(Fingerprint, StepsBetweenTopNotesAndRoundedLengthsWithoutRests) {
    const ScoreDocument document = ScoreBuilder()
                                       .notes({60, 67}, 0, 1)
                                       .rest(1, 1)
                                       .note(64, 2, 0.33334)
                                       .note(72, 3, 1.0004)
                                       .document();
    std::vector<const ScoreEvent*> events;
    for (const auto& event : document.events) events.push_back(&event);
    const detail::Fingerprint fingerprint = detail::fingerprint(events);
    EXPECT_EQ(fingerprint.intervals, (std::vector<int>{-3, 8}));
    EXPECT_EQ(fingerprint.rhythms, (std::vector<double>{1.0, 0.333, 1.0}));
    EXPECT_TRUE(detail::fingerprint({}).intervals.empty());
}

TEST(FindSimilarPassage, IdenticalRunsScoreOneAndTheEarlierOfEqualRunsWins) {
    const std::vector<int> figure{60, 62, 64, 65, 67, 69};
    std::vector<int> pitches = figure;
    pitches.insert(pitches.end(), {72, 71, 69, 67, 65, 64});  // the cursor's run
    pitches.insert(pitches.end(), figure.begin(), figure.end());
    pitches.insert(pitches.end(), {72, 71, 69, 67, 65, 64});
    const ScoreDocument document = line(pitches);
    // From the run at 6, the only identical run lies after it, at 18.
    EXPECT_EQ(similar(document, 6), (PassageMatch{18, 5, 1.0, "100 percent interval-and-rhythm similarity"}));
    // From the run at 12, the identical run lies before it, at 0.
    EXPECT_EQ(similar(document, 12)->start_index, 0);
}

TEST(FindSimilarPassage, EqualScoresKeepTheLowerPositionEvenBeforeTheCursor) {
    // Runs at 0 and 12 both repeat the cursor's run at 6 exactly.
    const std::vector<int> figure{60, 62, 64, 65, 67, 69};
    std::vector<int> pitches;
    for (int copy = 0; copy < 3; ++copy) pitches.insert(pitches.end(), figure.begin(), figure.end());
    const ScoreDocument document = line(pitches);
    EXPECT_EQ(similar(document, 6), (PassageMatch{0, 1, 1.0, "100 percent interval-and-rhythm similarity"}));
}

TEST(FindSimilarPassage, MatchingRhythmAloneJustReachesTheThreshold) {
    // The run at 0 shares every length and no step with the cursor's run at 6: exactly 0.45.
    const ScoreDocument rhythm_only = line({60, 59, 58, 57, 56, 55, 60, 62, 64, 65, 67, 69});
    const std::optional<PassageMatch> match = similar(rhythm_only, 6);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->start_index, 0);
    EXPECT_DOUBLE_EQ(match->score, 0.45);
    EXPECT_EQ(match->description, "45 percent interval-and-rhythm similarity");
    // One length apart, and the rhythm alone no longer suffices.
    const ScoreDocument one_length_apart =
        line({60, 59, 58, 57, 56, 55, 60, 62, 64, 65, 67, 69}, {1, 1, 1, 1, 1, 0.5, 1, 1, 1, 1, 1, 1});
    EXPECT_EQ(similar(one_length_apart, 6), std::nullopt);
}

TEST(FindSimilarPassage, TooFewSoundingEventsOrNoCandidateGiveNothing) {
    // Only two notes in the cursor's run of six.
    const ScoreDocument two_notes =
        line({60, 62, rest, rest, rest, rest, 60, 62, 64, 65, 67, 69, 60, 62, rest, rest, rest, rest});
    EXPECT_EQ(similar(two_notes, 0), std::nullopt);
    // A window below three never finds anything.
    const ScoreDocument repeated = line({60, 62, 64, 60, 62, 64, 60, 62, 64, 60, 62, 64});
    for (int window : {2, 1, 0, -3}) EXPECT_EQ(similar(repeated, 0, window), std::nullopt) << window;
    EXPECT_TRUE(similar(repeated, 0, 3));
    // Eleven events: every candidate start (0 to 5) lies within six places of 0.
    const ScoreDocument eleven = line({60, 62, 64, 65, 67, 69, 60, 62, 64, 65, 67});
    EXPECT_EQ(similar(eleven, 0), std::nullopt);
    // Candidates of rests only are passed over; one of a single note has no steps.
    const ScoreDocument rests = line({60, 62, 64, 65, 67, 69, rest, rest, rest, rest, rest, rest, rest, rest, rest,
                                      rest, rest, 60});
    EXPECT_EQ(similar(rests, 0), std::nullopt);
}

TEST(FindSimilarPassage, ARunCutShortByTheEndCannotMatchAFullCandidateCompletely) {
    // The last three events repeat the first three; the candidate at 0 still holds six.
    const ScoreDocument document = line({60, 62, 64, 50, 40, 30, 70, 80, 90, 60, 62, 64});
    // Lengths 3 of 6 (0.5 x 0.45) and steps 2 of 5 (0.4 x 0.55): 0.445, just short.
    EXPECT_EQ(similar(document, 9), std::nullopt);
    EXPECT_EQ(similar(document, 9, 3), (PassageMatch{0, 1, 1.0, "100 percent interval-and-rhythm similarity"}));
}

}  // namespace
}  // namespace brisel
