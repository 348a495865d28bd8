#include "brisel/model/part_marks.hpp"

#include <stdexcept>
#include <utility>

namespace brisel {

namespace {

notation::Measure without_events(const notation::Measure& measure) {
    notation::Measure copy = measure;
    copy.events.clear();
    copy.events.shrink_to_fit();
    return copy;
}

}  // namespace

PartMarks::PartMarks(const notation::Part& part, int staff_count)
    : id_(part.id), name_(part.name), percussion_(part.percussion), staff_count_(staff_count) {
    for (int staff = 1; staff <= staff_count; ++staff)
        chord_directions_.push_back(notation::braille::staff_chord_direction(part, staff));
    measures_.reserve(part.measures.size());
    for (const notation::Measure& source : part.measures) {
        notation::Measure measure = without_events(source);
        PlainMeasure plain{.number = measure.number,
                           .implicit = measure.implicit,
                           .number_written = !measure.number_text.empty(),
                           .offset = measure.offset,
                           .duration = measure.duration};
        measures_.push_back(std::move(plain));
        // Compared whole, so that nothing a measure writes is ever dropped:
        // only a measure that reads back the same is kept plain.
        if (!(this->measure(measures_.size() - 1) == measure))
            measures_.back().marked = std::make_shared<const notation::Measure>(std::move(measure));
    }
}

notation::braille::ChordDirection PartMarks::chord_direction(int staff) const {
    if (staff < 1 || static_cast<std::size_t>(staff) > chord_directions_.size())
        return notation::braille::ChordDirection::downward;
    return chord_directions_[static_cast<std::size_t>(staff - 1)];
}

notation::Measure PartMarks::measure(std::size_t index) const {
    if (index >= measures_.size()) throw std::out_of_range("no measure at that position in the part");
    const PlainMeasure& plain = measures_[index];
    if (plain.marked) return *plain.marked;
    notation::Measure measure(plain.number);
    if (!plain.number_written) measure.number_text.clear();
    measure.implicit = plain.implicit;
    measure.offset = plain.offset;
    measure.duration = plain.duration;
    return measure;
}

notation::Part PartMarks::part() const {
    notation::Part part;
    part.id = id_;
    part.name = name_;
    part.percussion = percussion_;
    part.staff_count = staff_count_;
    part.measures.reserve(measures_.size());
    for (std::size_t index = 0; index < measures_.size(); ++index) part.measures.push_back(measure(index));
    return part;
}

}  // namespace brisel
