// Sound cues that are recorded instead of heard: a folder holding every cue
// file, and an audio kit that notes each cue started, by its key ("move",
// "staff_up"), in a log shared with whatever else a test records in order.
#pragma once

#include "brisel/sound/audio_kit.hpp"
#include "brisel/sound/earcons.hpp"
#include "support/test_support.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace test_support {

class RecordingCueKit final : public brisel::AudioKit {
public:
    explicit RecordingCueKit(std::shared_ptr<std::vector<std::string>> log) : log_(std::move(log)) {}

    void open_output() override {}
    Stream create_file_stream(const std::filesystem::path& file) override {
        files_[next_] = file.filename().string();
        return next_++;
    }
    // Entered as "cue KEY".
    void play(Stream stream) override {
        for (const auto& definition : brisel::DEFAULT_SOUND_DEFINITIONS)
            if (definition.filename == files_[stream]) log_->push_back("cue " + std::string(definition.key));
    }
    void stop(Stream) override {}
    bool is_playing(Stream) override { return false; }
    void free_stream(Stream stream) override { files_.erase(stream); }

private:
    std::shared_ptr<std::vector<std::string>> log_;
    std::map<Stream, std::string> files_;
    Stream next_ = 1;
};

// A cue folder with every cue's file, and a player over the recording kit.
class RecordingCues {
public:
    explicit RecordingCues(std::shared_ptr<std::vector<std::string>> log) : log_(std::move(log)) {
        for (const auto& definition : brisel::DEFAULT_SOUND_DEFINITIONS)
            write_file(folder_ / definition.filename, "RIFF");
    }
    std::unique_ptr<brisel::EarconPlayer> make_player() const {
        return std::make_unique<brisel::EarconPlayer>(folder_.path(), std::make_unique<RecordingCueKit>(log_));
    }
    const std::filesystem::path& folder() const { return folder_.path(); }

private:
    std::shared_ptr<std::vector<std::string>> log_;
    TempDir folder_;
};

}  // namespace test_support
