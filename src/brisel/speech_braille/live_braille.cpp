#include "brisel/speech_braille/live_braille.hpp"

#include "brisel/support/lenient_numbers.hpp"
#include "brisel/model/toolkit_items.hpp"
#include "brisel/base/utf8.hpp"
#include "notation/marks.hpp"
#include "notation/stop_point.hpp"

#include <algorithm>
#include <atomic>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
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
    // The page starts of other widths are not needed again soon.
    if (new_width != width_) pages_.clear();
    enabled_ = enabled;
    width_ = new_width;
    rolling_ = rolling;
}

void LiveBrailleController::set_document(std::shared_ptr<const ScoreDocument> document) {
    document_ = std::move(document);
    _cache.clear();
    staff_options_.clear();
    staves_.reset();
    layouts_.clear();
    pages_.clear();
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
    layouts_ = std::move(prepared.layouts_);
    pages_ = std::move(prepared.pages_);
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
        staff_key = measure_options({event.part_index, event.staff_number}, event.measure_order(), event).key;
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

constexpr std::size_t NONE = std::numeric_limits<std::size_t>::max();

// The cells of the music a page shows after the context: the width less the
// context and its blank, and always at least one cell, however long the context.
std::size_t first_page_capacity(std::size_t context_cells, std::size_t width) {
    const std::size_t context_width = context_cells == 0 ? 0 : context_cells + 1;
    return context_width < width ? width - context_width : 1;
}

}  // namespace

// Joins measures into a staff's layout as the staff's music joins them: one
// blank cell between measures, each measure's start and end a place to cut.
// A stretch of measures joined on its own (by one of the loading thread's
// threads) is appended whole, as its measures would have been.
class LiveBrailleController::LayoutBuilder {
public:
    void add(const BrailleMeasure& measure) {
        const std::size_t offset = open_piece();
        layout_.measure_starts.push_back(offset);
        const std::u32string text = to_utf32(measure.text);
        for (std::size_t at = 0; at < text.size(); ++at)
            if (text[at] == BLANK_CELL) layout_.blanks.push_back(offset + at);
        std::vector<std::size_t> cuts = measure.breaks;
        cuts.push_back(0);
        cuts.push_back(text.size());
        std::sort(cuts.begin(), cuts.end());
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
        std::vector<std::uint8_t> blocked(cuts.size(), StaffLayout::NEVER_BLOCKED);
        // An event of two cells or more that fits a page keeps a page of
        // its length or wider from ending inside it; a longer one may be cut.
        // An event's cells lie within its measure's.
        for (const auto& [index, range] : measure.ranges) {
            const std::size_t length = range.end - range.start;
            if (length < 2 || length > static_cast<std::size_t>(MAXIMUM_WIDTH)) continue;
            for (auto cut = std::upper_bound(cuts.begin(), cuts.end(), range.start);
                 cut != cuts.end() && *cut < range.end; ++cut) {
                std::uint8_t& narrowest = blocked[static_cast<std::size_t>(cut - cuts.begin())];
                narrowest = std::min(narrowest, static_cast<std::uint8_t>(length));
            }
        }
        for (std::size_t c = 0; c < cuts.size(); ++c) {
            layout_.cuts.push_back(offset + cuts[c]);
            layout_.blocked_from.push_back(blocked[c]);
        }
        layout_.size = offset + text.size();
    }

    void append(const StaffLayout& stretch) {
        const std::size_t offset = open_piece();
        const auto shifted = [offset](std::vector<std::size_t>& to, const std::vector<std::size_t>& from) {
            to.reserve(to.size() + from.size());
            for (const std::size_t at : from) to.push_back(offset + at);
        };
        shifted(layout_.measure_starts, stretch.measure_starts);
        shifted(layout_.blanks, stretch.blanks);
        shifted(layout_.cuts, stretch.cuts);
        layout_.blocked_from.insert(layout_.blocked_from.end(), stretch.blocked_from.begin(), stretch.blocked_from.end());
        layout_.size = offset + stretch.size;
    }

