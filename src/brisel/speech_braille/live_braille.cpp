#include "brisel/speech_braille/live_braille.hpp"

#include "brisel/support/lenient_numbers.hpp"
#include "brisel/model/toolkit_items.hpp"
#include "brisel/base/utf8.hpp"
#include "notation/marks.hpp"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

namespace brisel {

namespace braille = notation::braille;

namespace {

constexpr char32_t BLANK_CELL = U'\u2800';

class ToolkitBrailleTranslator final : public MusicBrailleTranslator {
public:
    braille::MeasureBraille translate_measure(const notation::Measure& measure,
                                              const braille::MeasureOptions& options) const override {
        return braille::translate_measure(measure, options);
    }
    std::string translate_part(const notation::Part& part, const braille::Options& options) const override {
        return braille::translate_part(part, options);
    }
};

bool is_trimmed(char32_t c) { return c == U' ' || c == U'\t' || c == BLANK_CELL; }

template <typename Mark>
std::string translate_signature(const MusicBrailleTranslator& translator, const std::optional<Mark>& mark);

}  // namespace

const MusicBrailleTranslator& toolkit_braille_translator() {
    static const ToolkitBrailleTranslator translator;
    return translator;
}

// --- Construction and settings -------------------------------------------------

LiveBrailleController::LiveBrailleController(BrailleService& output_service, LiveBrailleSettings settings)
    : output_service_(output_service),
      viewport_callback_(std::move(settings.viewport_callback)),
      keep_alive_(settings.keep_alive),
      translator_(settings.translator ? *settings.translator : toolkit_braille_translator()),
      error_log_(std::move(settings.error_log)),
      width_(_validated_width(settings.width)),
      rolling_(settings.rolling) {}

int LiveBrailleController::_validated_width(const nlohmann::json& value) {
    // A number past the 64-bit range is a very wide or very narrow display
    // all the same; a text past it is no number.
    const auto whole =
        json_whole(value, {.booleans = true, .text = NumberText::whole, .clamp_whole_numbers = true});
    if (!whole) return DEFAULT_WIDTH;
    return static_cast<int>(std::clamp<std::int64_t>(*whole, MINIMUM_WIDTH, MAXIMUM_WIDTH));
}

void LiveBrailleController::set_viewport_callback(ViewportCallback callback) { viewport_callback_ = std::move(callback); }

void LiveBrailleController::set_keep_alive(BrailleKeepAlive* keep_alive) { keep_alive_ = keep_alive; }

void LiveBrailleController::set_error_log(BrailleErrorLog log) { error_log_ = std::move(log); }

void LiveBrailleController::configure(bool enabled, const nlohmann::json& width, bool rolling) {
    const int new_width = _validated_width(width);
    enabled_ = enabled;
    width_ = new_width;
    rolling_ = rolling;
}

void LiveBrailleController::set_document(std::shared_ptr<const ScoreDocument> document) {
    document_ = std::move(document);
    _cache.clear();
    staff_options_.clear();
    staves_.reset();
    logged_failures_.clear();
    shown_line_.clear();
    cursor_.reset();
    shown_music_.reset();
}

void LiveBrailleController::adopt_translations(LiveBrailleController&& prepared) {
    if (!document_ || prepared.document_ != document_) return;
    _cache = std::move(prepared._cache);
    staff_options_ = std::move(prepared.staff_options_);
    staves_ = std::move(prepared.staves_);
}

void LiveBrailleController::force_context_on_next_update(const ScoreEvent*) {}

// --- Sending -------------------------------------------------------------------

void LiveBrailleController::_publish_viewport(const std::string& text) {
    if (!viewport_callback_) return;
    try {
        viewport_callback_(text);
    } catch (...) {
        // The receiver's trouble must not keep the line from the display.
    }
}

void LiveBrailleController::send(const std::string& window) {
    if (keep_alive_ != nullptr) keep_alive_->update(window);
    else output_service_.display(window, cursor_);
}

std::optional<std::size_t> LiveBrailleController::cursor_for(const std::string& text) const {
    if (text.empty() || text != shown_line_) return std::nullopt;
    return cursor_;
}

void LiveBrailleController::log_failure(const std::string& message) {
    if (!logged_failures_.insert(message).second || !error_log_) return;
    try {
        error_log_(message);
    } catch (...) {
        // The log's own trouble must not reach the move either.
    }
}

void LiveBrailleController::clear() {
    shown_line_.clear();
    cursor_.reset();
    shown_music_.reset();
    _publish_viewport("");
    if (keep_alive_ != nullptr) keep_alive_->clear();
    if (enabled_) {
        std::string blank_line;
        for (int i = 0; i < width_; ++i) blank_line += BRAILLE_BLANK;
        output_service_.display(blank_line);
    }
}

// --- The line ------------------------------------------------------------------

std::string LiveBrailleController::context_text(const ScoreEvent& event) const {
    const ScoreDocument& document = require_document();
    const std::string key_text = document.written_key_for(event);
    const std::string time_text = document.time_signature_for(event);
    std::vector<std::string> parts;
    // The key of the event's own staff: the staves of one part may have
    // different keys, which the part's key text cannot say.
    const auto part = static_cast<std::size_t>(event.part_index);
    std::optional<notation::KeySignature> staff_key;
    if (part < document.part_marks.size() && event.measure_order() >= 1 &&
        static_cast<std::size_t>(event.measure_order()) <= document.part_marks[part].measure_count())
        staff_key = measure_options({event.part_index, event.staff_number}, event.measure_order(), {event}).key;
    if (staff_key) {
        staff_key->staff = 0;  // translated as the key of a part of one staff
        parts.push_back(translate_signature(translator_, staff_key));
    } else if (is_known_signature_text(key_text)) {
        parts.push_back(_translate_context_key(key_text));
    }
    if (is_known_signature_text(time_text)) parts.push_back(_translate_context_time(time_text));
    std::string context;
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        if (!context.empty()) context += BRAILLE_BLANK;
        context += part;
    }
    return context;
}

