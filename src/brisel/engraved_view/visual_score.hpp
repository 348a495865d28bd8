// The engraved score view without its window: turning a score file into the
// MusicXML the page engraves, and the view's state machine (which score is
// shown, what the page has reported, the single-slot script queue and the
// one-shot completion callback). The window part lives in ui/visual_score.
#pragma once

#include "brisel/model/model.hpp"
#include "brisel/support/clock.hpp"
#include "brisel/support/main_thread.hpp"
#include "brisel/engraved_view/visual_score_page.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace brisel {

namespace visual_score {

// The largest MusicXML text read out of a compressed score.
inline constexpr std::uintmax_t MAXIMUM_MUSICXML_BYTES = 256u * 1024u * 1024u;

// The largest MusicXML text the view engraves: 16 MiB, several times an
// orchestral symphony, while a 39 MB score kept the engraver busy for minutes
// and took gigabytes. A larger score is read, played and shown in braille as
// usual; the view shows `too_large_text` instead of engraving it.
inline constexpr std::uintmax_t MAXIMUM_ENGRAVED_BYTES = 16u * 1024u * 1024u;
std::string too_large_text(std::uintmax_t bytes);

// Shown while a new score is prepared, in place of the previous engraving.
inline constexpr std::string_view PREPARING_TEXT = "Preparing the engraved score\u2026";



// The MusicXML text of a ".musicxml"/".xml" file or of a compressed ".mxl"
// file (through its META-INF/container.xml), as UTF-8 without a byte-order
// mark. Throws std::runtime_error with a message for the user, also when a
// compressed score unpacks to more than `limit` bytes.
std::string read_musicxml(const std::filesystem::path& path, std::uintmax_t limit = MAXIMUM_MUSICXML_BYTES);

// Writes the MIDI file's score as MusicXML over `musicxml_file` and returns
// the path it wrote.
using MidiToMusicXml =
    std::function<std::filesystem::path(const std::filesystem::path& midi_file, const std::filesystem::path& musicxml_file)>;

// The program's MIDI-to-MusicXML step: the music toolkit's MIDI reader and
// MusicXML writer. Their errors (notation::ReadError, notation::WriteError)
// pass through with their messages for the user.
std::filesystem::path write_midi_as_musicxml(const std::filesystem::path& midi_file,
                                             const std::filesystem::path& musicxml_file);

// The file the view reads for a score: the score itself, or for a MIDI file
// (".mid", ".midi") a new "lirovel-….musicxml" file in the temporary folder
// written by `convert` (then `temporary` is true and the caller deletes it).
struct VisualSource {
    std::filesystem::path path;
    bool temporary = false;
};
VisualSource visual_source(const std::filesystem::path& score_path, const MidiToMusicXml& convert);

// What the view needs of a score, made off the main thread.
struct PreparedScore {
    std::optional<std::filesystem::path> temporary;  // a MIDI score's MusicXML, to delete later
    std::vector<int> staff_offsets;
    std::string musicxml_base64;
    std::string error;       // why it cannot be shown; empty when it can
    bool too_large = false;  // `error` is then too_large_text
};
// Never throws: every failure becomes `error`.
PreparedScore prepare_score(const std::filesystem::path& score_path, const MidiToMusicXml& convert,
                            std::uintmax_t engraved_limit = MAXIMUM_ENGRAVED_BYTES);

// For each part, in score order, the number of staves of the parts before it,
// so that the engraver's staff number of a part's staff s is offset + s.
// Empty when the text is not MusicXML.
std::vector<int> staff_offsets(std::string_view musicxml);

}  // namespace visual_score

// What the state machine needs of the window that shows the page.
class EngravedPageHost {
public:
    virtual ~EngravedPageHost() = default;
    // Gives the web view the page afresh.
    virtual void show_page() = 0;
    // Runs a script in the page without waiting for it; may throw.
    virtual void run_script(const std::string& script) = 0;
    // Hands the keyboard focus back to the focus target, after pending events.
    virtual void return_focus() = 0;
};

