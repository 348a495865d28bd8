#include "brisel/sound/earcons.hpp"

#include "brisel/sound/sdl_audio_kit.hpp"

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>

namespace brisel {

const std::array<SoundDefinition, 25> DEFAULT_SOUND_DEFINITIONS = {{
    {"move", "move.wav", "Musical cursor moved", "Very short, soft tick; neutral", true},
    {"measure", "measure.wav", "Entered another measure", "Short wooden click; stronger than move", true},
    {"staff_up", "staff-up.wav", "Moved to a higher staff", "Brief rising two-note cue", true},
    {"staff_down", "staff-down.wav", "Moved to a lower staff", "Brief falling two-note cue", true},
    {"chord_note", "chord-note.wav", "Moved within a chord", "Tiny bright pluck", true},
    {"boundary", "boundary.wav", "No item exists in that direction", "Soft blocked thud; not alarming", true},
    {"rest", "rest.wav", "Current event is a rest", "Airy muted tap", false},
    {"chord", "chord.wav", "Current event contains multiple notes", "Compact shimmer", false},
    {"key_change", "key-change.wav", "Key signature changes", "Brief tonal swivel", false},
    {"time_change", "time-change.wav", "Time signature changes", "Two dry metronome taps", false},
    {"tempo_change", "tempo-change.wav", "Tempo marking changes", "Short accelerating ripple", false},
    {"play", "play.wav", "Playback started", "Gentle forward swoosh", true},
    {"stop", "stop.wav", "Playback stopped", "Gentle reverse swoosh", true},
    {"success", "success.wav", "Successful action or future practice result", "Warm two-note confirmation", false},
    {"error", "error.wav", "Failed action or future practice error", "Low restrained buzz; never harsh", true},
    {"search_result", "search-result.wav", "Future musical search result", "Single glass ping", false},
    {"bookmark", "bookmark.wav", "Future bookmark saved", "Short page-tab snap", false},
    {"gps", "gps.wav", "Musical GPS report", "Soft location beacon; unobtrusive", false},
    {"explain", "explain.wav", "Explain-this result", "Brief thoughtful two-note cue", false},
    {"context", "context.wav", "Musical context report", "Wide soft shimmer", false},
    {"practice", "practice.wav", "Practice attempt recorded", "Warm compact confirmation", false},
    {"mistake", "mistake.wav", "Mistake recorded", "Neutral pencil-mark sound; not punitive", false},
    {"rehearsal", "rehearsal.wav", "Rehearsal-list action", "Short tab or folder cue", false},
    {"similar", "similar.wav", "Similar passage found", "Two matching echoed tones", false},
    {"dictionary", "dictionary.wav", "Music dictionary definition", "Tiny page-turn cue", false},
}};

EarconPlayer::EarconPlayer(std::filesystem::path sound_directory)
    : EarconPlayer(std::move(sound_directory), std::make_unique<SdlAudioKit>()) {}

EarconPlayer::EarconPlayer(std::filesystem::path sound_directory, std::unique_ptr<AudioKit> kit)
    : sound_directory_(std::move(sound_directory)), kit_(std::move(kit)) {
    // Without sound the program works as before; the reason is kept for diagnostics.
    try {
        kit_->open_output();
        output_open_ = true;
    } catch (const std::exception& error) {
        initialization_error_ = error.what();
    }
}

EarconPlayer::~EarconPlayer() { close(); }

bool EarconPlayer::play(std::string_view key) {
    const auto definition = std::find_if(DEFAULT_SOUND_DEFINITIONS.begin(), DEFAULT_SOUND_DEFINITIONS.end(),
                                         [key](const SoundDefinition& row) { return row.key == key; });
    if (definition == DEFAULT_SOUND_DEFINITIONS.end() || !output_open_) return false;
    // Looked up on every cue, so a file added or removed while the program runs counts at once.
    const std::filesystem::path path = sound_directory_ / definition->filename;
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(path, ignored)) return false;
    try {
        discard_finished_streams();
        const AudioKit::Stream stream = kit_->create_file_stream(path);
        // Held before it starts, so a stream that failed to start is still freed later.
        streams_.push_back(stream);
        kit_->play(stream);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void EarconPlayer::close() noexcept {
    for (const AudioKit::Stream stream : streams_) {
        try {
            kit_->stop(stream);
        } catch (...) {
        }
        try {
            kit_->free_stream(stream);
        } catch (...) {
        }
    }
    streams_.clear();
}

void EarconPlayer::discard_finished_streams() noexcept {
    std::vector<AudioKit::Stream> active;
    for (const AudioKit::Stream stream : streams_) {
        try {
            if (kit_->is_playing(stream)) {
                active.push_back(stream);
                continue;
            }
            kit_->free_stream(stream);
        } catch (...) {
            // A stream whose state cannot be read, or that would not free, is given one more try and dropped.
            free_quietly(stream);
        }
    }
    streams_ = std::move(active);
}

void EarconPlayer::free_quietly(AudioKit::Stream stream) noexcept {
    try {
        kit_->free_stream(stream);
    } catch (...) {
    }
}

}  // namespace brisel
