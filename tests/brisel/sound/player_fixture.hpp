// A player over a recording synthesizer and a clock the test drives, with
// a SoundFont file that the fake "loads".
#pragma once

#include "brisel/sound/playback.hpp"
#include "fake_synthesizer.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

namespace playback_test {

template <class TestClock>
class PlayerFixture : public ::testing::Test {
protected:
    PlayerFixture() {
        test_support::write_file(soundfont, "RIFF");
        engine->log->stamp_with([clock = clock] { return clock->monotonic(); });
    }

    // Loads the SoundFont and forgets the calls that made the synthesizer.
    void load() {
        player.load_soundfont(soundfont);
        engine->log->take();
    }

    // Options whose callbacks write "position N" and "complete" into the log.
    brisel::PlayOptions logged(brisel::PlayOptions options = {}) {
        options.on_position = [log = engine->log](const brisel::ScoreEvent& event) {
            log->add("position " + std::to_string(event.index));
        };
        options.on_complete = [log = engine->log] { log->add("complete"); };
        return options;
    }

    test_support::TempDir dir;
    std::filesystem::path soundfont = dir / "piano.sf2";
    std::shared_ptr<RecordingEngine> engine = std::make_shared<RecordingEngine>();
    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
    brisel::FluidSynthPlayer player{engine, clock};
};

// What `stop` sends to a synthesizer: all notes off, then all sound off, on
// channels 0 to 15 and on the live channel after them.
inline std::vector<std::string> silence_at(const std::string& time) {
    std::vector<std::string> calls;
    for (int channel = 0; channel <= brisel::LIVE_CHANNEL; ++channel) {
        calls.push_back(time + " cc " + std::to_string(channel) + " 123 0");
        calls.push_back(time + " cc " + std::to_string(channel) + " 120 0");
    }
    return calls;
}

inline std::vector<std::string> concat(std::vector<std::string> first, const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

}  // namespace playback_test
