// Planning a guided practice session, grading its answers, and its summary.
#include "brisel/practice/practice_session.hpp"
#include "support/fake_time.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace brisel {
namespace {
using test_support::ManualClock;
using ::testing::ElementsAre;
using Chunks = std::vector<std::vector<int>>;

std::chrono::system_clock::time_point pi_day() {
    using namespace std::chrono;
    return sys_days{year{2026} / March / 14} + hours{9} + minutes{26} + seconds{53};
}

struct EventSpec {
    int measure;
    std::string part = "Piano";
    int staff = 1;
    std::vector<int> pitches = {60};
    bool rest = false;
};

std::shared_ptr<const ScoreDocument> document_of(const std::vector<EventSpec>& specs) {
    auto document = std::make_shared<ScoreDocument>();
    document->title = "Study";
    for (const EventSpec& spec : specs) {
        ScoreEvent event;
        event.index = static_cast<int>(document->events.size());
        event.part_name = spec.part;
        event.part_index = spec.part == "Piano" ? 0 : 1;
        event.staff_number = spec.staff;
        event.voice_id = "1";
        event.measure_number = spec.measure;
        event.absolute_offset = event.index;
        event.duration_quarters = 1.0;
        event.pitches_midi = spec.rest ? std::vector<int>{} : spec.pitches;
        event.is_rest = spec.rest;
        document->events.push_back(event);
    }
    return document;
}

// Piano staves 1 and 2 and a flute, with a rest and an event without pitches.
std::shared_ptr<const ScoreDocument> ensemble() {
    return document_of({
        {1, "Piano", 1, {60}},        // 0
        {1, "Piano", 2, {48}},        // 1
        {1, "Flute", 1, {72}},        // 2
        {2, "Piano", 1, {}, true},    // 3 rest
        {2, "Piano", 1, {62, 65}},    // 4
        {2, "Piano", 2, {}},          // 5 no pitch
        {3, "Piano", 2, {43}},        // 6
        {3, "Flute", 1, {74}},        // 7
        {8, "Piano", 1, {64}},        // 8
        {12, "Piano", 1, {65}},       // 9
        {13, "Piano", 1, {67}},       // 10
    });
}

class PracticeSessionTest : public ::testing::Test {
protected:
    ManualClock clock{0.0, pi_day()};

