#include "notation/score.hpp"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace notation {

namespace {

// Inserts after every mark at the same or an earlier offset.
template <class Mark>
Mark& insert_by_offset(std::vector<Mark>& marks, Rational offset, Mark mark) {
    mark.offset = offset;
    const auto position = std::upper_bound(marks.begin(), marks.end(), offset,
                                           [](Rational value, const Mark& other) { return value < other.offset; });
    return *marks.insert(position, std::move(mark));
}

// The latest mark at or before `offset` of measure `measure_index`, looking
// back through the earlier measures, among those that `matches` accepts.
template <class Mark, class Match>
const Mark* latest(const Part& part, std::size_t measure_index, Rational offset,
                   std::vector<Mark> Measure::*member, Match matches) {
    if (measure_index >= part.measures.size()) return nullptr;
    for (std::size_t index = measure_index + 1; index-- > 0;) {
        const std::vector<Mark>& marks = part.measures[index].*member;
        for (auto mark = marks.rbegin(); mark != marks.rend(); ++mark) {
            if (index == measure_index && offset < mark->offset) continue;
            if (matches(*mark)) return &*mark;
        }
    }
    return nullptr;
}

}  // namespace

Event& Measure::insert(Rational at, Event event) {
    event.offset = at;
    // A voice's events stand together; a new voice goes after the others.
    auto first = std::find_if(events.begin(), events.end(),
                              [&](const Event& other) { return other.voice == event.voice; });
    auto last = std::find_if(first, events.end(), [&](const Event& other) { return other.voice != event.voice; });
    const auto position =
        std::upper_bound(first, last, at, [](Rational value, const Event& other) { return value < other.offset; });
    Event& placed = *events.insert(position, std::move(event));
    duration = std::max(duration, placed.end());
    return placed;
}

Clef& Measure::insert(Rational at, Clef clef) { return insert_by_offset(clefs, at, std::move(clef)); }
KeySignature& Measure::insert(Rational at, KeySignature key) {
    return insert_by_offset(key_signatures, at, std::move(key));
}
TimeSignature& Measure::insert(Rational at, TimeSignature time) {
    return insert_by_offset(time_signatures, at, std::move(time));
}
TempoMark& Measure::insert(Rational at, TempoMark tempo) { return insert_by_offset(tempos, at, std::move(tempo)); }
Dynamic& Measure::insert(Rational at, Dynamic dynamic) { return insert_by_offset(dynamics, at, std::move(dynamic)); }
Words& Measure::insert(Rational at, Words text) { return insert_by_offset(words, at, std::move(text)); }
Hairpin& Measure::insert(Rational at, Hairpin hairpin) { return insert_by_offset(hairpins, at, std::move(hairpin)); }
Pedal& Measure::insert(Rational at, Pedal pedal) { return insert_by_offset(pedals, at, std::move(pedal)); }
NavigationMark& Measure::insert(Rational at, NavigationMark mark) {
    return insert_by_offset(navigation_marks, at, std::move(mark));
}
RehearsalMark& Measure::insert(Rational at, RehearsalMark mark) {
    return insert_by_offset(rehearsal_marks, at, std::move(mark));
}
ChordSymbol& Measure::insert(Rational at, ChordSymbol symbol) {
    return insert_by_offset(chord_symbols, at, std::move(symbol));
}
Transposition& Measure::insert(Rational at, Transposition transposition) {
    return insert_by_offset(transpositions, at, std::move(transposition));
}

std::vector<std::string> Measure::voices() const {
    std::vector<std::string> result;
    for (const Event& event : events)
        if (std::find(result.begin(), result.end(), event.voice) == result.end()) result.push_back(event.voice);
    return result;
}

namespace {

bool starts_with_any(std::string_view text, std::initializer_list<std::string_view> prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(), [&](std::string_view prefix) { return text.starts_with(prefix); });
}

}  // namespace

// MusicXML's sounds name a family first ("drum.", "metal.", "pitched-percussion.").
// Tuned instruments of the percussion families keep their own program on a
// melodic channel; the rest of those families are unpitched percussion.
std::string instrument_kind(std::string_view sound, bool unpitched_part) {
    if (unpitched_part) return unpitched_percussion_kind;
    if (starts_with_any(sound, {"pitched-percussion.", "drum.timpani", "metal.bells.tubular-bells",
                                "metal.bells.handbell", "metal.bells.church-bells", "metal.crotales"}))
        return pitched_percussion_kind;
    if (starts_with_any(sound, {"drum.", "metal.", "wood.", "rattle."})) return unpitched_percussion_kind;
    return std::string(sound);
}

