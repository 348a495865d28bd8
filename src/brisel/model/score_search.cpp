#include "brisel/model/score_search.hpp"

#include "brisel/support/number_format.hpp"
#include "brisel/support/text.hpp"
#include "notation/stop_point.hpp"

#include <algorithm>
#include <cstring>
#include <thread>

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

void ScoreSearch::matches_in(const std::string& needle, std::size_t first, std::size_t last,
                             std::vector<int>& found) const {
    std::size_t event = first;
    std::size_t from = first == 0 ? 0 : ends_[first - 1] + 1;
    const std::size_t to = last == 0 ? 0 : ends_[last - 1] + 1;
    while (from < to) {
        const void* hit = memmem(texts_.data() + from, to - from, needle.data(), needle.size());
        if (hit == nullptr) break;
        const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - texts_.data());
        // The event whose text holds the match; the events are met in order.
        while (ends_[event] < at) ++event;
        found.push_back(static_cast<int>(event));
        // One match an event: go on from the next event's text.
        from = ends_[event] + 1;
        ++event;
    }
}

std::vector<int> ScoreSearch::matches(std::string_view query) const {
    const std::string needle = to_lower(trim(query));
    // No event's text holds a NUL, so a query with one matches nothing.
    if (needle.empty() || needle.find('\0') != std::string::npos) return {};
    {
        const std::lock_guard lock(last_mutex_);
        if (last_needle_ == needle) return last_matches_;
    }
    std::vector<int> found = search_all(needle);
    const std::lock_guard lock(last_mutex_);
    last_needle_ = needle;
    last_matches_ = found;
    return found;
}

std::vector<int> ScoreSearch::search_all(const std::string& needle) const {
    std::vector<int> found;
    // A large score's texts are searched in a few stretches side by side, so
    // that a search of a million events stays well inside a key's time.
    const std::size_t events = ends_.size();
    const std::size_t stretches =
        events < PARALLEL_EVENTS ? 1 : std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, MAXIMUM_STRETCHES);
    if (stretches == 1) {
        matches_in(needle, 0, events, found);
        return found;
    }
    std::vector<std::vector<int>> parts(stretches);
    std::vector<std::thread> threads;
    for (std::size_t part = 1; part < stretches; ++part)
        threads.emplace_back([&, part] {
            matches_in(needle, events * part / stretches, events * (part + 1) / stretches, parts[part]);
        });
    matches_in(needle, 0, events / stretches, parts[0]);
    for (std::thread& thread : threads) thread.join();
    for (const std::vector<int>& part : parts) found.insert(found.end(), part.begin(), part.end());
    return found;
}

}  // namespace brisel