namespace {

// The cuts that lie inside no event whose cells fit a page: a page never ends
// inside such an event. Sorted, each once.
std::vector<std::size_t> cuts_outside_events(std::vector<std::size_t> cuts, const std::map<int, CellRange>& cells,
                                             std::size_t width) {
    std::vector<CellRange> events;
    for (const auto& [index, range] : cells)
        if (range.end - range.start >= 2 && range.end - range.start <= width) events.push_back(range);
    std::sort(events.begin(), events.end(), [](const CellRange& a, const CellRange& b) { return a.start < b.start; });
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    std::vector<std::size_t> kept;
    std::size_t next_event = 0;
    std::size_t furthest_end = 0;  // of the events that start before the cut
    for (const std::size_t cut : cuts) {
        while (next_event < events.size() && events[next_event].start < cut)
            furthest_end = std::max(furthest_end, events[next_event++].end);
        if (furthest_end <= cut) kept.push_back(cut);
    }
    return kept;
}

}  // namespace

// Pages from the first cell of a block of measures on, each as full as it
// can be while ending only at a cut (a place where a braille line may end); a
// page opens after the blank that ends the page before. Only a stretch longer
// than a whole page, with no cut inside it, is cut where the page is full.
// The staff's first page carries the context; when that leaves too little
// room for the first stretch of music, which a whole line would hold, the
// first page is that music alone. A context as wide as the line (the first
// page's one cell) leaves a page of the context, and the music starts on the
// next page. Returns the page that holds `place`.
LiveBrailleController::Page LiveBrailleController::page_at(const std::u32string& music,
                                                           const std::vector<std::size_t>& cuts, std::size_t place,
                                                           std::size_t first_capacity, bool with_context) const {
    const auto width = static_cast<std::size_t>(width_);
    // Where a page from `start` ends: the last cut that keeps it within
    // `capacity` (the music's end when all of it fits); none when no cut does.
    const auto end_within = [&](std::size_t start, std::size_t capacity) -> std::optional<std::size_t> {
        if (start + capacity >= music.size()) return music.size();
        const auto after = std::upper_bound(cuts.begin(), cuts.end(), start + capacity);
        if (after != cuts.begin() && *std::prev(after) > start) return *std::prev(after);
        return std::nullopt;
    };
    const auto skip_blanks = [&](std::size_t at) {
        while (at < music.size() && music[at] == BLANK_CELL) ++at;
        return at;
    };
    Page page;
    std::size_t start = 0;
    if (!with_context) {
        page = {0, end_within(0, width).value_or(width), false};
        start = page.capacity;
    } else if (const std::optional<std::size_t> end = end_within(0, first_capacity)) {
        page = {0, *end, true};
        start = *end;
    } else if (const std::optional<std::size_t> whole = end_within(0, width); whole && first_capacity > 1) {
        page = {0, *whole, false};
        start = *whole;
    } else {
        page = {0, first_capacity, true};
        const auto beyond = std::upper_bound(cuts.begin(), cuts.end(), std::size_t{0});
        start = beyond != cuts.end() ? *beyond : music.size();
    }
    // The last page that opens at or before `place`.
    for (start = skip_blanks(start); start < music.size() && start <= place; start = skip_blanks(start)) {
        const std::size_t end = end_within(start, width).value_or(start + width);
        page = {start, end - start, false};
        start = end;
    }
    return page;
}

