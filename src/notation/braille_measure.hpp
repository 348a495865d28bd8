// One measure of one staff as braille music (inside the translator; callers use
// notation/braille.hpp).
//
// The measure comes out as units: the signs of one event (with everything
// that stands before or after it), or a sign group of its own (a change of key
// inside the measure, words set off by blanks, the rests that end a voice). A
// line of braille may end between units, never inside one. Each unit keeps
// two renderings: as it stands within a line, and as it stands at the start of
// a line, where its first note must take an octave mark.
#pragma once

#include "notation/braille.hpp"
#include "notation/braille_cells.hpp"
#include "notation/score.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace notation::braille {

// A group of cells and what it means, for explanation mode.
struct Sign {
    Cells cells;
    std::string meaning;
    // A word sign, hand sign, clef sign or ending number: a next cell with dot
    // 1, 2 or 3 is kept apart from it by ⠄ (apply_separators).
    bool separate = false;
};

// Adds the ⠄ after each sign that needs it before the sign that follows.
void apply_separators(std::vector<Sign>& signs);

struct Unit {
    std::vector<Sign> signs;
    std::vector<Sign> first_signs;  // the unit at the start of a line
    bool has_note = false;          // it holds a note, so a line start's octave mark lands in it
    std::optional<std::size_t> event;  // index into Measure::events of the event it belongs to
    bool space_before = false;         // a blank cell separates it from the unit before
    bool break_before = true;          // a line may end before it …
    bool hyphen = true;                // … with the music hyphen
};

Cells cells_of(const std::vector<Sign>& signs);
std::size_t width_of(const std::vector<Sign>& signs);

// A value braille music cannot write; the caller says where.
struct UnwritableValue {
    std::string what;  // "a 512th note"
};

// What the translator carries along one staff from measure to measure.
struct StaffState {
    std::optional<Pitch> previous;  // the written note the next octave mark counts from
    bool force_octave = true;       // the next note takes an octave mark whatever the interval
    KeySignature key;               // in force at the measure's start
    std::optional<Rational> bar;    // the bar of the time signature in force
    ChordDirection direction = ChordDirection::downward;
};

// Where a slur puts its signs on an event.
struct SlurMarks {
    bool slur_after = false;     // ⠉
    bool bracket_open = false;   // ⠰⠃
    bool bracket_close = false;  // ⠘⠆
};

// Something written before the event at or after `offset` on the staff.
struct Anchored {
    Rational offset;
    std::vector<Sign> signs;
    // Stands alone between blanks (a signature or metronome mark inside the
    // measure, words of several words) rather than joined to the note.
    bool spaced = false;
    std::optional<KeySignature> key;  // a key change: notes from here on follow it
};

struct MeasureContext {
    int staff = 0;  // the staff whose events are written; 0 for every event
    std::vector<SlurMarks> slurs;  // per Measure::events index; may be empty
    std::vector<Sign> start_signs;  // before the first note: start repeat, ending
    std::vector<Sign> end_signs;    // after the last note: bar lines, end repeat
    std::vector<Anchored> anchored;  // in offset order
    // A staff that holds nothing gets a whole-measure rest (bar over bar).
    bool rest_when_empty = false;
};

// Translates the staff's events of `measure`; `state` comes in as the measure
// before left it and goes out for the next. Throws UnwritableValue.
std::vector<Unit> translate_staff_measure(const Measure& measure, const MeasureContext& context, StaffState& state);

}  // namespace notation::braille
