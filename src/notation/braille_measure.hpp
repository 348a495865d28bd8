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
#include <string_view>
#include <utility>
#include <vector>

namespace notation::braille {

// A group of cells and what it means, for explanation mode.
struct Sign {
    Sign() = default;
    Sign(Cells cells, std::string meaning, bool separate = false, std::string_view doubling = {})
        : cells(std::move(cells)), meaning(std::move(meaning)), separate(separate), doubling(doubling) {}

    Cells cells;
    std::string meaning;
    // A word sign, hand sign, clef sign or ending number: a next cell with dot
    // 1, 2 or 3 is kept apart from it by ⠄ (apply_separators).
    bool separate = false;
    // A sign that a transcriber may double over a run of four or more: the
    // articulation's name, or "triplet"; "" for any other sign. Always a
    // string literal.
    std::string_view doubling;
    // A word-sign expression (dynamic, words, hairpin): a next expression's
    // own word sign ⠜ starts a new one, so no ⠄ stands between the two.
    bool expression = false;
};

// Whether ⠄ must stand between `before` and the sign `after` that follows it.
bool needs_separator(const Sign& before, const Sign& after);
// Adds the ⠄ after each sign that needs it before the sign that follows.
void apply_separators(std::vector<Sign>& signs);

struct Unit {
    std::vector<Sign> signs;
    std::vector<Sign> first_signs;  // the unit at the start of a line
    bool has_note = false;          // it holds a note, so a line start's octave mark lands in it
    std::optional<std::size_t> event;  // index into Measure::events of the event it belongs to
    bool space_before = false;         // a blank cell separates it from the unit before
    // That blank lies inside the measure, after its music: the music hyphen ⠐
    // stands before it, so that a reader does not count it as a bar line.
    bool hyphen_before_space = false;
    bool break_before = true;          // a line may end before it …
    bool hyphen = true;                // … with the music hyphen
    std::size_t layer = 0;             // the voice (layer) of the measure it belongs to
    // How many of its first signs open the measure or a voice (a repeat or
    // ending sign, the in-accord sign) rather than belong to its event.
    std::size_t lead = 0;
    bool triplet = false;              // a note or rest of a triplet (three in the time of two)
    bool rest = false;                 // a rest's own unit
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

// Where an anchored sign stands at the event it belongs to. Every sign but
// one placed after the note makes the next note take an octave mark.
enum class Placement {
    joined,   // before the note, joined to it (dynamics, one-word expressions, a hairpin's start)
    spaced,   // alone between blanks before the note (signatures and metronome marks inside the
              // measure, enclosed words, segno and coda)
    section,  // a bar line inside the measure: right before the note, before even its value sign;
              // the octave context starts again
    closing,  // the end of a hairpin: after the notes before its place, so first of all at the note
    after,    // after the note and everything that follows it (pedal marks)
};

// Something written at the event at or after `offset` on the staff; with no
// event left in the measure, at the measure's end.
struct Anchored {
    Rational offset;
    std::vector<Sign> signs;
    Placement placement = Placement::joined;
    std::optional<KeySignature> key;  // a key change: notes from here on follow it
    // Dynamics and words at one place stand in their printed order.
    int order = 0;
};

struct MeasureContext {
    int staff = 0;  // the staff whose events are written; 0 for every event
    std::vector<SlurMarks> slurs;  // per Measure::events index; may be empty
    std::vector<Sign> start_signs;  // before the first note: start repeat, ending
    std::vector<Sign> end_signs;    // after the last note: bar lines, end repeat
    std::vector<Anchored> anchored;  // in offset order
    // A staff that holds nothing gets a whole-measure rest (bar over bar).
    bool rest_when_empty = false;
    // Beamed groups of 16ths or shorter written in the eighth-note cells after
    // their first note, as transcribers do (whole scores only: a later note
    // can change how an earlier one is written).
    bool group_short_values = false;
    // The beat of the time signature in force, which a group of short values
    // may not share with a rest after its first note or with a true eighth;
    // a quarter note when no time signature is known.
    Rational beat = Rational(1);
    // Receives what each value braille cannot write is ("a rest lasting 1/24
    // quarter notes"); that value is a transcriber's note in its place.
    std::vector<std::string>* unwritten = nullptr;
};

// A transcriber's note between its indicators, word by word so that it can
// run over lines.
std::vector<Unit> transcriber_note(const std::string& text);

// The braille of a bar line's style (a double or final bar); empty for a plain
// or dashed line and for a repeat, which are written elsewhere.
std::vector<Sign> bar_line_signs(const Barline& barline);

// The fingering signs of one note head, as they follow it.
std::optional<Sign> fingering_sign(const std::vector<Fingering>& fingerings);

// Translates the staff's events of `measure`; `state` comes in as the measure
// before left it and goes out for the next. A value braille cannot write is a
// transcriber's note in its place (and goes to `context.unwritten`).
std::vector<Unit> translate_staff_measure(const Measure& measure, const MeasureContext& context, StaffState& state);

}  // namespace notation::braille
