// What the whole-score analysis and the score's index read of each event,
// gathered in one pass into compact arrays.
//
// A loaded score of a million events fills hundreds of megabytes, far more
// than the processor's caches, and its events' notes lie apart from the events. Every
// step of the analysis that went back to the events paid for that memory
// again, so the time per event grew with the score. The steps read these
// arrays instead (a few bytes an event, read in order), and the one pass over
// the events also counts the totals of the statistics.
#pragma once

#include "brisel/model/model.hpp"
#include "brisel/model/score_totals.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brisel {

class ScoreFacts {
public:
    // The facts of a document's events, with the totals of the statistics.
    explicit ScoreFacts(const ScoreDocument& document);
    // The facts of any list of events, in its order.
    explicit ScoreFacts(const std::vector<const ScoreEvent*>& events);

    std::size_t size() const { return events.size(); }

    // By place in the list: the event, and what is read of it.
    std::vector<const ScoreEvent*> events;
    std::vector<int> index;        // the event's index
    std::vector<double> onset;     // absolute_offset
    std::vector<double> duration;  // duration_quarters
    std::vector<int> measure;
    std::vector<int> staff;
    std::vector<int> part;
    std::vector<std::uint32_t> voice;  // by voice text, numbered in the order first met
    std::vector<std::string> voice_texts;  // by number
    std::vector<std::uint8_t> flags;   // what kind of event: the bits below
    // Of the notes the event sounds (`sounding_pitches`): the highest and
    // lowest (0 without notes), and all of them, event by event: those of
    // place i are pitches[first_pitch[i]] up to pitches[first_pitch[i + 1]].
    std::vector<int> top;
    std::vector<int> bottom;
    std::vector<std::uint32_t> first_pitch;
    std::vector<int> pitches;
    // Each event's length rounded to thousandths of a quarter note
    // (rounded_length) by number: equal lengths share a number; each NaN,
    // equal to nothing, has its own.
    std::vector<std::uint32_t> length;
    std::vector<double> length_of_number;
    // The totals of the statistics (only for a document).
    std::optional<ScoreTotals> totals;

    static constexpr std::uint8_t rest = 1;          // is_rest
    static constexpr std::uint8_t has_notes = 2;     // sounds at least one note (a rest has none)
    static constexpr std::uint8_t pickup = 4;        // is_pickup_measure

    bool is_pitched(std::size_t place) const { return (flags[place] & (rest | has_notes)) == has_notes; }
    bool sounds(std::size_t place) const { return (flags[place] & has_notes) != 0; }
    std::size_t note_count(std::size_t place) const { return first_pitch[place + 1] - first_pitch[place]; }

private:
    void gather(TotalsCounter* counter);
};

}  // namespace brisel
