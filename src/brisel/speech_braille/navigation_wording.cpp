#include "brisel/speech_braille/navigation_wording.hpp"

#include "brisel/support/number_format.hpp"
#include "brisel/support/text.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

namespace brisel {

NavigationAnnouncementFormatter::NavigationAnnouncementFormatter(std::string_view mode)
    : mode_(valid(mode) ? mode : "concise") {}

bool NavigationAnnouncementFormatter::valid(std::string_view mode) {
    return std::find(VALID_MODES.begin(), VALID_MODES.end(), mode) != VALID_MODES.end();
}

void NavigationAnnouncementFormatter::set_mode(std::string_view mode) {
    if (!valid(mode)) throw std::invalid_argument("Unknown navigation verbosity: " + std::string(mode));
    mode_ = std::string(mode);
    reset();
}

void NavigationAnnouncementFormatter::reset() {
    previous_.reset();
    last_motion_ = 0;
}

std::string NavigationAnnouncementFormatter::format(const ScoreEvent& event, std::optional<int> total_measures) {
    if (mode_ == "off") return "";
    std::optional<int> top;
    if (!event.pitches_midi.empty()) top = *std::max_element(event.pitches_midi.begin(), event.pitches_midi.end());
    const NavigationContext current{event.measure_number, event.beat_number(), event.staff_number, event.voice_id, top};
    const std::optional<NavigationContext> previous = std::exchange(previous_, current);
    const bool measure_changed = !previous || previous->measure != current.measure;
    const bool staff_changed = !previous || previous->staff != current.staff;
    const bool voice_changed = !previous || previous->voice != current.voice;

    if (mode_ == "concise") {
        std::string name = event.event_name();
        while (!name.empty() && name.back() == '.') name.pop_back();
        return name + ".";
    }

    std::vector<std::string> pieces;
    if (measure_changed) {
        std::string piece = "Measure " + std::to_string(current.measure);
        if (total_measures && *total_measures != 0) piece += " of " + std::to_string(*total_measures);
        pieces.push_back(piece);
    } else if (previous->beat != current.beat) {
        pieces.push_back("Beat " + general_number(current.beat));
    }
    if (staff_changed) pieces.push_back(capitalise(event.hand_name()));
    if (mode_ == "detailed" && voice_changed) pieces.push_back("voice " + current.voice);
    pieces.push_back(event.event_name());
    // A direction is spoken only when it changes; a rest on either side
    // measures nothing and keeps the remembered direction.
    if (previous && previous->top_pitch && current.top_pitch) {
        const int motion = *current.top_pitch > *previous->top_pitch ? 1 : *current.top_pitch < *previous->top_pitch ? -1 : 0;
        if (motion != 0 && motion != last_motion_) pieces.push_back(motion > 0 ? "ascending" : "descending");
        last_motion_ = motion;
    }
    // The same names, tolerance and fallback as the document's duration names.
    const std::string duration = duration_name(event.duration_quarters);
    if (!duration.empty()) pieces.push_back(duration);
    return join(pieces, ". ") + ".";
}

}  // namespace brisel
