#include "brisel/speech_braille/live_braille.hpp"

#include "brisel/support/number_format.hpp"
#include "brisel/support/toolkit_items.hpp"
#include "brisel/support/utf8.hpp"
#include "notation/marks.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>

namespace brisel {

namespace braille = notation::braille;

namespace {

constexpr char32_t BLANK_CELL = U'\u2800';

class ToolkitBrailleTranslator final : public MusicBrailleTranslator {
public:
    std::string translate_part(const notation::Part& part, const braille::Options& options) const override {
        return braille::translate_part(part, options);
    }
};

std::size_t common_prefix(const std::u32string& a, const std::u32string& b) {
    const std::size_t shorter = std::min(a.size(), b.size());
    std::size_t length = 0;
    while (length < shorter && a[length] == b[length]) ++length;
    return length;
}

bool is_trimmed(char32_t c) { return c == U' ' || c == U'\t' || c == BLANK_CELL; }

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
    std::optional<std::int64_t> whole;
    if (value.is_boolean()) {
        whole = value.get<bool>() ? 1 : 0;
    } else if (value.is_number_integer()) {
        whole = value.is_number_unsigned() ? static_cast<std::int64_t>(std::min<std::uint64_t>(
                                                 value.get<std::uint64_t>(), std::numeric_limits<std::int64_t>::max()))
                                           : value.get<std::int64_t>();
    } else if (value.is_number_float()) {
        const double number = value.get<double>();
        // Not-a-number and the infinities are no whole number.
        if (std::isfinite(number)) whole = static_cast<std::int64_t>(std::clamp(std::trunc(number), -1e15, 1e15));
    } else if (value.is_string()) {
        whole = parse_integer(value.get_ref<const std::string&>());
    }
    if (!whole) return DEFAULT_WIDTH;
    return static_cast<int>(std::clamp<std::int64_t>(*whole, MINIMUM_WIDTH, MAXIMUM_WIDTH));
}

void LiveBrailleController::set_viewport_callback(ViewportCallback callback) { viewport_callback_ = std::move(callback); }

void LiveBrailleController::set_keep_alive(BrailleKeepAlive* keep_alive) { keep_alive_ = keep_alive; }

void LiveBrailleController::set_error_log(BrailleErrorLog log) { error_log_ = std::move(log); }

void LiveBrailleController::configure(bool enabled, const nlohmann::json& width, bool rolling) {
    const int new_width = _validated_width(width);
    if (new_width != width_) _page_cache.clear();
    enabled_ = enabled;
    width_ = new_width;
    rolling_ = rolling;
}

void LiveBrailleController::set_document(std::shared_ptr<const ScoreDocument> document) {
    document_ = std::move(document);
    _cache.clear();
    _page_cache.clear();
    logged_failures_.clear();
    shown_line_.clear();
    cursor_.reset();
}

void LiveBrailleController::adopt_translations(LiveBrailleController&& prepared) {
    if (!document_ || prepared.document_ != document_) return;
    _cache = std::move(prepared._cache);
    _page_cache = std::move(prepared._page_cache);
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
    _publish_viewport("");
    if (keep_alive_ != nullptr) keep_alive_->clear();
    if (enabled_) {
        std::string blank_line;
        for (int i = 0; i < width_; ++i) blank_line += BRAILLE_BLANK;
        output_service_.display(blank_line);
    }
}

// --- The line ------------------------------------------------------------------

std::string LiveBrailleController::context_text(int measure_number) const {
    const ScoreDocument& document = require_document();
    const std::string key_text = document.key_signature_at(measure_number);
    const std::string time_text = document.time_signature_at(measure_number);
    std::vector<std::string> parts;
    if (is_known_signature_text(key_text)) parts.push_back(_translate_context_key(key_text));
    if (is_known_signature_text(time_text)) parts.push_back(_translate_context_time(time_text));
    std::string context;
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        if (!context.empty()) context += BRAILLE_BLANK;
        context += part;
    }
    return context;
}

