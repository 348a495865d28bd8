// The audio kit over SDL2_mixer: each stream is a sound loaded whole into
// memory and played on a mixer channel of its own.
#pragma once

#include "brisel/sound/audio_kit.hpp"

#include <map>
#include <memory>

struct Mix_Chunk;

namespace brisel {

class SdlAudioKit final : public AudioKit {
public:
    SdlAudioKit() = default;
    // Frees every stream left and closes the output this kit opened.
    ~SdlAudioKit() override;
    SdlAudioKit(const SdlAudioKit&) = delete;
    SdlAudioKit& operator=(const SdlAudioKit&) = delete;

    void open_output() override;
    Stream create_file_stream(const std::filesystem::path& file) override;
    void play(Stream stream) override;
    void stop(Stream stream) override;
    bool is_playing(Stream stream) override;
    void free_stream(Stream stream) override;

    // Streams created and not yet freed.
    std::size_t stream_count() const { return streams_.size(); }

private:
    struct Sound {
        Mix_Chunk* chunk = nullptr;
        int channel = -1;  // the mixer channel it was started on; -1 before
    };
    Sound& sound(Stream stream);
    bool owns_its_channel(const Sound& sound) const;

    bool output_open_ = false;
    Stream next_stream_ = 1;
    std::map<Stream, Sound> streams_;
};

}  // namespace brisel
