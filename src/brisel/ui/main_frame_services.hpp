// What the main window is built from: the parts beneath its services, and
// the score loader. The program hands it the real ones (`program_services`);
// a test replaces those that are not its point with recording fakes.
#pragma once

#include "brisel/sound/earcons.hpp"
#include "brisel/analysis/intelligence.hpp"
#include "brisel/catalogues/orvessa.hpp"
#include "brisel/catalogues/soundfonts.hpp"
#include "brisel/sound/midi_input.hpp"
#include "brisel/model/model.hpp"
#include "brisel/model/score_search.hpp"
#include "brisel/sound/playback.hpp"
#include "brisel/speech_braille/screen_reader_kit.hpp"
#include "brisel/support/clock.hpp"
#include "brisel/support/main_thread.hpp"
#include "brisel/ui/score_view.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class wxWindow;

namespace brisel {

// A score as the loading thread hands it to the main thread.
struct LoadedScore {
    std::shared_ptr<const ScoreDocument> document;
    std::shared_ptr<const ScoreAnalysis> analysis;
    // Made by the loader so that Find costs the main thread one pass over
    // ready text; the window makes its own when a loader gives none.
    std::shared_ptr<const ScoreSearch> search = nullptr;
};

// Runs on the loading thread; throws what makes the load fail, its message
// written for the user.
using ScoreLoader = std::function<LoadedScore(const std::filesystem::path& path)>;

// The program's loader: `load_score`, then `analyse_score` of the document and its search texts.
LoadedScore load_and_analyse_score(const std::filesystem::path& path);

struct MainFrameServices {
    std::shared_ptr<const Clock> clock;
    // Where background threads hand their results back to the main thread.
    std::shared_ptr<MainThreadPoster> main_thread;
    // One-shot timers on the main thread (the MIDI report, teacher mode's move).
    std::shared_ptr<Scheduler> scheduler;
    // One kit serves both speech and braille.
    std::shared_ptr<ScreenReaderKit> screen_reader_kit;
    std::function<std::unique_ptr<FluidSynthPlayer>()> make_player;
    std::function<std::unique_ptr<MidiInputService>(MidiInputService::Callback on_message)> make_midi_input;
    std::function<std::unique_ptr<EarconPlayer>(const std::filesystem::path& sound_directory)> make_earcons;
    // Makes the view as a child of `parent`; it hands the keyboard focus back
    // to `focus_target` whenever it takes it. The window tree owns it.
    std::function<ScoreView*(wxWindow* parent, wxWindow* focus_target)> make_score_view;
    ScoreLoader load_score;
    // Where the score library's requests go and which authority is trusted:
    // the service's fixed endpoint and the system's store unless a test
    // points it at a local server.
    catalogues::CatalogueConnection catalogue_connection{std::string(orvessa::DEFAULT_API_URL)};
    // Opens a web page in the user's browser; a test records the address.
    std::function<void(const std::string& address)> open_in_browser;
};

// What a score-library worker thread needs of the main window to reach the
// library: values only, never the window.
struct OrvessaAccess {
    catalogues::CatalogueConnection connection;
    // A new client with the key read from "configure" now.
    orvessa::OrvessaClient client() const;
    // The data folder's "downloads" folder, created when missing.
    static std::filesystem::path cache_directory();
};

// The same for the SoundFont manager's worker threads.
struct SoundFontAccess {
    catalogues::CatalogueConnection connection;
    soundfonts::SoundFontClient client() const;
    // The data folder's "soundfonts" folder, created when missing.
    static std::filesystem::path directory();
};

// The real parts. Call on the main thread once the window toolkit runs.
MainFrameServices program_services();

}  // namespace brisel
