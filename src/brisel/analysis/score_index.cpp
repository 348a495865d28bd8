#include "brisel/analysis/score_index.hpp"

#include "brisel/analysis/score_facts.hpp"
#include "brisel/analysis/wow_similar.hpp"
#include "brisel/model/event_pitches.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string_view>

namespace brisel {

namespace {

// How far after an instant an onset may lie and still count as at it.
constexpr double onset_tolerance = 0.001;
constexpr double never = -std::numeric_limits<double>::infinity();
// A run with fewer pitched events than this has nothing similar.
constexpr std::size_t fewest_sounding_events = 3;

// When a note ends; a rest never sounds.
double note_end(const ScoreEvent& event) {
    return event.is_rest ? never : event.absolute_offset + event.duration_quarters;
}

// The positions of the events that begin at or before `point`: all those
// before the first that begins after it (the events stand in onset order).
std::size_t begun_by(const std::vector<ScoreEvent>& events, double point) {
    return static_cast<std::size_t>(
        std::ranges::upper_bound(events, point, {}, &ScoreEvent::absolute_offset) - events.begin());
}

// The positions of the events that begin before `point`.
std::size_t begun_before(const std::vector<ScoreEvent>& events, double point) {
    return static_cast<std::size_t>(
        std::ranges::lower_bound(events, point, {}, &ScoreEvent::absolute_offset) - events.begin());
}

std::optional<MeasureSpan> scan_measure_span(const ScoreDocument& document) {
    const auto& events = document.events;
    return measure_span_of(
        events.size(), [&](std::size_t i) { return events[i].measure_number; },
        [&](std::size_t i) { return events[i].is_pickup_measure; });
}

// The outline of `length` events of a line from `start`: the steps between
// their top notes and their rounded lengths.
struct Outline {
    std::vector<int> steps;
    std::vector<double> lengths;
    bool operator==(const Outline&) const = default;
};

Outline outline_of(const std::vector<const ScoreEvent*>& line, std::size_t start, std::size_t length) {
    Outline outline;
    for (std::size_t i = start; i < start + length; ++i) {
        if (i > start) outline.steps.push_back(top_pitch(*line[i]) - top_pitch(*line[i - 1]));
        outline.lengths.push_back(rounded_length(*line[i]));
    }
    return outline;
}

}  // namespace

namespace detail {

double run_similarity(std::size_t rhythm_equal, std::size_t rhythm_longer, std::size_t interval_equal,
                      std::size_t interval_longer) {
    return static_cast<double>(rhythm_equal) / static_cast<double>(rhythm_longer) * 0.45 +
           static_cast<double>(interval_equal) / static_cast<double>(std::max<std::size_t>(interval_longer, 1)) * 0.55;
}

}  // namespace detail

std::vector<int> distinct_measure_numbers(const std::vector<int>& measures) {
    std::vector<int> distinct;
    if (measures.empty()) return distinct;
    const auto [lowest, highest] = std::minmax_element(measures.begin(), measures.end());
    const std::int64_t range = std::int64_t{*highest} - *lowest + 1;
    if (range <= std::int64_t{4} * static_cast<std::int64_t>(measures.size()) + 64) {
        // Measure numbers mostly run from 1 up without gaps: one pass marks them.
        std::vector<bool> seen(static_cast<std::size_t>(range), false);
        for (int measure : measures) seen[static_cast<std::size_t>(std::int64_t{measure} - *lowest)] = true;
        for (std::size_t at = 0; at < seen.size(); ++at)
            if (seen[at]) distinct.push_back(static_cast<int>(*lowest + static_cast<std::int64_t>(at)));
        return distinct;
    }
    distinct = measures;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    return distinct;
}

// --- Building the index ---

void ScoreIndex::index_document(const ScoreFacts& facts) {
    const std::size_t count = facts.size();
    in_onset_order_ = count < static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    for (std::size_t i = 0; i < count && in_onset_order_; ++i) {
        const double end = facts.onset[i] + facts.duration[i];
        in_onset_order_ = facts.index[i] == static_cast<int>(i) && !std::isnan(facts.onset[i]) && !std::isnan(end) &&
                          (i == 0 || !(facts.onset[i] < facts.onset[i - 1]));
    }
    if (in_onset_order_) {
        index_sounding(facts);
        index_motifs(facts);
    }
    index_runs(facts);

    measure_span_ = measure_span_of(
        count, [&](std::size_t i) { return facts.measure[i]; },
        [&](std::size_t i) { return (facts.flags[i] & ScoreFacts::pickup) != 0; });
    measure_count_ = measures_moved_through(facts.events);
    const ScoreTotals totals = facts.totals ? *facts.totals : totals_of(*document_);
    part_names_ = totals.part_names;
    summary_ = summary_text(*document_, totals);
    statistics_ = statistics_text(*document_, totals);
}

void ScoreIndex::index_sounding(const ScoreFacts& facts) {
    const std::size_t count = facts.size();
    const auto leaf = [&](std::size_t position) {
        if (position >= count || (facts.flags[position] & ScoreFacts::rest)) return never;
        return facts.onset[position] + facts.duration[position];
    };
    leaves_ = 1;
    while (leaves_ < count) leaves_ *= 2;
    latest_end_.assign(leaves_, never);
    for (std::size_t node = leaves_ - 1; node >= 1; --node) {
        const std::size_t left = 2 * node;
        const double left_end = left >= leaves_ ? leaf(left - leaves_) : latest_end_[left];
        const double right_end = left + 1 >= leaves_ ? leaf(left + 1 - leaves_) : latest_end_[left + 1];
        latest_end_[node] = std::max(left_end, right_end);
    }

    last_note_.resize(count);
    next_note_.resize(count);
    std::int32_t last = -1;
    for (std::size_t i = 0; i < count; ++i) {
        if (!(facts.flags[i] & ScoreFacts::rest)) last = static_cast<std::int32_t>(i);
        last_note_[i] = last;
    }
    std::int32_t next = -1;
    for (std::size_t i = count; i-- > 0;) {
        if (!(facts.flags[i] & ScoreFacts::rest)) next = static_cast<std::int32_t>(i);
        next_note_[i] = next;
    }
}

std::optional<std::uint32_t> ScoreIndex::line_number(const ScoreEvent& event) const {
    const auto voice = voice_numbers_.find(event.voice_id);
    if (voice == voice_numbers_.end()) return std::nullopt;
    const std::array<std::int32_t, 3> key{event.part_index, event.staff_number, voice->second};
    return line_numbers_.find(key.data());
}

void ScoreIndex::index_motifs(const ScoreFacts& facts) {
    for (std::size_t v = 0; v < facts.voice_texts.size(); ++v)
        voice_numbers_.emplace(facts.voice_texts[v], static_cast<std::int32_t>(v));
    for (std::size_t i = 0; i < facts.size(); ++i) {
        if (!facts.is_pitched(i)) continue;
        const std::array<std::int32_t, 3> key{facts.part[i], facts.staff[i], static_cast<std::int32_t>(facts.voice[i])};
        const std::uint32_t line = line_numbers_.number(key.data());
        if (line == lines_.size()) lines_.emplace_back();
        lines_[line].positions.push_back(static_cast<int>(i));
    }
    // A motif: its line, the steps between its top notes and the numbers of its rounded lengths.
    constexpr std::size_t length = motif_length;
    KeyNumbers<std::int32_t> numbers(1 + (length - 1) + length);
    std::vector<int> first_start;  // by motif number
    std::array<std::int32_t, 1 + (length - 1) + length> key{};
    for (std::uint32_t l = 0; l < lines_.size(); ++l) {
        Line& line = lines_[l];
        if (line.positions.size() < length) continue;
        line.first_same.resize(line.positions.size() - length + 1);
        key[0] = static_cast<std::int32_t>(l);
        for (std::size_t start = 0; start < line.first_same.size(); ++start) {
            for (std::size_t i = 0; i < length; ++i) {
                const auto position = static_cast<std::size_t>(line.positions[start + i]);
                key[length + i] = static_cast<std::int32_t>(facts.length[position]);
                if (i > 0)
                    key[i] = facts.top[position] - facts.top[static_cast<std::size_t>(line.positions[start + i - 1])];
            }
            const std::uint32_t number = numbers.number(key.data());
            if (number == first_start.size()) first_start.push_back(static_cast<int>(start));
            line.first_same[start] = first_start[number];
        }
    }
    motif_lines_indexed_ = true;
}

void ScoreIndex::index_runs(const ScoreFacts& facts) {
    const std::size_t count = facts.size();
    constexpr std::size_t length = run_length;
    // A length's number and a step each fit a byte, or the runs are weighed by reading the document.
    if (facts.length_of_number.size() >= 0xff || count >= std::numeric_limits<std::uint32_t>::max()) return;
    if (std::any_of(facts.length_of_number.begin(), facts.length_of_number.end(), [](double l) { return std::isnan(l); }))
        return;
    std::optional<int> previous_top;
    for (std::size_t i = 0; i < count; ++i) {
        if (!facts.sounds(i)) continue;
        if (previous_top && std::abs(facts.top[i] - *previous_top) > 127) return;
        previous_top = facts.top[i];
    }
    length_of_number_ = facts.length_of_number;
    runs_indexed_ = true;
    if (count < length) return;

    const std::size_t runs = count - length + 1;
    std::vector<std::uint32_t> key_of_run(runs);
    for (std::size_t start = 0; start < runs; ++start) {
        RunKey key{};
        std::uint8_t& sounding = key[0];
        std::optional<int> top;
        for (std::size_t i = start; i < start + length; ++i) {
            if (!facts.sounds(i)) continue;
            key[1 + sounding] = static_cast<std::uint8_t>(facts.length[i]);
            if (top) key[1 + length + sounding - 1] = static_cast<std::uint8_t>(static_cast<std::int8_t>(facts.top[i] - *top));
            top = facts.top[i];
            ++sounding;
        }
        key_of_run[start] = run_numbers_.number(key.data());
    }
    run_first_.assign(run_numbers_.size() + 1, 0);
    for (std::uint32_t key : key_of_run) ++run_first_[key + 1];
    for (std::size_t k = 1; k < run_first_.size(); ++k) run_first_[k] += run_first_[k - 1];
    run_starts_.resize(runs);
    std::vector<std::uint32_t> filled(run_first_.begin(), run_first_.end() - 1);
    for (std::size_t start = 0; start < runs; ++start)
        run_starts_[filled[key_of_run[start]]++] = static_cast<std::uint32_t>(start);
}

void ScoreIndex::record_figure_starts(const std::vector<std::pair<int, std::uint32_t>>& starts,
                                      std::vector<std::uint32_t>& at_start) {
    // Indexed by event index: the analysis's figures start on events of the document.
    const std::size_t count = document_->events.size();
    at_start.assign(count, no_figure);
    for (const auto& [start, place] : starts) {
        if (start < 0 || static_cast<std::size_t>(start) >= count) continue;
        std::uint32_t& first = at_start[static_cast<std::size_t>(start)];
        if (first == no_figure) first = place;
    }
}

// --- Answers from the index ---

std::vector<const ScoreEvent*> ScoreIndex::sounding_at(const ScoreEvent& event) const {
    const auto& events = document_->events;
    const double point = event.absolute_offset + onset_tolerance;
    const std::size_t begun = begun_by(events, point);
    std::vector<const ScoreEvent*> sounding;
    // Down the tree, leaving every subtree in which no note reaches past the point.
    const auto visit = [&](auto& self, std::size_t node, std::size_t first, std::size_t width) -> void {
        if (first >= begun) return;
        if (width == 1) {
            if (first < events.size() && note_end(events[first]) > point) sounding.push_back(&events[first]);
            return;
        }
        if (!(latest_end_[node] > point)) return;
        self(self, 2 * node, first, width / 2);
        self(self, 2 * node + 1, first + width / 2, width / 2);
    };
    if (!events.empty()) visit(visit, 1, 0, leaves_);
    return sounding;
}

const ScoreEvent* ScoreIndex::latest_note_before(const ScoreEvent& event) const {
    const auto& events = document_->events;
    const std::size_t before = begun_before(events, event.absolute_offset - onset_tolerance);
    if (before == 0 || last_note_[before - 1] < 0) return nullptr;
    const double onset = events[static_cast<std::size_t>(last_note_[before - 1])].absolute_offset;
    // The first note of those that begin together with the latest one.
    return &events[static_cast<std::size_t>(next_note_[begun_before(events, onset)])];
}

std::optional<MotifRepeat> ScoreIndex::motif_repeat(const ScoreEvent& event) const {
    const std::optional<std::uint32_t> line = line_number(event);
    if (!line) return std::nullopt;
    const Line& members = lines_[*line];
    const auto found = std::lower_bound(members.positions.begin(), members.positions.end(), event.index);
    if (found == members.positions.end() || *found != event.index) return std::nullopt;
    const auto position = static_cast<std::size_t>(found - members.positions.begin());
    if (position >= members.first_same.size()) return std::nullopt;  // no room for a whole motif
    const auto earliest = static_cast<std::size_t>(members.first_same[position]);
    if (earliest + motif_length > position) return std::nullopt;  // none ends before this one begins
    const auto& events = document_->events;
    return MotifRepeat{&events[static_cast<std::size_t>(members.positions[earliest])],
                       &events[static_cast<std::size_t>(members.positions[position])]};
}

ScoreIndex::RunKey ScoreIndex::source_run_key(std::size_t first) const {
    const auto& events = document_->events;
    RunKey key{};
    std::uint8_t& sounding = key[0];
    std::optional<int> previous_top;
    for (std::size_t i = first; i < events.size() && i < first + run_length; ++i) {
        const ScoreEvent& event = events[i];
        if (event.sounding_pitches().empty()) continue;
        // A length no run has, or a step no byte holds, matches nothing.
        const double length = rounded_length(event);
        const auto number = std::find(length_of_number_.begin(), length_of_number_.end(), length) - length_of_number_.begin();
        key[1 + sounding] = number < static_cast<std::ptrdiff_t>(length_of_number_.size()) ? static_cast<std::uint8_t>(number)
                                                                                          : std::uint8_t{0xff};
        const int top = top_pitch(event);
        if (previous_top) {
            const int step = top - *previous_top;
            key[run_length + sounding] = static_cast<std::uint8_t>(
                step >= -127 && step <= 127 ? static_cast<std::int8_t>(step) : std::int8_t{-128});
        }
        previous_top = top;
        ++sounding;
    }
    return key;
}

std::optional<std::size_t> ScoreIndex::first_start_apart(std::uint32_t run, std::size_t from) const {
    for (std::uint32_t k = run_first_[run]; k < run_first_[run + 1]; ++k) {
        const std::size_t start = run_starts_[k];
        const std::size_t distance = start > from ? start - from : from - start;
        if (distance >= static_cast<std::size_t>(run_length)) return start;
    }
    return std::nullopt;
}

std::optional<SimilarRun> ScoreIndex::most_similar_run(const ScoreEvent& event) const {
    const auto from = static_cast<std::size_t>(event.index);
    const RunKey source = source_run_key(from);
    const std::size_t a = source[0];
    if (a < fewest_sounding_events || run_first_.empty()) return std::nullopt;

    // An equal run scores 1, more than any other: the first one apart from the source wins.
    if (const std::optional<std::uint32_t> equal = run_numbers_.find(source.data())) {
        if (const auto start = first_start_apart(*equal, from))
            return SimilarRun{*start, detail::run_similarity(a, a, a - 1, a - 1)};
    }

    // Otherwise every fingerprint is weighed once, whatever the number of runs that share it.
    std::array<std::array<std::array<double, run_length>, run_length + 1>, run_length + 1> score_of{};
    for (std::size_t b = 1; b <= run_length; ++b)
        for (std::size_t r = 0; r <= std::min(a, b); ++r)
            for (std::size_t s = 0; s + 1 <= std::min(a, b); ++s)
                score_of[b][r][s] = detail::run_similarity(r, std::max(a, b), s, std::max(a, b) - 1);
    // Each fingerprint is compared with the source a byte at a time, eight
    // bytes at once: a byte of `same` has its high bit set where the two agree.
    const auto words = [](const std::uint8_t* key) {
        std::uint64_t low = 0, high = 0;
        std::memcpy(&low, key, 8);
        std::memcpy(&high, key + 8, run_key_width - 8);
        return std::pair{low, high};
    };
    const auto same = [](std::uint64_t x) {
        constexpr std::uint64_t low_bits = 0x7f7f7f7f7f7f7f7full;
        return ~(((x & low_bits) + low_bits) | x | low_bits);
    };
    // How many bytes have their high bit set (without a popcount instruction,
    // which the portable build may not use).
    const auto count = [](std::uint64_t high_bits) {
        return static_cast<std::size_t>(((high_bits >> 7) * 0x0101010101010101ull) >> 56);
    };
    // The bytes of the first `shared` lengths (bytes 1 to 6) and of the
    // steps between them (byte 7, then bytes 0 to 3 of the high word).
    std::array<std::uint64_t, run_length + 1> length_bytes{}, step_bytes_low{}, step_bytes_high{};
    for (std::size_t shared = 1; shared <= run_length; ++shared) {
        for (std::size_t i = 0; i < shared; ++i) length_bytes[shared] |= 0x80ull << (8 * (1 + i));
        for (std::size_t i = 0; i + 1 < shared; ++i) {
            if (i == 0)
                step_bytes_low[shared] |= 0x80ull << 56;
            else
                step_bytes_high[shared] |= 0x80ull << (8 * (i - 1));
        }
    }
    const auto [source_low, source_high] = words(source.data());
    // The score of fingerprint k; a run without a sounding event scores below everything.
    const auto score_at = [&](std::uint32_t k) {
        const std::uint8_t* key = run_numbers_.key(k);
        const std::size_t b = key[0];
        const std::size_t shared = std::min(a, b);
        const auto [low, high] = words(key);
        const std::uint64_t same_low = same(low ^ source_low);
        const std::uint64_t same_high = same(high ^ source_high);
        const std::size_t rhythm_equal = count(same_low & length_bytes[shared]);
        const std::size_t steps_equal = count(same_low & step_bytes_low[shared]) + count(same_high & step_bytes_high[shared]);
        return b == 0 ? -1.0 : score_of[b][rhythm_equal][steps_equal];
    };
    const auto fingerprints = static_cast<std::uint32_t>(run_numbers_.size());
    // Most fingerprints score below the best so far and are passed over at
    // once; only a run that could win is looked for apart from the source.
    double best_score = -1.0;
    std::size_t best_start = 0;
    for (std::uint32_t k = 0; k < fingerprints; ++k) {
        const double score = score_at(k);
        if (score < best_score || score < 0) continue;
        const std::optional<std::size_t> start = first_start_apart(k, from);
        if (!start || (score == best_score && *start > best_start)) continue;
        best_score = score;
        best_start = *start;
    }
    if (best_score < 0) return std::nullopt;
    return SimilarRun{best_start, best_score};
}

std::optional<std::size_t> ScoreIndex::figure_starting_at(int kind, int event_index) const {
    const auto& at_start = figure_at_start_[static_cast<std::size_t>(kind)];
    if (event_index < 0 || static_cast<std::size_t>(event_index) >= at_start.size()) return std::nullopt;
    const std::uint32_t place = at_start[static_cast<std::size_t>(event_index)];
    if (place == no_figure) return std::nullopt;
    return place;
}

// --- The lookup: the index where it can answer, the whole document otherwise ---

std::vector<const ScoreEvent*> ScoreLookup::sounding_at(const ScoreEvent& event) const {
    if (index_ && index_->in_onset_order()) return index_->sounding_at(event);
    const double point = event.absolute_offset + onset_tolerance;
    std::vector<const ScoreEvent*> sounding;
    for (const auto& candidate : document_->events) {
        if (candidate.is_rest) continue;
        if (!(candidate.absolute_offset <= point)) continue;
        if (!(candidate.absolute_offset + candidate.duration_quarters > point)) continue;
        sounding.push_back(&candidate);
    }
    return sounding;
}

const ScoreEvent* ScoreLookup::latest_note_before(const ScoreEvent& event) const {
    if (index_ && index_->in_onset_order()) return index_->latest_note_before(event);
    const ScoreEvent* previous = nullptr;
    for (const auto& candidate : document_->events) {
        if (candidate.is_rest || !(candidate.absolute_offset < event.absolute_offset - onset_tolerance)) continue;
        if (!previous || candidate.absolute_offset > previous->absolute_offset) previous = &candidate;
    }
    return previous;
}

std::vector<const ScoreEvent*> ScoreLookup::nearby_on_staff(const ScoreEvent& event) const {
    const auto near = [&](const ScoreEvent& other) {
        return other.staff_number == event.staff_number && !other.is_rest &&
               std::abs(static_cast<long long>(other.index) - event.index) <= 3 && !other.sounding_pitches().empty();
    };
    std::vector<const ScoreEvent*> nearby;
    const auto& events = document_->events;
    if (index_ && index_->in_onset_order()) {
        // Each event's index is its position: only the seven places around the event can be near.
        const long long first = std::max<long long>(0, static_cast<long long>(event.index) - 3);
        const long long last = std::min<long long>(static_cast<long long>(events.size()) - 1, static_cast<long long>(event.index) + 3);
        for (long long i = first; i <= last; ++i)
            if (near(events[static_cast<std::size_t>(i)])) nearby.push_back(&events[static_cast<std::size_t>(i)]);
        return nearby;
    }
    for (const auto& other : events)
        if (near(other)) nearby.push_back(&other);
    return nearby;
}

std::optional<MotifRepeat> ScoreLookup::motif_repeat(const ScoreEvent& event, int length) const {
    if (length < 1) return std::nullopt;
    if (index_ && length == ScoreIndex::motif_length && index_->knows_motifs()) return index_->motif_repeat(event);
    std::vector<const ScoreEvent*> line;
    for (const auto& candidate : document_->events)
        if (!candidate.is_rest && !candidate.sounding_pitches().empty() && line_of(candidate) == line_of(event))
            line.push_back(&candidate);
    const auto found =
        std::find_if(line.begin(), line.end(), [&](const ScoreEvent* e) { return e->index == event.index; });
    if (found == line.end()) return std::nullopt;
    const auto position = static_cast<std::size_t>(found - line.begin());
    const auto span = static_cast<std::size_t>(length);
    if (position + span > line.size()) return std::nullopt;
    const Outline target = outline_of(line, position, span);
    for (std::size_t start = 0; start + span <= position; ++start)
        if (outline_of(line, start, span) == target) return MotifRepeat{line[start], line[position]};
    return std::nullopt;
}

std::optional<SimilarRun> ScoreLookup::most_similar_run(const ScoreEvent& event, int window) const {
    if (window < 1 || event.index < 0) return std::nullopt;
    if (index_ && window == ScoreIndex::run_length && index_->knows_runs()) return index_->most_similar_run(event);
    const auto& events = document_->events;
    const auto span = static_cast<std::size_t>(window);
    const auto source_start = static_cast<std::size_t>(event.index);
    const auto fingerprint = [&](std::size_t first) {
        std::vector<const ScoreEvent*> run;
        for (std::size_t i = first; i < events.size() && i < first + span; ++i) run.push_back(&events[i]);
        return detail::fingerprint(run);
    };
    const detail::Fingerprint source = fingerprint(source_start);
    if (source.rhythms.size() < fewest_sounding_events) return std::nullopt;
    const auto equal_places = [](const auto& a, const auto& b) {
        std::size_t equal = 0;
        for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) equal += a[i] == b[i];
        return equal;
    };
    std::optional<SimilarRun> best;
    for (std::size_t p = 0; p + span <= events.size(); ++p) {
        const std::size_t distance = p > source_start ? p - source_start : source_start - p;
        if (distance < span) continue;
        const detail::Fingerprint candidate = fingerprint(p);
        if (candidate.rhythms.empty()) continue;
        const double score = detail::run_similarity(
            equal_places(source.rhythms, candidate.rhythms), std::max(source.rhythms.size(), candidate.rhythms.size()),
            equal_places(source.intervals, candidate.intervals),
            std::max(source.intervals.size(), candidate.intervals.size()));
        if (best && !(score > best->score)) continue;
        best = SimilarRun{p, score};
    }
    return best;
}

std::optional<MeasureSpan> ScoreLookup::measure_span() const {
    if (index_) return index_->measure_span();
    return scan_measure_span(*document_);
}

std::size_t ScoreLookup::measure_count() const {
    if (index_) return index_->measure_count();
    return measures_moved_through(document_->events);
}

}  // namespace brisel
