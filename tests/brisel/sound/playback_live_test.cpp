// Live keyboard notes and the SoundFont audition, against a recording synthesizer.
#include "brisel/sound/playback.hpp"
#include "player_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace brisel {
namespace {
using namespace playback_test;

using LiveTest = PlayerFixture<SteppingClock>;
using LockstepLiveTest = PlayerFixture<LockstepClock>;

TEST_F(LiveTest, ValuesAreTruncatedAndKeptInRange) {
    load();
    const struct {
        double note, velocity, channel;
        const char* sent;
    } cases[] = {
        {128, 90, 0, "0 on 0 127 90"}, {-1, 90, 0, "0 on 0 0 90"},   {60.9, 90, 0, "0 on 0 60 90"},
        {60, 0, 0, "0 on 0 60 1"},     {60, 200, 0, "0 on 0 60 127"}, {60, 90, 16, "0 on 15 60 90"},
        {60, 90, -3, "0 on 0 60 90"},  {60, 63.7, 2.9, "0 on 2 60 63"},
    };
    player.live_note_on(60, 90, 15, 0);
    player.live_note_on(60, 90, 2, 0);
    engine->log->take();
    for (const auto& c : cases) {
        player.live_note_on(c.note, c.velocity, c.channel);
        EXPECT_EQ(engine->log->take(), std::vector<std::string>{c.sent}) << c.note << " " << c.velocity << " " << c.channel;
    }
    player.live_note_off(200, 20);
    player.live_note_off(-5.5, 0.5);
    player.live_sustain(true, 3.9);
    player.live_sustain(false, -1);
    EXPECT_EQ(engine->log->take(),
              (std::vector<std::string>{"0 off 15 127", "0 off 0 0", "0 cc 3 64 127", "0 cc 0 64 0"}));

    // A value that is no number at all is refused before anything is sent.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(player.live_note_on(nan), std::invalid_argument);
    EXPECT_THROW(player.live_note_on(60, std::numeric_limits<double>::infinity()), std::invalid_argument);
    EXPECT_THROW(player.live_note_off(60, nan), std::invalid_argument);
    EXPECT_THROW(player.live_sustain(true, nan), std::invalid_argument);
    EXPECT_TRUE(engine->log->take().empty());
}

TEST_F(LiveTest, AProgramIsSelectedOnlyWhenTheChannelsProgramChanges) {
    load();
    player.live_note_on(60, 90, 0, 0);
    player.live_note_on(62, 90, 0, 40);
    player.live_note_on(64, 90, 0, 40);
    player.live_note_on(38, 100, 9, 0);
    player.live_note_on(40, 100, 9, 0);
    EXPECT_EQ(engine->log->take(),
              (std::vector<std::string>{"0 on 0 60 90", "0 program 0 0 40", "0 on 0 62 90", "0 on 0 64 90",
                                        "0 program 9 128 0", "0 on 9 38 100", "0 on 9 40 100"}));
}

TEST_F(LiveTest, APercussionChannelWithoutBank128FallsBackToBank0) {
    engine->behaviour.percussion_bank_throws = true;
    load();
    player.live_note_on(38, 100, 9, 0);
    player.live_note_on(38, 100, 9, 0);
    EXPECT_EQ(engine->log->take(), (std::vector<std::string>{"0 program 9 0 0", "0 on 9 38 100", "0 on 9 38 100"}));
}

TEST_F(LiveTest, WithoutASoundFontOnlyTheNoteOnComplains) {
    try {
        player.live_note_on(60);
        FAIL() << "sounded";
    } catch (const PlaybackError& error) {
        EXPECT_STREQ(error.what(), "Choose a SoundFont before using a MIDI keyboard.");
    }
    player.live_note_off(60);
    player.live_sustain(true);
    EXPECT_TRUE(engine->log->take().empty());
}

TEST_F(LiveTest, ASynthesizerErrorReachesTheCallerAndTheLockIsFreed) {
    engine->behaviour.note_on_throws = true;
    load();
    EXPECT_THROW(player.live_note_on(60), std::runtime_error);
    player.stop();  // would hang if the lock were still held by a lost owner
    EXPECT_EQ(engine->log->take().size(), 32u);
}

TEST_F(LiveTest, TheAuditionPlaysAnArpeggioThenAChord) {
    load();
    player.live_note_on(60, 90, 0, 40);  // the audition puts channel 0 back on program 0
    engine->log->take();
    player.preview();
    player.wait_for_worker();
    EXPECT_EQ(engine->log->take(),
              concat(silence_at("0"),
                     {"0 program 0 0 0", "0 on 0 60 92", "0.28 off 0 60", "0.28 on 0 64 92", "0.56 off 0 64",
                      "0.56 on 0 67 92", "0.84 off 0 67", "0.84 on 0 72 92", "1.12 off 0 72", "1.12 on 0 60 82",
                      "1.12 on 0 64 82", "1.12 on 0 67 82", "1.92 off 0 60", "1.92 off 0 64", "1.92 off 0 67"}));
    // Channel 0 is recorded at program 0: a live note on it selects nothing.
    player.live_note_on(60);
    EXPECT_EQ(engine->log->take(), std::vector<std::string>{"1.92 on 0 60 90"});
}

TEST_F(LiveTest, StopCutsTheAudition) {
    load();
    const struct {
        const char* what;
        double stop_at;
        std::vector<std::string> before_the_stop;
    } cases[] = {
        {"between two arpeggio notes", 0.4,
         {"0 program 0 0 0", "0 on 0 60 92", "0.28 off 0 60", "0.28 on 0 64 92"}},
        {"during the chord", 1.5,
         {"0 program 0 0 0", "0 on 0 60 92", "0.28 off 0 60", "0.28 on 0 64 92", "0.56 off 0 64", "0.56 on 0 67 92",
          "0.84 off 0 67", "0.84 on 0 72 92", "1.12 off 0 72", "1.12 on 0 60 82", "1.12 on 0 64 82",
          "1.12 on 0 67 82"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clock->rewind();
        clock->at(c.stop_at, [this] { player.stop(); });
        player.preview();
        player.wait_for_worker();
        // Nothing of the phrase sounds after the stop, and the worker sends no note off of its own.
        EXPECT_EQ(engine->log->take(),
                  concat(concat(silence_at("0"), c.before_the_stop), silence_at(general_number(c.stop_at))));
    }
}

TEST_F(LiveTest, WithoutASoundFontThereIsNoAudition) {
    try {
        player.preview();
        FAIL() << "auditioned";
    } catch (const PlaybackError& error) {
        EXPECT_STREQ(error.what(), "No SoundFont is loaded.");
    }
}

TEST_F(LockstepLiveTest, TheAuditionStopsWhatPlaysAndStartsAgainWhenAskedTwice) {
    load();
    player.play_events({note_event(0, 0, 8, {48})});
    clock->advance_to(0);
    player.preview();
    clock->advance_to(0);  // the audition has struck its first note and waits
    clock->advance_to(0.1);
    player.preview();
    clock->advance_to(0.1);
    clock->advance_to(0.2);
    player.stop();
    player.wait_for_worker();
    EXPECT_EQ(engine->log->take(),
              concat(concat(concat(concat(concat(silence_at("0"), {"0 program 0 0 0", "0 on 0 48 95"}), silence_at("0")),
                                   {"0 program 0 0 0", "0 on 0 60 92"}),
                            concat(silence_at("0.1"), {"0.1 program 0 0 0", "0.1 on 0 60 92"})),
                     silence_at("0.2")));
}

}  // namespace
}  // namespace brisel
