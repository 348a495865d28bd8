// The player over the real FluidSynth with Debian's TimGM6mb SoundFont:
// loading, its failures, and what is actually heard, rendered into memory
// block by block while the test moves the playback clock.
#include "brisel/model/model.hpp"
#include "brisel/sound/playback.hpp"
#include "brisel/sound/playback_fluidsynth.hpp"
#include "fake_synthesizer.hpp"
#include "fluidsynth_render.hpp"
#include "support/jack_server.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <numbers>
#include <optional>
#include <set>
#include <thread>
#include <tuple>

#include <unistd.h>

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

// FluidSynth settings that point each audio output at a server or device
// that is not there, so that no output opens on any machine.
std::map<std::string, std::string> outputs_that_lead_nowhere() {
    return {{"audio.pulseaudio.server", "unix:/nonexistent/lirovel-test/native"},
            {"audio.jack.server", test_support::JackServer::unused_name()},
            {"audio.alsa.device", "hw:99,0"}};
}

TEST(FluidSynth, APlayerThatCanOpenNoAudioOutputSaysSoInsteadOfBlamingTheSoundFont) {
    const struct {
        const char* what;
        std::vector<std::string> drivers;
        std::string message_start;
    } cases[] = {
        {"every output of the system tried", FluidSynthOptions().audio_drivers,
         "Playback is unavailable: no audio output could be opened: FluidSynth tried the pulseaudio, "},
        {"drivers this FluidSynth lacks are not tried", {"no-such-driver", "nor-this-one"},
         "Playback is unavailable: no audio output could be opened: this FluidSynth has none of the no-such-driver or "
         "nor-this-one drivers."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FluidSynthPlayer player(std::make_shared<FluidSynthEngine>(
            FluidSynthOptions{.audio_drivers = c.drivers, .text_settings = outputs_that_lead_nowhere()}));
        std::string message;
        try {
            player.load_soundfont(SOUNDFONT);
        } catch (const AudioOutputError& error) {
            message = error.what();
        }
        EXPECT_TRUE(message.starts_with(c.message_start)) << message;
        EXPECT_EQ(message.find("SoundFont"), std::string::npos) << message;
        EXPECT_FALSE(player.ready());
        EXPECT_EQ(player.unavailable_reason(), message);
    }
    // Debian's FluidSynth has PulseAudio, JACK and ALSA outputs: each was asked in turn.
    FluidSynthPlayer player(std::make_shared<FluidSynthEngine>(
        FluidSynthOptions{.text_settings = outputs_that_lead_nowhere()}));
    try {
        player.load_soundfont(SOUNDFONT);
        ADD_FAILURE() << "an audio output opened";
    } catch (const AudioOutputError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("jack"), std::string::npos) << message;
        EXPECT_TRUE(message.ends_with(" and alsa drivers.")) << message;
    }
}

TEST(FluidSynth, WhenPulseAudioIsNotThereTheJackOutputIsTried) {
    test_support::JackServer jack;
    auto settings = outputs_that_lead_nowhere();
    settings["audio.jack.server"] = jack.name();
    settings["audio.jack.id"] = "lirovel-synth-test-" + std::to_string(::getpid());
    FluidSynthPlayer player(std::make_shared<FluidSynthEngine>(
        FluidSynthOptions{.audio_drivers = {"pulseaudio", "jack", "alsa"}, .text_settings = settings}));
    ASSERT_NO_THROW(player.load_soundfont(SOUNDFONT)) << jack.log();
    EXPECT_TRUE(player.ready());
    player.live_note_on(60);
    player.close();
}

