// What the reading commands look up in a score, and the indexes that let each
// of them look only at the passage it speaks about.
//
// Every explanation asks the same few questions of the score: what sounds at
// an event's instant, which note began last before it, which events of its
// staff lie near it, where its line's motif was first heard, which run of
// events is most like the one it starts, and how many measures the score
// spans. Read from the document alone, each answer is a pass over every
// event, which a long score cannot afford at every key press. A ScoreIndex,
// built once on the loading thread with the analysis, answers them from the
// passage around the event instead; a ScoreLookup asks the index when there
// is one and reads the document otherwise. Both ways give the same answers
// (tests/brisel/analysis/score_index_test.cpp compares them on the corpus).
#pragma once

#include "brisel/model/model.hpp"
#include "brisel/support/key_numbers.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace brisel {

struct MotifOccurrence;

// The lowest and highest measure numbers of a score, the next number above
// the lowest, and whether an event of the lowest measure is marked as a pickup.
struct MeasureSpan {
    int first = 0;
    int last = 0;
    std::optional<int> next;
    bool first_is_pickup = false;
};

// Where the motif that begins at an event was first heard in its line: the
// first event of that earlier, equal motif, and the event.
struct MotifRepeat {
    const ScoreEvent* earlier = nullptr;
    const ScoreEvent* later = nullptr;
};

// A run of consecutive events of the document, by its first position.
struct SimilarRun {
    std::size_t start = 0;
    double score = 0.0;
};

// The distinct numbers among measure numbers, ascending.
std::vector<int> distinct_measure_numbers(const std::vector<int>& measures);

// The span of `count` events' measures, given each one's measure number and
// pickup mark by place; nullopt without events.
template <class MeasureAt, class PickupAt>
std::optional<MeasureSpan> measure_span_of(std::size_t count, MeasureAt measure_at, PickupAt pickup_at) {
    if (count == 0) return std::nullopt;
    MeasureSpan span{measure_at(0), measure_at(0), std::nullopt, pickup_at(0)};
    for (std::size_t i = 0; i < count; ++i) {
        const int measure = measure_at(i);
        if (measure < span.first) {
            span.next = span.first;
            span.first = measure;
            span.first_is_pickup = pickup_at(i);
        } else if (measure == span.first) {
            span.first_is_pickup = span.first_is_pickup || pickup_at(i);
        } else if (!span.next || measure < *span.next) {
            span.next = measure;
        }
        span.last = std::max(span.last, measure);
    }
    return span;
}

class ScoreFacts;

class ScoreIndex {
public:
    // The index of a document with the figure maps of its analysis, made
    // from the facts the analysis gathered of it.
    template <class Melodic, class Rhythmic>
    ScoreIndex(std::shared_ptr<const ScoreDocument> document, const ScoreFacts& facts, const Melodic& melodic,
               const Rhythmic& rhythmic)
        : document_(std::move(document)) {
        index_document(facts);
        index_figures(melodic, figure_at_start_[0], melodic_figure_count_);
        index_figures(rhythmic, figure_at_start_[1], rhythmic_figure_count_);
    }

    const ScoreDocument& document() const { return *document_; }

    // Whether the events stand in onset order with each `index` equal to its
    // position, as the loader makes them. The passage indexes need that; a
    // document made otherwise is read whole.
    bool in_onset_order() const { return in_onset_order_; }

    // The answers below are those of ScoreLookup, which asks for them only
    // when the index can give them.
    std::vector<const ScoreEvent*> sounding_at(const ScoreEvent& event) const;
    const ScoreEvent* latest_note_before(const ScoreEvent& event) const;
    std::optional<MotifRepeat> motif_repeat(const ScoreEvent& event) const;
    bool knows_motifs() const { return motif_lines_indexed_; }
    std::optional<SimilarRun> most_similar_run(const ScoreEvent& event) const;
    bool knows_runs() const { return runs_indexed_; }
    // How many distinct fingerprints a search for a run without an equal weighs.
    std::size_t distinct_runs() const { return run_numbers_.size(); }
    const std::optional<MeasureSpan>& measure_span() const { return measure_span_; }
    std::size_t measure_count() const { return measure_count_; }
    // The distinct part names in ascending order of character codes.
    const std::vector<std::string>& part_names() const { return part_names_; }
    const std::string& summary() const { return summary_; }
    const std::string& statistics() const { return statistics_; }

    // Where a repeated figure (one with two or more occurrences) of the
    // analysis starts on the event: the place of the first such figure in its
    // map, melodic (0) or rhythmic (1).
    std::optional<std::size_t> figure_starting_at(int kind, int event_index) const;
    std::size_t repeated_melodic_figures() const { return melodic_figure_count_; }
    std::size_t repeated_rhythmic_figures() const { return rhythmic_figure_count_; }

    // The length of run the similar-passage index is made for, and of motif.
    static constexpr int run_length = 6;
    static constexpr int motif_length = 4;

private:
    struct Line {
        std::vector<int> positions;   // the line's events, by position in the document
        std::vector<int> first_same;  // for each motif start, the first start of an equal motif
    };
    // A run's fingerprint, in bytes: how many of its events sound, the number
    // of each one's rounded length, and the steps between their top notes.
    static constexpr std::size_t run_key_width = 1 + run_length + (run_length - 1);
    using RunKey = std::array<std::uint8_t, run_key_width>;

