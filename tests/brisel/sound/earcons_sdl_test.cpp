// The sound cues through the real audio kit: SDL2_mixer on SDL's "disk"
// driver, which writes everything the mixer plays into a file.
#include "brisel/sound/earcons.hpp"
#include "brisel/sound/sdl_audio_kit.hpp"
#include "support/test_support.hpp"

#include <SDL_mixer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>

// Under a display SDL connects to the session bus when it starts, and libdbus
// keeps some of its memory until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
#endif

namespace brisel {
namespace {
namespace fs = std::filesystem;
using test_support::eventually;
using test_support::ScopedEnv;
using test_support::TempDir;

// SDL opens its output on the disk driver, which writes the mixed samples
// (16-bit, as the kit asks for) into a file of this folder.
class DiskCapture {
public:
    fs::path file() const { return folder_ / "capture.raw"; }
    // The loudest sample written; read once the output is closed.
    int peak() const {
        const std::string bytes = test_support::read_file(file());
        int loudest = 0;
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            std::int16_t sample;
            std::memcpy(&sample, bytes.data() + i, 2);
            loudest = std::max(loudest, std::abs(static_cast<int>(sample)));
        }
        return loudest;
    }

private:
    TempDir folder_;
    ScopedEnv driver_{"SDL_AUDIODRIVER", "disk"};
    ScopedEnv file_{"SDL_DISKAUDIOFILE", file().string()};
};

// A mono 16-bit sine tone at 44,100 Hz.
void write_tone(const fs::path& path, double seconds, double frequency = 440.0) {
    const auto frames = static_cast<std::uint32_t>(seconds * 44100);
    std::string data;
    for (std::uint32_t i = 0; i < frames; ++i) {
        const auto sample = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * frequency * i / 44100.0));
        data.append(reinterpret_cast<const char*>(&sample), 2);
    }
    auto u32 = [](std::uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](std::uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
    const std::string header = "RIFF" + u32(36 + static_cast<std::uint32_t>(data.size())) + "WAVEfmt " + u32(16) +
                               u16(1) + u16(1) + u32(44100) + u32(44100 * 2) + u16(2) + u16(16) + "data" +
                               u32(static_cast<std::uint32_t>(data.size()));
    test_support::write_file(path, header + data);
}

// SDL keeps the text of its last error in a buffer of the calling thread that
// it never frees; what is allocated while this lives is not counted as a leak.
class SdlErrorTextIsKept {
public:
    SdlErrorTextIsKept() {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_disable();
#endif
    }
    ~SdlErrorTextIsKept() {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_enable();
#endif
    }
};

fs::path shipped_sounds() { return test_support::app_dir() / "sounds"; }

struct Player {
    explicit Player(const fs::path& folder) {
        auto owned = std::make_unique<SdlAudioKit>();
        kit = owned.get();
        player = std::make_unique<EarconPlayer>(folder, std::move(owned));
    }
    SdlAudioKit* kit;
    std::unique_ptr<EarconPlayer> player;
};

bool all_sounds_ended() {
    return eventually([] { return Mix_Playing(-1) == 0; }, std::chrono::seconds(30));
}

}  // namespace

void PrintTo(const SoundDefinition& definition, std::ostream* out) { *out << definition.key; }

namespace {

class ShippedCue : public ::testing::TestWithParam<SoundDefinition> {};

TEST_P(ShippedCue, PutsSoundIntoTheOutput) {
    DiskCapture capture;
    {
        Player cues(shipped_sounds());
        ASSERT_TRUE(cues.player->available()) << cues.player->initialization_error();
        ASSERT_TRUE(cues.player->play(GetParam().key));
        ASSERT_TRUE(all_sounds_ended());
    }
    // -30 dBFS at least: every cue is soft, none is silent.
    EXPECT_GT(capture.peak(), 1000);
}

INSTANTIATE_TEST_SUITE_P(EveryKey, ShippedCue, ::testing::ValuesIn(DEFAULT_SOUND_DEFINITIONS),
                         [](const auto& info) { return std::string(info.param.key); });

TEST(CuesThroughSdl, UnknownKeysWrongCaseAndMissingFilesPlayNothing) {
    DiskCapture capture;
    TempDir sounds;
    write_tone(sounds / "move.wav", 0.1);
    {
        Player cues(sounds.path());
        ASSERT_TRUE(cues.player->available()) << cues.player->initialization_error();
        EXPECT_FALSE(cues.player->play("Move"));
        EXPECT_FALSE(cues.player->play("beep"));
        EXPECT_FALSE(cues.player->play("measure"));  // no measure.wav here
        EXPECT_EQ(cues.kit->stream_count(), 0u);
    }
    EXPECT_EQ(capture.peak(), 0);
}

TEST(CuesThroughSdl, AFileThatIsNotASoundPlaysNothing) {
    DiskCapture capture;
    TempDir sounds;
    test_support::write_file(sounds / "error.wav", "not a sound");
    Player cues(sounds.path());
    {
        SdlErrorTextIsKept error_text;
        EXPECT_FALSE(cues.player->play("error"));
    }
    EXPECT_EQ(cues.kit->stream_count(), 0u);
}

TEST(CuesThroughSdl, CuesOverlapBeyondTheMixersChannels) {
    DiskCapture capture;
    TempDir sounds;
    write_tone(sounds / "move.wav", 5.0);
    Player cues(sounds.path());
    // More than SDL_mixer's eight channels at once.
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(cues.player->play("move")) << i;
    EXPECT_EQ(Mix_Playing(-1), 12);
    EXPECT_EQ(cues.player->held_streams(), 12u);

    cues.player->close();
    EXPECT_EQ(Mix_Playing(-1), 0);
    EXPECT_EQ(cues.kit->stream_count(), 0u);
    EXPECT_TRUE(cues.player->available());
    EXPECT_TRUE(cues.player->play("move"));
}

TEST(CuesThroughSdl, FinishedStreamsAreFreedByTheNextPlayAndSoundingOnesKept) {
    DiskCapture capture;
    TempDir sounds;
    write_tone(sounds / "measure.wav", 0.05);
    write_tone(sounds / "move.wav", 10.0);
    Player cues(sounds.path());
    ASSERT_TRUE(cues.player->play("measure"));
    ASSERT_TRUE(cues.player->play("move"));
    ASSERT_TRUE(eventually([] { return Mix_Playing(-1) == 1; }));  // the short one has ended
    EXPECT_EQ(cues.kit->stream_count(), 2u);                      // but is not freed yet
    ASSERT_TRUE(cues.player->play("measure"));
    EXPECT_EQ(cues.player->held_streams(), 2u);
    EXPECT_EQ(cues.kit->stream_count(), 2u);
}

TEST(CuesThroughSdl, WithoutAnOutputDeviceEveryCueIsFalseAndNothingRaises) {
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    Player cues(shipped_sounds());
    EXPECT_FALSE(cues.player->available());
    EXPECT_NE(cues.player->initialization_error(), "");
    for (const auto& definition : DEFAULT_SOUND_DEFINITIONS) EXPECT_FALSE(cues.player->play(definition.key));
    EXPECT_EQ(cues.kit->stream_count(), 0u);
}

}  // namespace
}  // namespace brisel