Instrument Part::instrument() const {
    Instrument result = instruments.empty() ? Instrument{} : instruments.front();
    if (percussion) result.kind = unpitched_percussion_kind;
    return result;
}

Measure& Part::append(Measure measure) {
    measure.offset = measures.empty() ? Rational() : measures.back().offset + measures.back().duration;
    measures.push_back(std::move(measure));
    return measures.back();
}

Measure& Part::insert(Rational offset, Measure measure) {
    return insert_by_offset(measures, offset, std::move(measure));
}

std::string Metadata::title() const {
    if (!work_title.empty()) return work_title;
    if (!movement_title.empty()) return movement_title;
    return credit_title;
}

Rational offset_in_part(const Measure& measure, const Event& event) { return measure.offset + event.offset; }

const Clef* clef_in_force(const Part& part, std::size_t measure_index, const Event& event) {
    return latest(part, measure_index, event.offset, &Measure::clefs,
                  [&](const Clef& clef) { return clef.staff == event.staff || clef.staff == 0; });
}

const Dynamic* dynamic_in_force(const Part& part, std::size_t measure_index, const Event& event) {
    return latest(part, measure_index, event.offset, &Measure::dynamics,
                  [&](const Dynamic& dynamic) { return dynamic.staff == event.staff || dynamic.staff == 0; });
}

const KeySignature* key_signature_in_force(const Part& part, std::size_t measure_index, Rational offset, int staff) {
    return latest(part, measure_index, offset, &Measure::key_signatures,
                  [&](const KeySignature& key) { return key.staff == staff || key.staff == 0; });
}

const TimeSignature* time_signature_in_force(const Part& part, std::size_t measure_index, Rational offset) {
    return latest(part, measure_index, offset, &Measure::time_signatures, [](const TimeSignature&) { return true; });
}

std::optional<Rational> bar_duration(const Part& part, std::size_t measure_index) {
    const TimeSignature* time = time_signature_in_force(part, measure_index, Rational());
    if (time == nullptr) return std::nullopt;
    return time->bar_duration();
}

template <class Mark>
const Mark* PartContextWalker::find(Carried<Mark>& carried, std::vector<Mark> Measure::*member,
                                    std::size_t measure_index, Rational offset, std::optional<int> staff) {
    if (measure_index >= part_.measures.size()) return nullptr;
    if (measure_index < carried.next_measure) carried = Carried<Mark>{};
    for (; carried.next_measure < measure_index; ++carried.next_measure) {
        for (const Mark& mark : part_.measures[carried.next_measure].*member) {
            const typename Carried<Mark>::Latest latest{++carried.order, &mark};
            carried.any = latest;
            if (mark.staff == 0) carried.every_staff = latest;
            else carried.by_staff[mark.staff] = latest;
        }
    }
    // Within the measure itself, the latest mark at or before the offset.
    const std::vector<Mark>& marks = part_.measures[measure_index].*member;
    for (auto mark = marks.rbegin(); mark != marks.rend(); ++mark) {
        if (offset < mark->offset) continue;
        if (!staff || mark->staff == *staff || mark->staff == 0) return &*mark;
    }
    if (!staff) return carried.any.second;
    typename Carried<Mark>::Latest best = carried.every_staff;
    if (const auto own = carried.by_staff.find(*staff); own != carried.by_staff.end() && own->second.first > best.first)
        best = own->second;
    return best.second;
}

const Clef* PartContextWalker::clef(std::size_t measure_index, const Event& event) {
    return find(clefs_, &Measure::clefs, measure_index, event.offset, event.staff);
}

const Dynamic* PartContextWalker::dynamic(std::size_t measure_index, const Event& event) {
    return find(dynamics_, &Measure::dynamics, measure_index, event.offset, event.staff);
}

const KeySignature* PartContextWalker::key_signature(std::size_t measure_index, Rational offset, int staff) {
    return find(keys_, &Measure::key_signatures, measure_index, offset, staff);
}

const TimeSignature* PartContextWalker::time_signature(std::size_t measure_index, Rational offset) {
    return find(times_, &Measure::time_signatures, measure_index, offset, std::nullopt);
}

}  // namespace notation
