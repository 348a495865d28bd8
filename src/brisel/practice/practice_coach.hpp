// The practice coach: what answers the musician who plays on a MIDI keyboard
// against the open score. In teacher mode each chord is graded against the
// cursor's event and the cursor then moves on along that hand; in a guided
// session the targets of a passage are prompted (or played, in listen and
// repeat), graded and cut smaller after repeated misses, until the session
// ends with a record and a summary. The practice diary's own commands (an
// attempt, a mistake, the rehearsal list) write through it too, and every
// write that fails is told after the reply it belongs to.
//
// It knows no window: the window hands it the notes, implements the cursor
// port and the player, and keeps the dialogs. Every delayed step runs on the
// given scheduler, so the whole behaviour is driven by hand in tests.
// Main thread only.
#pragma once

#include "brisel/model/model.hpp"
#include "brisel/practice/practice.hpp"
#include "brisel/practice/practice_session.hpp"
#include "brisel/speech_braille/accessibility.hpp"
#include "brisel/support/clock.hpp"
#include "brisel/support/main_thread.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace brisel {

// The open score's resolved path, the key of its practice records; it stays
// the same when the file has gone since it was opened.
std::string practice_score_key(const ScoreDocument& document);

// What the coach needs of the window that shows the score.
class PracticeCursor {
public:
    virtual ~PracticeCursor() = default;
    // The open score; null without one.
    virtual std::shared_ptr<const ScoreDocument> score() const = 0;
    // Where the cursor stands: -1 and null before the first selection.
    virtual int current_index() const = 0;
    virtual const ScoreEvent* current_event() const = 0;
    // Moves the cursor there as any move does (shown, spoken, brailled).
    virtual void select(int index) = 0;
    // The engraved view's highlight: "current", "waiting", "correct",
    // "incorrect" or "listening". Never fails.
    virtual void highlight(std::string_view state) = 0;
    // Shows the finished session's summary in a window of its own.
    virtual void show_summary(const std::string& summary) = 0;
};

// How the coach sounds a chunk of the passage for listen and repeat.
class PracticePlayer {
public:
    virtual ~PracticePlayer() = default;
    // The speed plays run at (1.0 the written tempo).
    virtual double speed() const = 0;
    // The events of the list that solo and mute let through, in order.
    virtual std::vector<ScoreEvent> audible(const std::vector<ScoreEvent>& events) const = 0;
    // Starts a play that the cursor follows; the player's reason when it
    // refuses. `on_complete` runs on the main thread when the play ends by
    // itself, and never when a newer play or a stop came first.
    virtual std::optional<std::string> play(std::vector<ScoreEvent> events, double bpm,
                                            std::function<void()> on_complete) = 0;
    // Stops what plays.
    virtual void stop() = 0;
};

class PracticeCoach {
public:
    // Pauses, in seconds.
    static constexpr double TEACHER_MOVE_DELAY = 0.450;  // before the next target after a right answer
    static constexpr double PROMPT_DELAY = 0.250;
    static constexpr double FIRST_CHUNK_DELAY = 0.350;
    static constexpr double REPEAT_CHUNK_DELAY = 0.150;
    static constexpr double NEXT_TARGET_DELAY = 0.350;
    static constexpr double NEXT_CHUNK_TARGET_DELAY = 0.450;
    static constexpr double REPLAY_DELAY = 0.650;
    static constexpr double FINISH_DELAY = 0.650;

    // Every part must outlive the coach.
    struct Parts {
        Scheduler& scheduler;
        AnnouncementService& announcer;
        PracticeStore& store;
        const Clock& clock;
        PracticeCursor& cursor;
        PracticePlayer& player;
    };

    explicit PracticeCoach(Parts parts);
    ~PracticeCoach();
    PracticeCoach(const PracticeCoach&) = delete;
    PracticeCoach& operator=(const PracticeCoach&) = delete;

    // --- Notes from the keyboard ---

