// The short sentence spoken after a cursor move, at the verbosity the user
// chose. The formatter remembers the previous position so that it names the
// measure, beat, staff, voice and melodic direction only when they change. A
// move into another part is a change of staff that names the part, at every
// verbosity but "off", and measures no direction from the other part's note.
// It only makes text; speaking it is the caller's job.
#pragma once

#include "brisel/model/model.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace brisel {

// The position remembered between two announcements.
struct NavigationContext {
    int part = 0;
    int measure = 0;        // the number said
    int measure_place = 0;  // the measure's place in the score (ScoreEvent::measure_order)
    double beat = 1.0;
    int staff = 1;
    std::string voice;
    std::optional<int> top_pitch;  // the highest sounding pitch; none for a rest

    bool operator==(const NavigationContext&) const = default;
};

class NavigationAnnouncementFormatter {
public:
    // "off" says nothing, "concise" the musical item only, "normal" adds the
    // location changes, the beat and the duration, "detailed" also the voice.
    static constexpr std::array<std::string_view, 4> VALID_MODES = {"off", "concise", "normal", "detailed"};

    // An unknown mode (a stale preference, say) starts as "concise".
    explicit NavigationAnnouncementFormatter(std::string_view mode = "concise");

    const std::string& mode() const { return mode_; }
    // Throws std::invalid_argument "Unknown navigation verbosity: MODE" and
    // changes nothing for an unknown mode; otherwise sets it and forgets the
    // previous position, even when the mode does not change.
    void set_mode(std::string_view mode);
    // Forgets the previous position and direction, as after a score load.
    void reset();

    // The sentence for a move to `event`; "" when the mode is "off".
    // `total_measures` (0 or none: not said) follows the measure number.
    std::string format(const ScoreEvent& event, std::optional<int> total_measures = std::nullopt);

private:
    static bool valid(std::string_view mode);

    std::string mode_;
    std::optional<NavigationContext> previous_;
    int last_motion_ = 0;  // -1 falling, +1 rising, 0 repeated or not yet measured
};

}  // namespace brisel