    StaffLayout finish() && {
        // A translator's break past its measure's end would leave the cuts
        // out of order: they are put in order, a cut kept once with the
        // narrowest width that may not end there.
        if (!std::is_sorted(layout_.cuts.begin(), layout_.cuts.end(), std::less_equal<>())) {
            std::vector<std::pair<std::size_t, std::uint8_t>> cuts;
            for (std::size_t c = 0; c < layout_.cuts.size(); ++c) cuts.emplace_back(layout_.cuts[c], layout_.blocked_from[c]);
            std::sort(cuts.begin(), cuts.end());
            layout_.cuts.clear();
            layout_.blocked_from.clear();
            for (const auto& [at, blocked] : cuts) {
                if (!layout_.cuts.empty() && layout_.cuts.back() == at) continue;  // sorted: the narrowest came first
                layout_.cuts.push_back(at);
                layout_.blocked_from.push_back(blocked);
            }
        }
        layout_.measure_starts.shrink_to_fit();
        layout_.blanks.shrink_to_fit();
        layout_.cuts.shrink_to_fit();
        layout_.blocked_from.shrink_to_fit();
        return std::move(layout_);
    }

private:
    // Where the next measure starts, after the blank that separates it from the one before.
    std::size_t open_piece() {
        if (!layout_.measure_starts.empty()) layout_.blanks.push_back(layout_.size++);
        return layout_.size;
    }

    StaffLayout layout_;
};

std::optional<std::size_t> LiveBrailleController::end_within(const StaffLayout& layout, std::size_t width,
                                                             std::size_t start, std::size_t capacity) {
    if (start + capacity >= layout.size) return layout.size;
    // The cuts inside an event that fits a page are passed over.
    const auto after = std::upper_bound(layout.cuts.begin(), layout.cuts.end(), start + capacity);
    for (auto c = static_cast<std::size_t>(after - layout.cuts.begin()); c > 0 && layout.cuts[c - 1] > start; --c)
        if (layout.blocked_from[c - 1] > width) return layout.cuts[c - 1];
    return std::nullopt;
}

std::size_t LiveBrailleController::skip_blanks(const StaffLayout& layout, std::size_t at) {
    auto blank = std::lower_bound(layout.blanks.begin(), layout.blanks.end(), at);
    while (at < layout.size && blank != layout.blanks.end() && *blank == at) {
        ++at;
        ++blank;
    }
    return at;
}

std::size_t LiveBrailleController::next_page_start(const StaffLayout& layout, std::size_t start) const {
    const auto width = static_cast<std::size_t>(width_);
    // Only a stretch longer than a whole page, with no cut inside it, is cut where the page is full.
    return skip_blanks(layout, end_within(layout, width, start, width).value_or(start + width));
}

void LiveBrailleController::extend_walk(const StaffLayout& layout, PageWalk& walk, std::size_t place) const {
    while (!walk.ended && walk.starts.back() <= place) {
        const std::size_t next = next_page_start(layout, walk.starts.back());
        if (next >= layout.size) walk.ended = true;
        else walk.starts.push_back(next);
    }
}

