#include "brisel/sound/sdl_audio_kit.hpp"

#include <SDL.h>
#include <SDL_mixer.h>

#include <stdexcept>
#include <string>

namespace brisel {
namespace {

constexpr int OUTPUT_RATE = 44100;
constexpr int OUTPUT_CHANNELS = 2;
// About 23 ms a buffer: short enough for a cue to follow its key press at once.
constexpr int BUFFER_FRAMES = 1024;

}  // namespace

SdlAudioKit::~SdlAudioKit() {
    for (auto& [id, sound] : streams_) Mix_FreeChunk(sound.chunk);
    streams_.clear();
    if (output_open_) {
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void SdlAudioKit::open_output() {
    if (output_open_) return;
    // SDL would otherwise take over Ctrl+C and termination signals from the program.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) throw std::runtime_error(SDL_GetError());
    if (Mix_OpenAudio(OUTPUT_RATE, MIX_DEFAULT_FORMAT, OUTPUT_CHANNELS, BUFFER_FRAMES) != 0) {
        const std::string error = Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        throw std::runtime_error(error);
    }
    output_open_ = true;
}

AudioKit::Stream SdlAudioKit::create_file_stream(const std::filesystem::path& file) {
    if (!output_open_) throw std::runtime_error("The audio output is not open.");
    Mix_Chunk* chunk = Mix_LoadWAV(file.c_str());
    if (chunk == nullptr) throw std::runtime_error(Mix_GetError());
    const Stream id = next_stream_++;
    streams_.emplace(id, Sound{chunk, -1});
    return id;
}

void SdlAudioKit::play(Stream stream) {
    Sound& playing = sound(stream);
    int channel = Mix_PlayChannel(-1, playing.chunk, 0);
    if (channel < 0) {
        // Every mixer channel is busy: cues may overlap without limit, so make room.
        const int channels = Mix_AllocateChannels(-1);
        Mix_AllocateChannels(channels > 0 ? channels * 2 : MIX_CHANNELS);
        channel = Mix_PlayChannel(-1, playing.chunk, 0);
    }
    if (channel < 0) throw std::runtime_error(Mix_GetError());
    playing.channel = channel;
}

void SdlAudioKit::stop(Stream stream) {
    const Sound& stopping = sound(stream);
    if (owns_its_channel(stopping)) Mix_HaltChannel(stopping.channel);
}

bool SdlAudioKit::is_playing(Stream stream) {
    const Sound& asked = sound(stream);
    return owns_its_channel(asked) && Mix_Playing(asked.channel) != 0;
}

void SdlAudioKit::free_stream(Stream stream) {
    const Sound freed = sound(stream);
    if (owns_its_channel(freed)) Mix_HaltChannel(freed.channel);
    Mix_FreeChunk(freed.chunk);
    streams_.erase(stream);
}

SdlAudioKit::Sound& SdlAudioKit::sound(Stream stream) {
    const auto found = streams_.find(stream);
    if (found == streams_.end()) throw std::runtime_error("No such sound stream.");
    return found->second;
}

// A channel that finished one sound may already be playing a later one.
bool SdlAudioKit::owns_its_channel(const Sound& sound) const {
    return sound.channel >= 0 && Mix_GetChunk(sound.channel) == sound.chunk;
}

}  // namespace brisel
