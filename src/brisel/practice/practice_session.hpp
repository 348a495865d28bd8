// The guided practice session: the sounding events of a chosen passage become
// targets, cut into short chunks, and every chord the musician plays is graded
// against the current target. It lives only in memory; the practice commands
// copy its counters into a PracticeSessionRecord at the end.
#pragma once

#include "brisel/model/model.hpp"
#include "brisel/support/clock.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace brisel {

// What to practise and how. Texts are compared exactly; a value that matches
// none of those listed behaves as the last fall-through described.
struct PracticeOptions {
    // "current_staff", "current_part", "rehearsal", "measure_range"; anything
    // else (such as "entire_score") keeps every sounding event.
    std::string scope = "current_staff";
    // "listen_repeat": a wrong answer restarts the chunk; anything else
    // ("teacher"): the same target is asked again.
    std::string mode = "teacher";
    // "measure": one chunk per run of targets in one measure; otherwise a
    // whole number of targets per chunk, at least 1.
    std::string chunk_size = "4";
    int start_measure = 1;  // the bounds of "measure_range", in either order
    int end_measure = 1;
    // Start at the cursor and continue from the beginning after the end.
    bool start_from_cursor = true;

    bool operator==(const PracticeOptions&) const = default;
};

// The verdict on one played chord.
struct PracticeOutcome {
    bool correct = false;
    std::set<int> expected;  // the target's MIDI notes; empty when there was no target
    std::set<int> played;    // a copy of the answer
    bool completed_chunk = false;    // this right answer finished the chunk
    bool completed_session = false;  // no chunk is left
    bool retry_chunk = false;        // this wrong answer went back to the chunk's first target

    bool operator==(const PracticeOutcome&) const = default;
};

class PracticeSession {
public:
    // Plans a session: the sounding events that `options.scope` keeps, rotated
    // to start at `current`'s position when `options.start_from_cursor`, cut
    // into chunks. `rehearsal_measures` is read by the scope "rehearsal" only.
    // Throws std::invalid_argument when a chunk size other than "measure" is
    // not a whole number. `clock` must outlive the session.
    static PracticeSession create(std::shared_ptr<const ScoreDocument> document, const ScoreEvent& current,
                                  const PracticeOptions& options, const std::vector<int>& rehearsal_measures,
                                  const Clock& clock);

    // Cuts targets (event positions in practice order) into chunks.
    static std::vector<std::vector<int>> _make_chunks(const ScoreDocument& document, const std::vector<int>& indices,
                                                      const std::string& chunk_size);

    // A session already planned; every counter at its start. `started_at` is
    // the clock's present time.
    PracticeSession(std::shared_ptr<const ScoreDocument> document, PracticeOptions options,
                    std::vector<int> target_indices, std::vector<std::vector<int>> chunks, const Clock& clock);

    // True while a chunk is left to practise.
    bool active() const;
    // The current chunk's targets; empty when the session is over.
    std::vector<int> current_chunk() const;
    // The current target's event position; a position past the chunk's end
    // reads as its last target.
    std::optional<int> current_index() const;
    // The current target's event, owned by the document; nullptr when none.
    const ScoreEvent* current_event() const;

    // Grades one answer: right exactly when the set of notes played equals the
    // target's notes.
    PracticeOutcome accept(const std::set<int>& played);
    // Splits the current chunk in two (first half the smaller); false, with
    // nothing changed, when no chunk is left or it holds a single target.
    bool reduce_current_chunk();
    // Whole seconds since `started_at`; 0 when it is not a time or lies ahead.
    std::int64_t elapsed_seconds() const;
    // Percentage of right answers, not rounded; 0.0 before the first answer.
    double accuracy() const;
    // "Practice session complete. 12 score items completed in 2 minutes 5 seconds. ..."
    std::string summary() const;

    // Planned once, never changed.
    const std::shared_ptr<const ScoreDocument> document;
    const PracticeOptions options;
    const std::vector<int> target_indices;

    // The targets cut into chunks; a split replaces one chunk by two.
    std::vector<std::vector<int>> chunks;
    std::string started_at;  // UTC, ISO 8601
    std::size_t chunk_position = 0;
    std::size_t event_position = 0;
    std::int64_t attempts = 0;
    std::int64_t correct_attempts = 0;
    std::int64_t retries = 0;
    std::int64_t longest_streak = 0;
    std::int64_t current_streak = 0;
    std::int64_t completed_events = 0;  // every right answer, so a repeated chunk counts again
    // Owned by the practice commands: false while they play a chunk to the
    // musician, when played notes are ignored. The session never reads it.
    bool awaiting_input = true;
    std::int64_t consecutive_failures = 0;  // since the last right answer or split
    std::int64_t adaptive_splits = 0;
    std::map<int, std::int64_t> measure_failures;  // measure number -> wrong answers

private:
    const Clock* clock_;
};

}  // namespace brisel