    // Grades notes struck together: a running guided session takes them
    // first (a session completed but not yet finished no longer does), then
    // teacher mode when it is on. False when neither took them.
    bool grade(const std::set<int>& played, const std::string& description, bool teacher_mode);
    // Says, without interrupting, why the last failed write failed; once.
    void announce_write_failure();

    // --- The practice diary at the cursor (nothing without a score and an event) ---

    // The attempt at the cursor's measure and tempo, and that measure's
    // summary; only the failure when it could not be saved.
    void record_attempt(bool successful);
    // Files the mistake of the measure it names, and says so; only the
    // failure when it could not be saved.
    void record_mistake(const Mistake& mistake);
    void toggle_rehearsal();
    // The cursor goes to the next measure of the rehearsal list.
    void next_rehearsal();
    // The practice report of the open score; "" without one.
    std::string report() const;

    // --- Guided sessions ---

    // Says why a session cannot start (no score or cursor event, no MIDI
    // input) and returns false; true when one can.
    bool ready_to_start(bool input_connected);
    // Plans a session from the cursor and starts it: false, with nothing
    // changed, without a score or a cursor event, or (said so) when the
    // scope holds nothing to practise. A session running before is dropped
    // without a record, and a waiting teacher-mode move goes.
    bool start_session(const PracticeOptions& options);
    // Ends the running session with its record and summary.
    void stop_session();
    void repeat_prompt();
    // Another score: the session ends without a record or a word.
    void end_score();
    // The running session, or null; a completed one until it is finished.
    const PracticeSession* session() const { return session_.get(); }

private:
    // "Measure 1. right hand. Play C5 when you are ready."
    static std::string prompt_for(const ScoreEvent& event);
    // "Not quite. You played …." with the missing and extra notes named.
    static std::string mismatch_reply(const std::string& description, const std::set<int>& expected,
                                      const std::set<int>& played);

    void select_target(int index, std::string_view state);
    std::optional<int> next_in_stream(const ScoreEvent& event) const;
    // Runs a write to the practice records; when the file cannot be written
    // the cause waits for `announce_write_failure`, and the records stay in
    // memory for the next save. False when the write failed.
    bool write(const std::function<void()>& write_step);
    // The graded answer's attempt and, when wrong, its mistake of `kind`.
    void record_answer(const ScoreEvent& event, const std::set<int>& played, const std::string& description,
                       bool correct, const std::string& kind);

    // Teacher mode.
    void grade_teacher(const std::set<int>& played, const std::string& description);
    // Makes the waiting move now, unless the reader has moved meanwhile or
    // opened another score; either way nothing waits any more.
    void make_teacher_move();
    void drop_teacher_move();

    // Guided sessions. Every delayed step and chunk completion carries the
    // serial number of the session that set it and does nothing unless that
    // session still runs: a stop, a later start or another score ends them all.
    void grade_session(const std::set<int>& played, const std::string& description);
    void play_chunk();
    void ready_for_reply();
    void finish_session(bool completed);
    bool session_running(std::uint64_t serial) const;
    Scheduler::TaskId after_delay(double seconds, std::function<void()> step);
    void say(const std::string& text);

    Parts parts_;
    std::optional<std::string> pending_failure_;

    // The move to the next target that waits after a right answer in teacher
    // mode: made when its pause ends, or at once when the next notes come
    // first, since they answer that target.
    struct PendingMove {
        Scheduler::TaskId timer = 0;
        std::weak_ptr<const ScoreDocument> document;  // the score the answer was given in
        int answered_index = -1;                      // where the cursor stood
        int target = -1;
    };
    std::optional<PendingMove> teacher_move_;

    std::unique_ptr<PracticeSession> session_;
    std::uint64_t session_serial_ = 0;
    // The selection of the next target that waits after a right answer. The
    // next answer drops it: it would select the target just answered, after
    // the reply, and speak over it.
    std::optional<Scheduler::TaskId> selection_timer_;

    // Expires with the coach: a step still scheduled then does nothing.
    AliveToken alive_ = make_alive_token();
};

}  // namespace brisel