    PracticeSession plan(std::shared_ptr<const ScoreDocument> document, int cursor, PracticeOptions options,
                         const std::vector<int>& rehearsal = {}) {
        const ScoreEvent current = document->event(cursor);
        return PracticeSession::create(std::move(document), current, options, rehearsal, clock);
    }
};

PracticeOptions options_with(std::string scope, std::string chunk_size = "4", bool from_cursor = false) {
    PracticeOptions options;
    options.scope = std::move(scope);
    options.chunk_size = std::move(chunk_size);
    options.start_from_cursor = from_cursor;
    return options;
}

TEST_F(PracticeSessionTest, EachScopeKeepsItsSoundingEventsInScoreOrder) {
    PracticeOptions range_backwards = options_with("measure_range");
    range_backwards.start_measure = 12;
    range_backwards.end_measure = 8;
    PracticeOptions range_forwards = range_backwards;
    range_forwards.start_measure = 8;
    range_forwards.end_measure = 12;
    PracticeOptions range_with_no_targets = range_backwards;
    range_with_no_targets.start_measure = range_with_no_targets.end_measure = 4;

    const struct {
        const char* what;
        PracticeOptions options;
        std::vector<int> rehearsal;
        std::vector<int> targets;
    } cases[] = {
        {"current staff", options_with("current_staff"), {}, {0, 4, 8, 9, 10}},
        {"current part", options_with("current_part"), {}, {0, 1, 4, 6, 8, 9, 10}},
        {"entire score", options_with("entire_score"), {}, {0, 1, 2, 4, 6, 7, 8, 9, 10}},
        {"other capitals", options_with("Current_Staff"), {}, {0, 1, 2, 4, 6, 7, 8, 9, 10}},
        {"unknown scope", options_with("whole"), {}, {0, 1, 2, 4, 6, 7, 8, 9, 10}},
        {"rehearsal", options_with("rehearsal"), {3, 12, 3}, {6, 7, 9}},
        {"rehearsal with no marks", options_with("rehearsal"), {}, {}},
        {"range given backwards", range_backwards, {}, {8, 9}},
        {"range given forwards", range_forwards, {}, {8, 9}},
        {"range without targets", range_with_no_targets, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PracticeSession session = plan(ensemble(), 0, c.options, c.rehearsal);
        EXPECT_EQ(session.target_indices, c.targets);
        EXPECT_EQ(session.options, c.options);
        EXPECT_EQ(session.started_at, "2026-03-14T09:26:53+00:00");
        if (c.targets.empty()) {
            EXPECT_TRUE(session.chunks.empty());
            EXPECT_FALSE(session.active());
            EXPECT_TRUE(session.current_chunk().empty());
            EXPECT_EQ(session.current_index(), std::nullopt);
            EXPECT_EQ(session.current_event(), nullptr);
        }
    }
}

TEST_F(PracticeSessionTest, StartingFromTheCursorRotatesTheTargets) {
    // Sounding events only at positions 10, 20, 40 and 50; rests elsewhere.
    std::vector<EventSpec> specs(60, EventSpec{1, "Piano", 1, {}, true});
    for (const int position : {10, 20, 40, 50}) specs[position] = EventSpec{position / 10, "Piano", 1, {60 + position / 10}};
    const auto document = document_of(specs);
    const std::pair<int, std::vector<int>> cases[] = {
        {40, {40, 50, 10, 20}}, {45, {50, 10, 20, 40}}, {55, {10, 20, 40, 50}}, {0, {10, 20, 40, 50}}, {10, {10, 20, 40, 50}},
    };
    for (const auto& [cursor, targets] : cases) {
        const auto session = plan(document, cursor, options_with("entire_score", "4", true));
        EXPECT_EQ(session.target_indices, targets) << "cursor at " << cursor;
    }
    EXPECT_THAT(plan(document, 45, options_with("entire_score", "4", false)).target_indices, ElementsAre(10, 20, 40, 50))
        << "without the option the score order stays";

    // The cursor may lie on another staff: practice starts at the first target after it.
    const auto on_flute = plan(ensemble(), 7, options_with("current_part", "4", true));
    EXPECT_THAT(on_flute.target_indices, ElementsAre(7, 2)) << "the flute's part alone, from the cursor";
    PracticeOptions range = options_with("measure_range", "4", true);
    range.start_measure = 1;
    range.end_measure = 3;
    EXPECT_THAT(plan(ensemble(), 5, range).target_indices, ElementsAre(6, 7, 0, 1, 2, 4));
}

TEST_F(PracticeSessionTest, ChunksAreSlicesOfTheChosenSize) {
    std::vector<EventSpec> specs(10, EventSpec{1});
    const auto document = document_of(specs);
    const std::vector<int> ten = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const Chunks singles = {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}};
    const std::pair<const char*, Chunks> cases[] = {
        {"4", {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9}}},
        {"1", singles},
        {"0", singles},
        {"-3", singles},
        {" 2 ", {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {8, 9}}},
        {"+5", {{0, 1, 2, 3, 4}, {5, 6, 7, 8, 9}}},
        {"100", {ten}},
        {"9223372036854775807", {ten}},
    };
    for (const auto& [size, chunks] : cases) EXPECT_EQ(PracticeSession::_make_chunks(*document, ten, size), chunks) << size;
    EXPECT_TRUE(PracticeSession::_make_chunks(*document, {}, "measure").empty());
    EXPECT_TRUE(PracticeSession::_make_chunks(*document, {}, "not a number").empty());
}

TEST_F(PracticeSessionTest, MeasureChunksFollowRunsOfOneMeasure) {
    // Targets whose measures are, in practice order, 5, 5, 6, 6, 6, 1 and 5.
    const auto document = document_of({{1}, {5}, {5}, {5}, {6}, {6}, {6}});
    const auto session = plan(document, 2, options_with("entire_score", "measure", true));
    EXPECT_THAT(session.target_indices, ElementsAre(2, 3, 4, 5, 6, 0, 1));
    EXPECT_EQ(session.chunks, (Chunks{{2, 3}, {4, 5, 6}, {0}, {1}}));
}

