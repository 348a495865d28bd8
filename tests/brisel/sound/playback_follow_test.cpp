// Position and completion reports reach the main thread only while their
// play is the current one.
#include "brisel/sound/playback_follow.hpp"
#include "fake_synthesizer.hpp"
#include "player_fixture.hpp"
#include "support/fake_time.hpp"

#include <gtest/gtest.h>

namespace brisel {
namespace {
using namespace playback_test;

TEST(PlaybackFollower, ReportsOfAnOlderPlayAreDropped) {
    test_support::QueuedPoster poster;
    AliveToken alive = make_alive_token();
    PlaybackFollower follower(poster, alive);
    std::vector<std::string> seen;

    const auto first = follower.raise();
    auto first_positions = follower.positions(first, [&](const ScoreEvent& e) { seen.push_back("1:" + std::to_string(e.index)); });
    auto first_completion = follower.completion(first, [&] { seen.push_back("1:done"); });
    first_positions(note_event(4, 0, 1, {60}));
    EXPECT_TRUE(seen.empty()) << "nothing runs on the worker's thread";
    poster.run_all();
    EXPECT_EQ(seen, std::vector<std::string>{"1:4"});

    // A report already queued when the next play starts is dropped when it arrives.
    first_positions(note_event(5, 0, 1, {60}));
    const auto second = follower.raise();
    auto second_positions = follower.positions(second, [&](const ScoreEvent& e) { seen.push_back("2:" + std::to_string(e.index)); });
    first_completion();
    second_positions(note_event(9, 0, 1, {60}));
    poster.run_all();
    EXPECT_EQ(seen, (std::vector<std::string>{"1:4", "2:9"}));

    // Stop raises the generation too; and once the receiver is gone nothing runs.
    second_positions(note_event(10, 0, 1, {60}));
    follower.raise();
    poster.run_all();
    const auto third = follower.current();
    follower.completion(third, [&] { seen.push_back("3:done"); })();
    alive.reset();
    poster.run_all();
    EXPECT_EQ(seen, (std::vector<std::string>{"1:4", "2:9"}));
}

// The window that holds the follower may be torn down before its player is
// closed (Ctrl+C ends the event loop without the close handler): a worker
// still reporting then must touch nothing of the follower.
TEST(PlaybackFollower, ReportsAfterTheFollowerWentAreDropped) {
    test_support::QueuedPoster poster;
    AliveToken alive = make_alive_token();
    auto follower = std::make_unique<PlaybackFollower>(poster, alive);
    bool ran = false;
    const auto generation = follower->raise();
    const PositionCallback positions = follower->positions(generation, [&](const ScoreEvent&) { ran = true; });
    const CompletionCallback completion = follower->completion(generation, [&] { ran = true; });
    positions(note_event(0, 0, 1, {60}));  // queued while everything lives

    alive.reset();
    follower.reset();
    positions(note_event(1, 1, 1, {62}));
    completion();
    poster.run_all();
    EXPECT_FALSE(ran);
}

using FollowedPlayTest = PlayerFixture<SteppingClock>;

TEST_F(FollowedPlayTest, AFollowedPlayPostsEachPositionThenItsCompletion) {
    test_support::QueuedPoster poster;
    AliveToken alive = make_alive_token();
    PlaybackFollower follower(poster, alive);
    std::vector<std::string> seen;
    load();
    const auto generation = follower.raise();
    player.play_events({note_event(0, 0, 1, {60}), note_event(1, 1, 1, {62, 65}), rest_event(2, 2, 1)},
                       {.on_complete = follower.completion(generation, [&] { seen.push_back("done"); }),
                        .on_position = follower.positions(generation, [&](const ScoreEvent& e) {
                            seen.push_back(std::to_string(e.index));
                        })});
    player.wait_for_worker();
    EXPECT_EQ(poster.run_all(), 4u);
    EXPECT_EQ(seen, (std::vector<std::string>{"0", "1", "2", "done"}));
}

}  // namespace
}  // namespace brisel
