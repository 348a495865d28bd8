#include "brisel/analysis/wow.hpp"

#include "brisel/support/number_format.hpp"
#include "brisel/support/text.hpp"
#include "notation/chord.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <set>

namespace brisel {

namespace {

// How far after an instant an onset may lie and still count as at it.
constexpr double onset_tolerance = 0.001;

}  // namespace

const std::string& pitch_name(int midi) {
    static const std::array<std::string, 12> names = {"C",       "C sharp", "D",      "E flat", "E",      "F",
                                                      "F sharp", "G",       "A flat", "A",      "B flat", "B"};
    return names[static_cast<std::size_t>(notation::pitch_class_of(midi))];
}

namespace detail {

std::string interval_name(int semitones) {
    static const std::array<const char*, 22> names = {
        "perfect unison",   "minor second",    "major second",     "minor third",        "major third",
        "perfect fourth",   "tritone",         "perfect fifth",    "minor sixth",        "major sixth",
        "minor seventh",    "major seventh",   "perfect octave",   "minor ninth",        "major ninth",
        "minor tenth",      "major tenth",     "perfect eleventh", "augmented eleventh", "perfect twelfth",
        "minor thirteenth", "major thirteenth"};
    if (semitones >= 0 && semitones < static_cast<int>(names.size())) return names[static_cast<std::size_t>(semitones)];
    const auto octaves = floor_div(static_cast<std::int64_t>(semitones), 12);
    if (octaves != 0 && non_negative_mod(std::int64_t{semitones}, 12) == 0)
        return std::to_string(octaves) + "-octave interval";
    return std::to_string(semitones) + "-semitone interval";
}

}  // namespace detail

std::pair<int, int> phrase_bounds(const ScoreDocument& document, const ScoreEvent& event) {
    const int measure = event.measure_number;
    if (document.events.empty()) return {measure, measure};
    int first = document.events.front().measure_number;
    int last = first;
    for (const auto& other : document.events) {
        first = std::min(first, other.measure_number);
        last = std::max(last, other.measure_number);
    }
    const int start = measure - static_cast<int>(non_negative_mod(static_cast<std::int64_t>(measure) - first, 4));
    return {start, std::min(start + 3, last)};
}

std::vector<ScoreEvent> active_events(const ScoreDocument& document, const ScoreEvent& event) {
    const double point = event.absolute_offset + onset_tolerance;
    std::vector<ScoreEvent> sounding;
    for (const auto& candidate : document.events) {
        if (candidate.is_rest) continue;
        if (!(candidate.absolute_offset <= point)) continue;
        if (!(candidate.absolute_offset + candidate.duration_quarters > point)) continue;
        sounding.push_back(candidate);
    }
    return sounding;
}

HarmonyRecognition recognise_harmony(const ScoreDocument& document, const ScoreEvent& event) {
    std::set<int> distinct_midi;
    for (const auto& sounding : active_events(document, event))
        distinct_midi.insert(sounding.sounding_pitches().begin(), sounding.sounding_pitches().end());
    if (distinct_midi.empty()) return {.spoken_name = "no sounding notes", .confidence = "high"};

    const int bass = *distinct_midi.begin();
    const int highest = *distinct_midi.rbegin();
    std::set<int> classes;
    for (int midi : distinct_midi) classes.insert(notation::pitch_class_of(midi));
    std::vector<std::string> names;
    for (int pc : classes) names.push_back(pitch_name(pc));
    const std::string& bass_name = pitch_name(bass);

    if (distinct_midi.size() == 1)
        return {.spoken_name = "single note, " + bass_name,
                .bass_name = bass_name,
                .confidence = "high",
                .pitch_names = names};

    if (classes.size() == 2) {
        const std::string name = detail::interval_name(highest - bass);
        return {.spoken_name = name + ", " + bass_name + " to " + pitch_name(highest),
                .quality = name,
                .bass_name = bass_name,
                .confidence = "high",
                .pitch_names = names};
    }

    const std::optional<notation::ChordReading> chord =
        notation::Chord({distinct_midi.begin(), distinct_midi.end()}).reading();
    if (!chord)
        return {
            .spoken_name = "unclassified pitch collection: " + join(names, ", ") + "; " + bass_name + " in the bass",
            .bass_name = bass_name,
            .confidence = "low",
            .pitch_names = names};

    // The toolkit counts inversions in the order the chord's tones are
    // stacked (third, fifth, seventh, ninth), so a ninth chord with the ninth
    // in the bass is in fourth inversion, as harmony teaching names it.
    const std::string& root_name = pitch_name(chord->root);
    const std::string& quality = chord->shape->quality;
    std::string spoken = root_name + " " + quality + ", " + notation::inversion_name(chord->inversion);
    if (chord->inversion != 0) spoken += ", with " + bass_name + " in the bass";
    return {.spoken_name = spoken,
            .root_name = root_name,
            .quality = quality,
            .bass_name = bass_name,
            .inversion = notation::inversion_name(chord->inversion),
            .confidence = chord->shape->confidence,
            .pitch_names = names};
}

std::string harmony_name(const ScoreDocument& document, const ScoreEvent& event) {
    return recognise_harmony(document, event).spoken_name;
}

}  // namespace brisel
