// The live braille line: the staff under the cursor as one line of braille
// music exactly as wide as the user's braille display.
//
// Each measure of the staff is translated as the whole score's translation
// writes it, the measures are joined in the order of the score by one blank
// cell into the staff's music, and that music is cut into pages that fit the
// display, from the staff's first cell on, each ending only where a braille
// line may end (never inside an event); the page holding the cursor's event
// is the line shown, with the display's cursor on the event's first cell. The
// first page also carries the key and time signature in force at the cursor's
// measure.
//
// Once a loading thread has prepared the staves (`prepare_staves`), a move
// never translates the whole staff: that thread translates every measure
// once, keeps of each only its length, the places where a line may end and
// the events around them, and works out where each staff's pages open at the
// width then set. A line then translates only the measures its page shows
// (and the cursor's own) and finds its page among the page starts known,
// working out more of them from those numbers alone where they stop short
// (at another width). A staff no loading thread prepared is joined whole by
// its first line, once.
//
// A line goes first to the viewport receiver (the score navigator, which makes
// it its accessible value), then to the braille keep-alive, which sends it and
// re-sends it while the display is idle; without a keep-alive it goes straight
// to the braille channel. Everything runs on the main thread, except
// `prepare_staves`, which a loading thread runs (with a few threads of its
// own) before `adopt_translations` hands its work to the main thread's line.
//
// Braille texts are Unicode braille in UTF-8, one character (U+2800 to U+28FF)
// per cell; every width, length and position counts cells.
#pragma once

#include "brisel/speech_braille/accessibility.hpp"
#include "brisel/speech_braille/braille_keepalive.hpp"
#include "brisel/model/model.hpp"
#include "notation/braille.hpp"
#include "notation/score.hpp"

#include <nlohmann/json.hpp>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace brisel {

// The blank braille cell, U+2800.
inline constexpr std::string_view BRAILLE_BLANK = "\u2800";

// One staff of one part.
struct StaffLine {
    int part_index = 0;
    int staff_number = 1;

    friend auto operator<=>(const StaffLine&, const StaffLine&) = default;
};

// The cells [start, end) that one event owns in its measure's text: from its
// own first sign to the end of its signs. An event that writes no cells of
// its own (a rest of no length) has an empty range (start == end) where the
// next event's cells begin.
struct CellRange {
    std::size_t start = 0;
    std::size_t end = 0;

    friend bool operator==(const CellRange&, const CellRange&) = default;
};

// One measure of one staff as braille: its cells on one line, the cells of
// each of its events by event index, and the places where a line may end
// (never inside an event's signs). All are empty when the staff has no event
// in the measure or the translator produced nothing. The events of a measure
// of several voices own their cells voice by voice, as braille writes them,
// so their starts need not follow their order in time.
struct BrailleMeasure {
    std::string text;
    std::map<int, CellRange> ranges;
    std::vector<std::size_t> breaks;

    friend bool operator==(const BrailleMeasure&, const BrailleMeasure&) = default;
};

// The braille translator calls the live line makes. Tests hand the controller
// a scripted one; the program uses the toolkit's.
class MusicBrailleTranslator {
public:
    virtual ~MusicBrailleTranslator() = default;
    // One measure of one staff, with each event's cells. Raises when the
    // translator cannot write it.
    virtual notation::braille::MeasureBraille translate_measure(const notation::Measure& measure,
                                                                const notation::braille::MeasureOptions& options) const = 0;
    // A part of one measure holding one signature alone. Raises when the
    // translator cannot write it.
    virtual std::string translate_part(const notation::Part& part, const notation::braille::Options& options) const = 0;
};

// The music-notation toolkit's translator.
const MusicBrailleTranslator& toolkit_braille_translator();

// Receives every line shown, and the empty text when the line is cleared.
using ViewportCallback = std::function<void(const std::string&)>;
// Receives the words of a braille failure, once per document and message.
using BrailleErrorLog = std::function<void(const std::string&)>;

