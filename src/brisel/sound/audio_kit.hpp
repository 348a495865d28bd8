// The audio kit beneath the sound cues: one output device and short sound
// files played as streams. SDL2_mixer stands behind it in the program
// (sdl_audio_kit.hpp); tests put a fake in its place.
#pragma once

#include <cstdint>
#include <filesystem>

namespace brisel {

class AudioKit {
public:
    using Stream = std::uint64_t;

    virtual ~AudioKit() = default;
    // Opens the default output device at 44,100 Hz. Throws std::runtime_error
    // with the library's text when the library or the device cannot start.
    virtual void open_output() = 0;
    // A playable stream over the whole file. It is not freed when it ends:
    // only `free_stream` frees it. Throws std::runtime_error.
    virtual Stream create_file_stream(const std::filesystem::path& file) = 0;
    // Starts the stream without waiting for it and without restarting it. Throws std::runtime_error.
    virtual void play(Stream stream) = 0;
    virtual void stop(Stream stream) = 0;
    // True only while the stream sounds: false once it ended or was stopped.
    virtual bool is_playing(Stream stream) = 0;
    virtual void free_stream(Stream stream) = 0;
};

}  // namespace brisel
