#include "brisel/analysis/wow.hpp"

#include "brisel/support/number_format.hpp"
#include "brisel/support/text.hpp"
#include "notation/chord.hpp"
#include "notation/key.hpp"
#include "notation/marks.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <exception>
#include <map>
#include <string_view>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>

namespace brisel {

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

namespace {

bool is_octave(std::string_view text) {
    const std::string_view digits = text.starts_with('-') ? text.substr(1) : text;
    return !digits.empty() && digits.size() <= 3 && digits.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::optional<notation::Pitch> pitch_in_words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t begin = text.find_first_not_of(' ', at);
        if (begin == std::string_view::npos) break;
        const std::size_t stop = std::min(text.find(' ', begin), text.size());
        words.push_back(text.substr(begin, stop - begin));
        at = stop;
    }
    if (words.empty()) return std::nullopt;
    char letter = words.front().front();
    if (letter >= 'a' && letter <= 'g') letter = static_cast<char>(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'G') return std::nullopt;
    // What follows the letter in its own word ("C4", "B`3", "C-1") reads as a word of its own.
    words.front().remove_prefix(1);

    double alter = 0;
    double last_sign = 0;       // +1 or -1: the direction "and a half" continues
    double pending = 1;         // "double", "triple", "half" wait for their sign
    bool waiting = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::string_view word = words[i];
        while (word.starts_with('`')) {  // the half flat's own sign, as the loader leaves it
            alter -= 0.5;
            word.remove_prefix(1);
        }
        if (word.empty()) continue;
        if (is_octave(word)) {
            if (waiting || i + 1 != words.size()) return std::nullopt;  // the octave comes last
            continue;
        }
        if (word == "sharp" || word == "flat") {
            last_sign = word == "sharp" ? 1 : -1;
            alter += last_sign * pending;
            pending = 1;
            waiting = false;
        } else if (!waiting && (word == "double" || word == "triple" || word == "quadruple" || word == "half")) {
            pending = word == "double" ? 2 : word == "triple" ? 3 : word == "quadruple" ? 4 : 0.5;
            waiting = true;
        } else if (word == "and" && last_sign != 0 && !waiting && i + 2 < words.size() && words[i + 1] == "a" &&
                   words[i + 2] == "half") {
            alter += last_sign * 0.5;
            i += 2;
        } else {
            return std::nullopt;
        }
    }
    if (waiting) return std::nullopt;
    const notation::Pitch pitch{letter, alter, 4};
    try {
        (void)pitch.midi();  // an alteration beyond what any score means
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return pitch;
}

std::map<int, notation::Pitch> written_spellings(const std::vector<const ScoreEvent*>& events) {
    std::map<int, notation::Pitch> spellings;
    for (const ScoreEvent* note : events) {
        const std::vector<int>& midi = note->sounding_pitches();
        const std::vector<std::string>& spoken = note->sounding_names();
        const std::size_t pairs = std::min(midi.size(), spoken.size());
        for (std::size_t i = 0; i < pairs; ++i) {
            const int pc = notation::pitch_class_of(midi[i]);
            if (spellings.count(pc) != 0) continue;
            // A name of another pitch class than its note is no spelling of it.
            const std::optional<notation::Pitch> pitch = pitch_in_words(spoken[i]);
            if (pitch && pitch->pitch_class() == pc) spellings.emplace(pc, *pitch);
        }
    }
    return spellings;
}

}  // namespace detail

