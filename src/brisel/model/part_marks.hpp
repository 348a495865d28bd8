// A part's measures without their events: the clefs, signatures, tempos,
// dynamics, words and bar lines that braille writes around the events.
#pragma once

#include "notation/braille.hpp"
#include "notation/rational.hpp"
#include "notation/score.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace brisel {

// Kept compactly: most measures of a long score write nothing but their
// number and place, and a full toolkit measure costs several hundred bytes
// even when empty, so such a measure keeps only its number, place and
// length; every other measure keeps its whole copy. Either reads back as
// the file wrote it, without its events.
class PartMarks {
public:
    PartMarks() = default;
    // `part`'s measures without their events; `staff_count` is the number of
    // staves the part's events use or its declared count, whichever is more.
    PartMarks(const notation::Part& part, int staff_count);

    int staff_count() const { return staff_count_; }
    std::size_t measure_count() const { return measures_.size(); }
    // The measure at `index` (its position in the part - 1), without events.
    // Throws std::out_of_range past the last.
    notation::Measure measure(std::size_t index) const;
    // The part with every measure, without events or slurs.
    notation::Part part() const;
    // How chord intervals count on `staff` (from 1), as the part's braille
    // translation counts them; kept from the notes, which part() lacks.
    notation::braille::ChordDirection chord_direction(int staff) const;

private:
    // What a measure that writes no mark holds besides its number.
    struct PlainMeasure {
        int number = 0;
        bool implicit = false;
        bool number_written = true;  // its number text is its number in digits; else there is none
        notation::Rational offset;
        notation::Rational duration;
        // The measure whole, when it writes more than that.
        std::shared_ptr<const notation::Measure> marked;
    };

    std::string id_;
    std::string name_;
    bool percussion_ = false;
    int staff_count_ = 1;
    std::vector<PlainMeasure> measures_;
    std::vector<notation::braille::ChordDirection> chord_directions_;  // by staff, from 1
};

}  // namespace brisel
