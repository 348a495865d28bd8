#include "brisel/wow.hpp"

#include "brisel/support/number_format.hpp"
#include "brisel/support/text.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <set>

namespace brisel {

namespace {

// How far after an instant an onset may lie and still count as at it.
constexpr double onset_tolerance = 0.001;

int pitch_class(int midi) { return static_cast<int>(non_negative_mod(std::int64_t{midi}, 12)); }

struct ChordPattern {
    const char* quality;
    const char* confidence;
    // The chord's tones above the root, reduced to one octave, in the order the
    // table writes them (third or suspended tone, fifth, sixth or seventh, ninth).
    std::vector<int> tones_above_root;
};

// Keyed by the pattern's pitch-class set above the root, ascending (0 first).
const std::map<std::vector<int>, ChordPattern>& chord_patterns() {
    static const std::map<std::vector<int>, ChordPattern> patterns = [] {
        const struct {
            std::vector<int> intervals;
            const char* quality;
            const char* confidence;
        } table[] = {
            {{0, 4, 7}, "major triad", "high"},
            {{0, 3, 7}, "minor triad", "high"},
            {{0, 3, 6}, "diminished triad", "high"},
            {{0, 4, 8}, "augmented triad", "high"},
            {{0, 2, 7}, "suspended second chord", "high"},
            {{0, 5, 7}, "suspended fourth chord", "high"},
            {{0, 4, 7, 9}, "sixth chord", "high"},
            {{0, 3, 7, 9}, "minor sixth chord", "high"},
            {{0, 4, 7, 10}, "dominant seventh chord", "high"},
            {{0, 4, 7, 11}, "major seventh chord", "high"},
            {{0, 3, 7, 10}, "minor seventh chord", "high"},
            {{0, 3, 6, 10}, "half-diminished seventh chord", "high"},
            {{0, 3, 6, 9}, "diminished seventh chord", "medium"},
            {{0, 4, 8, 11}, "augmented major seventh chord", "high"},
            {{0, 4, 7, 10, 14}, "dominant ninth chord", "high"},
            {{0, 4, 7, 11, 14}, "major ninth chord", "high"},
            {{0, 3, 7, 10, 14}, "minor ninth chord", "high"},
        };
        std::map<std::vector<int>, ChordPattern> built;
        for (const auto& row : table) {
            std::vector<int> above;
            for (std::size_t i = 1; i < row.intervals.size(); ++i) above.push_back(row.intervals[i] % 12);
            std::vector<int> key{0};
            key.insert(key.end(), above.begin(), above.end());
            std::sort(key.begin(), key.end());
            built.emplace(std::move(key), ChordPattern{row.quality, row.confidence, std::move(above)});
        }
        return built;
    }();
    return patterns;
}

std::string inversion_name(int number) {
    static const std::array<const char*, 5> names = {"root position", "first inversion", "second inversion",
                                                     "third inversion", "fourth inversion"};
    return names.at(static_cast<std::size_t>(number));
}

struct Candidate {
    int root;
    const ChordPattern* pattern;
};

}  // namespace

const std::string& pitch_name(int midi) {
    static const std::array<std::string, 12> names = {"C",       "C sharp", "D",      "E flat", "E",      "F",
                                                      "F sharp", "G",       "A flat", "A",      "B flat", "B"};
    return names[static_cast<std::size_t>(pitch_class(midi))];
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
        distinct_midi.insert(sounding.pitches_midi.begin(), sounding.pitches_midi.end());
    if (distinct_midi.empty()) return {.spoken_name = "no sounding notes", .confidence = "high"};

    const int bass = *distinct_midi.begin();
    const int highest = *distinct_midi.rbegin();
    const int bass_class = pitch_class(bass);
    std::set<int> classes;
    for (int midi : distinct_midi) classes.insert(pitch_class(midi));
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

    std::vector<Candidate> candidates;
    for (int root : classes) {
        std::set<int> normalised;
        for (int pc : classes) normalised.insert(pitch_class(pc - root));
        const auto found = chord_patterns().find(std::vector<int>(normalised.begin(), normalised.end()));
        if (found != chord_patterns().end()) candidates.push_back({root, &found->second});
    }
    if (candidates.empty())
        return {
            .spoken_name = "unclassified pitch collection: " + join(names, ", ") + "; " + bass_name + " in the bass",
            .bass_name = bass_name,
            .confidence = "low",
            .pitch_names = names};

    // A root on the bass wins; then a sure pattern over a doubtful one; then the lowest root.
    std::stable_sort(candidates.begin(), candidates.end(), [&](const Candidate& a, const Candidate& b) {
        const auto rank = [&](const Candidate& c) {
            return std::pair{c.root != bass_class, std::string_view(c.pattern->confidence) != "high"};
        };
        return rank(a) < rank(b);
    });
    const Candidate& chosen = candidates.front();
    const int bass_interval = pitch_class(bass_class - chosen.root);
    int inversion = 0;
    if (bass_interval != 0) {
        // Counted in the order the chord's tones are stacked (third, fifth,
        // seventh, ninth), so a ninth chord with the ninth in the bass is in
        // fourth inversion, as harmony teaching names it. For every pattern
        // but the ninth chords this is also ascending order.
        const auto& tones = chosen.pattern->tones_above_root;
        inversion = static_cast<int>(std::find(tones.begin(), tones.end(), bass_interval) - tones.begin()) + 1;
    }
    const std::string& root_name = pitch_name(chosen.root);
    std::string spoken = root_name + " " + chosen.pattern->quality + ", " + inversion_name(inversion);
    if (bass_interval != 0) spoken += ", with " + bass_name + " in the bass";
    return {.spoken_name = spoken,
            .root_name = root_name,
            .quality = chosen.pattern->quality,
            .bass_name = bass_name,
            .inversion = inversion_name(inversion),
            .confidence = chosen.pattern->confidence,
            .pitch_names = names};
}

std::string harmony_name(const ScoreDocument& document, const ScoreEvent& event) {
    return recognise_harmony(document, event).spoken_name;
}

}  // namespace brisel
