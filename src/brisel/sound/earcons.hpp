// Short sound cues that tell a listening user what just happened without a
// word being spoken: the cue table and the player that plays cues by key.
#pragma once

#include "brisel/sound/audio_kit.hpp"

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brisel {

struct SoundDefinition {
    std::string_view key;                // the name callers play it by; case matters
    std::string_view filename;           // inside the sounds folder
    std::string_view purpose;            // when it sounds (for people)
    std::string_view desired_character;  // what it should sound like (for whoever makes the file)
    bool required = false;               // one of the nine cues the program plays
};

// The 25 cues, in table order. Each file name is the key with underscores
// turned into hyphens, then ".wav".
extern const std::array<SoundDefinition, 25> DEFAULT_SOUND_DEFINITIONS;

// Plays cues from WAV files in one folder. Used on the main thread only.
// Playing never throws and never waits for the sound: no output device, an
// unknown key or a missing file simply gives no sound.
class EarconPlayer {
public:
    // Opens the output through SDL2_mixer.
    explicit EarconPlayer(std::filesystem::path sound_directory);
    EarconPlayer(std::filesystem::path sound_directory, std::unique_ptr<AudioKit> kit);
    ~EarconPlayer();
    EarconPlayer(const EarconPlayer&) = delete;
    EarconPlayer& operator=(const EarconPlayer&) = delete;

    const std::filesystem::path& sound_directory() const { return sound_directory_; }
    // True when the output opened; it is opened once and never retried.
    bool available() const { return output_open_; }
    // Why the output did not open (the audio library's own words); empty when it did.
    const std::string& initialization_error() const { return initialization_error_; }

    // True when a stream for the cue was created and started. The new sound
    // joins whatever still sounds: cues overlap and nothing is restarted.
    bool play(std::string_view key);

    // Stops and frees every held stream. The output stays open.
    void close() noexcept;

    // Streams created and not yet freed (those still sounding at the last
    // successful play, and that one).
    std::size_t held_streams() const { return streams_.size(); }

private:
    // Frees the held streams that have stopped sounding. Finished streams are
    // freed here, lazily, never by a timer or a notice from the kit.
    void discard_finished_streams() noexcept;
    void free_quietly(AudioKit::Stream stream) noexcept;

    std::filesystem::path sound_directory_;
    std::unique_ptr<AudioKit> kit_;
    bool output_open_ = false;
    std::vector<AudioKit::Stream> streams_;  // oldest first
    std::string initialization_error_;
};

}  // namespace brisel