// How the live braille line is set up; the program's are its preferences.
struct LiveBrailleSettings {
    // Any preferences value; see LiveBrailleController::_validated_width.
    nlohmann::json width = 20;
    bool rolling = true;
    ViewportCallback viewport_callback = nullptr;
    BrailleKeepAlive* keep_alive = nullptr;  // must outlive the controller, or be replaced first
    // Null: the toolkit's translator. Must outlive the controller.
    const MusicBrailleTranslator* translator = nullptr;
    BrailleErrorLog error_log = nullptr;
};

// Owned by the main window, called on the main thread only; holds no lock
// and starts no thread.
class LiveBrailleController {
public:
    static constexpr int DEFAULT_WIDTH = 20;
    static constexpr int MINIMUM_WIDTH = 8;
    static constexpr int MAXIMUM_WIDTH = 160;
    // How long a signature's line may grow before the translator breaks it
    // (a measure is written on one line; any breaks are joined again).
    static constexpr int CONTEXT_LINE_LENGTH = 80;

    // Sends nothing; created disabled and without a document. `output_service`
    // must outlive the controller.
    explicit LiveBrailleController(BrailleService& output_service, LiveBrailleSettings settings = {});

    // A whole number of cells, 8 to 160: numbers cut toward zero, booleans as
    // 1 and 0, text holding a decimal whole number (blanks around it allowed);
    // 20 for anything else.
    static int _validated_width(const nlohmann::json& value);

    void set_viewport_callback(ViewportCallback callback);
    void set_keep_alive(BrailleKeepAlive* keep_alive);
    void set_error_log(BrailleErrorLog log);

    // Sends and re-renders nothing; callers follow with `show_event` or `clear`.
    // A new width forgets the pages already worked out.
    void configure(bool enabled, const nlohmann::json& width, bool rolling = true);
    // Forgets every translated measure and page, and the line last shown.
    // Sends nothing: the caller follows with `show_event` or `clear`, so that
    // the previous score's line never stays on the display.
    void set_document(std::shared_ptr<const ScoreDocument> document);
    // Takes over the measures and pages that `prepared` (a controller of its
    // own, on a loading thread) worked out for the same document, so that a
    // large score's first line costs the main thread nothing. Does nothing
    // when `prepared` holds another document.
    void adopt_translations(LiveBrailleController&& prepared);
    // Works out, for every staff, what its pages depend on: the staff's
    // measures, what the part has in force at each of them, every measure
    // translated once (only its length, its places to cut and the events
    // around them are kept), and where the staff's pages open at the present
    // width. For a loading thread, so that the first line on any staff costs
    // the main thread only the measures it shows. The toolkit's translator is
    // called from a few threads at once; another one, from the calling thread
    // only. Raises notation::Stopped when the calling thread's stop token
    // (notation::StopScope) asks it to stop.
    void prepare_staves();
    // Kept for the callers that announce a context change; the context is
    // always placed by the same rule, so this changes nothing.
    void force_context_on_next_update(const ScoreEvent* event = nullptr);

    // Empties the viewport receiver, clears the keep-alive, and, while
    // enabled, blanks the display through the braille channel.
    void clear();
    // Builds, publishes and sends the line of the event's staff page that
    // holds the event, with the display's cursor on the event's first cell,
    // and returns it; returns "" and sends nothing when disabled, without a
    // document or event, or when the event or its staff has no braille. Never
    // raises: a failure while building the line leaves the display and the
    // receiver as they were and goes to the error log (once per document and
    // message), so the move that asked for the line goes on.
    std::string show_event(const ScoreEvent* event);
    // The cell of the last line shown where its event starts; none when no
    // line is shown or the event has no cell on it.
    std::optional<std::size_t> cursor() const { return cursor_; }
    // The cursor for `text` when it is the last line shown, else none: what
    // the keep-alive's send places the display's cursor with.
    std::optional<std::size_t> cursor_for(const std::string& text) const;
    // The cells of the staff's music that the last line shown holds: the
    // measure of its first cell, that cell in the measure's braille, and how
    // many (for tests and diagnostics); none when no line is shown.
    struct ShownMusic {
        int measure_position = 0;
        std::size_t start_in_measure = 0;
        std::size_t cells = 0;
        std::size_t line_offset = 0;  // where the music begins on the line (after the context)
    };
    std::optional<ShownMusic> shown_music() const { return shown_music_; }

