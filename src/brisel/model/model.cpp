#include "brisel/model/model.hpp"

#include "brisel/support/number_format.hpp"
#include "brisel/support/sequence_hash.hpp"
#include "brisel/support/text.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace brisel {

std::string ScoreEvent::hand_name() const {
    return staff_label.empty() ? "staff " + std::to_string(staff_number) : staff_label.str();
}

namespace {

// The labels the score loader makes for a staff (model_loading.cpp): a
// keyboard's hands and "staff N". Every other label is a name from the score.
bool label_made_here(std::string_view label) {
    if (label == "right hand" || label == "left hand") return true;
    constexpr std::string_view STAFF = "staff ";
    return label.starts_with(STAFF) && label.size() > STAFF.size() &&
           label.find_first_not_of("0123456789", STAFF.size()) == std::string_view::npos;
}

}  // namespace

std::string ScoreEvent::staff_heading() const {
    std::string hand = hand_name();
    return hand != part_name.str() && label_made_here(hand) ? capitalise(hand) : hand;
}

std::string ScoreEvent::part_and_staff() const {
    std::string hand = hand_name();
    if (hand == part_name.str() || part_name.empty()) return hand;
    return part_name.str() + ", " + hand;
}

std::string ScoreEvent::event_name() const {
    if (is_rest) return "rest";
    if (pitches_spoken.size() == 1) return pitches_spoken.front();
    return "chord: " + join(pitches_spoken, ", ");
}

double ScoreEvent::beat_number() const { return offset_in_measure + 1.0; }

std::string ScoreEvent::brief() const {
    return "Measure " + std::to_string(measure_number) + ", beat " + general_number(beat_number()) + ". " +
           with_full_stop(hand_name()) + " " + event_name() + ". " + duration_name(duration_quarters) + ".";
}

std::string duration_name(double quarters) {
    static const std::pair<double, const char*> names[] = {
        {4.0, "whole note"},  {3.0, "dotted half note"},   {2.0, "half note"},   {1.5, "dotted quarter note"},
        {1.0, "quarter note"}, {0.75, "dotted eighth note"}, {0.5, "eighth note"}, {0.25, "sixteenth note"},
    };
    for (const auto& [value, name] : names) {
        if (std::abs(value - quarters) < 0.001) return name;
    }
    return general_number(quarters) + " quarter-note duration";
}

namespace {

// The value under the greatest key at or before `measure`, else the default.
template <class Value>
Value latest_at_or_before(const std::map<int, Value>& marks, int measure, Value fallback) {
    auto after = marks.upper_bound(measure);
    if (after == marks.begin()) return fallback;
    return std::prev(after)->second;
}

}  // namespace

const ScoreEvent& ScoreDocument::event(int index) const {
    const auto count = static_cast<long long>(events.size());
    long long position = index < 0 ? count + index : index;
    if (position < 0 || position >= count) throw std::out_of_range("event index out of range");
    return events[static_cast<std::size_t>(position)];
}

std::vector<ScoreEvent> ScoreDocument::events_in_measure(int measure_number, std::optional<int> staff_number) const {
    std::vector<ScoreEvent> found;
    for (const auto& candidate : events) {
        if (candidate.measure_number == measure_number && (!staff_number || candidate.staff_number == *staff_number))
            found.push_back(candidate);
    }
    return found;
}

std::vector<ScoreEvent> ScoreDocument::events_at_position(int position, std::optional<int> staff_number) const {
    std::vector<ScoreEvent> found;
    for (const auto& candidate : events) {
        if (candidate.measure_order() == position && (!staff_number || candidate.staff_number == *staff_number))
            found.push_back(candidate);
    }
    return found;
}

namespace {

// The mark in force at the event's measure, by position when the event has one.
template <class Value>
Value in_force(const std::map<int, Value>& by_position, const std::map<int, Value>& by_number, const ScoreEvent& event,
               Value fallback) {
    return event.measure_position > 0 ? latest_at_or_before(by_position, event.measure_position, fallback)
                                      : latest_at_or_before(by_number, event.measure_number, fallback);
}

}  // namespace

std::string ScoreDocument::time_signature_for(const ScoreEvent& event) const {
    return in_force<std::string>(time_signatures_by_position, time_signatures, event, "unknown");
}

std::string ScoreDocument::key_signature_for(const ScoreEvent& event) const {
    return in_force<std::string>(key_signatures_by_position, key_signatures, event, "unknown");
}

std::string ScoreDocument::written_key_for(const ScoreEvent& event) const {
    const std::string score_key = key_signature_for(event);
    if (event.measure_position <= 0) return written_key_at(event.part_index, event.measure_number);
    const auto part = written_key_signatures_by_position.find(event.part_index);
    if (part == written_key_signatures_by_position.end()) return score_key;
    return latest_at_or_before<std::string>(part->second, event.measure_position, score_key);
}

double ScoreDocument::tempo_for(const ScoreEvent& event) const {
    return in_force(tempos_by_position, tempos, event, 120.0);
}

std::string ScoreDocument::time_signature_at(int measure_number) const {
    return latest_at_or_before<std::string>(time_signatures, measure_number, "unknown");
}

