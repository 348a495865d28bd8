// The counts that the score's summary and statistics are made of, and the two
// texts made from them. ScoreDocument::summary and ScoreDocument::statistics
// count in a pass of their own; the analysis counts with the same counter in
// the one pass it makes over a loaded score, so that the statistics key then
// answers at once.
#pragma once

#include "brisel/model/model.hpp"
#include "brisel/support/ordered_map.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace brisel {

struct ScoreTotals {
    std::size_t events = 0;
    std::size_t measures = 0;  // distinct measure numbers
    std::vector<std::string> part_names;  // distinct, in character-code order
    std::size_t staves = 0;    // distinct pairs of part index and staff number
    std::size_t notes = 0;     // not rests, chords included
    std::size_t chords = 0;    // notes of more than one written pitch
    std::size_t rests = 0;
    std::optional<std::pair<int, int>> midi;  // the lowest and highest written pitch
    double commonest_duration = 0.0;          // the first met of the commonest durations (rests included)
    std::size_t commonest_count = 0;
    std::vector<std::string> voices;                            // distinct, in character-code order
    std::vector<std::pair<std::string, std::size_t>> dynamics;  // each marking with its count, in order first met
};

// Counts the events of a document, one at a time, in document order.
class TotalsCounter {
public:
    void add(const ScoreEvent& event);
    ScoreTotals totals() const;

private:
    ScoreTotals totals_;
    // Neighbouring events mostly share measure, part, staff, duration, voice
    // and dynamic: only a change is looked up.
    const ScoreEvent* previous_ = nullptr;
    std::unordered_set<int> measures_;
    std::unordered_set<std::string_view> parts_;
    std::unordered_set<std::uint64_t> staves_;
    std::unordered_set<std::string_view> voices_;
    OrderedMap<double, std::size_t> durations_;
    OrderedMap<std::string, std::size_t> dynamics_;
    std::size_t* duration_count_ = nullptr;
    std::size_t* dynamic_count_ = nullptr;
};

ScoreTotals totals_of(const ScoreDocument& document);

// ScoreDocument::summary and ScoreDocument::statistics from the document's
// title and marks and the totals of its events.
std::string summary_text(const ScoreDocument& document, const ScoreTotals& totals);
std::string statistics_text(const ScoreDocument& document, const ScoreTotals& totals);

}  // namespace brisel
