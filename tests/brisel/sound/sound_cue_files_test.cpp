// The cue files the build makes (scripts/make-sound-cues): one for every key
// of the table, each short, soft, free of clicks at its ends and unlike the others.
#include "brisel/sound/earcons.hpp"
#include "support/test_support.hpp"

#include <SDL.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace brisel {
namespace {
namespace fs = std::filesystem;

struct Wav {
    SDL_AudioSpec spec{};
    std::vector<Sint16> samples;
};

Wav load(const fs::path& path) {
    Wav wav;
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    if (SDL_LoadWAV(path.c_str(), &wav.spec, &buffer, &length) == nullptr) {
        ADD_FAILURE() << path << ": " << SDL_GetError();
        return wav;
    }
    const auto* first = reinterpret_cast<const Sint16*>(buffer);
    wav.samples.assign(first, first + length / 2);
    SDL_FreeWAV(buffer);
    return wav;
}

TEST(SoundCueFiles, EveryCueIsShortSoftAndUnlikeTheOthers) {
    const fs::path folder = test_support::app_dir() / "sounds";
    std::set<std::string> contents;
    for (const auto& definition : DEFAULT_SOUND_DEFINITIONS) {
        SCOPED_TRACE(definition.key);
        const fs::path path = folder / definition.filename;
        ASSERT_TRUE(fs::is_regular_file(path));
        const Wav wav = load(path);
        EXPECT_EQ(wav.spec.freq, 44100);
        EXPECT_EQ(wav.spec.channels, 1);
        EXPECT_EQ(wav.spec.format, AUDIO_S16LSB);
        const double seconds = static_cast<double>(wav.samples.size()) / 44100;
        EXPECT_GE(seconds, 0.02);
        EXPECT_LE(seconds, 0.5);
        int peak = 0;
        for (const Sint16 sample : wav.samples) peak = std::max(peak, std::abs(static_cast<int>(sample)));
        // Between -30 and -9 dB below full scale: audible, never loud.
        EXPECT_GT(peak, 1036);
        EXPECT_LT(peak, 11600);
        // Starting and ending on near silence, so no click.
        ASSERT_FALSE(wav.samples.empty());
        EXPECT_LT(std::abs(wav.samples.front()), 200);
        EXPECT_LT(std::abs(wav.samples.back()), 200);
        contents.insert(test_support::read_file(path));
    }
    EXPECT_EQ(contents.size(), DEFAULT_SOUND_DEFINITIONS.size());
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++files;
    EXPECT_EQ(files, DEFAULT_SOUND_DEFINITIONS.size());
}

}  // namespace
}  // namespace brisel