std::vector<LiveBrailleController::Page> LiveBrailleController::paginate(
    const std::vector<const ScoreEvent*>& line_events, const std::map<int, CellRange>& cells,
    std::size_t first_capacity) const {
    const auto cells_of = [&](std::size_t position) -> std::optional<CellRange> {
        const auto found = cells.find(line_events[position]->index);
        if (found == cells.end()) return std::nullopt;
        return found->second;
    };
    const auto width = static_cast<std::size_t>(width_);
    std::vector<Page> pages;
    std::size_t position = 0;
    bool first_page = true;
    while (position < line_events.size()) {
        // The first page always opens at the staff's first cell, so nothing
        // before the first event's own cells (a sign of the measure, or an
        // event that wrote none) is ever skipped.
        const std::size_t start_cell = first_page ? 0 : cells_of(position).value_or(CellRange{}).start;
        const std::size_t capacity = first_page ? first_capacity : width;
        const std::size_t limit = start_cell + capacity;
        pages.push_back({position, start_cell, capacity});
        std::size_t next = position + 1;
        // An event without cells of its own stays on the page it follows. An
        // event that starts on the page but would be cut at its end opens the
        // next page instead, where its cells fit whole (when they fit the
        // display at all).
        while (next < line_events.size()) {
            const std::optional<CellRange> range = cells_of(next);
            if (!range) {
                ++next;
                continue;
            }
            if (range->start >= limit) break;
            if (range->end > limit && range->end - range->start <= width) break;
            ++next;
        }
        position = next;
        first_page = false;
    }
    return pages;
}

std::string LiveBrailleController::show_event(const ScoreEvent* event) {
    if (!enabled_ || !document_ || event == nullptr) return "";
    std::optional<std::size_t> cursor;
    std::string line_text;
    try {
        line_text = build_line(*event, cursor);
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
    _publish_viewport(line_text);
    send(line_text);
    return line_text;
}

std::string LiveBrailleController::build_line(const ScoreEvent& event, std::optional<std::size_t>& cursor) {
    const ScoreDocument& document = *document_;
    const StaffLine line{event.part_index, event.staff_number};

    std::vector<const ScoreEvent*> line_events;
    for (const ScoreEvent& candidate : document.events)
        if (candidate.part_index == line.part_index && candidate.staff_number == line.staff_number)
            line_events.push_back(&candidate);
    if (line_events.empty()) return "";
    std::stable_sort(line_events.begin(), line_events.end(),
                     [](const ScoreEvent* a, const ScoreEvent* b) { return a->index < b->index; });
    const auto found = std::find_if(line_events.begin(), line_events.end(),
                                    [&](const ScoreEvent* candidate) { return candidate->index == event.index; });
    if (found == line_events.end()) return "";
    const auto event_position = static_cast<std::size_t>(found - line_events.begin());

    // The staff's music, and the cells of each event in it.
    std::u32string music;
    std::map<int, CellRange> cells;
    bool first_piece = true;
    for (const int measure_number : _measure_numbers(line)) {
        const BrailleMeasure& measure = _measure(line, measure_number);
        if (!first_piece) music += BLANK_CELL;
        first_piece = false;
        for (const auto& [index, range] : measure.ranges)
            cells[index] = CellRange{music.size() + range.start, music.size() + range.end};
        music += to_utf32(measure.text);
    }
    if (music.empty()) return "";

    const std::string context = context_text(event.measure_number);
    const std::u32string context_cells = to_utf32(context);
    const auto width = static_cast<std::size_t>(width_);
    // The first page makes room for the context and its blank, and always
    // counts at least one cell of music, however long the context.
    const std::size_t context_width = context_cells.empty() ? 0 : context_cells.size() + 1;
    const std::size_t first_capacity = context_width < width ? width - context_width : 1;

    const PageKey key{line.part_index, line.staff_number, width_, context};
    auto memo = _page_cache.find(key);
    if (memo == _page_cache.end()) memo = _page_cache.emplace(key, paginate(line_events, cells, first_capacity)).first;
    const std::vector<Page>& pages = memo->second;

    std::size_t page_index = 0;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const std::size_t end = i + 1 < pages.size() ? pages[i + 1].first_position : line_events.size();
        if (pages[i].first_position <= event_position && event_position < end) {
            page_index = i;
            break;
        }
    }
    const Page& page = pages[page_index];
    const std::u32string music_window =
        page.start_cell < music.size() ? music.substr(page.start_cell, page.capacity) : std::u32string();

    std::u32string window;
    if (page_index == 0 && !context_cells.empty()) {
        window = context_cells;
        window += BLANK_CELL;
    }
    const std::size_t music_offset = window.size();
    window += music_window;
    window.resize(width, BLANK_CELL);

    // The display's cursor stands on the event's first cell when that cell is
    // on the line (an event that writes none: where the next cells begin).
    cursor.reset();
    if (const auto own = cells.find(event.index); own != cells.end() && own->second.start >= page.start_cell) {
        const std::size_t at = music_offset + (own->second.start - page.start_cell);
        if (own->second.start - page.start_cell < page.capacity && at < width) cursor = at;
    }
    return to_utf8(window);
}