TEST_F(PracticeSessionTest, AChunkSizeThatIsNoWholeNumberStopsThePlanning) {
    for (const char* size : {"4.0", "", "four", "Measure", "4 targets"}) {
        EXPECT_THROW(plan(ensemble(), 0, options_with("entire_score", size)), std::invalid_argument) << size;
    }
    EXPECT_NO_THROW(plan(ensemble(), 0, options_with("rehearsal", "four"))) << "no targets, nothing to cut";
}

TEST_F(PracticeSessionTest, PositionsPastTheChunkEndReadAsItsLastTarget) {
    auto session = plan(ensemble(), 0, options_with("current_staff", "2"));
    ASSERT_EQ(session.chunks, (Chunks{{0, 4}, {8, 9}, {10}}));
    EXPECT_EQ(session.current_index(), 0);
    session.event_position = 7;
    EXPECT_EQ(session.current_index(), 4);
    ASSERT_NE(session.current_event(), nullptr);
    EXPECT_THAT(session.current_event()->pitches_midi, ElementsAre(62, 65));
    session.chunk_position = 3;
    EXPECT_FALSE(session.active());
    EXPECT_TRUE(session.current_chunk().empty());
}

// Measures 1, 1, 2, 2 and 3; the fourth target lists one note twice.
std::shared_ptr<const ScoreDocument> study() {
    return document_of({{1, "Piano", 1, {60}}, {1, "Piano", 1, {64, 67}}, {2, "Piano", 1, {62}},
                        {2, "Piano", 1, {65, 65}}, {3, "Piano", 1, {67}}});
}

struct Step {
    std::set<int> played;
    bool correct, completed_chunk, completed_session, retry_chunk;
    std::size_t chunk_after, event_after;
};

void run_script(PracticeSession& session, const std::vector<Step>& script) {
    for (std::size_t i = 0; i < script.size(); ++i) {
        SCOPED_TRACE("answer " + std::to_string(i + 1));
        const Step& step = script[i];
        const std::optional<int> target = session.current_index();
        const std::set<int> expected =
            target ? std::set<int>(session.document->event(*target).pitches_midi.begin(),
                                   session.document->event(*target).pitches_midi.end())
                   : std::set<int>{};
        const PracticeOutcome outcome = session.accept(step.played);
        EXPECT_EQ(outcome, (PracticeOutcome{step.correct, expected, step.played, step.completed_chunk,
                                            step.completed_session, step.retry_chunk}));
        EXPECT_EQ(session.chunk_position, step.chunk_after);
        EXPECT_EQ(session.event_position, step.event_after);
    }
}

TEST_F(PracticeSessionTest, TeacherModeAsksTheSameTargetAgainAfterAWrongAnswer) {
    PracticeOptions options = options_with("current_staff", "2");
    auto session = plan(study(), 0, options);
    ASSERT_EQ(session.chunks, (Chunks{{0, 1}, {2, 3}, {4}}));
    run_script(session, {
                            {{60}, true, false, false, false, 0, 1},
                            {{64}, false, false, false, false, 0, 1},          // a note missing
                            {{64, 67, 69}, false, false, false, false, 0, 1},  // a note too many
                            {{67, 64}, true, true, false, false, 1, 0},        // order does not matter
                            {{}, false, false, false, false, 1, 0},            // nothing played
                            {{74}, false, false, false, false, 1, 0},          // right name, wrong octave
                            {{62}, true, false, false, false, 1, 1},
                            {{65}, true, true, false, false, 2, 0},            // 65 listed twice counts once
                            {{67}, true, true, true, false, 3, 0},
                            {{67}, false, false, true, false, 3, 0},           // finished: not counted
                            {{60}, false, false, true, false, 3, 0},
                        });
    EXPECT_EQ(session.attempts, 9);
    EXPECT_EQ(session.correct_attempts, 5);
    EXPECT_EQ(session.retries, 4);
    EXPECT_EQ(session.completed_events, 5);
    EXPECT_EQ(session.longest_streak, 3);
    EXPECT_EQ(session.current_streak, 3);
    EXPECT_EQ(session.consecutive_failures, 0);
    EXPECT_EQ(session.measure_failures, (std::map<int, std::int64_t>{{1, 2}, {2, 2}}));
    EXPECT_FALSE(session.active());
    EXPECT_FALSE(session.reduce_current_chunk()) << "nothing to split once finished";
    EXPECT_TRUE(session.awaiting_input) << "the session never touches it";

    clock.advance(59.9);
    EXPECT_EQ(session.summary(),
              "Practice session complete. 5 score items completed in 59 seconds. 9 attempts, 56 percent correct, "
              "4 retries, and a longest streak of 3. Measures needing the most work: 1 with 2 mistakes, 2 with 2 mistakes.");
}

