#include "brisel/sound/playback_timeline.hpp"

#include "brisel/model/event_pitches.hpp"

#include <algorithm>
#include <map>

namespace brisel {

Timeline build_timeline(const std::vector<ScoreEvent>& events, double bpm, std::optional<double> fixed_duration) {
    Timeline timeline;
    if (!timeline_sounds(events)) return timeline;

    const double seconds_per_quarter = 60.0 / std::max(LOWEST_TEMPO_BPM, bpm);
    double first_offset = events.front().absolute_offset;
    for (const auto& event : events) first_offset = std::min(first_offset, event.absolute_offset);

    // Keyed by the exact computed time: a note's end joins a later start
    // only when the two come out bit for bit equal.
    std::map<double, TimelineGroup> groups;
    const auto group_at = [&groups](double time) -> TimelineGroup& {
        auto& group = groups[time];
        group.time = time;
        return group;
    };
    for (std::size_t index = 0; index < events.size(); ++index) {
        const ScoreEvent& event = events[index];
        const double start = std::max(0.0, (event.absolute_offset - first_offset) * seconds_per_quarter);
        const double duration = fixed_duration ? *fixed_duration
                                               : std::max(SHORTEST_SOUNDING_SECONDS,
                                                          event.duration_quarters * seconds_per_quarter);
        const double end = start + duration;
        group_at(start).position.push_back(index);
        if (is_pitched(event)) {
            for (int note : event.sounding_pitches()) {
                group_at(start).on.push_back({index, note});
                group_at(end).off.push_back({index, note});
            }
        }
        timeline.end_time = std::max(timeline.end_time, end);
    }
    for (auto& [time, group] : groups) timeline.groups.push_back(std::move(group));
    return timeline;
}

bool timeline_sounds(std::span<const ScoreEvent> events) { return std::any_of(events.begin(), events.end(), is_pitched); }

std::optional<std::size_t> representative(const std::vector<ScoreEvent>& events, const TimelineGroup& group) {
    std::optional<std::size_t> chosen;
    for (std::size_t candidate : group.position) {
        if (!chosen || events[candidate].index < events[*chosen].index) chosen = candidate;
    }
    return chosen;
}

}  // namespace brisel