namespace {

// Where the blocks of four lie: they start at `origin` (the first full
// measure) and every four measure numbers after it; a pickup below the origin
// joins the first block.
struct PhraseGrid {
    std::int64_t origin = 0;
    std::optional<std::int64_t> pickup;
    std::int64_t last = 0;
};

std::optional<PhraseGrid> phrase_grid(const ScoreLookup& score) {
    const std::optional<MeasureSpan> span = score.measure_span();
    if (!span) return std::nullopt;
    PhraseGrid grid{.origin = span->first, .pickup = std::nullopt, .last = span->last};
    if (span->first_is_pickup && span->next) {
        grid.pickup = span->first;
        grid.origin = *span->next;
    }
    return grid;
}

// The index of the block holding `measure`, 0 for the first block (pickup included).
std::int64_t block_index(const PhraseGrid& grid, std::int64_t measure) {
    if (grid.pickup && measure >= *grid.pickup && measure < grid.origin) return 0;
    return floor_div(measure - grid.origin, std::int64_t{4});
}

int clamped(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

bool opens_with_pickup(ScoreLookup score) {
    const std::optional<MeasureSpan> span = score.measure_span();
    return span && span->first_is_pickup && span->next;
}

std::pair<int, int> phrase_bounds(ScoreLookup score, const ScoreEvent& event) {
    const PhrasePlace place = phrase_place(score, event);
    return {place.first_measure, place.last_measure};
}

PhrasePlace phrase_place(ScoreLookup score, const ScoreEvent& event) {
    const int measure = event.measure_number;
    const std::optional<PhraseGrid> grid = phrase_grid(score);
    if (!grid) return {.number = 1, .count = 1, .first_measure = measure, .last_measure = measure};
    // 64-bit throughout: a measure number near either end of the int range
    // must not wrap round when four is added or the origin subtracted.
    const std::int64_t index = block_index(*grid, measure);
    std::int64_t start = grid->origin + 4 * index;
    const std::int64_t end = std::min(start + 3, grid->last);
    if (index == 0 && grid->pickup) start = *grid->pickup;
    return {.number = clamped(index + 1),
            .count = clamped(block_index(*grid, grid->last) + 1),
            .first_measure = clamped(start),
            .last_measure = clamped(end)};
}

std::vector<ScoreEvent> active_events(ScoreLookup score, const ScoreEvent& event) {
    std::vector<ScoreEvent> sounding;
    for (const ScoreEvent* note : score.sounding_at(event)) sounding.push_back(*note);
    return sounding;
}

namespace {

// The signature of the key in force, when its text names one ("E flat
// major", "C minor", "3 sharps").
std::optional<notation::KeySignature> signature_in_force(const ScoreDocument& document, const ScoreEvent& event) {
    const std::string text = document.key_signature_for(event);
    try {
        return notation::KeySignature::from_key(notation::Key::parse(text));
    } catch (const std::exception&) {
    }
    int sharps = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), sharps);
    if (error != std::errc{} || std::string_view(end, static_cast<std::size_t>(text.data() + text.size() - end)) != " sharps")
        return std::nullopt;
    notation::KeySignature signature;
    signature.fifths = sharps;
    return signature;
}

// Names each sounding pitch class: as the score writes it where it can, else
// in the key in force.
class PitchSpeller {
public:
    PitchSpeller(const ScoreDocument& document, const ScoreEvent& event, const std::vector<const ScoreEvent*>& sounding)
        : document_(&document), event_(&event) {
        for (const auto& [pc, pitch] : detail::written_spellings(sounding)) written_.emplace(pc, pitch.name_in_words());
    }

    std::string name(int midi) const {
        if (const auto found = written_.find(notation::pitch_class_of(midi)); found != written_.end())
            return found->second;
        // C major and no key keep the fixed names; every other key spells its own way.
        if (!key_) key_ = signature_in_force(*document_, *event_);  // only asked for when needed
        if (*key_ && ((*key_)->fifths != 0 || (*key_)->mode == "minor")) {
            try {
                return (*key_)->spell(midi).name_in_words();
            } catch (const std::exception&) {
            }
        }
        return pitch_name(midi);
    }

private:
    const ScoreDocument* document_;
    const ScoreEvent* event_;  // outlives the speller, which names one harmony
    mutable std::optional<std::optional<notation::KeySignature>> key_;
    std::map<int, std::string> written_;
};

}  // namespace

HarmonyRecognition recognise_harmony(ScoreLookup score, const ScoreEvent& event) {
    const std::vector<const ScoreEvent*> sounding = score.sounding_at(event);
    std::set<int> distinct_midi;
    for (const ScoreEvent* note : sounding)
        distinct_midi.insert(note->sounding_pitches().begin(), note->sounding_pitches().end());
    if (distinct_midi.empty()) return {.spoken_name = "no sounding notes", .confidence = "high"};

    const PitchSpeller speller(score.document(), event, sounding);
    const int bass = *distinct_midi.begin();
    const int highest = *distinct_midi.rbegin();
    std::set<int> classes;
    for (int midi : distinct_midi) classes.insert(notation::pitch_class_of(midi));
    std::vector<std::string> names;
    for (int pc : classes) names.push_back(speller.name(pc));
    const std::string bass_name = speller.name(bass);

    if (distinct_midi.size() == 1)
        return {.spoken_name = "single note, " + bass_name,
                .bass_name = bass_name,
                .confidence = "high",
                .pitch_names = names};

    if (classes.size() == 2) {
        const std::string name = detail::interval_name(highest - bass);
        return {.spoken_name = name + ", " + bass_name + " to " + speller.name(highest),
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
    const std::string root_name = speller.name(chord->root);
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

std::string harmony_name(ScoreLookup score, const ScoreEvent& event) {
    return recognise_harmony(score, event).spoken_name;
}

}  // namespace brisel