std::string LiveBrailleController::show_event(const ScoreEvent* event) {
    if (!enabled_ || !document_ || event == nullptr) return "";
    std::optional<std::size_t> cursor;
    ShownMusic shown;
    std::string line_text;
    try {
        line_text = build_line(*event, cursor, shown);
    } catch (const std::exception& error) {
        log_failure(std::string("The live braille line could not be built: ") + error.what());
        return "";
    } catch (...) {
        log_failure("The live braille line could not be built.");
        return "";
    }
    if (line_text.empty()) return "";
    shown_line_ = line_text;
    cursor_ = cursor;
    shown_music_ = shown;
    _publish_viewport(line_text);
    send(line_text);
    return line_text;
}

const LiveBrailleController::StaffMeasures* LiveBrailleController::staff_measures(const StaffLine& line) {
    if (!staves_) {
        // Every staff's events by measure, in one pass over the score, kept for the document.
        std::map<std::pair<int, int>, std::map<int, std::vector<const ScoreEvent*>>> by_staff;
        for (const ScoreEvent& event : require_document().events)
            by_staff[{event.part_index, event.staff_number}][event.measure_order()].push_back(&event);
        auto staves = std::make_shared<Staves>();
        for (auto& [key, by_position] : by_staff) {
            StaffMeasures& measures = (*staves)[key];
            measures.positions.reserve(by_position.size());
            measures.events.reserve(by_position.size());
            for (auto& [position, found] : by_position) {
                measures.positions.push_back(position);
                measures.events.push_back(std::move(found));
            }
        }
        staves_ = std::move(staves);
    }
    const auto found = staves_->find({line.part_index, line.staff_number});
    return found != staves_->end() ? &found->second : nullptr;
}

LiveBrailleController::StaffStretch LiveBrailleController::staff_stretch(const StaffLine& line,
                                                                         const StaffMeasures& measures,
                                                                         std::size_t first, std::size_t last) {
    // The measures joined as the whole staff joins them: one blank cell
    // between measures, each measure's start and end a place to cut.
    StaffStretch stretch;
    for (std::size_t m = first; m < last; ++m) {
        const BrailleMeasure& measure = measure_of(line, measures.positions[m], measures.events[m]);
        if (m > first) stretch.music += BLANK_CELL;
        const std::size_t offset = stretch.music.size();
        stretch.measure_starts.push_back(offset);
        stretch.cuts.push_back(offset);
        for (const auto& [index, range] : measure.ranges)
            stretch.cells[index] = CellRange{offset + range.start, offset + range.end};
        for (const std::size_t at : measure.breaks) stretch.cuts.push_back(offset + at);
        stretch.music += to_utf32(measure.text);
        stretch.cuts.push_back(stretch.music.size());
    }
    return stretch;
}

