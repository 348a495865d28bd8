// Finding, elsewhere in the score, the run of events most like the run that
// starts at the cursor, by the steps between their top notes and by their
// lengths. Runs are stretches of the document's single time-ordered list, so
// their notes may come from different staves.
#pragma once

#include "brisel/analysis/score_index.hpp"
#include "brisel/model/model.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brisel {

struct PassageMatch {
    int start_index = 0;     // position of the matching run's first event
    int measure_number = 0;  // that event's measure
    double score = 0.0;      // similarity, 0 to 1
    std::string description;  // "83 percent interval-and-rhythm similarity"

    bool operator==(const PassageMatch&) const = default;
};

// The run of `window` events most like the one starting at `event` that does
// not overlap it, when its similarity reaches 0.45 (rhythm counts 0.45 and
// the steps between top notes 0.55); nullopt when the run at `event` holds
// fewer than three pitched events or nothing is similar enough. The earlier
// of two equally similar runs wins. With the score's index the runs are
// weighed once for each distinct fingerprint, not once for each place.
std::optional<PassageMatch> find_similar_passage(ScoreLookup score, const ScoreEvent& event, int window = 6);

namespace detail {

// The steps in semitones between the top notes of successive pitched events,
// and each pitched event's length rounded to thousandths; events without
// notes are left out.
struct Fingerprint {
    std::vector<int> intervals;
    std::vector<double> rhythms;
};
Fingerprint fingerprint(const std::vector<const ScoreEvent*>& events);

}  // namespace detail

}  // namespace brisel
