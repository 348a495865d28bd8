#include "brisel/analysis/wow_similar.hpp"

#include "brisel/model/event_pitches.hpp"
#include "brisel/support/number_format.hpp"

#include <algorithm>

namespace brisel {

namespace {

// Matching rhythms alone just reach it (rhythm weighs 0.45, steps 0.55: detail::run_similarity).
constexpr double acceptance = 0.45;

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

std::optional<PassageMatch> find_similar_passage(ScoreLookup score, const ScoreEvent& event, int window) {
    const std::optional<SimilarRun> best = score.most_similar_run(event, window);
    if (!best || !(best->score >= acceptance)) return std::nullopt;
    return PassageMatch{.start_index = static_cast<int>(best->start),
                        .measure_number = score.document().events[best->start].measure_number,
                        .score = best->score,
                        .description = fixed_number(best->score * 100, 0) + " percent interval-and-rhythm similarity"};
}

}  // namespace brisel