std::string LiveBrailleController::build_line(const ScoreEvent& event, std::optional<std::size_t>& cursor,
                                              ShownMusic& shown) {
    const ScoreDocument& document = *document_;
    const StaffLine line{event.part_index, event.staff_number};
    const auto listed = static_cast<std::size_t>(event.index);
    const bool on_its_staff =
        event.index >= 0 && listed < document.events.size() && document.events[listed].index == event.index
            ? document.events[listed].part_index == line.part_index && document.events[listed].staff_number == line.staff_number
            : std::any_of(document.events.begin(), document.events.end(), [&](const ScoreEvent& other) {
                  return other.index == event.index && other.part_index == line.part_index &&
                         other.staff_number == line.staff_number;
              });
    if (!on_its_staff) return "";
    const StaffMeasures* measures = staff_measures(line);
    if (measures == nullptr) return "";
    const auto own_measure = std::lower_bound(measures->positions.begin(), measures->positions.end(), event.measure_order());
    if (own_measure == measures->positions.end() || *own_measure != event.measure_order()) return "";
    const auto k = static_cast<std::size_t>(own_measure - measures->positions.begin());
    const std::size_t count = measures->positions.size();
    const auto width = static_cast<std::size_t>(width_);

    const std::string context = context_text(event);
    const std::u32string context_cells = to_utf32(context);
    // The first page makes room for the context and its blank, and always
    // counts at least one cell of music, however long the context.
    const std::size_t context_width = context_cells.empty() ? 0 : context_cells.size() + 1;
    const std::size_t first_capacity = context_width < width ? width - context_width : 1;

    // Only the event's block of measures is translated; its pages are cut
    // from the block's start, so no page runs from one block into the next.
    const std::size_t first = k / PAGE_BLOCK_MEASURES * PAGE_BLOCK_MEASURES;
    const std::size_t last = std::min(count, first + PAGE_BLOCK_MEASURES);
    const StaffStretch stretch = staff_stretch(line, *measures, first, last);
    const std::u32string& music = stretch.music;
    const auto own = stretch.cells.find(event.index);
    // The event's first cell; for an event without cells, where its measure starts.
    const std::size_t place =
        own != stretch.cells.end() ? own->second.start : stretch.measure_starts[k - first];
    if (music.empty()) return "";
    const Page page = page_at(music, cuts_outside_events(stretch.cuts, stretch.cells, width), place,
                              first_capacity, /*with_context=*/first == 0);
    const std::u32string music_window =
        page.start_cell < music.size() ? music.substr(page.start_cell, page.capacity) : std::u32string();

    std::u32string window;
    if (page.with_context && !context_cells.empty()) {
        window = context_cells;
        window += BLANK_CELL;
    }
    const std::size_t music_offset = window.size();
    window += music_window;
    // The page's first cell as its measure's cell.
    const auto opening = std::prev(
        std::upper_bound(stretch.measure_starts.begin(), stretch.measure_starts.end(), page.start_cell));
    const auto opening_index = static_cast<std::size_t>(opening - stretch.measure_starts.begin());
    shown = {measures->positions[first + opening_index], page.start_cell - *opening,
             std::min(music_window.size(), width > music_offset ? width - music_offset : 0), music_offset};
    window.resize(width, BLANK_CELL);

    // The display's cursor stands on the event's first cell when that cell is
    // on the line.
    cursor.reset();
    if (own != stretch.cells.end() && own->second.start >= page.start_cell) {
        const std::size_t into = own->second.start - page.start_cell;
        const std::size_t at = music_offset + into;
        if ((into < page.capacity || (own->second.start == own->second.end && into == page.capacity)) && at < width)
            cursor = at;
    }
    return to_utf8(window);
}

// --- The measure-level half ------------------------------------------------------

const ScoreDocument& LiveBrailleController::require_document() const {
    if (!document_) throw std::logic_error("The live braille line has no score to translate.");
    return *document_;
}

std::vector<int> LiveBrailleController::_measure_positions(const StaffLine& line) const {
    std::vector<int> positions;
    for (const ScoreEvent& event : require_document().events)
        if (event.part_index == line.part_index && event.staff_number == line.staff_number)
            positions.push_back(event.measure_order());
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    return positions;
}

const BrailleMeasure& LiveBrailleController::_measure(const StaffLine& line, int position) {
    const std::tuple<int, int, int> key{line.part_index, line.staff_number, position};
    if (const auto cached = _cache.find(key); cached != _cache.end()) return cached->second;
    static const std::vector<const ScoreEvent*> none;
    const StaffMeasures* measures = staff_measures(line);
    if (measures == nullptr) return measure_of(line, position, none);
    const auto found = std::lower_bound(measures->positions.begin(), measures->positions.end(), position);
    if (found == measures->positions.end() || *found != position) return measure_of(line, position, none);
    return measure_of(line, position, measures->events[static_cast<std::size_t>(found - measures->positions.begin())]);
}

