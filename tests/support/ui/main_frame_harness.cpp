#include "support/ui/main_frame_harness.hpp"

#include "brisel/sound/midi_ports.hpp"
#include "brisel/sound/playback_fluidsynth.hpp"
#include "brisel/ui/wx_main_thread.hpp"

namespace test_support {

using namespace brisel;

void RecordingScoreView::load_score(std::shared_ptr<const ScoreDocument> document, Completion on_complete) {
    log_->calls.push_back("load " + document->title);
    // The completion is stored, not called: a load stays unfinished until the test calls it, and a
    // second load replaces the first one's completion.
    log_->completion = std::move(on_complete);
}

void RecordingScoreView::show_event(const ScoreEvent& event, std::optional<std::string_view> state) {
    log_->calls.push_back("show " + std::to_string(event.index) + (state ? " " + std::string(*state) : ""));
}

void RecordingScoreView::set_highlight_state(std::string_view state) {
    log_->calls.push_back("state " + std::string(state));
}

void RecordingScoreView::clear() {
    log_->calls.push_back("clear");
    // The call is logged before the throw, so a test can see that clearing was tried even when it
    // fails.
    if (log_->clear_fails) throw std::runtime_error("the web view went away");
}

namespace {

class FakePort final : public MidiInputPort {
public:
    explicit FakePort(std::shared_ptr<FakeMidiSystem> system) : system_(std::move(system)) {}
    std::vector<std::string> port_names() override {
        // The hook runs before the failure flag and the names are read, so what it changes already
        // counts for this listing.
        if (system_->listing) system_->listing();
        if (system_->listing_fails) throw MidiPortError("The MIDI system cannot be reached.");
        return system_->port_names;
    }
    void open_port(unsigned number, const std::string&) override {
        if (system_->opening_fails) throw MidiPortError("The device is in use by another program.");
        // at() throws std::out_of_range for a port number outside the list, and nothing is logged
        // then.
        system_->opened.push_back("open " + system_->port_names.at(number));
    }
    void ignore_types(bool, bool, bool) override {}
    void set_callback(Receiver) override {}
    void cancel_callback() override {}
    void close_port() override { system_->opened.push_back("close"); }

private:
    std::shared_ptr<FakeMidiSystem> system_;
};

class FakeLayer final : public MidiPortLayer {
public:
    explicit FakeLayer(std::shared_ptr<FakeMidiSystem> system) : system_(std::move(system)) {}
    std::unique_ptr<MidiInputPort> create_input() override {
        // Absence shows when the input is created, earlier than the failures of FakePort, which
        // need an existing port.
        if (system_->absent) throw MidiSystemUnavailable();
        return std::make_unique<FakePort>(system_);
    }

private:
    std::shared_ptr<FakeMidiSystem> system_;
};

}  // namespace

MainFrameHarness::MainFrameHarness() : main_thread(std::make_shared<WxMainThreadPoster>()) {}

void MainFrameHarness::real_synthesizer(const std::filesystem::path& rendered_file) {
    FluidSynthOptions options;
    options.audio_drivers = {"file"};
    options.text_settings["audio.file.name"] = rendered_file.string();
    // Only player_engine is replaced; synthesizer still points to the recording engine, which the
    // player then no longer uses. Call this before services(), whose player factory copies the
    // engine pointer.
    player_engine = std::make_shared<FluidSynthEngine>(options);
}

MainFrameServices MainFrameHarness::services() {
    MainFrameServices services;
    services.clock = clock;
    services.main_thread = main_thread;
    services.scheduler = scheduler;
    services.screen_reader_kit = real_kit ? real_kit : std::shared_ptr<ScreenReaderKit>(kit);
    services.make_player = [engine = player_engine, clock = player_clock] {
        return std::make_unique<FluidSynthPlayer>(engine, clock);
    };
    services.make_midi_input = [system = midi](MidiInputService::Callback on_message) {
        return std::make_unique<MidiInputService>(std::move(on_message), std::make_shared<FakeLayer>(system));
    };
    services.make_earcons = make_earcons;
    // The view is created with plain new because its parent window owns and deletes it; the log is
    // shared and so survives it.
    services.make_score_view = [log = view](wxWindow* parent, wxWindow*) { return new RecordingScoreView(parent, log); };
    services.load_score = loader;
    services.catalogue_connection = catalogue_connection;
    services.open_in_browser = [pages = browser_pages](const std::string& address) { pages->push_back(address); };
    return services;
}

}  // namespace test_support
