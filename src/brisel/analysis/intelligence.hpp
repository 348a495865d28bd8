// The whole-score analysis made once, right after a score is loaded: its
// measures, range and extremes, melody staff, texture and accompaniment
// estimates, phrase regions, repeated figures and observation sentences, and
// the questions answered from it afterwards.
#pragma once

#include "brisel/analysis/score_index.hpp"
#include "brisel/model/model.hpp"
#include "brisel/support/ordered_map.hpp"
#include "brisel/support/sequence_hash.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brisel {

class ScoreFacts;

// The hedge a claim gets by its confidence: none from 0.85, "Likely " from
// 0.6, "Possibly " from 0.3, below that "Unable to classify: ". Each bound
// belongs to the band above it; nothing is clamped.
std::string confidence_prefix(double confidence);

// One statement of the analysis with how sure it is (0 to 1). The statement is
// a sentence without its closing full stop; the empty text means no estimate.
struct AnalysisResult {
    std::string text;
    double confidence = 1.0;

    // The statement hedged by its confidence: unchanged from 0.85, else
    // "Likely " (from 0.6), "Possibly " (from 0.3) or "Unable to classify: "
    // followed by the statement with its first letter lowered. An empty
    // statement stays empty, so no bare hedge is ever spoken.
    std::string spoken() const;

    bool operator==(const AnalysisResult&) const = default;
};

// Where a repeated figure begins: the `index` and measure of its first event.
struct MotifOccurrence {
    int start_index = 0;
    int measure_number = 0;

    bool operator==(const MotifOccurrence&) const = default;
};

// Figure keys: the intervals in semitones between successive top notes, or the
// lengths rounded to thousandths of a quarter note.
using MelodicKey = std::vector<int>;
using RhythmicKey = std::vector<double>;
// Each repeated figure with its occurrences, in the order the figures were
// first met; every figure held has at least two occurrences.
using MelodicFigures = OrderedMap<MelodicKey, std::vector<MotifOccurrence>, SequenceHash>;
using RhythmicFigures = OrderedMap<RhythmicKey, std::vector<MotifOccurrence>, SequenceHash>;

// A phrase region by number (counting from 1) with its first and last measure.
struct PhraseRegion {
    int number = 1;
    int first_measure = 0;
    int last_measure = 0;

    bool operator==(const PhraseRegion&) const = default;
};

// Which pieces `current_insight` includes besides the facts about the event.
struct InsightOptions {
    bool include_phrase = true;
    bool include_harmony = true;
};

// Everything the analysis found about one score. Made once by `analyse_score`
// and only read afterwards, so any thread may read it without a lock.
struct ScoreAnalysis {
    std::shared_ptr<const ScoreDocument> document;   // shared with the main window, not copied
    std::vector<int> measure_numbers;                // distinct, ascending
    std::optional<std::pair<int, int>> pitch_range;  // lowest and highest MIDI note
    std::optional<int> highest_event_index;
    std::optional<int> lowest_event_index;
    std::optional<int> melody_staff;
    AnalysisResult texture;
    AnalysisResult accompaniment;                    // empty text at 0.0 when there is none
    std::vector<std::pair<int, int>> phrase_ranges;  // (first measure, last measure), region n is entry n-1
    // The same regions as places in the score's order (ScoreEvent::measure_order),
    // which decide the region an event is in; empty in an analysis made by hand.
    std::vector<std::pair<int, int>> phrase_positions;
    RhythmicFigures rhythmic_patterns;
    MelodicFigures melodic_patterns;
    std::vector<std::string> observations;  // complete sentences, no repeats
    // The index of the document and of the two figure maps, made by
    // analyse_score with the rest (index_analysis); without one every query
    // reads the whole document. Whoever replaces the figure maps afterwards
    // makes it again.
    std::shared_ptr<const ScoreIndex> index;

    // The document with its index, for the explanations (score_index.hpp).
    ScoreLookup lookup() const;

    // The region of `phrase_ranges` that holds the event's measure; failing
    // that, region 1 with the four-measure block around the event.
    PhraseRegion phrase_for(const ScoreEvent& event) const;
    // Short facts worth adding at an event (phrase region, harmony, extremes,
    // repeated figure), joined into sentences; empty when there is nothing.
    std::string current_insight(const ScoreEvent& event, InsightOptions options = {}) const;
    // What repeats from this event on: "this melodic figure also appears in
    // measure N" or "this rhythm appears N times"; empty when no figure starts here.
    std::string repetition_at(const ScoreEvent& event) const;
    // A spoken portrait of the whole score: title, parts, measures, key and
    // time, texture, accompaniment, range and figures.
    std::string profile() const;

    // Equal findings; the index, made from them, is left out.
    bool operator==(const ScoreAnalysis& other) const;
};

// Describes a whole score. Runs on the loading thread; reads only.
ScoreAnalysis analyse_score(std::shared_ptr<const ScoreDocument> document);

// The index of the analysis's document and figure maps.
std::shared_ptr<const ScoreIndex> index_analysis(const ScoreAnalysis& analysis);

// The building blocks of `analyse_score`, public so that each can be checked
// on its own. `pitched` is always a document's pitched events (not rests, at
// least one MIDI note) in document order.
namespace detail {

using EventRefs = std::vector<const ScoreEvent*>;

enum class Extreme { lowest, highest };

// The overall texture estimate from the events that begin together.
AnalysisResult texture_result(const EventRefs& pitched);
// The accompaniment estimate from the pitched events off the melody staff.
AnalysisResult accompaniment_result(const EventRefs& pitched, std::optional<int> melody_staff);
// The measure list cut into runs of four entries: (first entry, last entry)
// each. After a pickup (the first entry) the runs count from the first full
// measure and the pickup joins the first run: 0-4, 5-8, not 0-3, 4-7.
std::vector<std::pair<int, int>> phrase_ranges(const std::vector<int>& measure_numbers, bool pickup = false);
// Figures of `window` events that recur within the lines (part, staff, voice).
MelodicFigures melodic_pattern_index(const EventRefs& events, int window = 5);
RhythmicFigures rhythmic_pattern_index(const EventRefs& events, int window = 5);

// The same steps as analyse_score takes them: from the facts it gathered of
// the document (score_facts.hpp), at the places of the pitched events.
using Places = std::vector<std::size_t>;
Places pitched_places(const ScoreFacts& facts);
AnalysisResult texture_result(const ScoreFacts& facts, const Places& pitched);
AnalysisResult accompaniment_result(const ScoreFacts& facts, const Places& pitched, std::optional<int> melody_staff);
MelodicFigures melodic_pattern_index(const ScoreFacts& facts, const Places& pitched, int window = 5);
RhythmicFigures rhythmic_pattern_index(const ScoreFacts& facts, const Places& pitched, int window = 5);
// The spoken name of the event's highest (or lowest) note when that note is
// `midi`, else `midi_name(midi)`.
std::string event_extreme_name(const ScoreEvent* event, int midi, Extreme extreme);
// "C4", "C sharp4", "B flat-1": the pitch-class name followed by the octave.
std::string midi_name(int midi);

}  // namespace detail

}  // namespace brisel