const BrailleMeasure& LiveBrailleController::measure_of(const StaffLine& line, int position,
                                                        const std::vector<const ScoreEvent*>& found) {
    const std::tuple<int, int, int> key{line.part_index, line.staff_number, position};
    if (const auto cached = _cache.find(key); cached != _cache.end()) return cached->second;

    std::vector<ScoreEvent> events;
    events.reserve(found.size());
    for (const ScoreEvent* event : found) events.push_back(*event);
    // The file's order (voice by voice), which decides the order of the voices.
    std::stable_sort(events.begin(), events.end(), [](const ScoreEvent& a, const ScoreEvent& b) {
        return std::tie(a.place_in_measure, a.offset_in_measure, a.voice_id, a.index) <
               std::tie(b.place_in_measure, b.offset_in_measure, b.voice_id, b.index);
    });

    BrailleMeasure result;
    if (!events.empty()) {
        const braille::MeasureBraille translated = _translate_measure(line, position, events);
        if (!translated.text.empty()) {
            result.text = translated.text;
            for (const braille::EventCells& cells : translated.events)
                if (cells.event < events.size())
                    result.ranges[events[cells.event].index] = CellRange{cells.start, cells.end};
            result.breaks = translated.breaks;
        }
    }
    return _cache.emplace(key, std::move(result)).first->second;
}

namespace {

// What a document made without the file's measures has in force: its key and
// time texts, and the chords of a left hand or a bass clef counted upward.
braille::MeasureOptions options_from_texts(const ScoreDocument& document, const ScoreEvent& event) {
    braille::MeasureOptions options;
    options.key = key_signature_from_text(document.written_key_for(event));
    options.time = time_signature_from_text(document.time_signature_for(event));
    options.chord_direction = event.staff_label == "left hand" || (event.staff_label != "right hand" && event.clef_name == "f")
                                  ? braille::ChordDirection::upward
                                  : braille::ChordDirection::downward;
    return options;
}

// The measure's own marks that stand on `staff` (or on every staff), without
// its events, and its key signatures of that staff as every staff's (its
// events are written as staff 1's): the signatures in force at its start
// come with the options, the changes inside it are written where they stand.
notation::Measure marks_on_staff(const notation::Measure& source, int staff, bool single_staff) {
    notation::Measure measure = source;
    measure.events.clear();
    const auto on_staff = [&](int mark_staff) { return single_staff || mark_staff == staff || mark_staff == 0; };
    std::erase_if(measure.key_signatures, [&](const notation::KeySignature& key) { return !on_staff(key.staff); });
    for (notation::KeySignature& key : measure.key_signatures) key.staff = 0;
    std::erase_if(measure.clefs, [&](const notation::Clef& clef) { return clef.staff != staff; });
    std::erase_if(measure.dynamics, [&](const notation::Dynamic& dynamic) { return !on_staff(dynamic.staff); });
    std::erase_if(measure.words, [&](const notation::Words& words) { return !on_staff(words.staff); });
    std::erase_if(measure.tempos, [&](const notation::TempoMark& tempo) { return !on_staff(tempo.staff); });
    std::erase_if(measure.hairpins, [&](const notation::Hairpin& hairpin) { return !on_staff(hairpin.staff); });
    std::erase_if(measure.pedals, [&](const notation::Pedal& pedal) { return !on_staff(pedal.staff); });
    std::erase_if(measure.navigation_marks,
                  [&](const notation::NavigationMark& mark) { return !on_staff(mark.staff); });
    std::erase_if(measure.rehearsal_marks, [&](const notation::RehearsalMark& mark) { return !on_staff(mark.staff); });
    return measure;
}

}  // namespace

braille::MeasureOptions LiveBrailleController::measure_options(const StaffLine& line, int position,
                                                               const std::vector<ScoreEvent>& events) const {
    const ScoreDocument& document = require_document();
    const auto part = static_cast<std::size_t>(line.part_index);
    if (part >= document.part_marks.size() || position < 1 ||
        static_cast<std::size_t>(position) > document.part_marks[part].measure_count())
        return options_from_texts(document, events.front());
    return staff_options(line)[static_cast<std::size_t>(position - 1)];
}

