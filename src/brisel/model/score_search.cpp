#include "brisel/model/score_search.hpp"

#include "brisel/support/number_format.hpp"
#include "brisel/support/text.hpp"
#include "notation/stop_point.hpp"

#include <cstring>

namespace brisel {

std::string search_text(const ScoreDocument& document, const ScoreEvent& event) {
    const std::string measure = std::to_string(event.measure_number);
    return to_lower(join({event.event_name(), event.part_name, event.hand_name(), event.voice_id, measure,
                          "measure " + measure, "beat " + general_number(event.beat_number()), event.dynamic,
                          join(event.articulations, " "), document.key_signature_for(event),
                          document.time_signature_for(event)},
                         " "));
}

ScoreSearch::ScoreSearch(const ScoreDocument& document) {
    ends_.reserve(document.events.size());
    for (const ScoreEvent& event : document.events) {
        if (ends_.size() % 4096 == 0) notation::stop_point();
        texts_ += search_text(document, event);
        ends_.push_back(texts_.size());
        texts_ += '\0';
    }
    texts_.shrink_to_fit();
}

std::vector<int> ScoreSearch::matches(std::string_view query) const {
    const std::string needle = to_lower(trim(query));
    std::vector<int> found;
    // No event's text holds a NUL, so a query with one matches nothing.
    if (needle.empty() || needle.find('\0') != std::string::npos) return found;
    std::size_t event = 0;
    std::size_t from = 0;
    while (from < texts_.size()) {
        const void* hit = memmem(texts_.data() + from, texts_.size() - from, needle.data(), needle.size());
        if (hit == nullptr) break;
        const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - texts_.data());
        // The event whose text holds the match; the events are met in order.
        while (ends_[event] < at) ++event;
        found.push_back(static_cast<int>(event));
        // One match an event: go on from the next event's text.
        from = ends_[event] + 1;
        ++event;
    }
    return found;
}

}  // namespace brisel
