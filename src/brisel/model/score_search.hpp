// The search behind Find and Find Next: every event's descriptive text made
// once, when the score loads (on the loading thread), so that a search is one
// pass over ready text instead of building a text for every event on a key.
#pragma once

#include "brisel/model/model.hpp"

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brisel {

class ScoreSearch {
public:
    // Reads the document only while it is built.
    explicit ScoreSearch(const ScoreDocument& document);

    // Positions of the events whose text contains the query (trimmed,
    // compared in lower case), ascending; none for an empty query. The last
    // query's matches are kept, so Find Next with the same text costs a copy.
    std::vector<int> matches(std::string_view query) const;

private:
    // From this many events on, a search runs in stretches on up to
    // MAXIMUM_STRETCHES threads, joined before it returns.
    static constexpr std::size_t PARALLEL_EVENTS = 100'000;
    static constexpr std::size_t MAXIMUM_STRETCHES = 8;
    // Appends the matches among events [first, last).
    void matches_in(const std::string& needle, std::size_t first, std::size_t last, std::vector<int>& found) const;

    // Each event's text followed by a NUL, which no text holds, so that no
    // match runs from one event's text into the next.
    std::string texts_;
    // Where each event's text ends (at its NUL), in list order.
    std::vector<std::size_t> ends_;

    // The last search (its lower-cased needle and matches).
    mutable std::mutex last_mutex_;
    mutable std::optional<std::string> last_needle_;
    mutable std::vector<int> last_matches_;
    std::vector<int> search_all(const std::string& needle) const;
};

// The text an event is searched by: its name, part, hand, voice, measure,
// beat, dynamic, articulations and the key and time in force, lower-cased.
std::string search_text(const ScoreDocument& document, const ScoreEvent& event);

}  // namespace brisel