const std::vector<braille::MeasureOptions>& LiveBrailleController::staff_options(const StaffLine& line) const {
    auto known = staff_options_.find({line.part_index, line.staff_number});
    if (known == staff_options_.end()) {
        const PartMarks& marks = require_document().part_marks[static_cast<std::size_t>(line.part_index)];
        std::vector<braille::MeasureOptions> options = braille::staff_measure_options(marks.part(), line.staff_number);
        // The marks hold no notes, from which the direction is found.
        for (braille::MeasureOptions& these : options) these.chord_direction = marks.chord_direction(line.staff_number);
        known = staff_options_.emplace(std::pair{line.part_index, line.staff_number}, std::move(options)).first;
    }
    return known->second;
}

void LiveBrailleController::prepare_staves() {
    if (!document_) return;
    staff_measures({0, 1});
    for (const auto& [staff, measures] : *staves_) {
        const auto part = static_cast<std::size_t>(staff.first);
        if (part < document_->part_marks.size() && document_->part_marks[part].measure_count() > 0)
            staff_options({staff.first, staff.second});
    }
}

braille::MeasureBraille LiveBrailleController::_translate_measure(const StaffLine& line, int position,
                                                                  const std::vector<ScoreEvent>& events) const {
    const ScoreDocument& document = require_document();
    if (events.empty()) return {};
    const auto part = static_cast<std::size_t>(line.part_index);
    const bool with_marks = part < document.part_marks.size() && position >= 1 &&
                            static_cast<std::size_t>(position) <= document.part_marks[part].measure_count();
    notation::Measure measure =
        with_marks ? marks_on_staff(document.part_marks[part].measure(static_cast<std::size_t>(position - 1)),
                                    line.staff_number, document.part_marks[part].staff_count() == 1)
                   : notation::Measure(events.front().measure_number);
    braille::MeasureOptions options = measure_options(line, position, events);
    options.slurs.clear();
    // The events in the order given: the file's, voice by voice.
    for (const ScoreEvent& event : events) {
        notation::Event item = event_to_toolkit_item(event, true);
        item.offset = toolkit_offset(event);
        item.staff = 1;
        measure.duration = std::max(measure.duration, item.offset + std::max(notation::Rational(), item.duration));
        measure.events.push_back(std::move(item));
        options.slurs.push_back({(event.slur_signs & slur_to_next) != 0, (event.slur_signs & long_slur_opens) != 0,
                                 (event.slur_signs & long_slur_closes) != 0});
    }
    try {
        return translator_.translate_measure(measure, options);
    } catch (const std::exception&) {
        return {};
    }
}

namespace {

// A signature alone in a measure, translated as the start of the music.
template <typename Mark>
std::string translate_signature(const MusicBrailleTranslator& translator, const std::optional<Mark>& mark) {
    if (!mark) return "";
    try {
        notation::Measure measure(0);
        measure.insert(notation::Rational(), *mark);
        notation::Part part;
        part.insert(notation::Rational(), measure);
        return LiveBrailleController::_single_line(
            translator.translate_part(part, music_alone_options(LiveBrailleController::CONTEXT_LINE_LENGTH)));
    } catch (const std::exception&) {
        return "";
    }
}

}  // namespace

std::string LiveBrailleController::_translate_context_time(std::string_view time_text) const {
    return translate_signature(translator_, time_signature_from_text(time_text));
}

std::string LiveBrailleController::_translate_context_key(std::string_view key_text) const {
    return translate_signature(translator_, key_signature_from_text(key_text));
}

std::string LiveBrailleController::_single_line(std::string_view value) {
    std::u32string joined;
    std::u32string piece;
    const auto finish_piece = [&] {
        std::size_t begin = 0;
        std::size_t end = piece.size();
        while (begin < end && is_trimmed(piece[begin])) ++begin;
        while (end > begin && is_trimmed(piece[end - 1])) --end;
        if (begin < end) {
            if (!joined.empty()) joined += BLANK_CELL;
            joined.append(piece, begin, end - begin);
        }
        piece.clear();
    };
    for (const char32_t c : to_utf32(value)) {
        if (c == U'\n' || c == U'\r') finish_piece();
        else piece += c;
    }
    finish_piece();
    return to_utf8(joined);
}

}  // namespace brisel
