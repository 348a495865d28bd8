#include "notation/midi_rhythm.hpp"

#include <algorithm>
#include <stdexcept>

namespace notation::midi {

namespace {

// The whole part of a time that is not negative.
std::int64_t whole_part(Rational value) { return value.numerator() / value.denominator(); }

Rational absolute(Rational value) { return value < Rational() ? -value : value; }

TimeSignature common_time() {
    TimeSignature time;
    time.components = {TimeComponent{{4}, 4}};
    return time;
}

}  // namespace

MeasureGrid::MeasureGrid(std::vector<std::pair<Rational, TimeSignature>> changes, Rational reach,
                         std::size_t max_measures)
    : changes_(std::move(changes)), max_measures_(max_measures) {
    // Every time up to `reach` falls inside a measure; the last one begins after it.
    do {
        add_measure();
    } while (measures_.back().start <= reach);
}

void refuse_length(std::size_t max_measures) {
    throw std::runtime_error("its music lasts more than " + std::to_string(max_measures) +
                             " measures, more than a score can reasonably hold");
}

void MeasureGrid::add_measure() {
    // One measure past the limit may be needed to hold the end of the last note.
    if (measures_.size() > max_measures_) refuse_length(max_measures_);
    MeasureSlot slot;
    slot.start = measures_.empty() ? Rational() : measures_.back().start + measures_.back().length;
    slot.time = measures_.empty() ? common_time() : measures_.back().time;
    // Measures come in time order, so each change is passed over once.
    while (next_change_ < changes_.size() && changes_[next_change_].first <= slot.start) {
        slot.time = changes_[next_change_].second;
        ++next_change_;
    }
    slot.length = *slot.time.bar_duration();
    measures_.push_back(std::move(slot));
}

void MeasureGrid::extend_to(std::size_t count) {
    while (measures_.size() < count) add_measure();
}

std::size_t MeasureGrid::measures_needed(Rational end) const {
    const auto after = std::partition_point(measures_.begin(), measures_.end(),
                                            [&](const MeasureSlot& slot) { return slot.start < end; });
    return std::max<std::size_t>(1, static_cast<std::size_t>(after - measures_.begin()));
}

std::size_t MeasureGrid::measure_at(Rational time) const {
    const auto after = std::partition_point(measures_.begin(), measures_.end(),
                                            [&](const MeasureSlot& slot) { return slot.start <= time; });
    if (after == measures_.begin()) return 0;
    return static_cast<std::size_t>(after - measures_.begin()) - 1;
}

Quantiser::BeatPlace Quantiser::beat_at(Rational time) const {
    BeatPlace place;
    place.measure = grid_.measure_at(time);
    const MeasureSlot& slot = grid_[place.measure];
    const std::int64_t beats = (slot.length.numerator() + slot.length.denominator() - 1) / slot.length.denominator();
    const Rational into = std::max(Rational(), time - slot.start);
    place.beat = std::min(whole_part(into), beats - 1);
    place.start = slot.start + place.beat;
    place.length = std::min(Rational(1), slot.length - place.beat);
    const auto chosen = triplet_beats_.find({place.measure, place.beat});
    place.triplet = chosen != triplet_beats_.end() && chosen->second;
    return place;
}

Rational Quantiser::snap_in(const BeatPlace& beat, Rational time, bool triplet) {
    const Rational step = triplet ? Rational(1, 3) : Rational(1, 4);
    const Rational into = std::clamp(time - beat.start, Rational(), beat.length);
    const Rational lower = std::min(Rational(whole_part(into / step)) * step, beat.length);
    const Rational upper = std::min(lower + step, beat.length);
    return beat.start + (into - lower < upper - into ? lower : upper);
}

void Quantiser::choose_grids(const std::vector<Rational>& times) {
    std::map<std::pair<std::size_t, std::int64_t>, std::pair<Rational, Rational>> errors;
    for (const Rational time : times) {
        const BeatPlace beat = beat_at(time);
        // Triplets only divide whole quarter-note beats.
        if (beat.length != Rational(1)) continue;
        auto& [sixteenths, triplets] = errors[{beat.measure, beat.beat}];
        sixteenths += absolute(time - snap_in(beat, time, false));
        triplets += absolute(time - snap_in(beat, time, true));
    }
    for (const auto& [beat, error] : errors) triplet_beats_[beat] = error.second < error.first;
}

Rational Quantiser::snap(Rational time) const {
    const BeatPlace beat = beat_at(time);
    return snap_in(beat, time, beat.triplet);
}

Rational Quantiser::next_point(Rational point) const {
    const BeatPlace beat = beat_at(point);
    const Rational step = beat.triplet ? Rational(1, 3) : Rational(1, 4);
    const Rational into = point - beat.start;
    return beat.start + std::min(Rational(whole_part(into / step) + 1) * step, beat.length);
}

std::vector<Piece> Quantiser::pieces(Rational start, Rational end) const {
    const auto triplet_piece = [](Rational from, Rational to) {
        Piece piece{from, to - from, note_value_of((to - from) * Rational(3, 2), 1).value_or(NoteValue{}), true};
        return piece;
    };
    std::vector<Piece> result;
    if (start >= end) return result;
    const BeatPlace first = beat_at(start);
    if (first.triplet && start != first.start) {
        const Rational head_end = std::min(end, first.start + first.length);
        result.push_back(triplet_piece(start, head_end));
        start = head_end;
    }
    if (start >= end) return result;
    std::vector<Piece> tail;
    const BeatPlace last = beat_at(end);
    if (last.triplet && end != last.start && last.start >= start) {
        tail.push_back(triplet_piece(last.start, end));
        end = last.start;
    }
    // A stretch that begins off the beat first completes its beat.
    const BeatPlace beat = beat_at(start);
    const Rational boundary = beat.start + beat.length;
    const Rational first_end = start != beat.start && boundary < end ? boundary : end;
    Rational at = start;
    for (const Rational stop : {first_end, end}) {
        for (const NoteValuePiece& piece : split_into_note_values(stop - at)) {
            result.push_back(Piece{at, piece.length, piece.value, false});
            at += piece.length;
        }
    }
    result.insert(result.end(), tail.begin(), tail.end());
    return result;
}

std::vector<std::vector<Sound>> sounds_by_voice(std::vector<QuantisedNote> notes) {
    std::sort(notes.begin(), notes.end(), [](const QuantisedNote& a, const QuantisedNote& b) {
        if (a.key != b.key) return a.key < b.key;
        if (a.start != b.start) return a.start < b.start;
        return a.end < b.end;
    });
    std::vector<QuantisedNote> separate;
    for (const QuantisedNote& note : notes) {
        if (!separate.empty() && separate.back().key == note.key) {
            QuantisedNote& before = separate.back();
            if (before.start == note.start) {
                before.end = std::max(before.end, note.end);
                continue;
            }
            if (note.start < before.end) before.end = note.start;
        }
        separate.push_back(note);
    }

    std::map<std::pair<Rational, Rational>, std::vector<int>> chords;
    for (const QuantisedNote& note : separate) chords[{note.start, note.end}].push_back(note.key);
    std::vector<Sound> sounds;
    sounds.reserve(chords.size());
    for (auto& [span, keys] : chords) {
        std::sort(keys.begin(), keys.end());
        sounds.push_back(Sound{span.first, span.second, std::move(keys)});
    }
    std::stable_sort(sounds.begin(), sounds.end(), [](const Sound& a, const Sound& b) {
        if (a.start != b.start) return a.start < b.start;
        return a.keys.back() > b.keys.back();
    });

    std::vector<std::vector<Sound>> voices;
    std::vector<Rational> free_from;
    for (Sound& sound : sounds) {
        std::size_t voice = 0;
        while (voice < voices.size() && sound.start < free_from[voice]) ++voice;
        if (voice == voices.size()) {
            voices.emplace_back();
            free_from.emplace_back();
        }
        free_from[voice] = sound.end;
        voices[voice].push_back(std::move(sound));
    }
    return voices;
}

}  // namespace notation::midi
