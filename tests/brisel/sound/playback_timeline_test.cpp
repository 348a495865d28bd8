// The timeline alone: when each event starts, when each note is struck and
// released, and where the pass ends.
#include "brisel/sound/playback_timeline.hpp"
#include "fake_synthesizer.hpp"

#include <gtest/gtest.h>

namespace brisel {
namespace {
using playback_test::note_event;
using playback_test::rest_event;

// The times of the groups, and what each holds, as short texts.
std::vector<std::string> describe(const std::vector<ScoreEvent>& events, const Timeline& timeline) {
    std::vector<std::string> lines;
    for (const auto& group : timeline.groups) {
        std::string line = general_number(group.time) + ":";
        for (const auto& off : group.off) line += " off" + std::to_string(off.note);
        for (const auto& on : group.on) line += " on" + std::to_string(on.note);
        for (std::size_t position : group.position) line += " @" + std::to_string(events[position].index);
        lines.push_back(line);
    }
    return lines;
}

TEST(Timeline, GroupsByExactTime) {
    const struct {
        const char* what;
        std::vector<ScoreEvent> events;
        double bpm;
        std::optional<double> fixed_duration;
        std::vector<std::string> groups;
        double end_time;
    } cases[] = {
        {"a chord is one group, struck in pitch order",
         {note_event(0, 0, 1, {60, 64, 67})}, 120, {}, {"0: on60 on64 on67 @0", "0.5: off60 off64 off67"}, 0.5},
        {"events starting together share a group",
         {note_event(7, 2, 1, {60}), note_event(4, 2, 2, {48})}, 120, {}, {"0: on60 on48 @7 @4", "0.5: off60", "1: off48"}, 1.0},
        {"a leading rest is reported and delays the first note",
         {rest_event(0, 0, 1), note_event(1, 1, 1, {62})}, 120, {}, {"0: @0", "0.5: on62 @1", "1: off62"}, 1.0},
        {"a trailing rest extends the end",
         {note_event(0, 0, 1, {62}), rest_event(1, 1, 2)}, 120, {}, {"0: on62 @0", "0.5: off62 @1"}, 1.5},
        {"a tempo below 1 counts as 1", {note_event(0, 0, 1, {60}), note_event(1, 1, 1, {62})}, 0.5, {},
         {"0: on60 @0", "60: off60 on62 @1", "120: off62"}, 120},
        {"a tempo of 0 too", {note_event(0, 0, 0.5, {60})}, 0, {}, {"0: on60 @0", "30: off60"}, 30},
        {"a very short note sounds at least 0.03 s, the next still starts on time",
         {note_event(0, 0, 0.0625, {60}), note_event(1, 0.0625, 1, {62})}, 200, {},
         {"0: on60 @0", "0.01875: on62 @1", "0.03: off60", "0.31875: off62"}, 0.31875},
        {"a fixed length replaces every length, with no minimum",
         {note_event(0, 0, 4, {60}), note_event(1, 4, 0.01, {62})}, 120, 0.25,
         {"0: on60 @0", "0.25: off60", "2: on62 @1", "2.25: off62"}, 2.25},
        {"a fixed length of 0 releases where it strikes", {note_event(0, 0, 1, {60})}, 120, 0.0, {"0: off60 on60 @0"}, 0},
        {"the same pitch back to back is released and struck again",
         {note_event(0, 0, 1, {60}), note_event(1, 1, 1, {60})}, 120, {}, {"0: on60 @0", "0.5: off60 on60 @1", "1: off60"}, 1},
        {"times count from the earliest event of the list",
         {note_event(3, 10, 1, {60}), rest_event(2, 8, 1)}, 60, {}, {"0: @2", "2: on60 @3", "3: off60"}, 3},
        {"a tempo change inside the list is not applied: one tempo for all",
         {note_event(0, 0, 1, {60}), note_event(1, 100, 1, {60})}, 60, {}, {"0: on60 @0", "1: off60", "100: on60 @1", "101: off60"}, 101},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Timeline timeline = build_timeline(c.events, c.bpm, c.fixed_duration);
        EXPECT_EQ(describe(c.events, timeline), c.groups);
        EXPECT_DOUBLE_EQ(timeline.end_time, c.end_time);
    }
}

TEST(Timeline, NothingSoundingGivesNoTimeline) {
    for (const auto& events : {std::vector<ScoreEvent>{}, std::vector<ScoreEvent>{rest_event(0, 0, 4)},
                               std::vector<ScoreEvent>{note_event(0, 0, 1, {})}}) {
        const Timeline timeline = build_timeline(events);
        EXPECT_TRUE(timeline.groups.empty());
        EXPECT_EQ(timeline.end_time, 0.0);
        EXPECT_FALSE(timeline_sounds(events));
    }
}

TEST(Timeline, OneSoundingEventAnywhereMakesTheListSound) {
    // Rests before and after, and a note without pitches, do not hide it.
    const std::vector<ScoreEvent> events = {rest_event(0, 0, 1), note_event(1, 1, 1, {}), note_event(2, 2, 1, {60}),
                                            rest_event(3, 3, 1)};
    EXPECT_TRUE(timeline_sounds(events));
    EXPECT_FALSE(build_timeline(events).groups.empty());
    // A part of the list, as the window hands over the rest of a score from the cursor.
    EXPECT_TRUE(timeline_sounds(std::span(events).subspan(2)));
    EXPECT_FALSE(timeline_sounds(std::span(events).subspan(3)));
}

TEST(Timeline, AnEndThatRoundsPastTheNextStartIsItsOwnGroup) {
    // At 100 bpm the first note ends at 1.25 x 0.6 + 0.25 x 0.6 = 0.9, the next starts at 1.5 x 0.6 = 0.8999…
    const std::vector<ScoreEvent> events = {rest_event(0, 0, 1.25), note_event(1, 1.25, 0.25, {60}),
                                            note_event(2, 1.5, 0.25, {60})};
    const Timeline timeline = build_timeline(events, 100);
    ASSERT_EQ(timeline.groups.size(), 5u);
    EXPECT_LT(timeline.groups[2].time, timeline.groups[3].time);
    EXPECT_EQ(timeline.groups[2].on, (std::vector<TimedNote>{{2, 60}}));
    EXPECT_EQ(timeline.groups[3].off, (std::vector<TimedNote>{{1, 60}}));
}

TEST(Timeline, TheReportedEventIsTheOneWithTheSmallestIndex) {
    const std::vector<ScoreEvent> events = {note_event(7, 0, 1, {60}), note_event(4, 0, 1, {64}),
                                            note_event(4, 0, 1, {67})};
    const Timeline timeline = build_timeline(events);
    EXPECT_EQ(representative(events, timeline.groups[0]), 1u);
    EXPECT_EQ(representative(events, timeline.groups[1]), std::nullopt);
}

}  // namespace
}  // namespace brisel
