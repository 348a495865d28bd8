#include "brisel/analysis/wow_similar.hpp"

#include "brisel/model/event_pitches.hpp"
#include "brisel/support/number_format.hpp"

#include <algorithm>

namespace brisel {

namespace {

constexpr double rhythm_weight = 0.45;
constexpr double interval_weight = 0.55;
// Matching rhythms alone just reach it.
constexpr double acceptance = 0.45;
constexpr std::size_t fewest_sounding_events = 3;

// The share of places, up to the shorter sequence, where both hold the same
// value, out of the longer sequence's length (at least `least`).
template <class T>
double agreement(const std::vector<T>& a, const std::vector<T>& b, std::size_t least) {
    const std::size_t shorter = std::min(a.size(), b.size());
    std::size_t equal = 0;
    for (std::size_t i = 0; i < shorter; ++i)
        if (a[i] == b[i]) ++equal;
    return static_cast<double>(equal) / static_cast<double>(std::max({a.size(), b.size(), least}));
}

std::vector<const ScoreEvent*> run_of(const ScoreDocument& document, std::size_t first, std::size_t count) {
    std::vector<const ScoreEvent*> run;
    for (std::size_t i = first; i < document.events.size() && i < first + count; ++i)
        run.push_back(&document.events[i]);
    return run;
}

}  // namespace

namespace detail {

Fingerprint fingerprint(const std::vector<const ScoreEvent*>& events) {
    Fingerprint result;
    const ScoreEvent* previous = nullptr;
    for (const ScoreEvent* event : events) {
        if (event->sounding_pitches().empty()) continue;
        if (previous) result.intervals.push_back(top_pitch(*event) - top_pitch(*previous));
        result.rhythms.push_back(rounded_length(*event));
        previous = event;
    }
    return result;
}

}  // namespace detail

std::optional<PassageMatch> find_similar_passage(const ScoreDocument& document, const ScoreEvent& event, int window) {
    if (window < 1 || event.index < 0) return std::nullopt;
    const auto span = static_cast<std::size_t>(window);
    const auto source_start = static_cast<std::size_t>(event.index);
    const detail::Fingerprint source = detail::fingerprint(run_of(document, source_start, span));
    if (source.rhythms.size() < fewest_sounding_events) return std::nullopt;

    std::optional<PassageMatch> best;
    const std::size_t count = document.events.size();
    for (std::size_t p = 0; p + span <= count; ++p) {
        const std::size_t distance = p > source_start ? p - source_start : source_start - p;
        if (distance < span) continue;
        const detail::Fingerprint candidate = detail::fingerprint(run_of(document, p, span));
        if (candidate.rhythms.empty()) continue;
        const double score = agreement(source.rhythms, candidate.rhythms, 0) * rhythm_weight +
                             agreement(source.intervals, candidate.intervals, 1) * interval_weight;
        if (best && !(score > best->score)) continue;
        best = PassageMatch{.start_index = static_cast<int>(p),
                            .measure_number = document.events[p].measure_number,
                            .score = score,
                            .description = fixed_number(score * 100, 0) + " percent interval-and-rhythm similarity"};
    }
    if (best && best->score >= acceptance) return best;
    return std::nullopt;
}

}  // namespace brisel