    void index_document(const ScoreFacts& facts);
    void index_sounding(const ScoreFacts& facts);
    void index_motifs(const ScoreFacts& facts);
    void index_runs(const ScoreFacts& facts);
    std::optional<std::uint32_t> line_number(const ScoreEvent& event) const;
    RunKey source_run_key(std::size_t first) const;
    std::optional<std::size_t> first_start_apart(std::uint32_t run, std::size_t from) const;

    template <class Figures>
    void index_figures(const Figures& figures, std::vector<std::uint32_t>& at_start, std::size_t& repeated) {
        std::vector<std::pair<int, std::uint32_t>> starts;
        std::size_t place = 0;
        for (const auto& entry : figures) {
            if (entry.second.size() >= 2) {
                ++repeated;
                for (const auto& occurrence : entry.second)
                    starts.emplace_back(occurrence.start_index, static_cast<std::uint32_t>(place));
            }
            ++place;
        }
        record_figure_starts(starts, at_start);
    }
    void record_figure_starts(const std::vector<std::pair<int, std::uint32_t>>& starts,
                              std::vector<std::uint32_t>& at_start);

    std::shared_ptr<const ScoreDocument> document_;
    bool in_onset_order_ = false;

    // The latest end of a note below each node of a tree over the positions
    // (node 1 the root, node k's children 2k and 2k + 1; leaves are read
    // from the events).
    std::vector<double> latest_end_;
    std::size_t leaves_ = 0;
    // The position of the last note at or before each position, and of the first at or after it.
    std::vector<std::int32_t> last_note_;
    std::vector<std::int32_t> next_note_;

    // The lines by part, staff and voice number, and the voices by text.
    KeyNumbers<std::int32_t> line_numbers_{3};
    std::unordered_map<std::string, std::int32_t> voice_numbers_;
    std::vector<Line> lines_;
    bool motif_lines_indexed_ = false;

    // Runs of `run_length` events grouped by fingerprint: the runs with
    // fingerprint k start at run_starts_[run_first_[k]] up to run_first_[k + 1].
    bool runs_indexed_ = false;
    std::vector<double> length_of_number_;
    KeyNumbers<std::uint8_t> run_numbers_{run_key_width};
    std::vector<std::uint32_t> run_first_;
    std::vector<std::uint32_t> run_starts_;

    std::optional<MeasureSpan> measure_span_;
    std::size_t measure_count_ = 0;
    std::vector<std::string> part_names_;
    std::string summary_;
    std::string statistics_;

    static constexpr std::uint32_t no_figure = 0xffffffffu;
    std::array<std::vector<std::uint32_t>, 2> figure_at_start_;
    std::size_t melodic_figure_count_ = 0;
    std::size_t rhythmic_figure_count_ = 0;
};

// The score as the reading commands see it: a document, with its index when
// it has one. Made from either, implicitly, so that every operation that
// takes one can be handed the document alone.
class ScoreLookup {
public:
    ScoreLookup(const ScoreDocument& document) : document_(&document) {}  // reads the whole document
    ScoreLookup(const ScoreIndex& index) : document_(&index.document()), index_(&index) {}

    const ScoreDocument& document() const { return *document_; }

    // Every note or chord, of any part and staff, that has begun and not
    // ended at `event`'s onset, in document order (0.001 quarter note of
    // tolerance; rests never sound).
    std::vector<const ScoreEvent*> sounding_at(const ScoreEvent& event) const;
    // The latest note or chord (not a rest) that begins more than 0.001
    // quarter note before `event`; the first in document order of those that
    // begin together; nullptr when there is none.
    const ScoreEvent* latest_note_before(const ScoreEvent& event) const;
    // The pitched events of `event`'s staff whose `index` lies within three
    // of `event`'s, in document order.
    std::vector<const ScoreEvent*> nearby_on_staff(const ScoreEvent& event) const;
    // The first `length` events of `event`'s line (part, staff, voice) that
    // repeat, with the same steps and rounded lengths, the `length` events of
    // the line starting at `event`, ending before they begin.
    std::optional<MotifRepeat> motif_repeat(const ScoreEvent& event, int length) const;
    // The start of the run of `window` events most like the run starting at
    // `event`, with its score, as find_similar_passage (wow_similar.hpp)
    // defines them; nullopt when `event`'s run has fewer than three pitched
    // events or no other run is whole and apart from it.
    std::optional<SimilarRun> most_similar_run(const ScoreEvent& event, int window) const;
    std::optional<MeasureSpan> measure_span() const;
    // The number of measures the reader moves through (measures_moved_through).
    std::size_t measure_count() const;

private:
    const ScoreDocument* document_;
    const ScoreIndex* index_ = nullptr;
};

namespace detail {

// The similarity of two runs from what they share: `rhythm_equal` of the
// longer run's `rhythm_longer` lengths, `interval_equal` of its steps
// (`interval_longer`, counted as at least 1). Rhythm counts 0.45, steps 0.55.
double run_similarity(std::size_t rhythm_equal, std::size_t rhythm_longer, std::size_t interval_equal,
                      std::size_t interval_longer);

}  // namespace detail

}  // namespace brisel
