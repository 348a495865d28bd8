// The player over the real FluidSynth with Debian's TimGM6mb SoundFont:
// loading, its failures, and what is actually heard, rendered into memory
// block by block while the test moves the playback clock.
#include "brisel/sound/playback.hpp"
#include "brisel/sound/playback_fluidsynth.hpp"
#include "fake_synthesizer.hpp"
#include "fluidsynth_render.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace brisel {
namespace {
namespace fs = std::filesystem;
using namespace playback_test;
using test_support::TempDir;

const fs::path SOUNDFONT = TIMGM6MB;

TEST(FluidSynth, TheFileDriverLoadsTheSoundFontAndThePlayerIsReady) {
    TempDir dir;
    auto engine = std::make_shared<FluidSynthEngine>(FluidSynthOptions{
        .audio_drivers = {"file"}, .text_settings = {{"audio.file.name", (dir / "out.wav").string()}}});
    FluidSynthPlayer player(engine);
    player.load_soundfont(SOUNDFONT);
    EXPECT_TRUE(player.ready());
    EXPECT_EQ(player.current_soundfont(), fs::canonical(SOUNDFONT));
    player.live_note_on(60);
    player.close();
    EXPECT_FALSE(player.ready());
    EXPECT_TRUE(fs::exists(dir / "out.wav"));
}

TEST(FluidSynth, FailuresNameWhatFailedAndLeaveThePlayerEmpty) {
    TempDir dir;
    test_support::write_file(dir / "notes.sf2", "These are my notes, not a SoundFont.");
    const struct {
        const char* what;
        std::vector<std::string> drivers;
        fs::path soundfont;
        std::string message;
    } cases[] = {
        {"no driver starts", {"no-such-driver", "nor-this-one"}, SOUNDFONT,
         "FluidSynth could not start the no-such-driver or nor-this-one audio driver."},
        {"not a SoundFont", {}, dir / "notes.sf2", "FluidSynth could not load " + (dir / "notes.sf2").string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FluidSynthPlayer player(std::make_shared<FluidSynthEngine>(FluidSynthOptions{.audio_drivers = {}}));
        player.load_soundfont(SOUNDFONT);
        FluidSynthPlayer failing(std::make_shared<FluidSynthEngine>(FluidSynthOptions{.audio_drivers = c.drivers}));
        try {
            failing.load_soundfont(c.soundfont);
            ADD_FAILURE() << "loaded";
        } catch (const PlaybackError& error) {
            EXPECT_EQ(error.what(), c.message);
        }
        EXPECT_FALSE(failing.ready());
        EXPECT_EQ(failing.current_soundfont(), std::nullopt);
    }
}

class RenderTest : public ::testing::Test, protected BlockRenderer {
protected:
    RenderTest() { player.load_soundfont(SOUNDFONT); }

    FluidSynthPlayer player{engine, clock};
};

TEST_F(RenderTest, AChordSoundsInsideItsWindowAndStopsWithStop) {
    // A rest of 0.5 s, then a C major chord from 0.5 s to 1.5 s; stopped at 1 s.
    player.play_events({rest_event(0, 0, 1), note_event(1, 1, 2, {60, 64, 67})});
    const auto before = play_until(0.5);
    const auto during = play_until(1.0);
    player.stop();
    player.wait_for_worker();
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_LT(before[i], SILENT) << "block at " << i * BLOCK_SECONDS;
    for (std::size_t i = 0; i < during.size(); ++i) EXPECT_GT(during[i], AUDIBLE) << "block at " << 0.5 + i * BLOCK_SECONDS;
    // All sound off fades within a few milliseconds; from the second block on there is silence.
    render_block();
    for (int i = 1; i < 50; ++i) EXPECT_LT(render_block(), SILENT) << "block " << i << " after the stop";
}

TEST_F(RenderTest, ChannelTenSoundsFromThePercussionBank) {
    player.play_events({note_event(0, 0, 2, {38}, 9, 0)});
    const auto blocks = play_until(0.2);
    const auto preset = engine->last->preset_of(9);
    EXPECT_EQ(preset.bank, 128);
    EXPECT_EQ(preset.program, 0);
    EXPECT_GT(*std::max_element(blocks.begin(), blocks.end()), AUDIBLE);
    // Channel 1 keeps a melodic bank.
    EXPECT_EQ(engine->last->preset_of(0).bank, 0);
    player.stop();
    player.wait_for_worker();
}

}  // namespace
}  // namespace brisel
