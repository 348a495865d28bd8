// Hearing what a player sounds: the real FluidSynth with Debian's TimGM6mb,
// no audio driver, rendered block by block into memory while the test moves
// the player's clock in lockstep with the blocks rendered.
#pragma once

#include "brisel/sound/playback_fluidsynth.hpp"
#include "fake_synthesizer.hpp"

#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace playback_test {

inline const std::filesystem::path TIMGM6MB = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// Loudness (root mean square) below which a block is silence, and above which it is heard.
constexpr double SILENT = 1e-6;
constexpr double AUDIBLE = 1e-3;

// Keeps the synthesizers the player makes, so the test can render them,
// and records the channel and key of every note they are asked to start.
class KeepingEngine final : public brisel::SynthesizerEngine {
public:
    void load_library() override { real_.load_library(); }
    std::unique_ptr<brisel::Synthesizer> create_synthesizer() override {
        auto synth = real_.create_synthesizer();
        made_.push_back(dynamic_cast<brisel::FluidSynthSynthesizer*>(synth.get()));
        last = made_.back();
        return std::make_unique<Recording>(std::move(synth), *this);
    }
    std::set<std::pair<int, int>> notes() const {  // (channel, key)
        std::lock_guard lock(mutex_);
        return notes_;
    }
    // The newest synthesizer still alive: a failed load deletes the one it
    // made, and the one the player kept is heard again.
    brisel::FluidSynthSynthesizer* last = nullptr;
    // Set: every SoundFont load waits there before it reads its file.
    std::shared_ptr<LoadGate> load_gate;

private:
    void forget(brisel::Synthesizer* deleted) {
        std::erase(made_, deleted);
        last = made_.empty() ? nullptr : made_.back();
    }
    std::vector<brisel::FluidSynthSynthesizer*> made_;

    class Recording final : public brisel::Synthesizer {
    public:
        Recording(std::unique_ptr<brisel::Synthesizer> real, KeepingEngine& owner)
            : real_(std::move(real)), owner_(owner) {}
        ~Recording() override { owner_.forget(real_.get()); }
        void start_audio() override { real_->start_audio(); }
        int load_soundfont(const std::string& path) override {
            if (owner_.load_gate) owner_.load_gate->pass(path);
            return real_->load_soundfont(path);
        }
        void program_select(int channel, int id, int bank, int program) override {
            real_->program_select(channel, id, bank, program);
        }
        void note_on(int channel, int key, int velocity) override {
            {
                std::lock_guard lock(owner_.mutex_);
                owner_.notes_.insert({channel, key});
            }
            real_->note_on(channel, key, velocity);
        }
        void note_off(int channel, int key) override { real_->note_off(channel, key); }
        void control_change(int channel, int control, int value) override {
            real_->control_change(channel, control, value);
        }

    private:
        std::unique_ptr<brisel::Synthesizer> real_;
        KeepingEngine& owner_;
    };

    // Without reverb and chorus, whose tails ring on after every note has ended.
    brisel::FluidSynthEngine real_{brisel::FluidSynthOptions{
        .audio_drivers = {}, .integer_settings = {{"synth.reverb.active", 0}, {"synth.chorus.active", 0}}}};
    mutable std::mutex mutex_;
    std::set<std::pair<int, int>> notes_;
};

// The engine and clock to build a player over, and the rendering of its sound.
class BlockRenderer {
public:
    static constexpr int BLOCK_FRAMES = 441;  // 10 ms at 44,100 Hz
    static constexpr double BLOCK_SECONDS = 0.01;

    // The loudness (root mean square of both channels) of the next block.
    double render_block() {
        std::vector<float> left(BLOCK_FRAMES), right(BLOCK_FRAMES);
        (heard ? heard : engine->last)->render(left.data(), right.data(), BLOCK_FRAMES);
        double sum = 0;
        for (int i = 0; i < BLOCK_FRAMES; ++i) sum += left[i] * left[i] + right[i] * right[i];
        return std::sqrt(sum / (2 * BLOCK_FRAMES));
    }
    // Plays up to `until` seconds: before each block the worker does what is due at its start.
    std::vector<double> play_until(double until) {
        std::vector<double> blocks;
        for (; block_ * BLOCK_SECONDS < until - 1e-9; ++block_) {
            clock->advance_to(block_ * BLOCK_SECONDS);
            blocks.push_back(render_block());
        }
        return blocks;
    }
    // The left channel's samples up to `until` seconds, rendered as play_until does.
    std::vector<float> samples_until(double until) {
        std::vector<float> samples;
        for (; block_ * BLOCK_SECONDS < until - 1e-9; ++block_) {
            clock->advance_to(block_ * BLOCK_SECONDS);
            std::vector<float> left(BLOCK_FRAMES), right(BLOCK_FRAMES);
            engine->last->render(left.data(), right.data(), BLOCK_FRAMES);
            samples.insert(samples.end(), left.begin(), left.end());
        }
        return samples;
    }

    std::shared_ptr<KeepingEngine> engine = std::make_shared<KeepingEngine>();
    std::shared_ptr<LockstepClock> clock = std::make_shared<LockstepClock>();
    // Set: the synthesizer rendered instead of the newest one.
    brisel::FluidSynthSynthesizer* heard = nullptr;

private:
    int block_ = 0;
};

}  // namespace playback_test
