#include "brisel/navigation/navigation_moves.hpp"

#include "brisel/speech_braille/accessibility.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace brisel::navigation {

namespace {

namespace source = announcement_source;

MoveTarget select(int index, bool with_braille_context = false) {
    return {.index = index, .with_braille_context = with_braille_context};
}

MoveTarget dead_end(std::string_view text, std::string_view source_tag) {
    return {.boundary_text = text, .boundary_source = source_tag};
}

bool lies_in_direction(const ScoreEvent& candidate, const ScoreEvent& current, int direction) {
    return direction > 0 ? candidate.index > current.index : candidate.index < current.index;
}

// The candidate nearest the current event in the direction of travel.
const ScoreEvent* nearest(const std::vector<const ScoreEvent*>& candidates, int direction) {
    if (candidates.empty()) return nullptr;
    const auto by_index = [](const ScoreEvent* a, const ScoreEvent* b) { return a->index < b->index; };
    return direction > 0 ? *std::min_element(candidates.begin(), candidates.end(), by_index)
                         : *std::max_element(candidates.begin(), candidates.end(), by_index);
}

template <class Keep>
std::vector<const ScoreEvent*> events_where(const std::vector<ScoreEvent>& events, Keep keep) {
    std::vector<const ScoreEvent*> kept;
    for (const auto& event : events)
        if (keep(event)) kept.push_back(&event);
    return kept;
}

// The loader numbers events by their place in the list, so the nearest
// event that way is the first one met walking from the current one, which on
// a long score is far quicker than reading every event. A list numbered
// otherwise is read whole.
bool numbered_by_place(const std::vector<ScoreEvent>& events, const ScoreEvent& current) {
    return current.index >= 0 && current.index < static_cast<int>(events.size()) &&
           events[static_cast<std::size_t>(current.index)].index == current.index;
}

}  // namespace

bool same_voice(const ScoreEvent& a, const ScoreEvent& b) {
    return a.part_index == b.part_index && a.staff_number == b.staff_number && a.voice_id == b.voice_id;
}

bool same_staff(const ScoreEvent& a, const ScoreEvent& b) {
    return a.part_index == b.part_index && a.staff_number == b.staff_number;
}

bool same_position(const ScoreEvent& a, const ScoreEvent& b) {
    return a.measure_order() == b.measure_order() &&
           std::abs(a.offset_in_measure - b.offset_in_measure) < SAME_POSITION_TOLERANCE;
}

namespace {

// The voice's next event that way; failing that, the staff's nearest; null when the staff has none.
const ScoreEvent* next_on_line(const std::vector<ScoreEvent>& events, const ScoreEvent& current, int direction) {
    if (numbered_by_place(events, current)) {
        const ScoreEvent* staff_next = nullptr;
        for (int place = current.index + direction; place >= 0 && place < static_cast<int>(events.size());
             place += direction) {
            const ScoreEvent& event = events[static_cast<std::size_t>(place)];
            if (!same_staff(event, current)) continue;
            if (same_voice(event, current)) return &event;
            if (!staff_next) staff_next = &event;
        }
        return staff_next;
    }
    const auto same_voice_ahead = events_where(events, [&](const ScoreEvent& event) {
        return same_voice(event, current) && lies_in_direction(event, current, direction);
    });
    const auto same_staff_ahead = events_where(events, [&](const ScoreEvent& event) {
        return same_staff(event, current) && lies_in_direction(event, current, direction);
    });
    return nearest(same_voice_ahead.empty() ? same_staff_ahead : same_voice_ahead, direction);
}

}  // namespace

MoveTarget along_current_line(const std::vector<ScoreEvent>& events, const ScoreEvent& current, int direction) {
    if (const ScoreEvent* target = next_on_line(events, current, direction)) return select(target->index, true);

    // Nothing of this staff remains that way: the neighbour in the score's own order.
    const int neighbour = current.index + direction;
    if (neighbour >= 0 && neighbour < static_cast<int>(events.size())) return select(neighbour);
    return dead_end(direction < 0 ? BEGINNING_OF_SCORE : END_OF_SCORE, source::navigation_boundary);
}

