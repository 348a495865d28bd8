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

namespace {

// A name from the score as a piece of the announcement: the pieces are
// joined by full stops, so a name that ends in one ("Violoncello.") gives it
// up, unless that would leave nothing to say.
std::string name_piece(const std::string& name) {
    std::string piece = without_full_stop(name);
    return piece.empty() ? name : piece;
}

std::string staff_piece(const ScoreEvent& event) { return name_piece(event.staff_heading()); }

// Where a move into another part lands: the part, and the staff when its name
// says more than the part's (a keyboard's "Right hand").
std::vector<std::string> part_pieces(const ScoreEvent& event) {
    std::vector<std::string> pieces;
    if (!event.part_name.empty()) pieces.push_back(name_piece(event.part_name));
    if (event.hand_name() != event.part_name) pieces.push_back(staff_piece(event));
    return pieces;
}

}  // namespace

std::string NavigationAnnouncementFormatter::format(const ScoreEvent& event, std::optional<int> total_measures) {
    if (mode_ == "off") return "";
    std::optional<int> top;
    if (!event.pitches_midi.empty()) top = *std::max_element(event.pitches_midi.begin(), event.pitches_midi.end());
    const NavigationContext current{event.part_index, event.measure_number, event.measure_order(), event.beat_number(),
                                    event.staff_number, event.voice_id, top};
    const std::optional<NavigationContext> previous = std::exchange(previous_, current);
    // The first move after a reset names the staff, whose label is the part's
    // own name unless the part is a keyboard's.
    const bool part_changed = previous && previous->part != current.part;
    // Bars "4" and "4a" share a number but are two measures: a move from one
    // to the other says the measure, as every other bar line does.
    const bool measure_changed = !previous || previous->measure_place != current.measure_place;
    const bool staff_changed = !previous || part_changed || previous->staff != current.staff;
    const bool voice_changed = !previous || previous->voice != current.voice;

    if (mode_ == "concise") {
        std::string name = event.event_name();
        while (!name.empty() && name.back() == '.') name.pop_back();
        // Only the item, unless the move left its part: "Alto. G4."
        std::vector<std::string> pieces = part_changed ? part_pieces(event) : std::vector<std::string>{};
        pieces.push_back(name);
        return join(pieces, ". ") + ".";
    }

    std::vector<std::string> pieces;
    if (measure_changed) {
        std::string piece = "Measure " + std::to_string(current.measure);
        if (total_measures && *total_measures != 0) piece += " of " + std::to_string(*total_measures);
        pieces.push_back(piece);
    } else if (previous->beat != current.beat) {
        pieces.push_back("Beat " + general_number(current.beat));
    }
    if (part_changed) {
        for (std::string& piece : part_pieces(event)) pieces.push_back(std::move(piece));
    } else if (staff_changed) {
        pieces.push_back(staff_piece(event));
    }
    if (mode_ == "detailed" && voice_changed) pieces.push_back("voice " + current.voice);
    pieces.push_back(event.event_name());
    // A direction is spoken only when it changes; a rest on either side
    // measures nothing and keeps the remembered direction. Another part's
    // line has a direction of its own, measured afresh from its next note.
    if (part_changed) last_motion_ = 0;
    if (previous && !part_changed && previous->top_pitch && current.top_pitch) {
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