bool ScoreDocument::has_transposed_events() const {
    return std::any_of(events.begin(), events.end(), [](const ScoreEvent& event) { return !event.sounding_midi.empty(); });
}

std::shared_ptr<const ScoreDocument> ScoreDocument::at_sounding_pitch(std::shared_ptr<const ScoreDocument> document) {
    if (!document || !document->has_transposed_events()) return document;
    auto concert = std::make_shared<ScoreDocument>(*document);
    for (ScoreEvent& event : concert->events) {
        if (event.sounding_midi.empty()) continue;
        event.pitches_midi = std::move(event.sounding_midi);
        event.pitches_spoken = std::move(event.sounding_spoken);
        event.sounding_midi.clear();
        event.sounding_spoken.clear();
        // The concert pitches are in another order (and may be doubled): the
        // written notes' fingerings no longer match them one by one.
        event.fingerings.clear();
    }
    return concert;
}

std::string ScoreDocument::key_signature_at(int measure_number) const {
    return latest_at_or_before<std::string>(key_signatures, measure_number, "unknown");
}

std::string ScoreDocument::written_key_at(int part_index, int measure_number) const {
    const auto part = written_key_signatures.find(part_index);
    if (part == written_key_signatures.end()) return key_signature_at(measure_number);
    return latest_at_or_before<std::string>(part->second, measure_number, key_signature_at(measure_number));
}

double ScoreDocument::tempo_at(int measure_number) const { return latest_at_or_before(tempos, measure_number, 120.0); }

std::string ScoreDocument::context_for(const ScoreEvent& event) const {
    std::vector<std::string> midi;
    for (int pitch : event.pitches_midi) midi.push_back(std::to_string(pitch));
    std::string text;
    text += event.brief() + "\n";
    text += "Part: " + event.part_name + "\n";
    text += event.staff_heading() + "; voice " + event.voice_id + "\n";
    text += "Time signature: " + time_signature_for(event) + "\n";
    text += "Key signature: " + written_key_for(event) + "\n";
    text += "Tempo: " + counted(general_number(tempo_for(event)), "beat per minute", "beats per minute") + "\n";
    text += "Dynamic: " + (event.dynamic.empty() ? std::string("not marked") : event.dynamic.str()) + "\n";
    text += "Articulations: " + (event.articulations.empty() ? std::string("none") : join(event.articulations, ", ")) + "\n";
    text += "MIDI pitches: " + (midi.empty() ? std::string("none") : join(midi, ", "));
    return text;
}

}  // namespace brisel

namespace {
template <class T>
void combine_value(std::size_t& seed, const T& value) {
    brisel::hash_combine(seed, std::hash<T>{}(value));
}
template <class T>
void combine_value(std::size_t& seed, const std::vector<T>& values) {
    brisel::hash_combine(seed, brisel::SequenceHash{}(values));
}
template <class T>
void combine_value(std::size_t& seed, const brisel::CompactVector<T>& values) {
    brisel::hash_combine(seed, brisel::SequenceHash{}(values));
}
}  // namespace

std::size_t std::hash<brisel::ScoreEvent>::operator()(const brisel::ScoreEvent& e) const noexcept {
    std::size_t seed = 0;
    combine_value(seed, e.index);
    combine_value(seed, e.part_index);
    combine_value(seed, e.part_name);
    combine_value(seed, e.staff_number);
    combine_value(seed, e.voice_id);
    combine_value(seed, e.measure_number);
    combine_value(seed, e.offset_in_measure);
    combine_value(seed, e.absolute_offset);
    combine_value(seed, e.duration_quarters);
    combine_value(seed, e.pitches_midi);
    combine_value(seed, e.pitches_spoken);
    combine_value(seed, e.sounding_midi);
    combine_value(seed, e.sounding_spoken);
    combine_value(seed, e.is_rest);
    combine_value(seed, e.dynamic);
    combine_value(seed, e.articulations);
    combine_value(seed, e.staff_label);
    combine_value(seed, e.midi_program);
    combine_value(seed, e.midi_channel);
    combine_value(seed, e.is_percussion);
    combine_value(seed, e.tie_type);
    combine_value(seed, e.is_grace);
    combine_value(seed, e.tuplet_description);
    combine_value(seed, e.under_slur);
    combine_value(seed, e.clef_name);
    combine_value(seed, e.clef_change);
    combine_value(seed, e.repeat_description);
    combine_value(seed, e.is_pickup_measure);
    combine_value(seed, e.fingerings);
    combine_value(seed, e.measure_position);
    combine_value(seed, e.place_in_measure);
    combine_value(seed, e.slur_signs);
    for (const brisel::WrittenTone& tone : e.written_tones) {
        combine_value(seed, tone.step);
        combine_value(seed, tone.alter_quarters);
        combine_value(seed, tone.octave);
        combine_value(seed, tone.printed_accidental);
        combine_value(seed, tone.tie);
    }
    combine_value(seed, e.written_value.length.numerator());
    combine_value(seed, e.written_value.length.denominator());
    combine_value(seed, e.written_value.type);
    combine_value(seed, e.written_value.dots);
    return seed;
}