TEST(FluidSynth, AFileThatIsNotASoundFontIsNamedAndTheLoadedSoundFontStays) {
    TempDir dir;
    test_support::write_file(dir / "notes.sf2", "These are my notes, not a SoundFont.");
    FluidSynthPlayer player(std::make_shared<FluidSynthEngine>(FluidSynthOptions{.audio_drivers = {}}));
    player.load_soundfont(SOUNDFONT);
    try {
        player.load_soundfont(dir / "notes.sf2");
        ADD_FAILURE() << "loaded";
    } catch (const PlaybackError& error) {
        EXPECT_EQ(error.what(), "FluidSynth could not load " + (dir / "notes.sf2").string());
    }
    EXPECT_TRUE(player.ready());
    EXPECT_EQ(player.current_soundfont(), fs::canonical(SOUNDFONT));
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

TEST_F(RenderTest, AFailedSoundFontChoiceLeavesTheLoadedOneSounding) {
    TempDir dir;
    test_support::write_file(dir / "notes.sf2", "These are my notes, not a SoundFont.");
    EXPECT_THROW(player.load_soundfont(dir / "notes.sf2"), PlaybackError);
    player.play_events({note_event(0, 0, 2, {60, 64, 67})});
    const auto blocks = play_until(0.5);
    EXPECT_GT(*std::max_element(blocks.begin(), blocks.end()), AUDIBLE);
    player.stop();
    player.wait_for_worker();
}

TEST_F(RenderTest, ASoundFontLoadingOnAnotherThreadLeavesTheLoadedOneSoundingUntilItIsReady) {
    brisel::FluidSynthSynthesizer* const loaded = engine->last;
    auto gate = std::make_shared<LoadGate>();
    engine->load_gate = gate;
    player.play_events({note_event(0, 0, 8, {60, 64, 67})});
    std::optional<fs::path> result;
    std::thread loading([&] { result = player.load_soundfont(SOUNDFONT); });
    ASSERT_TRUE(gate->wait_for_load(SOUNDFONT.string()));

    // The new synthesizer waits to read its file: the score goes on sounding
    // from the loaded one, which also takes a live key meanwhile.
    heard = loaded;
    const auto while_loading = play_until(0.5);
    EXPECT_TRUE(player.playing());
    player.live_note_on(72);
    EXPECT_TRUE(engine->notes().count({LIVE_CHANNEL, 72}));
    for (std::size_t i = 0; i < while_loading.size(); ++i)
        EXPECT_GT(while_loading[i], AUDIBLE) << "block at " << i * BLOCK_SECONDS;

    gate->open(SOUNDFONT.string());
    loading.join();
    heard = nullptr;
    EXPECT_EQ(result, fs::canonical(SOUNDFONT));
    ASSERT_NE(engine->last, loaded) << "the new synthesizer is the one kept";
    // The switch stopped the play; the new SoundFont is silent until played, then sounds.
    EXPECT_FALSE(player.playing());
    player.wait_for_worker();
    for (int i = 0; i < 20; ++i) EXPECT_LT(render_block(), SILENT) << "block " << i << " after the switch";
    player.live_note_on(60);
    render_block();
    EXPECT_GT(render_block(), AUDIBLE);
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

// The live channel is a real channel of the synthesizer: a key struck while a
// violin part plays is heard, and the part keeps its violin.
TEST_F(RenderTest, ALiveKeySoundsOnItsOwnChannelAndThePartKeepsItsInstrument) {
    player.play_events({note_event(0, 0, 4, {67}, 0, 40)});
    play_until(0.1);
    player.stop();
    player.wait_for_worker();
    render_block();
    player.live_note_on(60, 100, 0);
    const double live = render_block();
    EXPECT_GT(live, AUDIBLE) << "the live key is not heard";
    const auto part = engine->last->preset_of(0);
    EXPECT_EQ(part.bank, 0);
    EXPECT_EQ(part.program, 40) << "the violin's channel was given the live instrument";
    EXPECT_EQ(engine->last->preset_of(LIVE_CHANNEL).program, 0);
    player.live_note_off(60);
}

// The strength of one frequency in a sound (Goertzel's single-bin transform).
double strength_at(const std::vector<float>& samples, double frequency) {
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * frequency / 44100.0);
    double previous = 0, before = 0;
    for (float sample : samples) {
        const double current = sample + coefficient * previous - before;
        before = previous;
        previous = current;
    }
    return std::sqrt(previous * previous + before * before - coefficient * previous * before);
}

double frequency_of(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// A B flat clarinet's written D5 sounds the piano's C5, not D5.
TEST_F(RenderTest, ATransposingPartSoundsAtConcertPitch) {
    const ScoreDocument document = load_score(test_support::fixtures_dir() / "transposing" / "clarinet_and_piano.musicxml");
    const ScoreEvent& clarinet = document.events.front();
    ASSERT_EQ(clarinet.part_index, 0);
    ASSERT_EQ(clarinet.pitches_spoken.front(), "D5");
    player.play_events({clarinet});
    const auto sound = samples_until(0.6);
    player.stop();
    player.wait_for_worker();
    const double concert = strength_at(sound, frequency_of(72));
    const double written = strength_at(sound, frequency_of(74));
    EXPECT_GT(concert, 10 * written) << "C5 " << concert << ", D5 " << written;
}

// A marimba and a timpani are tuned instruments, not a drum kit: they keep
// their channels and General MIDI programs, and only the drum set plays on
// the percussion channel, from the percussion bank.
TEST_F(RenderTest, OnlyTheDrumSetOfAScoreWithTunedPercussionPlaysOnThePercussionChannel) {
    const ScoreDocument document =
        load_score(test_support::fixtures_dir() / "notation" / "tuned_and_drum_percussion.musicxml");
    std::map<std::string, std::tuple<int, int, bool>> instruments;  // part: channel, program, percussion
    for (const ScoreEvent& event : document.events)
        instruments[event.part_name] = {event.midi_channel, event.midi_program, event.is_percussion};
    EXPECT_EQ(instruments, (std::map<std::string, std::tuple<int, int, bool>>{
                               {"Marimba", {1, 12, false}}, {"Timpani", {2, 47, false}}, {"Drum Set", {9, 0, true}}}));

    PlayOptions options;
    options.on_complete = [clock = clock] { clock->finish(); };
    player.play_events(document.events, options);
    // Three bars of 2/4 at 120 beats a minute: each part sounds in its own second.
    const std::vector<double> loudness = play_until(3.1);
    player.stop();
    player.wait_for_worker();
    for (int second = 0; second < 3; ++second) {
        const auto start = loudness.begin() + second * 100 + 5, end = start + 50;
        EXPECT_GT(*std::max_element(start, end), AUDIBLE) << "the part of bar " << second + 1 << " is heard";
    }
    EXPECT_EQ(engine->notes(), (std::set<std::pair<int, int>>{{1, 72}, {2, 43}, {9, 38}}));
    EXPECT_EQ(engine->last->preset_of(1).bank, 0);
    EXPECT_EQ(engine->last->preset_of(1).program, 12);
    EXPECT_EQ(engine->last->preset_of(2).bank, 0);
    EXPECT_EQ(engine->last->preset_of(2).program, 47);
    EXPECT_EQ(engine->last->preset_of(9).bank, 128);
}

}  // namespace
}  // namespace brisel
