// What the player needs of a software synthesizer, behind two small
// interfaces: the real one is FluidSynth opened at run time
// (playback_fluidsynth), and the tests hand the player a recording fake.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

namespace brisel {

// The player's error. Its message is written for the user and shown as it is.
class PlaybackError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// No audio output could be opened: the sound system, not the SoundFont, is
// what the user has to look at.
class AudioOutputError : public PlaybackError {
public:
    using PlaybackError::PlaybackError;
};

// One running synthesizer holding at most one SoundFont. Destroying it
// stops its audio output and frees the synthesizer and its settings, in
// that order. Calls may come from any thread; the player serialises them.
class Synthesizer {
public:
    virtual ~Synthesizer() = default;
    // Starts the audio output. Throws AudioOutputError naming the drivers tried.
    virtual void start_audio() = 0;
    // Loads a SoundFont file (channels' presets left as they are); returns
    // its id, negative when the file did not load.
    virtual int load_soundfont(const std::string& path) = 0;
    virtual void program_select(int channel, int soundfont_id, int bank, int program) = 0;
    virtual void note_on(int channel, int key, int velocity) = 0;
    virtual void note_off(int channel, int key) = 0;
    virtual void control_change(int channel, int control, int value) = 0;
};

// A synthesizer library: loaded on first use, then makes synthesizers.
class SynthesizerEngine {
public:
    virtual ~SynthesizerEngine() = default;
    // Makes sure the library is loaded; after the first success it does
    // nothing. Throws the locator's errors (playback_library_locator.hpp).
    virtual void load_library() = 0;
    // New settings and a synthesizer made from them, without audio output.
    virtual std::unique_ptr<Synthesizer> create_synthesizer() = 0;
};

}  // namespace brisel