TEST_F(PracticeSessionTest, ListenAndRepeatRestartsTheChunkAndSplitsItWhenTooHard) {
    // Seven targets in measures 4 and 5; chunks of five and two.
    const auto document = document_of({{4, "Piano", 1, {60}}, {4, "Piano", 1, {62}}, {4, "Piano", 1, {64}},
                                       {5, "Piano", 1, {65}}, {5, "Piano", 1, {67}}, {5, "Piano", 1, {69}},
                                       {5, "Piano", 1, {71}}});
    PracticeOptions options = options_with("entire_score", "5");
    options.mode = "listen_repeat";
    auto session = plan(document, 0, options);
    ASSERT_EQ(session.chunks, (Chunks{{0, 1, 2, 3, 4}, {5, 6}}));

    run_script(session, {
                            {{60}, true, false, false, false, 0, 1},
                            {{61}, false, false, false, true, 0, 0},
                            {{61}, false, false, false, true, 0, 0},
                        });
    EXPECT_EQ(session.consecutive_failures, 2);
    EXPECT_TRUE(session.reduce_current_chunk());
    EXPECT_EQ(session.chunks, (Chunks{{0, 1}, {2, 3, 4}, {5, 6}}));
    EXPECT_EQ(session.event_position, 0u);
    EXPECT_EQ(session.consecutive_failures, 0);
    EXPECT_EQ(session.adaptive_splits, 1);
    EXPECT_THAT(session.target_indices, ElementsAre(0, 1, 2, 3, 4, 5, 6)) << "the targets stay as planned";

    run_script(session, {
                            {{60}, true, false, false, false, 0, 1},
                            {{62}, true, true, false, false, 1, 0},
                            {{64}, true, false, false, false, 1, 1},
                            {{60}, false, false, false, true, 1, 0},
                        });
    EXPECT_TRUE(session.reduce_current_chunk()) << "three targets split one and two";
    EXPECT_EQ(session.chunks, (Chunks{{0, 1}, {2}, {3, 4}, {5, 6}}));
    EXPECT_FALSE(session.reduce_current_chunk()) << "a single target cannot be split";
    EXPECT_EQ(session.chunks, (Chunks{{0, 1}, {2}, {3, 4}, {5, 6}}));
    EXPECT_EQ(session.adaptive_splits, 2);

    run_script(session, {
                            {{64}, true, true, false, false, 2, 0},
                            {{65}, true, false, false, false, 2, 1},
                            {{67}, true, true, false, false, 3, 0},
                            {{69}, true, false, false, false, 3, 1},
                            {{71}, true, true, true, false, 4, 0},
                        });
    EXPECT_EQ(session.completed_events, 9) << "targets answered again after a restart count again";
    EXPECT_EQ(session.attempts, 12);
    EXPECT_EQ(session.retries, 3);
    EXPECT_EQ(session.longest_streak, 5);
    EXPECT_EQ(session.measure_failures, (std::map<int, std::int64_t>{{4, 2}, {5, 1}}));
}