    // Gives the text to the viewport receiver, dropping any error it raises.
    void _publish_viewport(const std::string& text);

    int width() const { return width_; }
    bool rolling() const { return rolling_; }
    bool enabled() const { return enabled_; }
    const std::shared_ptr<const ScoreDocument>& document() const { return document_; }
    // How many measures are kept (for tests and diagnostics).
    std::size_t cached_measures() const { return _cache.size(); }
    // How many measures of a staff one of the loading thread's threads joins
    // at a time, and how many threads share them at most.
    static constexpr std::size_t PREPARED_STRETCH_MEASURES = 256;
    static constexpr std::size_t PREPARING_THREADS = 8;

    // --- The measure-level half ---------------------------------------------
    // These require a document (they raise std::logic_error without one).

    // The places of the staff's measures in the score's order
    // (ScoreEvent::measure_order), ascending: the order the line joins them in.
    std::vector<int> _measure_positions(const StaffLine& line) const;
    // The measure's braille and each event's cells; translated on the first
    // request and cached until the next document.
    const BrailleMeasure& _measure(const StaffLine& line, int position);
    // The events of one staff's measure (at `position`) as braille, written as
    // the whole score's translation writes them: their written notes and
    // values, voices, ties, slurs, articulations and fingering, the measure's
    // own marks on that staff, and the key, time signature and chord
    // direction in force. Empty when the translator fails; errors while
    // building the measure pass to the caller.
    notation::braille::MeasureBraille _translate_measure(const StaffLine& line, int position,
                                                         const std::vector<const ScoreEvent*>& events) const;
    // A signature as braille on one line, from the document's text; "" on any failure.
    std::string _translate_context_time(std::string_view time_text) const;
    std::string _translate_context_key(std::string_view key_text) const;
    // The translator's lines joined into one: carriage returns count as line
    // feeds, each line is trimmed of spaces, tabs and blank cells, empty lines
    // are dropped, and one blank cell joins the rest.
    static std::string _single_line(std::string_view value);

private:
    struct Page {
        std::size_t start_cell = 0;  // in the staff's music
        std::size_t capacity = 0;    // cells of music the page shows
        bool with_context = false;   // the key and time signatures come first
    };
    // One staff's measures: their positions ascending, and each one's events in list order.
    struct StaffMeasures {
        std::vector<int> positions;
        std::vector<std::vector<const ScoreEvent*>> events;
    };
    using Staves = std::map<std::pair<int, int>, StaffMeasures>;  // by (part, staff)
    // What a staff's pages depend on, without its braille: where each measure
    // starts in the staff's music, how long the music is, its blank cells,
    // and the places where a page may end, each with the length of the
    // shortest event of two cells or more around it (a page of that width or
    // wider may not end there; NEVER_BLOCKED when no event is around it).
    struct StaffLayout {
        static constexpr std::uint8_t NEVER_BLOCKED = 255;
        std::vector<std::size_t> measure_starts;
        std::size_t size = 0;
        std::vector<std::size_t> blanks;  // ascending
        std::vector<std::size_t> cuts;    // ascending, each once
        std::vector<std::uint8_t> blocked_from;  // by cut: the narrowest width that may not end there
        // What kept the staff's measures from being joined; raised again by every line of the staff.
        std::exception_ptr failure;
    };
    // Where the pages after a first page open, walking on from one start at
    // one width; `joins` is where a walk meets the staff's main walk (its
    // index there), from which on the two are one.
    struct PageWalk {
        std::vector<std::size_t> starts;
        bool ended = false;
        std::size_t joins = std::numeric_limits<std::size_t>::max();
    };
    // One staff's walks at one width: the main walk, and the walks from other
    // second pages (a first page of another capacity) until they join it.
    struct StaffPages {
        PageWalk main;
        std::map<std::size_t, PageWalk> detours;  // by the start they walk from
    };
    class LayoutBuilder;
    // Where a page from `start` ends at `width`: the last cut that keeps it
    // within `capacity` (the music's end when all of it fits); none when no cut does.
    static std::optional<std::size_t> end_within(const StaffLayout& layout, std::size_t width, std::size_t start,
                                                 std::size_t capacity);
    // The first cell at or after `at` that is not blank (the music's end when none is).
    static std::size_t skip_blanks(const StaffLayout& layout, std::size_t at);
    // The staff's measures; none when it has no event.
    const StaffMeasures* staff_measures(const StaffLine& line);
    // The staff's layout, built from its cached measures when no loading thread prepared it.
    const StaffLayout& staff_layout(const StaffLine& line, const StaffMeasures& measures);
    // _measure for the given events of the measure, found by the caller.
    const BrailleMeasure& measure_of(const StaffLine& line, int position, const std::vector<const ScoreEvent*>& found);
    // The same, translated and not cached: for the loading thread's threads.
    BrailleMeasure translated_measure(const StaffLine& line, int position,
                                      const std::vector<const ScoreEvent*>& found) const;
    std::string build_line(const ScoreEvent& event, std::optional<std::size_t>& cursor, ShownMusic& shown);
    // The page of the staff that holds `place` (a cell of its music).
    Page page_at(const StaffLine& line, const StaffLayout& layout, std::size_t place, std::size_t first_capacity);
    // Where the next page opens after the page opening at `start`.
    std::size_t next_page_start(const StaffLayout& layout, std::size_t start) const;
    // The staff's music from `start` on, `count` cells at most, from its measures' braille.
    std::u32string music_cells(const StaffLine& line, const StaffMeasures& measures, const StaffLayout& layout,
                               std::size_t start, std::size_t count);
    // Walks on until the walk's last start lies past `place` or the music ends.
    void extend_walk(const StaffLayout& layout, PageWalk& walk, std::size_t place) const;
    void log_failure(const std::string& message);