// Pages from the staff's first cell on, each as full as it can be while
// ending only at a cut (a place where a braille line may end); a page opens
// after the blank that ends the page before. Only a stretch longer than a
// whole page, with no cut inside it, is cut where the page is full. The first
// page carries the context; when that leaves too little room for the first
// stretch of music, which a whole line would hold, the first page is that
// music alone. A context as wide as the line (the first page's one cell)
// leaves a page of the context, and the music starts on the next page.
//
// Only the first page depends on the context's width: every later page
// follows from where the page before it opens. Walks from two second pages
// that reach one start are one walk from there on, so each width keeps one
// main walk over the staff and, for a first page of another width, the
// walk from its second page until it meets the main one.
LiveBrailleController::Page LiveBrailleController::page_at(const StaffLine& line, const StaffLayout& layout,
                                                           std::size_t place, std::size_t first_capacity) {
    const auto width = static_cast<std::size_t>(width_);
    Page first;
    std::size_t second = 0;
    if (const std::optional<std::size_t> end = end_within(layout, width, 0, first_capacity)) {
        first = {0, *end, true};
        second = *end;
    } else if (const std::optional<std::size_t> whole = end_within(layout, width, 0, width); whole && first_capacity > 1) {
        first = {0, *whole, false};
        second = *whole;
    } else {
        first = {0, first_capacity, true};
        // The first cut past the staff's start that ends no page inside an event.
        second = layout.size;
        for (auto c = static_cast<std::size_t>(
                 std::upper_bound(layout.cuts.begin(), layout.cuts.end(), std::size_t{0}) - layout.cuts.begin());
             c < layout.cuts.size(); ++c)
            if (layout.blocked_from[c] > width) {
                second = layout.cuts[c];
                break;
            }
    }
    second = skip_blanks(layout, second);
    if (second >= layout.size || second > place) return first;

    StaffPages& pages = pages_[{line.part_index, line.staff_number, width_}];
    PageWalk& main = pages.main;
    if (main.starts.empty()) main.starts.push_back(second);
    // The last start of `walk` at or before `place`.
    const auto last_before = [place](const std::vector<std::size_t>& starts) {
        return *std::prev(std::upper_bound(starts.begin(), starts.end(), place));
    };
    std::size_t start = 0;
    if (second == main.starts.front()) {
        extend_walk(layout, main, place);
        start = last_before(main.starts);
    } else {
        PageWalk& detour = pages.detours[second];
        while (detour.joins == NONE && !detour.ended && (detour.starts.empty() || detour.starts.back() <= place)) {
            const std::size_t next = detour.starts.empty() ? second : next_page_start(layout, detour.starts.back());
            if (next >= layout.size) {
                detour.ended = true;
                break;
            }
            extend_walk(layout, main, next - 1);
            const auto on_main = std::lower_bound(main.starts.begin(), main.starts.end(), next);
            if (on_main != main.starts.end() && *on_main == next) {
                detour.joins = static_cast<std::size_t>(on_main - main.starts.begin());
                break;
            }
            detour.starts.push_back(next);
        }
        if (detour.joins != NONE && main.starts[detour.joins] <= place) {
            extend_walk(layout, main, place);
            start = last_before(main.starts);
        } else {
            start = last_before(detour.starts);
        }
    }
    return {start, end_within(layout, width, start, width).value_or(start + width) - start, false};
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

const LiveBrailleController::StaffLayout& LiveBrailleController::staff_layout(const StaffLine& line,
                                                                              const StaffMeasures& measures) {
    const std::pair<int, int> key{line.part_index, line.staff_number};
    if (const auto known = layouts_.find(key); known != layouts_.end()) return known->second;
    // Not prepared by a loading thread: every measure is translated here, and kept.
    LayoutBuilder builder;
    StaffLayout layout;
    try {
        for (std::size_t m = 0; m < measures.positions.size(); ++m)
            builder.add(measure_of(line, measures.positions[m], measures.events[m]));
        layout = std::move(builder).finish();
    } catch (...) {
        layout = StaffLayout{};
        layout.failure = std::current_exception();
    }
    return layouts_.emplace(key, std::move(layout)).first->second;
}

std::u32string LiveBrailleController::music_cells(const StaffLine& line, const StaffMeasures& measures,
                                                  const StaffLayout& layout, std::size_t start, std::size_t count) {
    const std::size_t end = std::min(layout.size, start + count);
    if (start >= end) return {};
    const std::vector<std::size_t>& starts = layout.measure_starts;
    const auto first = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), start) - starts.begin()) - 1;
    // Only the measures the cells touch are translated.
    std::u32string joined;
    for (std::size_t m = first; m < starts.size(); ++m) {
        if (m > first) {
            if (starts[m] - 1 >= end) break;
            joined += BLANK_CELL;
        }
        if (starts[m] >= end) break;
        joined += to_utf32(measure_of(line, measures.positions[m], measures.events[m]).text);
    }
    const std::size_t from = std::min(start - starts[first], joined.size());
    return joined.substr(from, end - start);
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
    const StaffLayout& layout = staff_layout(line, *measures);
    if (layout.failure) std::rethrow_exception(layout.failure);
    if (layout.size == 0) return "";
    const auto width = static_cast<std::size_t>(width_);

    // The event's cells in the staff's music, from its own measure.
    const BrailleMeasure& own_braille = measure_of(line, measures->positions[k], measures->events[k]);
    std::optional<CellRange> own;
    if (const auto found = own_braille.ranges.find(event.index); found != own_braille.ranges.end())
        own = CellRange{layout.measure_starts[k] + found->second.start, layout.measure_starts[k] + found->second.end};
    // The event's first cell; for an event without cells, where its measure starts.
    const std::size_t place = own ? own->start : layout.measure_starts[k];

    const std::string context = context_text(event);
    const std::u32string context_cells = to_utf32(context);
    const Page page = page_at(line, layout, place, first_page_capacity(context_cells.size(), width));
    const std::u32string music_window = music_cells(line, *measures, layout, page.start_cell, page.capacity);

    std::u32string window;
    if (page.with_context && !context_cells.empty()) {
        window = context_cells;
        window += BLANK_CELL;
    }
    const std::size_t music_offset = window.size();
    window += music_window;
    // The page's first cell as its measure's cell.
    const std::vector<std::size_t>& starts = layout.measure_starts;
    const auto opening = std::prev(std::upper_bound(starts.begin(), starts.end(), page.start_cell));
    shown = {measures->positions[static_cast<std::size_t>(opening - starts.begin())], page.start_cell - *opening,
             std::min(music_window.size(), width > music_offset ? width - music_offset : 0), music_offset};
    window.resize(width, BLANK_CELL);

    // The display's cursor stands on the event's first cell when that cell is
    // on the line.
    cursor.reset();
    if (own && own->start >= page.start_cell) {
        const std::size_t into = own->start - page.start_cell;
        const std::size_t at = music_offset + into;
        if ((into < page.capacity || (own->start == own->end && into == page.capacity)) && at < width) cursor = at;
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
    return _cache.emplace(key, translated_measure(line, position, found)).first->second;
}