TEST_F(PracticeSessionTest, SplitsHalveTheChunkWithTheSmallerHalfFirst) {
    const std::pair<std::size_t, std::size_t> cases[] = {{2, 1}, {3, 1}, {4, 2}, {5, 2}, {8, 4}};
    for (const auto& [length, first_half] : cases) {
        std::vector<EventSpec> specs(length + 1, EventSpec{1});
        PracticeOptions options = options_with("entire_score", "1");
        auto session = plan(document_of(specs), 0, options);
        // One chunk of the whole length after the first single-target chunk.
        std::vector<int> long_chunk;
        for (std::size_t i = 1; i <= length; ++i) long_chunk.push_back(static_cast<int>(i));
        session.chunks = {{0}, long_chunk};
        session.chunk_position = 1;
        session.event_position = 1;
        ASSERT_TRUE(session.reduce_current_chunk()) << length;
        EXPECT_EQ(session.chunks[1].size(), first_half) << length;
        EXPECT_EQ(session.chunks[2].size(), length - first_half) << length;
        EXPECT_EQ(session.chunks[0], std::vector<int>{0});
        EXPECT_EQ(session.current_index(), 1);
    }
}

class SummaryTest : public PracticeSessionTest {
protected:
    PracticeSession session = plan(study(), 0, options_with("entire_score"));
};

TEST_F(SummaryTest, TheCompleteExampleReadsVerbatim) {
    session.completed_events = 12;
    session.attempts = 15;
    session.correct_attempts = 12;
    session.retries = 3;
    session.longest_streak = 7;
    session.adaptive_splits = 1;
    session.measure_failures = {{7, 1}, {4, 2}};
    clock.advance(125.0);
    EXPECT_EQ(session.summary(),
              "Practice session complete. 12 score items completed in 2 minutes 5 seconds. 15 attempts, 80 percent "
              "correct, 3 retries, and a longest streak of 7. Difficult chunks were reduced 1 time. Measures needing "
              "the most work: 4 with 2 mistakes, 7 with 1 mistake.");
}

TEST_F(SummaryTest, DurationsAccuracyAndTheHardestMeasures) {
    const std::pair<double, const char*> durations[] = {
        {0.0, "0 seconds"}, {59.0, "59 seconds"}, {61.0, "1 minute 1 second"}, {120.0, "2 minutes 0 seconds"},
        {3600.5, "60 minutes 0 seconds"},
    };
    for (const auto& [elapsed, text] : durations) {
        ManualClock at{0.0, pi_day()};
        PracticeSession later(session.document, session.options, session.target_indices, session.chunks, at);
        at.advance(elapsed);
        EXPECT_THAT(later.summary(), ::testing::StartsWith("Practice session complete. 0 score items completed in " +
                                                           std::string(text) + ". "));
    }

    EXPECT_EQ(session.accuracy(), 0.0);
    EXPECT_EQ(session.summary(),
              "Practice session complete. 0 score items completed in 0 seconds. 0 attempts, 0 percent correct, "
              "0 retries, and a longest streak of 0.");
    session.attempts = 8;
    session.correct_attempts = 5;
    EXPECT_EQ(session.accuracy(), 62.5);
    EXPECT_THAT(session.summary(), ::testing::HasSubstr(" 8 attempts, 62 percent correct, "));
    session.correct_attempts = 7;
    EXPECT_THAT(session.summary(), ::testing::HasSubstr(" 8 attempts, 88 percent correct, "));

    session.measure_failures = {{7, 1}, {9, 2}, {4, 3}, {2, 2}};
    EXPECT_THAT(session.summary(),
                ::testing::EndsWith(". Measures needing the most work: 4 with 3 mistakes, 2 with 2 mistakes, 9 with 2 mistakes."));
}

TEST_F(SummaryTest, ElapsedTimeReadsTheStartTextAndNeverGoesNegative) {
    clock.advance(90.75);
    EXPECT_EQ(session.elapsed_seconds(), 90);
    session.started_at = "2026-03-14T11:26:00+02:00";  // the same instant as 09:26:00 UTC
    EXPECT_EQ(session.elapsed_seconds(), 143);
    session.started_at = "2026-03-14T09:30:00.000000+00:00";  // after now: the clock was set back
    EXPECT_EQ(session.elapsed_seconds(), 0);
    for (const char* unreadable : {"", "yesterday", "2026-02-30T09:00:00+00:00", "2026-03-14T09:26:00+00:00 "}) {
        session.started_at = unreadable;
        EXPECT_EQ(session.elapsed_seconds(), 0) << unreadable;
    }
    EXPECT_THAT(session.summary(), ::testing::HasSubstr(" completed in 0 seconds. "));
}

}  // namespace
}  // namespace brisel
