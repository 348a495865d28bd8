// Where the reader's navigation keys take the cursor over a score's ordered
// event list: along the current line (voice, then staff), to the start or end
// of the line or of the score, by measure, between staves at one position,
// and between the notes of a chord. Pure functions: the cursor (score_cursor)
// selects what they find and speaks what they say at a dead end.
#pragma once

#include "brisel/model/model.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brisel::navigation {

inline constexpr std::string_view BEGINNING_OF_SCORE = "Beginning of score.";
inline constexpr std::string_view END_OF_SCORE = "End of score.";
inline constexpr std::string_view BEGINNING_OF_STAFF = "Beginning of current staff.";
inline constexpr std::string_view END_OF_STAFF = "End of current staff.";
inline constexpr std::string_view NO_OTHER_STAFF = "No other staff at this position.";
inline constexpr std::string_view REST_HAS_NO_PITCHES = "The current rest has no pitches.";

// Offsets closer than this (in quarter notes) are one position.
inline constexpr double SAME_POSITION_TOLERANCE = 0.001;

// What a move found: the event to select, or the words for its dead end.
struct MoveTarget {
    std::optional<int> index;
    // Select it so that the braille line starts again with its context (key
    // and time signature): moves that stay on the line, and to the score's ends.
    bool with_braille_context = false;
    // At a dead end: what to announce (after the "boundary" cue) and its source tag.
    std::string_view boundary_text;
    std::string_view boundary_source;

    bool operator==(const MoveTarget&) const = default;
};

// Same part, staff and voice.
bool same_voice(const ScoreEvent& a, const ScoreEvent& b);
// Same part and staff.
bool same_staff(const ScoreEvent& a, const ScoreEvent& b);
// Same measure number, offsets in the measure less than 0.001 apart.
bool same_position(const ScoreEvent& a, const ScoreEvent& b);

// Left and Right: the nearest event of the same voice in the direction, else
// of the same staff, else the neighbouring event of the whole score.
MoveTarget along_current_line(const std::vector<ScoreEvent>& events, const ScoreEvent& current, int direction);
// Home and End (the current voice, else staff); with `whole_score`, the first
// or last event of the score, even when the cursor is already there.
MoveTarget to_line_boundary(const std::vector<ScoreEvent>& events, const ScoreEvent& current, int direction,
                            bool whole_score);
// Control+Left and Control+Right: the first event of the measure numbered one
// below or above (numbers are not searched past a gap).
MoveTarget to_neighbouring_measure(const std::vector<ScoreEvent>& events, const ScoreEvent& current, int direction);
// Up and Down: an event at the same position on a staff of the same part in
// the direction, else of a part in the direction; the nearest part, then the
// nearest staff, then the earliest in the list.
MoveTarget to_other_staff(const std::vector<ScoreEvent>& events, const ScoreEvent& current, int direction);

// One note of a chord, chosen by Shift+Up and Shift+Down.
struct ChordMember {
    int index = 0;        // into the event's pitches
    std::string message;  // "E4, note 2 of 3 of chord"

    bool operator==(const ChordMember&) const = default;
};

// The member one step from `chord_note_index` in the direction, held at
// either end; none for a rest.
std::optional<ChordMember> chord_member(const ScoreEvent& event, int chord_note_index, int direction);

// The cue of a selection: none for the first, "measure" when the measure
// number changes, "staff_up" or "staff_down" when the staff number does,
// otherwise "move". Part indices play no role.
std::optional<std::string_view> selection_cue(const ScoreEvent* previous, const ScoreEvent& current);

}  // namespace brisel::navigation
