// What the playback commands of the main window sound: the frame's player on
// the real FluidSynth with TimGM6mb, rendered into memory block by block on
// a clock that moves in lockstep with the blocks.
#include "brisel/ui/main_frame.hpp"
#include "brisel/sound/fluidsynth_render.hpp"
#include "support/ui/main_frame_fixture.hpp"
#include "support/ui/wx_test_environment.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace brisel {
namespace {
using test_support::inside;

using namespace playback_test;

class MainFramePlaybackSound : public test_support::MainFrameTest, protected BlockRenderer {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(TIMGM6MB)) << "the timgm6mb-soundfont package is needed";
        harness.player_engine = engine;
        harness.player_clock = clock;
        make_frame().Show();
        inside(frame).player->load_soundfont(TIMGM6MB);
        load(fixture("two_hands.musicxml"));  // measure 1: four quarter notes on each staff, no tempo mark
    }
    void press(int code) {
        wxKeyEvent key(wxEVT_CHAR_HOOK);
        key.m_keyCode = code;
        key.m_uniChar = code < 128 ? std::tolower(code) : 0;
        key.SetEventObject(inside(frame).score_navigator);
        inside(frame).score_navigator->GetEventHandler()->ProcessEvent(key);
    }
    static double loudest(const std::vector<double>& blocks) { return *std::max_element(blocks.begin(), blocks.end()); }
    static double quietest(const std::vector<double>& blocks) { return *std::min_element(blocks.begin(), blocks.end()); }
};

TEST_F(MainFramePlaybackSound, MeasureOneAtHalfSpeedSoundsFourSecondsThenStops) {
    inside(frame).playback_speed = 0.5;
    press('B');
    const auto measure = play_until(4.0);
    // The half notes fade as a piano's do; every quarter of a second is heard.
    for (std::size_t window = 0; window < measure.size(); window += 25) {
        const std::vector<double> part(measure.begin() + window, measure.begin() + std::min(window + 25, measure.size()));
        EXPECT_GT(loudest(part), AUDIBLE) << "at " << window * BLOCK_SECONDS << " s";
    }
    // The play ends by itself at 4 s: the worker waits no more.
    clock->finish();
    clock->advance_to(4.0);
    inside(frame).player->wait_for_worker();
    std::vector<double> after;
    for (int i = 0; i < 200; ++i) after.push_back(render_block());
    // The released notes die away within their release; nothing sounds again.
    for (std::size_t i = 80; i < after.size(); ++i) EXPECT_LT(after[i], SILENT) << "at " << 4.0 + i * BLOCK_SECONDS << " s";
    EXPECT_TRUE(std::is_sorted(after.rbegin(), after.rend())) << "only fading after the end";
    EXPECT_TRUE(test_support::run_events_until([&] { return !inside(frame)._braille_paused_for_play; }))
        << "the play's completion reached the window";
}

TEST_F(MainFramePlaybackSound, ALoopSoundsIntoItsSecondPassAndEscapeSilencesIt) {
    press('L');
    const auto first_pass = play_until(2.0);
    EXPECT_TRUE(test_support::run_events_until([&] { return inside(frame).current_index == 3; }))
        << "the cursor followed to the measure's last beat (D5 and G2)";
    const auto second_pass = play_until(2.5);
    EXPECT_GT(quietest(first_pass), AUDIBLE);
    EXPECT_GT(quietest(second_pass), AUDIBLE) << "the measure starts again after its 2 s";
    EXPECT_TRUE(test_support::run_events_until([&] { return inside(frame).current_index == 0; }))
        << "the cursor followed the second pass back to the measure's start";
    new_speech();
    press(WXK_ESCAPE);
    EXPECT_THAT(new_speech(), ::testing::ElementsAre("Playback stopped. | general")) << "a sounding loop stopped";
    inside(frame).player->wait_for_worker();
    render_block();
    for (int i = 1; i < 50; ++i) EXPECT_LT(render_block(), SILENT) << "block " << i << " after Escape";
}

}  // namespace
}  // namespace brisel