// The view's behaviour, driven by the window: every operation runs on the
// main thread.
class VisualScoreController {
public:
    using Completion = std::function<void(const std::string& message)>;
    static constexpr double SCRIPT_DELAY_SECONDS = 0.035;
    // Between two pieces of a large score: the window's events come first.
    static constexpr double PIECE_DELAY_SECONDS = 0.001;

    // With `main_thread`, each score is read and encoded on a thread of its
    // own and the result handed back through it, so the window never waits
    // for the file; without, in the call (tests of the state machine).
    VisualScoreController(EngravedPageHost& host, Scheduler& scheduler,
                          visual_score::MidiToMusicXml convert_midi = visual_score::write_midi_as_musicxml,
                          std::shared_ptr<MainThreadPoster> main_thread = nullptr);
    ~VisualScoreController();
    VisualScoreController(const VisualScoreController&) = delete;
    VisualScoreController& operator=(const VisualScoreController&) = delete;

    // Shows the document; `on_complete` is called at most once, with the
    // ready message, the page's error text or the error that stopped the
    // preparation. Never throws for problems of the score file.
    void load_score(std::shared_ptr<const ScoreDocument> document, Completion on_complete = {});
    // Forgets the score and gives the web view the empty page again.
    void clear();
    // Highlights the drawn item(s) of `event`; a given state first becomes
    // the highlight state (normalised), even when nothing can be shown yet.
    void show_event(const ScoreEvent& event, std::optional<std::string_view> state = std::nullopt);
    void set_highlight_state(std::string_view state);

    // Reports from the web view.
    void _on_title_changed(std::string_view title);
    void _on_web_error(std::string_view text);
    void _on_script_failed(std::string_view message);

    void _queue_script(std::string script);
    // Sends the score's load scripts: one through the queue, or a large
    // score's pieces one per turn of the event loop.
    void _send_score();
    void _send_pieces(std::shared_ptr<const std::vector<std::string>> scripts, std::size_t next,
                      std::uint64_t generation);
    void _flush_script();
    void _complete(const std::string& message);
    void _cleanup_temporary_file();
    // The preparation of load number `generation` is done; older ones are dropped.
    void _prepared(std::uint64_t generation, visual_score::PreparedScore prepared);

    bool verovio_ready() const { return _verovio_ready; }
    bool score_ready() const { return _score_ready; }
    // A highlight script waits for its 35 ms to pass.
    bool script_waiting() const { return _pending_script.has_value(); }
    const std::string& highlight_state() const { return _highlight_state; }
    const std::optional<std::filesystem::path>& temporary_musicxml() const { return _temporary_musicxml; }
    const std::shared_ptr<const ScoreDocument>& document() const { return _document; }

private:
    std::optional<int> _position_of(const ScoreEvent& event) const;
    visual_score::EventTarget _target_of(const ScoreEvent& event) const;
    void _stop_timer();

    EngravedPageHost& _host;
    Scheduler& _scheduler;
    visual_score::MidiToMusicXml _convert_midi;

    std::shared_ptr<const ScoreDocument> _document;
    // Keyed by the address of the event record in `_document->events`.
    std::unordered_map<const ScoreEvent*, int> _event_indices;
    std::vector<int> _staff_offsets;
    std::string _highlight_state = "current";
    bool _verovio_ready = false;
    bool _score_ready = false;
    std::optional<std::string> _score_b64;
    Completion _on_complete;
    std::optional<std::filesystem::path> _temporary_musicxml;
    std::optional<std::string> _pending_script;
    std::optional<Scheduler::TaskId> _command_timer;
    std::optional<Scheduler::TaskId> _piece_timer;
    std::shared_ptr<MainThreadPoster> _main_thread;
    std::uint64_t _generation = 0;        // counts loads and clears
    std::optional<std::string> _text;     // shown in place of an engraving once the page can
    AliveToken _alive = make_alive_token();
};

}  // namespace brisel
