// The braille music translator: a score, a part or one measure as braille
// music, and braille as Braille ASCII.
//
// Braille is Unicode braille in UTF-8, one character (U+2800 to U+28FF) per
// cell, U+2800 the blank cell; lines are separated by "\n" and carry no blank
// cells at their ends. Every count of cells counts characters. The rules (the
// Music Braille Code 2015 as we apply it, our choices, what we leave out) are
// in docs/braille.md, whose examples are the translator's tests.
//
// All functions are safe to call from any thread; the literary braille of the
// heading goes through liblouis under one lock.
#pragma once

#include "notation/marks.hpp"
#include "notation/score.hpp"

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace notation::braille {

// What could not be translated, in words a user understands: a character of
// the heading ("… cannot be transcribed into braille."), a note value braille
// music cannot write, a line length too short to lay music out.
class BrailleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr int minimum_line_length = 10;

struct Options {
    // Title, movement, composer and the musical heading (tempo, metronome
    // mark, key and time) above the music. Off: the signatures, tempo words and
    // metronome mark stand at the start of the music instead.
    bool show_heading = true;
    // The number of the first line's measure; later lines always keep theirs.
    bool show_first_measure_number = true;
    // No braille line is longer; at least minimum_line_length.
    int max_line_length = 40;
    // Each braille line followed by its sign groups explained in English, one
    // per line: two spaces, the cells, a space, the meaning.
    bool explanation = false;

    // The compact forms of a transcriber, for a whole score read as a whole
    // (the export). They look ahead: a later note can change how an earlier
    // one is written, so the live line leaves them off.
    // A run of four or more notes with the same articulation, or of four or
    // more triplets, doubles the sign at its start and writes it once more at
    // its last note or group.
    bool double_signs = false;
    // A measure that repeats the one before it is the measure repeat sign ⠶;
    // several in a row are counted.
    bool measure_repeats = false;
    // A beamed group of three or more 16ths (or shorter) writes the notes after
    // its first in the eighth-note cells.
    bool group_short_values = false;
};

// The transcriber's forms on: what the braille export writes.
Options transcriber_options(int max_line_length = 40);

// The whole score: heading, then each part (named when there are several).
// A measure holding a value braille music cannot write is replaced by a
// transcriber's note that names the value; the rest is translated.
std::string translate_score(const Score& score, const Options& options = {});
// One part, laid out as a single staff line by line, or bar over bar for two
// staves or more. The heading, when shown, has no title (a part has none).
std::string translate_part(const Part& part, const Options& options = {});

// A translation and the measures it could not write, each as a sentence
// ("Measure 12 of the part Flute has a note lasting 85/1024 quarter notes,
// which braille music cannot write.").
struct Translation {
    std::string braille;
    std::vector<std::string> unwritten;
};
Translation translate_score_noting(const Score& score, const Options& options = {});
Translation translate_part_noting(const Part& part, const Options& options = {});

// --- One measure, for the live braille line -----------------------------------

// Which way chord intervals count: down from the top note (treble, right
// hand) or up from the bottom note (bass, left hand).
enum class ChordDirection { downward, upward };

// Where a slur puts its signs on an event.
struct SlurMarks {
    bool slur_after = false;     // ⠉
    bool bracket_open = false;   // ⠰⠃
    bool bracket_close = false;  // ⠘⠆

    friend bool operator==(const SlurMarks&, const SlurMarks&) = default;
};

struct MeasureOptions {
    // The key and time signature in force: the key decides accidentals and how
    // notes made from MIDI numbers are spelled; the time signature's bar length
    // lets value signs and whole-measure rests be written. A key or time
    // signature at offset 0 of the measure itself wins over these.
    std::optional<KeySignature> key;
    std::optional<TimeSignature> time;
    ChordDirection chord_direction = ChordDirection::downward;
    // The slur signs of each event, by index into Measure::events (the part's
    // slurs, as slur_marks gives them); empty for none.
    std::vector<SlurMarks> slurs;
    // The signatures the part's translation writes alone before the measure
    // because it begins a new key or time: the new key (cancelling what
    // `key_before` had) and the new time. None before a staff's first
    // measure, whose signatures open the music.
    std::optional<KeySignature> new_key;
    std::optional<KeySignature> key_before;
    std::optional<TimeSignature> new_time;
};

// The cells of one event: [start, end) in the measure's text, from its own
// first sign (after an in-accord or repeat sign that opens its unit) to the
// end of its signs. An event that writes no cells (a rest of no duration)
// has start == end.
struct EventCells {
    std::size_t event = 0;  // index into Measure::events
    std::size_t start = 0;
    std::size_t end = 0;
};

struct MeasureBraille {
    std::string text;  // the measure's cells, on one line
    // One entry per event, in the order of the text. Removing an event from the
    // measure changes no cell before its start (docs/braille.md, "Prefix
    // stability").
    std::vector<EventCells> events;
    // Where a line may end, as places in the text: before each sign group
    // that may begin a line (never inside an event's signs, after a grace
    // note or inside a group), and before the blank cell that sets such a
    // group apart, which no line begins with.
    std::vector<std::size_t> breaks;
};

// The measure's events (with their ties, articulations, ornaments, voices
// and the measure's dynamics, words, hairpins, pedal marks, segno and coda,
// bar lines and changes of key or time inside it) as the first measure of a
// line: the same text that translate_part gives for a part of this one
// measure with the heading and the first measure's number off, but without
// key and time signatures at its start unless the options name a new one,
// and without slurs (they belong to the part).
// A value braille music cannot write is a transcriber's note in its place,
// and the rest of the measure is written.
MeasureBraille translate_measure(const Measure& measure, const MeasureOptions& options = {});

// The way chord intervals count on `staff` of the part, as its translation
// counts them: by hand in a keyboard part of two staves, else one way for the
// whole staff, from the clefs its notes stand in (so it needs the notes).
ChordDirection staff_chord_direction(const Part& part, int staff);

// What the whole part's translation has in force at the start of each of its
// measures on `staff` (the key, the time signature, the way chords count, and
// the slur signs of the measure's events): the options that make
// translate_measure write a measure's events as the part's translation does.
std::vector<MeasureOptions> staff_measure_options(const Part& part, int staff);

// The slur signs of every event of the part, by measure and event index.
std::vector<std::vector<SlurMarks>> slur_marks(const Part& part);

// --- Braille ASCII -------------------------------------------------------------

// Each six-dot cell (U+2800 to U+283F) as its North American Braille ASCII
// character (letters as capitals, the blank cell as a space); every other
// character, and text that is not valid UTF-8, passes unchanged.
std::string to_braille_ascii(std::string_view unicode_braille);

// The number of cells (characters) in a UTF-8 braille text.
std::size_t cell_count(std::string_view braille);

}  // namespace notation::braille
