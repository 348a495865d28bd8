// Questions about the event under the cursor that many explanations share:
// what sounds at its instant, which four-measure block holds it, and which
// harmony the sounding notes make. Pure functions of the document and the
// event; nothing is cached between calls.
#pragma once

#include "brisel/model/model.hpp"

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
// holds `event`, blocks counted from the lowest measure number of the score
// and the last block cut short at the highest. Gaps in the numbering do not
// shift the blocks.
std::pair<int, int> phrase_bounds(const ScoreDocument& document, const ScoreEvent& event);

// Every note or chord, of any part and staff, that has begun and not ended at
// `event`'s onset (held notes included; 0.001 quarter note of tolerance), in
// document order. Rests never sound.
std::vector<ScoreEvent> active_events(const ScoreDocument& document, const ScoreEvent& event);

// Classifies the distinct pitches sounding at `event`: nothing, a single note,
// an interval, a chord of the fixed pattern table, or an unclassified set.
HarmonyRecognition recognise_harmony(const ScoreDocument& document, const ScoreEvent& event);

// The `spoken_name` of `recognise_harmony`.
std::string harmony_name(const ScoreDocument& document, const ScoreEvent& event);

// The fixed name of a MIDI note's pitch class, whatever the key: "C",
// "C sharp", "D", "E flat", "E", "F", "F sharp", "G", "A flat", "A", "B flat", "B".
const std::string& pitch_name(int midi);

namespace detail {

// "perfect fifth", "major tenth", "2-octave interval", "22-semitone interval".
std::string interval_name(int semitones);

}  // namespace detail

}  // namespace brisel