// --- The measure-level half ------------------------------------------------------

const ScoreDocument& LiveBrailleController::require_document() const {
    if (!document_) throw std::logic_error("The live braille line has no score to translate.");
    return *document_;
}

std::vector<int> LiveBrailleController::_measure_numbers(const StaffLine& line) const {
    std::vector<int> numbers;
    for (const ScoreEvent& event : require_document().events)
        if (event.part_index == line.part_index && event.staff_number == line.staff_number)
            numbers.push_back(event.measure_number);
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

const BrailleMeasure& LiveBrailleController::_measure(const StaffLine& line, int measure_number) {
    const std::tuple<int, int, int> key{line.part_index, line.staff_number, measure_number};
    if (const auto cached = _cache.find(key); cached != _cache.end()) return cached->second;

    std::vector<ScoreEvent> events;
    for (const ScoreEvent& event : require_document().events)
        if (event.part_index == line.part_index && event.staff_number == line.staff_number &&
            event.measure_number == measure_number)
            events.push_back(event);
    std::stable_sort(events.begin(), events.end(), [](const ScoreEvent& a, const ScoreEvent& b) {
        return std::tie(a.offset_in_measure, a.voice_id, a.index) < std::tie(b.offset_in_measure, b.voice_id, b.index);
    });

    BrailleMeasure result;
    const std::string full_text = events.empty() ? std::string() : translate_events(events, measure_number);
    if (!full_text.empty()) {
        // Each event starts where the text stops agreeing with the text
        // translated without it. An event whose removal changes nothing wrote
        // no cells of its own: it gets an empty range where the next event's
        // cells begin, and takes no cell from the events around it.
        const std::u32string full = to_utf32(full_text);
        const std::size_t last_cell = full.size() - 1;
        std::vector<std::optional<std::size_t>> starts(events.size());
        std::size_t previous = 0;
        bool owner_before = false;
        for (std::size_t i = 0; i < events.size(); ++i) {
            std::vector<ScoreEvent> reduced;
            reduced.reserve(events.size() - 1);
            for (const ScoreEvent& other : events)
                if (other.index != events[i].index) reduced.push_back(other);
            const std::u32string reduced_text = to_utf32(translate_events(reduced, measure_number));
            if (reduced_text == full) continue;
            const std::size_t detected = common_prefix(full, reduced_text);
            std::size_t start = std::max(previous, std::min(detected, last_cell));
            if (owner_before && start == previous) start = std::min(last_cell, previous + 1);
            starts[i] = start;
            previous = start;
            owner_before = true;
        }
        // From the end: each event's cells run to the next owner's start. An
        // event without cells stands where the next owner's cells begin, or at
        // the measure's start when no event before it owns cells, so that a
        // page opened at it shows what the translator wrote in its place.
        std::size_t next_start = full.size();
        for (std::size_t i = events.size(); i-- > 0;) {
            if (!starts[i]) {
                const bool owner_earlier = std::any_of(starts.begin(), starts.begin() + static_cast<std::ptrdiff_t>(i),
                                                       [](const auto& start) { return start.has_value(); });
                const std::size_t place = owner_earlier ? next_start : 0;
                result.ranges[events[i].index] = CellRange{place, place};
                continue;
            }
            const std::size_t start = *starts[i];
            result.ranges[events[i].index] = CellRange{start, std::max(start + 1, next_start)};
            next_start = start;
        }
        result.text = full_text;
    }
    return _cache.emplace(key, std::move(result)).first->second;
}

std::string LiveBrailleController::_translate_measure(const std::vector<ScoreEvent>& events, int measure_number) const {
    return translate_events(events, measure_number);
}

std::string LiveBrailleController::translate_events(const std::vector<ScoreEvent>& events, int measure_number) const {
    require_document();
    // Nothing but the measure's own notes, rests and chords reaches the
    // translator: no key, time signature or clef. A time signature would let
    // the value signs look ahead to later notes, and then the text without
    // one event would differ before that event's own cells.
    notation::Measure measure(measure_number);
    for (const ScoreEvent& event : events) measure.insert(toolkit_offset(event), event_to_toolkit_item(event, true));
    notation::Part part;
    part.insert(notation::Rational(), measure);
    std::string text;
    try {
        text = translator_.translate_part(part, music_alone_options(MEASURE_LINE_LENGTH));
    } catch (const std::exception&) {
        return "";
    }
    return _single_line(text);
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