    const ScoreDocument& require_document() const;
    // What the part has in force at the measure (`event` is one of its events).
    notation::braille::MeasureOptions measure_options(const StaffLine& line, int position, const ScoreEvent& event) const;
    const std::vector<notation::braille::MeasureOptions>& staff_options(const StaffLine& line) const;
    std::string context_text(const ScoreEvent& event) const;
    void send(const std::string& window);

    BrailleService& output_service_;
    ViewportCallback viewport_callback_;
    BrailleKeepAlive* keep_alive_;
    const MusicBrailleTranslator& translator_;
    BrailleErrorLog error_log_;
    std::set<std::string> logged_failures_;  // of this document
    std::string shown_line_;
    std::optional<std::size_t> cursor_;
    std::optional<ShownMusic> shown_music_;
    int width_;
    bool rolling_;
    std::shared_ptr<const ScoreDocument> document_;
    bool enabled_ = false;
    std::map<std::tuple<int, int, int>, BrailleMeasure> _cache;  // (part, staff, measure position)
    // What the whole part's translation has in force at each measure of a
    // staff, by (part, staff); worked out once per document.
    mutable std::map<std::pair<int, int>, std::vector<notation::braille::MeasureOptions>> staff_options_;
    // Every staff's measures, found in one pass over the document when first needed.
    std::shared_ptr<const Staves> staves_;
    std::map<std::pair<int, int>, StaffLayout> layouts_;  // by (part, staff), for the document
    std::map<std::tuple<int, int, int>, StaffPages> pages_;  // by (part, staff, width)
};

}  // namespace brisel
