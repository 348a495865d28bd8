// Live keyboard notes and the SoundFont audition, against a recording synthesizer.
#include "brisel/sound/playback.hpp"
#include "player_fixture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace brisel {
namespace {
using namespace playback_test;
using ::testing::Contains;

using LiveTest = PlayerFixture<SteppingClock>;
using LockstepLiveTest = PlayerFixture<LockstepClock>;

// Both arguments are cut to whole numbers and then clamped: 60.9 becomes 60, 128 becomes 127 and
// -1 becomes 0. Velocity stops at 1 instead of 0, because in MIDI a note on with velocity 0 means
// note off.
TEST_F(LiveTest, ValuesAreTruncatedAndKeptInRange) {
    load();
    const struct {
        double note, velocity;
        const char* sent;
    } cases[] = {
        {128, 90, "0 on 16 127 90"}, {-1, 90, "0 on 16 0 90"},   {60.9, 90, "0 on 16 60 90"},
        {60, 0, "0 on 16 60 1"},     {60, 200, "0 on 16 60 127"}, {60, 63.7, "0 on 16 60 63"},
    };
    // The first live note also selects the channel's program. It is sent and dropped here so that
    // each case below logs its note on alone.
    player.live_note_on(60);
    engine->log->take();
    for (const auto& c : cases) {
        player.live_note_on(c.note, c.velocity);
        EXPECT_EQ(engine->log->take(), std::vector<std::string>{c.sent}) << c.note << " " << c.velocity;
    }
    // Note offs get the same clamp as note ons, so a key struck out of range is released under the
    // number it was struck with: 200 gives 127 both times.
    player.live_note_off(200);
    player.live_note_off(-5.5);
    player.live_sustain(true);
    player.live_sustain(false);
    EXPECT_EQ(engine->log->take(),
              (std::vector<std::string>{"0 off 16 127", "0 off 16 0", "0 cc 16 64 127", "0 cc 16 64 0"}));

    // A value that is no number at all is refused before anything is sent.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(player.live_note_on(nan), std::invalid_argument);
    EXPECT_THROW(player.live_note_on(60, std::numeric_limits<double>::infinity()), std::invalid_argument);
    EXPECT_THROW(player.live_note_off(nan), std::invalid_argument);
    EXPECT_TRUE(engine->log->take().empty());
}

TEST_F(LiveTest, AProgramIsSelectedOnlyWhenTheLiveChannelsProgramChanges) {
    load();
    // Program 0 still has to be selected here, since a load sets it on channel 0 and not on
    // channel 16. The third note repeats program 40 and so sends no selection.
    player.live_note_on(60, 90, 0);
    player.live_note_on(62, 90, 40);
    player.live_note_on(64, 90, 40);
    EXPECT_EQ(engine->log->take(),
              (std::vector<std::string>{"0 program 16 0 0", "0 on 16 60 90", "0 program 16 0 40", "0 on 16 62 90",
                                        "0 on 16 64 90"}));
}

TEST_F(LiveTest, APercussionChannelWithoutBank128FallsBackToBank0) {
    engine->behaviour.percussion_bank_throws = true;
    load();
    // Percussion first asks for its kit in bank 128. The engine refuses that bank, so the player
    // selects the same program in bank 0.
    player.play_events({note_event(0, 0, 1, {38}, PERCUSSION_CHANNEL, 0)});
    player.wait_for_worker();
    EXPECT_THAT(engine->log->take(), Contains("0 program 9 0 0"));
}

// A key struck while a score plays sounds with the live instrument on a
// channel of its own: the violin part goes on as a violin.
TEST_F(LockstepLiveTest, AKeyStruckDuringAPlayLeavesEveryPartsInstrument) {
    load();
    std::vector<ScoreEvent> score;
    for (int channel = 0; channel < 16; ++channel) {
        // A different program for nearly every channel, 43 on channel 3 for instance, so that a
        // live note changing a part's instrument would force a fresh selection.
        const int program = channel == PERCUSSION_CHANNEL ? 0 : 40 + channel;
        score.push_back(note_event(2 * channel, 0, 1, {60}, channel, program));
        score.push_back(note_event(2 * channel + 1, 1, 1, {62}, channel, program));
    }
    // At 60 beats per minute a beat lasts one second, which puts the second note of every channel
    // at 1 s.
    player.play_events(score, {.bpm = 60});
    clock->advance_to(0);
    // Drops the opening stop, the sixteen program selections and the first notes. What is logged
    // from here on comes after the key.
    engine->log->take();
    player.live_note_on(72, 100, 0);  // the piano of the live instrument
    player.live_note_off(72);
    clock->advance_to(1);
    player.stop();
    player.wait_for_worker();
    std::vector<std::string> after_the_key;
    // Keeps program selections and note ons. Note offs and the control changes of the final stop
    // say nothing about instruments.
    for (const std::string& call : engine->log->take())
        if (call.find("program") != std::string::npos || call.find(" on ") != std::string::npos)
            after_the_key.push_back(call);
    std::vector<std::string> expected{"0 program 16 0 0", "0 on 16 72 100"};
    for (int channel = 0; channel < 16; ++channel) expected.push_back("1 on " + std::to_string(channel) + " 62 95");
    EXPECT_EQ(after_the_key, expected) << "no part's program is selected again";
}

TEST_F(LiveTest, WithoutASoundFontOnlyTheNoteOnComplains) {
    try {
        // Releasing a key or the pedal with nothing loaded is silently ignored, while a note on
        // throws: the player would otherwise press keys and hear no reason for the silence.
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
    // Discards what was logged up to the refused note, so that the next check sees the stop alone.
    engine->log->take();
    player.stop();  // would hang if the lock were still held by a lost owner
    EXPECT_EQ(engine->log->take(), silence_at("0"));
}

TEST_F(LiveTest, TheAuditionPlaysAnArpeggioThenAChord) {
    load();
    player.live_note_on(60, 90, 40);  // the audition puts the live channel back on program 0
    engine->log->take();
    player.preview();
    player.wait_for_worker();
    // Four notes of 0.28 s at velocity 92 take 4 x 0.28 = 1.12 s. The chord follows at velocity 82
    // and lasts 0.8 s, to 1.92.
    EXPECT_EQ(engine->log->take(),
              concat(silence_at("0"),
                     {"0 program 16 0 0", "0 on 16 60 92", "0.28 off 16 60", "0.28 on 16 64 92", "0.56 off 16 64",
                      "0.56 on 16 67 92", "0.84 off 16 67", "0.84 on 16 72 92", "1.12 off 16 72", "1.12 on 16 60 82",
                      "1.12 on 16 64 82", "1.12 on 16 67 82", "1.92 off 16 60", "1.92 off 16 64", "1.92 off 16 67"}));
    // The live channel is recorded at program 0: a live note with it selects nothing.
    player.live_note_on(60);
    EXPECT_EQ(engine->log->take(), std::vector<std::string>{"1.92 on 16 60 90"});
}

TEST_F(LiveTest, StopCutsTheAudition) {
    load();
    const struct {
        const char* what;
        // Seconds from the start of the audition: 0.4 lies within the second note, 0.28 to 0.56,
        // and 1.5 within the chord, 1.12 to 1.92.
        double stop_at;
        std::vector<std::string> before_the_stop;
    } cases[] = {
        {"between two arpeggio notes", 0.4,
         {"0 program 16 0 0", "0 on 16 60 92", "0.28 off 16 60", "0.28 on 16 64 92"}},
        {"during the chord", 1.5,
         {"0 program 16 0 0", "0 on 16 60 92", "0.28 off 16 60", "0.28 on 16 64 92", "0.56 off 16 64", "0.56 on 16 67 92",
          "0.84 off 16 67", "0.84 on 16 72 92", "1.12 off 16 72", "1.12 on 16 60 82", "1.12 on 16 64 82",
          "1.12 on 16 67 82"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clock->rewind();
        // The stop is registered before the audition starts because the stepping clock runs on by
        // itself. The program is selected in both passes, although the first already left the
        // channel at 0: an audition does not rely on the recorded program.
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
    // Each audition's worker first waits for the run before it: the clock
    // moves on once the audition has struck its first note.
    const auto struck = [&](const std::string& call) {
        return test_support::eventually([&] {
            const std::vector<std::string> calls = engine->log->entries();
            return std::find(calls.begin(), calls.end(), call) != calls.end();
        });
    };
    player.preview();
    ASSERT_TRUE(struck("0 on 16 60 92"));
    // The first arpeggio note lasts until 0.28, so at 0.1 it is still sounding. The second
    // audition's stop silences it, and no note off follows.
    clock->advance_to(0.1);
    player.preview();
    ASSERT_TRUE(struck("0.1 on 16 60 92"));
    clock->advance_to(0.2);
    player.stop();
    player.wait_for_worker();
    // Two silences stand at 0: one opens the play, the other opens the first audition and cuts the
    // held note 48.
    EXPECT_EQ(engine->log->take(),
              concat(concat(concat(concat(concat(silence_at("0"), {"0 program 0 0 0", "0 on 0 48 95"}), silence_at("0")),
                                   {"0 program 16 0 0", "0 on 16 60 92"}),
                            concat(silence_at("0.1"), {"0.1 program 16 0 0", "0.1 on 16 60 92"})),
                     silence_at("0.2")));
}

}  // namespace
}  // namespace brisel
