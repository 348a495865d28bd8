// Opening a score: the file is read and analysed on a loading thread while
// the previous score stays open and readable; the main thread then installs
// the result, resets what belongs to one score, starts the engraving, selects
// the first event and gives the score navigator the focus. One load at a time.
//
// Nothing that grows with the score runs on the main thread: the document,
// its analysis and, when live braille is on, the translations behind the
// first braille line are all made on the loading thread, so the window
// answers keys and screen-reader queries while a large score loads.
#include "brisel/ui/main_frame.hpp"

#include "brisel/support/text.hpp"
#include "brisel/ui/dialog_worker.hpp"
#include "brisel/ui/file_dialog_path.hpp"
#include "brisel/ui/message_boxes.hpp"

#include <wx/filedlg.h>
#include <wx/menuitem.h>
#include <wx/textctrl.h>

namespace brisel {

namespace {

namespace source = announcement_source;

constexpr const char* OPEN_WILDCARD =
    "Music files (*.musicxml;*.xml;*.mxl;*.mid;*.midi)|*.musicxml;*.xml;*.mxl;*.mid;*.midi|All files (*.*)|*.*";
constexpr const char* ALREADY_LOADING = "A score is already loading.";

SpeakOptions file_loading() { return {.interrupt = true, .source = std::string(source::file_loading)}; }

std::string file_name(const std::filesystem::path& path) { return path.filename().string(); }

std::string event_count_text(const ScoreDocument& document) {
    return counted(static_cast<long long>(document.events.size()), "note, chord, or rest", "notes, chords, and rests");
}

// Braille that goes nowhere: the live line worked out on the loading thread
// only translates; the main thread's own line does the sending.
class NoOutputKit final : public ScreenReaderKit {
public:
    std::unique_ptr<SpeechOutput> create_speech_output() override { throw ScreenReaderKitError("no output"); }
    std::unique_ptr<BrailleOutput> create_braille_output() override { throw ScreenReaderKitError("no output"); }
};

struct BrailleLineSettings {
    bool enabled;
    int width;
    bool rolling;
};

struct PreparedBrailleLine {
    explicit PreparedBrailleLine(BrailleLineSettings settings)
        : line(service, {.width = settings.width, .rolling = settings.rolling}) {
        line.configure(settings.enabled, settings.width, settings.rolling);
    }
    NoOutputKit kit;
    BrailleService service{kit};
    LiveBrailleController line;
};

// What the first braille line on any staff needs, and the first event's line
// while live braille is on, worked out on the calling thread. Worked out with
// live braille off too: it may be switched on while the score is read, and
// its first line must not then translate whole staves.
std::shared_ptr<LiveBrailleController> prepare_first_braille_line(std::shared_ptr<const ScoreDocument> document,
                                                                   BrailleLineSettings settings) {
    if (document->events.empty()) return nullptr;
    auto prepared = std::make_shared<PreparedBrailleLine>(settings);
    prepared->line.set_document(document);
    prepared->line.prepare_staves();
    prepared->line.show_event(&document->events.front());
    return std::shared_ptr<LiveBrailleController>(prepared, &prepared->line);
}

}  // namespace

LoadedScore load_and_analyse_score(const std::filesystem::path& path) {
    auto document = std::make_shared<const ScoreDocument>(load_score(path));
    auto analysis = std::make_shared<const ScoreAnalysis>(analyse_score(document));
    auto search = std::make_shared<const ScoreSearch>(*document);
    return {std::move(document), std::move(analysis), std::move(search)};
}

void MainFrame::_bind_loading_commands() {
    commands_.bind(Command::open, [this] {
        wxCommandEvent unused;
        on_open(unused);
    });
}

void MainFrame::on_open(wxCommandEvent&) {
    if (_loading) {
        announcer->announce(ALREADY_LOADING, {.source = std::string(source::file_loading)});
        return;
    }
    std::filesystem::path chosen;
    {
        wxFileDialog dialog(this, "Open music file", wxEmptyString, wxEmptyString, OPEN_WILDCARD,
                            wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        if (dialog.ShowModal() != wxID_OK) return;
        chosen = file_dialog_path(dialog.GetPath());
    }
    open_score_path(chosen);
}

void MainFrame::open_score_path(const std::filesystem::path& path, bool after_announcement) {
    if (_loading) {
        announcer->announce(ALREADY_LOADING, {.source = std::string(source::file_loading)});
        return;
    }
    _loading = true;
    open_item->Enable(false);
    _set_status_text("Loading " + file_name(path) + "\u2026");
    SpeakOptions loading = file_loading();
    loading.interrupt = !after_announcement;
    speech->speak("Loading " + file_name(path) + ".", loading);
    // Both ways a load ends cancel the reminder, so it only ever speaks of the load that set it.
    _still_loading_timer = services_.scheduler->call_later(
        STILL_LOADING_SECONDS, [this, path, frame_alive = std::weak_ptr<const bool>(alive_)] {
            if (!frame_alive.expired()) _say_still_loading(path);
        });
    const BrailleLineSettings braille_line{live_braille->enabled(), live_braille->width(), live_braille->rolling()};

    // The loading thread touches nothing of the frame; its one result runs
    // only while the window is open.
    loading_stop_ = start_worker<MainFrame>(
        "score loading", services_.main_thread, alive_, *this,
        [path, load = services_.load_score, braille_line]() -> WorkerOutcome<MainFrame> {
            LoadedScore loaded = load(path);
            std::shared_ptr<LiveBrailleController> line = prepare_first_braille_line(loaded.document, braille_line);
            return [path, loaded, line](MainFrame& frame) {
                frame._finish_score_load(path, loaded.document, loaded.analysis, line, loaded.search);
            };
        },
        "The file could not be read.",
        [path](MainFrame& frame, const std::string& text) { frame._finish_score_load_error(path, text); });
}

void MainFrame::_say_still_loading(const std::filesystem::path& path) {
    _still_loading_timer.reset();
    if (!_loading) return;
    // Not interrupting: the reader may be reading the score that is still open.
    announcer->announce("Still loading " + file_name(path) + "\u2026",
                        {.interrupt = false, .source = std::string(source::file_loading)});
}

void MainFrame::_end_still_loading_reminder() {
    if (_still_loading_timer) services_.scheduler->cancel(*_still_loading_timer);
    _still_loading_timer.reset();
}

void MainFrame::_end_score_activity() {
    playback_follower->raise();
    player->stop();
    // The old score's line is not shown again; the last followed event belongs to it.
    _end_braille_pause_of_play(/*show_line=*/false);
    _playback_last_index = -1;
    coach->end_score();
}

void MainFrame::_finish_score_load(const std::filesystem::path& path, std::shared_ptr<const ScoreDocument> loaded_document,
                                   std::shared_ptr<const ScoreAnalysis> loaded_analysis,
                                   std::shared_ptr<LiveBrailleController> braille_line,
                                   std::shared_ptr<const ScoreSearch> loaded_search) {
    _loading = false;
    _end_still_loading_reminder();
    open_item->Enable(true);
    _end_score_activity();

    document = std::move(loaded_document);
    live_braille->set_document(document);
    if (braille_line) live_braille->adopt_translations(std::move(*braille_line));
    analysis = std::move(loaded_analysis);
    conductor.emplace(document, analysis);
    curiosity_index = 0;
    bookmarks.clear();
    last_search.clear();
    score_search = std::move(loaded_search);
    score_search_document = score_search ? document : nullptr;
    navigation_formatter.reset();

    _remember_recent_score(path);
    SetTitle(wxString::FromUTF8(document->title + " \u2014 " + std::string(PRODUCT_NAME)));
    _populate_events();
    speech->speak("Loaded " + document->title + ". " + event_count_text(*document) + ".", file_loading());
}

void MainFrame::_populate_events() {
    current_index = -1;
    details->Clear();
    score_navigator->set_event(nullptr);
    score_view->load_score(document, [this, frame_alive = std::weak_ptr<const bool>(alive_)](const std::string& message) {
        if (!frame_alive.expired()) _set_status_text(message);
    });
    if (document->events.empty()) {
        // The previous score's line leaves the display and the navigator.
        live_braille->clear();
        _give_back_braille_display();
        _set_status_text("The score opened, but no notes or rests were found.");
        return;
    }
    _select_index(0, {.announce = false});  // silent: no previous event, so no cue either
    score_navigator->SetFocus();
    // The new score's first line replaces the previous score's at once
    // (cleared when it has none), before any move.
    if (live_braille->enabled()) {
        _take_braille_display();
        if (live_braille->show_event(current_event()).empty()) live_braille->clear();
    }
    _set_status_text("Loaded " + event_count_text(*document) + " from " + document->title + ".");
}

void MainFrame::_finish_score_load_error(const std::filesystem::path& path, const std::string& error_text) {
    _loading = false;
    _end_still_loading_reminder();
    open_item->Enable(true);
    const std::string message = "Could not load " + file_name(path) + ".";
    _set_status_text(message);
    show_error_box(this, "The score could not be opened.\n\n" + error_text, "Open failed",
                   [&] { speech->speak(message, file_loading()); });
}

}  // namespace brisel
