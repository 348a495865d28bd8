// The main window built from recording fakes, for tests whose point is the
// window's own behaviour: a recording screen-reader kit, a recording
// synthesizer, a MIDI system with named ports, a recording engraved view, and
// (unless a test replaces it) the program's real score loader.
#pragma once

#include "brisel/sound/fake_synthesizer.hpp"
#include "brisel/ui/main_frame_services.hpp"
#include "support/fake_time.hpp"
#include "support/recording_screen_reader_kit.hpp"

#include <wx/panel.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace test_support {

// What the main window asked of the engraved view; it outlives the view.
struct ScoreViewLog {
    // "load TITLE", "show INDEX", "show INDEX STATE", "state STATE", "clear", in order.
    std::vector<std::string> calls;
    brisel::ScoreView::Completion completion;  // the one given with the last load
    bool clear_fails = false;                  // clear throws after recording the call
    bool ready = false;                        // what the view answers when asked whether it is ready
};

class RecordingScoreView final : public wxPanel, public brisel::ScoreView {
public:
    RecordingScoreView(wxWindow* parent, std::shared_ptr<ScoreViewLog> log)
        : wxPanel(parent, wxID_ANY), log_(std::move(log)) {}

    wxWindow& window() override { return *this; }
    void load_score(std::shared_ptr<const brisel::ScoreDocument> document, Completion on_complete) override;
    void show_event(const brisel::ScoreEvent& event, std::optional<std::string_view> state = std::nullopt) override;
    void set_highlight_state(std::string_view state) override;
    void clear() override;
    bool ready() const override { return log_->ready; }

private:
    std::shared_ptr<ScoreViewLog> log_;
};

// A MIDI system whose input ports are `port_names`; opening records the name.
struct FakeMidiSystem {
    std::vector<std::string> port_names;
    std::vector<std::string> opened;  // "open NAME", "close"
    // Listing the ports, or opening one, fails with the port library's error.
    bool listing_fails = false;
    bool opening_fails = false;
    // Runs whenever the ports are listed, on the listing's thread.
    std::function<void()> listing;
    // No MIDI system answers at all.
    bool absent = false;
};

class MainFrameHarness {
public:
    MainFrameHarness();

    // A fresh bundle over the parts below; the view it makes is kept in `view`.
    brisel::MainFrameServices services();
    // From now on the player is the real FluidSynth, rendering into a WAV file.
    void real_synthesizer(const std::filesystem::path& rendered_file);

    std::shared_ptr<RecordingScreenReaderKit> kit = std::make_shared<RecordingScreenReaderKit>();
    // Serves instead of the recording kit when set (a test of the real speech or braille).
    std::shared_ptr<brisel::ScreenReaderKit> real_kit;
    std::shared_ptr<playback_test::RecordingEngine> synthesizer = std::make_shared<playback_test::RecordingEngine>();
    std::shared_ptr<brisel::SynthesizerEngine> player_engine = synthesizer;
    // The player's clock: real time unless a test moves it itself.
    std::shared_ptr<brisel::PlaybackClock> player_clock = std::make_shared<brisel::SteadyPlaybackClock>();
    std::shared_ptr<FakeMidiSystem> midi = std::make_shared<FakeMidiSystem>();
    std::shared_ptr<brisel::MainThreadPoster> main_thread;
    // The frame's one-shot timers run only when a test advances it.
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    // Read when `services` is called; a test that steps time puts a ManualClock here.
    std::shared_ptr<const brisel::Clock> clock = std::make_shared<brisel::SystemClock>();
    // Read when `services` is called.
    brisel::ScoreLoader loader = brisel::load_and_analyse_score;
    // Makes the sound-cue player; the real one (SDL) unless a test records cues.
    std::function<std::unique_ptr<brisel::EarconPlayer>(const std::filesystem::path& sound_directory)> make_earcons =
        [](const std::filesystem::path& sound_directory) {
            return std::make_unique<brisel::EarconPlayer>(sound_directory);
        };
    std::shared_ptr<ScoreViewLog> view = std::make_shared<ScoreViewLog>();
    // Read when `services` is called; a test of the score library points it at a local server.
    brisel::catalogues::CatalogueConnection catalogue_connection{std::string(brisel::orvessa::DEFAULT_API_URL)};

    // The addresses handed to the browser, in order.
    std::shared_ptr<std::vector<std::string>> browser_pages = std::make_shared<std::vector<std::string>>();

    // What was spoken through the kit, in order.
    std::vector<std::string> spoken() const { return kit->texts("speak"); }
};

}  // namespace test_support