BrailleMeasure LiveBrailleController::translated_measure(const StaffLine& line, int position,
                                                         const std::vector<const ScoreEvent*>& found) const {
    std::vector<const ScoreEvent*> events = found;
    // The file's order (voice by voice), which decides the order of the voices.
    std::stable_sort(events.begin(), events.end(), [](const ScoreEvent* a, const ScoreEvent* b) {
        return std::tie(a->place_in_measure, a->offset_in_measure, a->voice_id, a->index) <
               std::tie(b->place_in_measure, b->offset_in_measure, b->voice_id, b->index);
    });

    BrailleMeasure result;
    if (!events.empty()) {
        const braille::MeasureBraille translated = _translate_measure(line, position, events);
        if (!translated.text.empty()) {
            result.text = translated.text;
            for (const braille::EventCells& cells : translated.events)
                if (cells.event < events.size())
                    result.ranges[events[cells.event]->index] = CellRange{cells.start, cells.end};
            result.breaks = translated.breaks;
        }
    }
    return result;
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
notation::Measure marks_on_staff(notation::Measure measure, int staff, bool single_staff) {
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
                                                               const ScoreEvent& event) const {
    const ScoreDocument& document = require_document();
    const auto part = static_cast<std::size_t>(line.part_index);
    if (part >= document.part_marks.size() || position < 1 ||
        static_cast<std::size_t>(position) > document.part_marks[part].measure_count())
        return options_from_texts(document, event);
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
    // Worked out first: the translations below only read them.
    for (const auto& [staff, measures] : *staves_) {
        const auto part = static_cast<std::size_t>(staff.first);
        if (part < document_->part_marks.size() && document_->part_marks[part].measure_count() > 0)
            staff_options({staff.first, staff.second});
    }

    // Every staff's measures in stretches, each joined on its own, so that a
    // few threads can share them.
    struct Stretch {
        StaffLine line;
        const StaffMeasures* measures = nullptr;
        std::size_t first = 0;
        std::size_t last = 0;
        StaffLayout layout;
    };
    std::vector<Stretch> stretches;
    for (const auto& [staff, measures] : *staves_) {
        if (layouts_.count(staff)) continue;
        for (std::size_t first = 0; first < measures.positions.size(); first += PREPARED_STRETCH_MEASURES)
            stretches.push_back({{staff.first, staff.second}, &measures, first,
                                 std::min(measures.positions.size(), first + PREPARED_STRETCH_MEASURES), {}});
    }
    const std::stop_token stop = notation::current_stop_token();
    std::atomic<std::size_t> next_stretch{0};
    std::atomic<bool> stopped{false};
    const auto join_stretches = [&] {
        const notation::StopScope scope(stop);
        for (std::size_t s = next_stretch++; s < stretches.size() && !stopped; s = next_stretch++) {
            Stretch& stretch = stretches[s];
            LayoutBuilder builder;
            try {
                for (std::size_t m = stretch.first; m < stretch.last; ++m) {
                    notation::stop_point();
                    builder.add(translated_measure(stretch.line, stretch.measures->positions[m],
                                                   stretch.measures->events[m]));
                }
                stretch.layout = std::move(builder).finish();
            } catch (const notation::Stopped&) {
                stopped = true;
            } catch (...) {
                // Raised again by every line of the staff, as a line that joins the staff itself raises it.
                stretch.layout.failure = std::current_exception();
            }
        }
    };
    // The toolkit's translator keeps no state of its own between calls (its
    // literary braille takes a lock); another translator is called from this thread only.
    const std::size_t threads =
        &translator_ != &toolkit_braille_translator() || stretches.size() < 2
            ? 1
            : std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, PREPARING_THREADS);
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(join_stretches);
        } catch (const std::system_error&) {
            break;  // fewer threads share the work
        }
    }
    join_stretches();
    for (std::thread& helper : helpers) helper.join();
    if (stopped) throw notation::Stopped();

    for (std::size_t s = 0; s < stretches.size();) {
        const StaffLine line = stretches[s].line;
        LayoutBuilder builder;
        StaffLayout layout;
        for (; s < stretches.size() && stretches[s].line == line; ++s) {
            if (layout.failure) continue;
            if (stretches[s].layout.failure) layout.failure = stretches[s].layout.failure;
            else builder.append(stretches[s].layout);
            stretches[s].layout = {};
        }
        if (!layout.failure) layout = std::move(builder).finish();
        const StaffLayout& kept = layouts_.emplace(std::pair{line.part_index, line.staff_number}, std::move(layout)).first->second;
        if (kept.failure || kept.size == 0) continue;
        // The staff's pages at this width, from a first page that makes room
        // for the context at its first measure; a line whose context is of
        // another width walks only until its pages meet these.
        const ScoreEvent& opening = *stretches[s - 1].measures->events.front().front();
        page_at(line, kept, kept.size, first_page_capacity(to_utf32(context_text(opening)).size(),
                                                           static_cast<std::size_t>(width_)));
    }
}

braille::MeasureBraille LiveBrailleController::_translate_measure(const StaffLine& line, int position,
                                                                  const std::vector<const ScoreEvent*>& events) const {
    const ScoreDocument& document = require_document();
    if (events.empty()) return {};
    const auto part = static_cast<std::size_t>(line.part_index);
    const bool with_marks = part < document.part_marks.size() && position >= 1 &&
                            static_cast<std::size_t>(position) <= document.part_marks[part].measure_count();
    notation::Measure measure =
        with_marks ? marks_on_staff(document.part_marks[part].measure(static_cast<std::size_t>(position - 1)),
                                    line.staff_number, document.part_marks[part].staff_count() == 1)
                   : notation::Measure(events.front()->measure_number);
    braille::MeasureOptions options = measure_options(line, position, *events.front());
    options.slurs.clear();
    // The events in the order given: the file's, voice by voice.
    for (const ScoreEvent* listed : events) {
        const ScoreEvent& event = *listed;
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
