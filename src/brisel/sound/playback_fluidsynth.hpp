// FluidSynth, opened at run time: the function table resolved from the
// library the locator finds, and the synthesizer the player drives.
#pragma once

#include "brisel/sound/playback_library_locator.hpp"
#include "brisel/sound/playback_synthesizer.hpp"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace brisel {

struct FluidSynthApi;

struct FluidSynthOptions {
    // Audio drivers tried in order until one starts; a driver that the
    // library was built without is passed over. Empty: no audio output at
    // all, for rendering into memory with `FluidSynthSynthesizer::render`.
    std::vector<std::string> audio_drivers = {"pulseaudio", "pipewire", "jack", "alsa"};
    // Further settings, such as "audio.file.name" for the "file" driver.
    std::map<std::string, std::string> text_settings;
    std::map<std::string, int> integer_settings;
    // Where to look for the library; asked afresh at every load attempt, so a
    // library put in place after a failure is found without a restart.
    std::function<synth_library::LibrarySearch()> search = &synth_library::LibrarySearch::from_environment;
};

class FluidSynthEngine final : public SynthesizerEngine {
public:
    explicit FluidSynthEngine(FluidSynthOptions options = {});

    // The program's engine. Once loaded, the library stays loaded for the
    // life of the process and no later load repeats the search.
    static const std::shared_ptr<FluidSynthEngine>& shared();

    void load_library() override;
    std::unique_ptr<Synthesizer> create_synthesizer() override;
    // The library file in use; empty before the first successful load.
    std::string library_path() const;

private:
    FluidSynthOptions options_;
    mutable std::mutex mutex_;
    std::shared_ptr<const FluidSynthApi> api_;
    std::string library_path_;
};

// Settings, synthesizer and audio driver, which live and die together.
class FluidSynthSynthesizer final : public Synthesizer {
public:
    struct Objects;
    FluidSynthSynthesizer(std::shared_ptr<const FluidSynthApi> api, const FluidSynthOptions& options);
    ~FluidSynthSynthesizer() override;

    void start_audio() override;
    int load_soundfont(const std::string& path) override;
    void program_select(int channel, int soundfont_id, int bank, int program) override;
    void note_on(int channel, int key, int velocity) override;
    void note_off(int channel, int key) override;
    void control_change(int channel, int control, int value) override;

    // Renders `frames` stereo frames into two buffers (no audio driver needed).
    void render(float* left, float* right, int frames);
    struct Preset {
        int soundfont_id = -1;
        int bank = -1;
        int program = -1;
    };
    // The preset a channel plays now.
    Preset preset_of(int channel) const;

private:
    std::shared_ptr<const FluidSynthApi> api_;
    std::vector<std::string> audio_drivers_;
    std::unique_ptr<Objects> objects_;
};

}  // namespace brisel
