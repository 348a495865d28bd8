// From performed times to written rhythm: the measures a MIDI file's time
// signatures make, the quantisation grid, chords and voices, and the written
// pieces (tied where needed) that make up each note and rest.
//
// All times are exact Rationals in quarter notes from the start of the music.
// The rules are written down in docs/midi-reading.md ("Measures",
// "Quantisation", "Chords and voices", "Written values").
#pragma once

#include "notation/marks.hpp"
#include "notation/note_values.hpp"
#include "notation/rational.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace notation::midi {

struct MeasureSlot {
    Rational start;
    Rational length;
    TimeSignature time;
};

// Refuses music longer than `max_measures` measures.
[[noreturn]] void refuse_length(std::size_t max_measures);

// The measures, one after another from time 0. A time signature takes effect
// at the first barline at or after its time; before the first, 4/4 holds.
class MeasureGrid {
public:
    // `changes` in time order. The grid covers every time up to `reach` and
    // one measure more; needing more than one past `max_measures` raises
    // std::runtime_error (refuse_length).
    MeasureGrid(std::vector<std::pair<Rational, TimeSignature>> changes, Rational reach, std::size_t max_measures);

    // Adds measures under the last signature until there are `count`.
    void extend_to(std::size_t count);
    // The number of measures that music ending at `end` (> 0) needs.
    std::size_t measures_needed(Rational end) const;

    std::size_t size() const { return measures_.size(); }
    const MeasureSlot& operator[](std::size_t index) const { return measures_[index]; }
    // The measure that holds `time` (the last one for times past the grid).
    std::size_t measure_at(Rational time) const;
    Rational end() const { return measures_.back().start + measures_.back().length; }

private:
    void add_measure();

    std::vector<std::pair<Rational, TimeSignature>> changes_;
    std::size_t next_change_ = 0;  // the first change no measure has reached
    std::vector<MeasureSlot> measures_;
    std::size_t max_measures_;
};

// One written piece of a note or rest.
struct Piece {
    Rational start;   // from the start of the music
    Rational length;  // how long it sounds
    NoteValue value;  // how it is written
    bool triplet = false;  // written as 3 in the time of 2
};

// The grid of one part: each quarter-note beat of each measure (counted from
// the barline; a bar's last beat may be shorter) is divided into sixteenths,
// or into eighth-note triplets when those fit the part's notes in that beat
// better.
class Quantiser {
public:
    explicit Quantiser(const MeasureGrid& grid) : grid_(grid) {}

    // Chooses each beat's grid from the performed times (note starts and
    // ends) that fall in it.
    void choose_grids(const std::vector<Rational>& times);
    // The nearest point of the grid of the beat that holds `time` (the beat's
    // end counts; halfway goes to the later point).
    Rational snap(Rational time) const;
    // The grid point after `point`, for a note that quantisation left empty.
    Rational next_point(Rational point) const;
    // A stretch [start, end) of grid points within one measure as written
    // pieces, in time order: a triplet beat's part at either end stands
    // alone; the rest, after completing its first beat when it begins off
    // the beat, is the longest single (or dotted) values first.
    std::vector<Piece> pieces(Rational start, Rational end) const;

private:
    struct BeatPlace {
        std::size_t measure = 0;
        std::int64_t beat = 0;
        Rational start;
        Rational length;
        bool triplet = false;
    };
    BeatPlace beat_at(Rational time) const;
    static Rational snap_in(const BeatPlace& beat, Rational time, bool triplet);

    const MeasureGrid& grid_;
    std::map<std::pair<std::size_t, std::int64_t>, bool> triplet_beats_;
};

// A note or chord after quantisation: its keys sound from start to end.
struct Sound {
    Rational start;
    Rational end;
    std::vector<int> keys;  // rising
};

struct QuantisedNote {
    Rational start;
    Rational end;
    int key = 0;
};

// Notes of one key never overlap (a later start cuts the earlier note short;
// equal starts merge); notes that start and end together make one chord;
// each chord goes to the first voice free at its start, chords that start
// together taken from the highest top note down. Returns the voices in order,
// each voice's sounds in time order.
std::vector<std::vector<Sound>> sounds_by_voice(std::vector<QuantisedNote> notes);

}  // namespace notation::midi
