// A list of score events turned into the moments where something happens:
// at each distinct time, the notes released, the notes struck and the
// events that start there. Pure: no clock, no synthesizer.
#pragma once

#include "brisel/model/model.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace brisel {

inline constexpr double DEFAULT_TEMPO_BPM = 120.0;
inline constexpr double LOWEST_TEMPO_BPM = 1.0;
inline constexpr double SHORTEST_SOUNDING_SECONDS = 0.03;

// One note of one event; `event` indexes the list the timeline was built from.
struct TimedNote {
    std::size_t event = 0;
    int note = 0;
    bool operator==(const TimedNote&) const = default;
};

struct TimelineGroup {
    double time = 0.0;  // seconds from the start of the pass
    std::vector<TimedNote> off;
    std::vector<TimedNote> on;
    std::vector<std::size_t> position;  // events that start here
};

struct Timeline {
    std::vector<TimelineGroup> groups;  // ascending, each time once (compared exactly)
    double end_time = 0.0;               // the latest end of any event, rests included
};

// Times every event at the one tempo `bpm` (quarter notes per minute, at
// least 1), counting from the earliest event of the list. `fixed_duration`
// replaces every event's length, unchanged; otherwise a length is at least
// 0.03 s. Empty when nothing in the list sounds.
Timeline build_timeline(const std::vector<ScoreEvent>& events, double bpm = DEFAULT_TEMPO_BPM,
                        std::optional<double> fixed_duration = std::nullopt);

// Whether build_timeline would give any group, answered without building it:
// a list of a million events would otherwise be timed only to be thrown away.
bool timeline_sounds(std::span<const ScoreEvent> events);

// The event a group reports: the one of its starting events with the
// smallest index (the first of equals). nullopt when none starts there.
std::optional<std::size_t> representative(const std::vector<ScoreEvent>& events, const TimelineGroup& group);

}  // namespace brisel
