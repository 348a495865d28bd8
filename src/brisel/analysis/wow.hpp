// Questions about the event under the cursor that many explanations share:
// what sounds at its instant, which four-measure block holds it, and which
// harmony the sounding notes make. Pure functions of the score and the event;
// the score is a document, or a document with its index (score_index.hpp),
// which gives the same answers from the passage around the event.
#pragma once

#include "brisel/analysis/score_index.hpp"
#include "brisel/model/model.hpp"
#include "notation/pitch.hpp"

#include <map>
#include <optional>
#include <string_view>

#include <string>
#include <utility>
#include <vector>

namespace brisel {

// The harmony sounding at an event, named by fixed rules (no key, no toolkit).
// `root_name` and `inversion` are non-empty exactly when a chord was recognised.
struct HarmonyRecognition {
    std::string spoken_name;               // the whole spoken description
    std::string root_name;                 // chord root's pitch name, chords only
    std::string quality;                   // chord quality, or the interval's name for two pitch classes
    std::string bass_name;                 // pitch name of the lowest sounding note; empty when nothing sounds
    std::string inversion;                 // "root position" or "first inversion" … "fourth inversion", chords only
    std::string confidence = "low";        // "high", "medium" or "low"
    std::vector<std::string> pitch_names;  // distinct sounding pitch classes, ascending from C

    bool operator==(const HarmonyRecognition&) const = default;
};

// The first and last measure number of the block of four measure numbers that
// holds `event`, blocks counted from the first full measure of the score and
// the last block cut short at the highest. A pickup (the lowest measure, when
// its events are marked as a pickup) belongs to the first block, so after a
// pickup numbered 0 the blocks run 0-4, 5-8, 9-12. Gaps in the numbering do
// not shift the blocks. Measure numbers near the ends of the int range never
// overflow: the bounds are clamped to it.
std::pair<int, int> phrase_bounds(ScoreLookup score, const ScoreEvent& event);

// The place of `event`'s block among the score's blocks of phrase_bounds: its
// number counted from 1, how many blocks the score has, and its bounds.
struct PhrasePlace {
    int number = 1;
    int count = 1;
    int first_measure = 0;
    int last_measure = 0;

    bool operator==(const PhrasePlace&) const = default;
};
PhrasePlace phrase_place(ScoreLookup score, const ScoreEvent& event);

// Whether the score opens with a pickup: some event of its lowest measure is
// marked as a pickup measure, and a higher measure follows it.
bool opens_with_pickup(ScoreLookup score);

// Every note or chord, of any part and staff, that has begun and not ended at
// `event`'s onset (held notes included; 0.001 quarter note of tolerance), in
// document order. Rests never sound.
std::vector<ScoreEvent> active_events(ScoreLookup score, const ScoreEvent& event);

// Classifies the distinct pitches sounding at `event`: nothing, a single note,
// an interval, a chord of the fixed pattern table, or an unclassified set.
// Each pitch class is named as the score spells it (the first spelling heard
// at the instant: "D flat" where the score writes D flat); a note that comes
// without a spelling of its own is spelled in the key in force (flats in flat
// keys, the raised seventh in minor), and with no key, or in C major, by
// pitch_name. A chord's root is named as its sounding note is.
HarmonyRecognition recognise_harmony(ScoreLookup score, const ScoreEvent& event);

// The `spoken_name` of `recognise_harmony`.
std::string harmony_name(ScoreLookup score, const ScoreEvent& event);

// The fixed name of a MIDI note's pitch class, whatever the key: "C",
// "C sharp", "D", "E flat", "E", "F", "F sharp", "G", "A flat", "A", "B flat", "B".
const std::string& pitch_name(int midi);

namespace detail {

// "perfect fifth", "major tenth", "2-octave interval", "22-semitone interval".
std::string interval_name(int semitones);

// The pitch a name in words gives ("F sharp", "B double flat", "C half
// sharp", "G sharp and a half"), and every form in which the loader speaks a
// pitch: "C4" and "C-1" for naturals, "D flat 4", "C sharp  sharp 5",
// "G sharp  half sharp 4", "B`3" (the half flat keeps its sign). The octave,
// when there is one, is dropped: the result is in octave 4. nullopt for
// anything else.
std::optional<notation::Pitch> pitch_in_words(std::string_view text);

// How the score spells each pitch class sounding in `events` (at concert
// pitch): the first spelling written, in the events' order, by pitch class.
// A pitch class no event spells (a name that is not a pitch, or one of
// another pitch class) is missing.
std::map<int, notation::Pitch> written_spellings(const std::vector<const ScoreEvent*>& events);

}  // namespace detail

}  // namespace brisel