MoveTarget to_line_boundary(const std::vector<ScoreEvent>& events, const ScoreEvent& current, int direction,
                            bool whole_score) {
    if (events.empty()) return {};
    if (whole_score) return select(direction < 0 ? events.front().index : events.back().index, true);
    if (numbered_by_place(events, current)) {
        // The voice's farthest event that way: the first met walking in from
        // that end of the list; the current event itself when none is farther.
        const int first = direction > 0 ? static_cast<int>(events.size()) - 1 : 0;
        for (int place = first; place != current.index; place -= direction) {
            const ScoreEvent& event = events[static_cast<std::size_t>(place)];
            if (same_voice(event, current)) return select(event.index);
        }
        return dead_end(direction < 0 ? BEGINNING_OF_STAFF : END_OF_STAFF, source::navigation_boundary);
    }

    auto candidates = events_where(events, [&](const ScoreEvent& event) { return same_voice(event, current); });
    if (candidates.empty())
        candidates = events_where(events, [&](const ScoreEvent& event) { return same_staff(event, current); });
    // The farthest candidate is the nearest one of the opposite direction.
    const ScoreEvent* target = nearest(candidates, -direction);
    if (!target || target->index == current.index)
        return dead_end(direction < 0 ? BEGINNING_OF_STAFF : END_OF_STAFF, source::navigation_boundary);
    return select(target->index);
}

MoveTarget to_neighbouring_measure(const std::vector<ScoreEvent>& events, const ScoreEvent& current, int direction) {
    // The measure before or after in the score's order, whatever its number.
    const long long target_measure = static_cast<long long>(current.measure_order()) + direction;
    for (const auto& event : events)
        if (event.measure_order() == target_measure) return select(event.index);
    return dead_end(direction < 0 ? BEGINNING_OF_SCORE : END_OF_SCORE, source::navigation_boundary);
}

MoveTarget to_other_staff(const std::vector<ScoreEvent>& events, const ScoreEvent& current, int direction) {
    const auto here = events_where(events, [&](const ScoreEvent& event) {
        return event.index != current.index && same_position(event, current);
    });
    std::vector<const ScoreEvent*> chosen;
    for (const ScoreEvent* event : here) {
        const bool staff_that_way = direction > 0 ? event->staff_number > current.staff_number
                                                  : event->staff_number < current.staff_number;
        if (event->part_index == current.part_index && staff_that_way) chosen.push_back(event);
    }
    if (chosen.empty()) {
        for (const ScoreEvent* event : here) {
            const bool part_that_way = direction > 0 ? event->part_index > current.part_index
                                                     : event->part_index < current.part_index;
            if (part_that_way) chosen.push_back(event);
        }
    }
    if (chosen.empty()) return dead_end(NO_OTHER_STAFF, source::general);

    // Nearest part first, then nearest staff; among equals the earlier in the list.
    const auto distance = [&](const ScoreEvent* event) {
        return std::pair(std::abs(event->part_index - current.part_index),
                         std::abs(event->staff_number - current.staff_number));
    };
    std::stable_sort(chosen.begin(), chosen.end(),
                     [&](const ScoreEvent* a, const ScoreEvent* b) { return distance(a) < distance(b); });
    return select(chosen.front()->index);
}

std::optional<ChordMember> chord_member(const ScoreEvent& event, int chord_note_index, int direction) {
    const int total = static_cast<int>(event.pitches_spoken.size());
    if (total == 0) return std::nullopt;
    const int index = std::clamp(chord_note_index + direction, 0, total - 1);
    std::string place;
    if (index == 0) {
        place = "bottom";
    } else if (index == total - 1) {
        place = "top";
    } else {
        place = "note " + std::to_string(index + 1) + " of " + std::to_string(total);
    }
    return ChordMember{index, event.pitches_spoken[static_cast<std::size_t>(index)] + ", " + place + " of chord"};
}

std::optional<std::string_view> selection_cue(const ScoreEvent* previous, const ScoreEvent& current) {
    if (!previous) return std::nullopt;
    if (previous->measure_order() != current.measure_order()) return "measure";
    if (previous->staff_number != current.staff_number)
        return current.staff_number < previous->staff_number ? "staff_up" : "staff_down";
    return "move";
}

}  // namespace brisel::navigation
