#include "brisel/practice/practice_coach.hpp"

#include "brisel/sound/played_notes.hpp"
#include "brisel/support/text.hpp"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <stdexcept>

namespace brisel {

namespace {

constexpr std::string_view COMPLETE_PREFIX = "Practice session complete. ";

std::set<int> difference(const std::set<int>& from, const std::set<int>& without) {
    std::set<int> result;
    std::set_difference(from.begin(), from.end(), without.begin(), without.end(),
                        std::inserter(result, result.end()));
    return result;
}

// What a wrong answer left out of the written notes and what it added.
struct WrongNotes {
    std::set<int> missing;
    std::set<int> extra;
};
WrongNotes wrong_notes(const std::set<int>& expected, const std::set<int>& played) {
    return {difference(expected, played), difference(played, expected)};
}

std::set<int> pitch_set(const ScoreEvent& event) { return {event.pitches_midi.begin(), event.pitches_midi.end()}; }

// Teacher mode follows one hand of one part.
bool same_stream(const ScoreEvent& a, const ScoreEvent& b) {
    return a.part_name == b.part_name && a.staff_number == b.staff_number;
}

}  // namespace

std::string practice_score_key(const ScoreDocument& document) {
    std::error_code error;
    // weakly_canonical: links resolved for what exists, and no failure when
    // the file has gone since it was opened.
    std::filesystem::path key =
        std::filesystem::weakly_canonical(std::filesystem::absolute(document.path, error), error);
    if (error) key = std::filesystem::absolute(document.path, error).lexically_normal();
    return key.string();
}

PracticeCoach::PracticeCoach(Parts parts) : parts_(parts) {}

PracticeCoach::~PracticeCoach() { alive_.reset(); }

// --- Shared steps ---

void PracticeCoach::select_target(int index, std::string_view state) {
    parts_.cursor.select(index);
    parts_.cursor.highlight(state);
}

std::optional<int> PracticeCoach::next_in_stream(const ScoreEvent& event) const {
    const std::shared_ptr<const ScoreDocument> document = parts_.cursor.score();
    if (!document) return std::nullopt;
    for (std::size_t i = static_cast<std::size_t>(event.index) + 1; i < document->events.size(); ++i) {
        const ScoreEvent& candidate = document->events[i];
        if (candidate.is_rest || !same_stream(candidate, event)) continue;
        return candidate.index;
    }
    return std::nullopt;
}

bool PracticeCoach::write(const std::function<void()>& write_step) {
    std::string cause;
    try {
        write_step();
        return true;
    } catch (const std::filesystem::filesystem_error& error) {
        // The system's own words ("Is a directory"), not the paths around them.
        cause = error.code().message();
    } catch (const std::invalid_argument& error) {
        cause = error.what();
    }
    pending_failure_ = cause;
    return false;
}

void PracticeCoach::announce_write_failure() {
    if (!pending_failure_) return;
    const std::string cause = *pending_failure_;
    pending_failure_.reset();
    parts_.announcer.announce("Practice records could not be saved: " + cause + ".",
                              from_source(announcement_source::practice, /*interrupt=*/false));
}

void PracticeCoach::record_answer(const ScoreEvent& event, const std::set<int>& played, const std::string& description,
                                  bool correct, const std::string& kind) {
    const std::shared_ptr<const ScoreDocument> document = parts_.cursor.score();
    if (!document) return;
    const std::string key = practice_score_key(*document);
    const double tempo = document->tempo_for(event) * parts_.player.speed();
    // A failed save keeps the attempt in memory; the mistake is still filed
    // beside it, so that the next save that works writes both.
    write([&] { parts_.store.record_attempt(key, event.measure_number, tempo, correct); });
    if (correct) return;
    const std::set<int> expected = pitch_set(event);
    std::string actual = description;
    const WrongNotes wrong = wrong_notes(expected, played);
    if (!wrong.missing.empty()) actual += "; missing " + midi_note_names(wrong.missing);
    if (!wrong.extra.empty()) actual += "; extra " + midi_note_names(wrong.extra);
    Mistake mistake;
    mistake.measure = event.measure_number;
    mistake.kind = kind;
    mistake.expected = _played_note_description(expected);
    mistake.actual = actual;
    write([&] { parts_.store.add_mistake(key, mistake); });
}

std::string PracticeCoach::mismatch_reply(const std::string& description, const std::set<int>& expected,
                                          const std::set<int>& played) {
    const WrongNotes wrong = wrong_notes(expected, played);
    std::string text = "Not quite. You played " + description + ".";
    if (!wrong.missing.empty()) text += " Missing " + midi_note_names(wrong.missing) + ".";
    if (!wrong.extra.empty()) text += " Extra " + midi_note_names(wrong.extra) + ".";
    return text;
}

bool PracticeCoach::grade(const std::set<int>& played, const std::string& description, bool teacher_mode) {
    if (session_ && session_->active()) {
        grade_session(played, description);
        return true;
    }
    if (!teacher_mode) return false;
    grade_teacher(played, description);
    return true;
}

// --- Teacher mode ---

void PracticeCoach::make_teacher_move() {
    if (!teacher_move_) return;
    const PendingMove move = *teacher_move_;
    drop_teacher_move();
    const auto answered_in = move.document.lock();
    if (!answered_in || answered_in != parts_.cursor.score() || parts_.cursor.current_index() != move.answered_index)
        return;
    select_target(move.target, "waiting");
}

void PracticeCoach::drop_teacher_move() {
    if (!teacher_move_) return;
    parts_.scheduler.cancel(teacher_move_->timer);
    teacher_move_.reset();
}

void PracticeCoach::grade_teacher(const std::set<int>& played, const std::string& description) {
    const AnnounceOptions teacher = from_source(announcement_source::midi_teacher);
    // A fluent player answers the next target before the pause after the
    // last answer has ended: these notes are graded against it.
    make_teacher_move();
    const ScoreEvent* event = parts_.cursor.current_event();
    if (!event) {
        parts_.announcer.announce(
            "You played " + description + ". Open a score and select a note or chord for teacher mode.", teacher);
        return;
    }
    if (event->is_rest) {
        const std::optional<int> next = next_in_stream(*event);
        if (next) {
            parts_.cursor.select(*next);
            event = parts_.cursor.current_event();
        }
        if (!next || !event || event->is_rest) {
            parts_.announcer.announce("The selected hand has no further notes to practise.", teacher);
            return;
        }
    }
    const ScoreEvent graded = *event;
    const std::set<int> expected = pitch_set(graded);
    const bool correct = played == expected;
    pending_failure_.reset();
    record_answer(graded, played, description, correct, "Teacher mode mismatch");
    const std::string hand = graded.hand_name();
    if (correct) {
        parts_.cursor.highlight("correct");
        parts_.announcer.announce("Correct. " + description + ". " + with_full_stop(hand), teacher);
        if (const std::optional<int> next = next_in_stream(graded)) {
            // Moves only if the reader is still where the answer was given:
            // a cursor moved meanwhile, or another score, wins.
            const Scheduler::TaskId timer =
                parts_.scheduler.call_later(TEACHER_MOVE_DELAY, [this, alive = std::weak_ptr<const bool>(alive_)] {
                    if (!alive.expired()) make_teacher_move();
                });
            teacher_move_ = PendingMove{timer, parts_.cursor.score(), graded.index, *next};
        } else {
            parts_.announcer.announce("Correct. End of the selected " + to_lower(hand) + " practice line.", teacher);
        }
    } else {
        std::string text = mismatch_reply(description, expected, played);
        text += " Expected " + _played_note_description(expected) + " in " + to_lower(hand) + ".";
        parts_.cursor.highlight("incorrect");
        parts_.announcer.announce(text, teacher);
    }
}

// --- The practice diary ---

void PracticeCoach::record_attempt(bool successful) {
    const std::shared_ptr<const ScoreDocument> document = parts_.cursor.score();
    const ScoreEvent* event = parts_.cursor.current_event();
    if (!document || !event) return;
    const int measure = event->measure_number;
    const double tempo = document->tempo_for(*event) * parts_.player.speed();
    const std::string key = practice_score_key(*document);
    pending_failure_.reset();
    // A failed save is told alone: "saved" would contradict it.
    if (write([&] { parts_.store.record_attempt(key, measure, tempo, successful); }))
        parts_.announcer.announce("Practice attempt saved. " + parts_.store.summary(key, measure),
                                  from_source(announcement_source::practice));
    announce_write_failure();
}

void PracticeCoach::record_mistake(const Mistake& mistake) {
    const std::shared_ptr<const ScoreDocument> document = parts_.cursor.score();
    if (!document) return;
    const std::string key = practice_score_key(*document);
    pending_failure_.reset();
    if (write([&] { parts_.store.add_mistake(key, mistake); }))
        parts_.announcer.announce(
            "Recorded " + to_lower(mistake.kind) + " in measure " + std::to_string(mistake.measure) + ".",
            from_source(announcement_source::general));
    announce_write_failure();
}

void PracticeCoach::toggle_rehearsal() {
    const std::shared_ptr<const ScoreDocument> document = parts_.cursor.score();
    const ScoreEvent* event = parts_.cursor.current_event();
    if (!document || !event) return;
    const int measure = event->measure_number;
    const std::string key = practice_score_key(*document);
    pending_failure_.reset();
    write([&] { parts_.store.toggle_rehearsal(key, measure); });
    // Read back from the list: a save that failed has still changed it.
    const std::vector<int>* listed = parts_.store.rehearsal().find(key);
    const bool added = listed && std::find(listed->begin(), listed->end(), measure) != listed->end();
    parts_.announcer.announce("Measure " + std::to_string(measure) + " " + (added ? "added to" : "removed from") +
                                  " the rehearsal list.",
                              from_source(announcement_source::general));
    announce_write_failure();
}

void PracticeCoach::next_rehearsal() {
    const std::shared_ptr<const ScoreDocument> document = parts_.cursor.score();
    const ScoreEvent* event = parts_.cursor.current_event();
    if (!document || !event) return;
    const std::string key = practice_score_key(*document);
    const std::optional<int> measure = parts_.store.next_rehearsal(key, event->measure_number);
    if (!measure) {
        parts_.announcer.announce("The rehearsal list is empty.", from_source(announcement_source::general));
        return;
    }
    const std::vector<ScoreEvent> events = document->events_in_measure(*measure);
    if (events.empty()) return;
    parts_.cursor.select(events.front().index);
    parts_.announcer.announce(
        "Rehearsal measure " + std::to_string(*measure) + ". " + parts_.store.summary(key, *measure),
        from_source(announcement_source::general));
}

std::string PracticeCoach::report() const {
    const std::shared_ptr<const ScoreDocument> document = parts_.cursor.score();
    return document ? parts_.store.report(practice_score_key(*document)) : std::string();
}

// --- Guided sessions ---

std::string PracticeCoach::prompt_for(const ScoreEvent& event) {
    return "Measure " + std::to_string(event.measure_number) + ". " + with_full_stop(event.hand_name()) + " Play " +
           _played_note_description(pitch_set(event)) + " when you are ready.";
}

bool PracticeCoach::session_running(std::uint64_t serial) const { return session_ && serial == session_serial_; }

Scheduler::TaskId PracticeCoach::after_delay(double seconds, std::function<void()> step) {
    return parts_.scheduler.call_later(seconds, [this, alive = std::weak_ptr<const bool>(alive_),
                                                 serial = session_serial_, step = std::move(step)] {
        if (alive.expired() || !session_running(serial)) return;
        step();
    });
}

void PracticeCoach::say(const std::string& text) {
    parts_.announcer.announce(text, from_source(announcement_source::practice_session));
}

bool PracticeCoach::ready_to_start(bool input_connected) {
    if (!parts_.cursor.score() || !parts_.cursor.current_event()) {
        say("Open a score and select a note or chord before starting practice.");
        return false;
    }
    if (!input_connected) {
        say("Connect a MIDI input device before starting a practice session.");
        return false;
    }
    return true;
}

bool PracticeCoach::start_session(const PracticeOptions& options) {
    const std::shared_ptr<const ScoreDocument> document = parts_.cursor.score();
    const ScoreEvent* cursor = parts_.cursor.current_event();
    if (!document || !cursor) return false;
    const std::vector<int>* marks = parts_.store.rehearsal().find(practice_score_key(*document));
    PracticeSession planned =
        PracticeSession::create(document, *cursor, options, marks ? *marks : std::vector<int>{}, parts_.clock);
    if (planned.chunks.empty()) {
        say("No playable notes or chords were found in that practice scope.");
        return false;
    }
    // A session running before is dropped without a record; its pending steps
    // see another serial number and do nothing.
    session_ = std::make_unique<PracticeSession>(std::move(planned));
    ++session_serial_;
    drop_teacher_move();
    const bool listening = session_->options.mode == "listen_repeat";
    if (const std::optional<int> target = session_->current_index())
        select_target(*target, listening ? "listening" : "waiting");
    std::string scope = session_->options.scope;
    std::replace(scope.begin(), scope.end(), '_', ' ');
    say("Practice session started. " + std::string(listening ? "listen and repeat" : "teacher") + " mode, " + scope +
        ". " + counted(static_cast<long long>(session_->target_indices.size()), "score item") + ".");
    if (listening) {
        after_delay(FIRST_CHUNK_DELAY, [this] { play_chunk(); });
    } else if (const ScoreEvent* first = session_->current_event()) {
        after_delay(PROMPT_DELAY, [this, prompt = prompt_for(*first)] { say(prompt); });
    }
    return true;
}

void PracticeCoach::stop_session() {
    if (!session_) {
        say("No practice session is running.");
        return;
    }
    finish_session(false);
}

void PracticeCoach::repeat_prompt() {
    if (!session_ || !session_->active()) {
        say("No practice session is running.");
        return;
    }
    if (session_->options.mode == "listen_repeat") {
        session_->awaiting_input = false;
        parts_.player.stop();
        after_delay(REPEAT_CHUNK_DELAY, [this] { play_chunk(); });
        return;
    }
    if (const ScoreEvent* target = session_->current_event()) {
        const ScoreEvent prompted = *target;
        select_target(prompted.index, "waiting");
        say(prompt_for(prompted));
    }
}

void PracticeCoach::end_score() { session_.reset(); }

void PracticeCoach::play_chunk() {
    const std::shared_ptr<const ScoreDocument> document = parts_.cursor.score();
    if (!session_ || !session_->active() || !document) return;
    std::vector<ScoreEvent> chunk;
    for (int index : session_->current_chunk())
        if (index >= 0 && static_cast<std::size_t>(index) < document->events.size())
            chunk.push_back(document->events[static_cast<std::size_t>(index)]);
    const std::vector<ScoreEvent> audible = parts_.player.audible(chunk);
    if (audible.empty()) {
        say("The current practice chunk contains no audible notes with the present solo and mute settings.");
        return;
    }
    session_->awaiting_input = false;
    const int measure = audible.front().measure_number;
    select_target(audible.front().index, "listening");
    say("Measure " + std::to_string(measure) + ". Listen.");
    const double bpm = document->tempo_for(audible.front()) * parts_.player.speed();
    // Runs on the main thread, and only when the chunk played to its end.
    const std::optional<std::string> refused =
        parts_.player.play(audible, bpm, [this, alive = std::weak_ptr<const bool>(alive_), serial = session_serial_] {
            if (!alive.expired() && session_running(serial)) ready_for_reply();
        });
    if (refused) {
        // The user may answer without having heard the chunk.
        say(*refused);
        session_->awaiting_input = true;
    }
}

void PracticeCoach::ready_for_reply() {
    if (!session_ || !session_->active()) return;
    session_->awaiting_input = true;
    session_->event_position = 0;
    if (const std::optional<int> target = session_->current_index()) select_target(*target, "waiting");
    say("Your turn.");
}

void PracticeCoach::grade_session(const std::set<int>& played, const std::string& description) {
    if (!session_ || !session_->active() || !session_->awaiting_input) return;
    const ScoreEvent* expected_event = session_->current_event();
    if (!expected_event) return;
    const ScoreEvent answered = *expected_event;
    if (selection_timer_) {
        parts_.scheduler.cancel(*selection_timer_);
        selection_timer_.reset();
    }
    const PracticeOutcome outcome = session_->accept(played);
    pending_failure_.reset();
    if (parts_.cursor.score()) {
        if (!outcome.correct) parts_.cursor.highlight("incorrect");
        record_answer(answered, played, description, outcome.correct, "Practice session mismatch");
    }
    const bool listening = session_->options.mode == "listen_repeat";

    if (outcome.correct) {
        select_target(answered.index, "correct");
        if (outcome.completed_session) {
            say("Excellent. That completes the session.");
            after_delay(FINISH_DELAY, [this] { finish_session(true); });
            return;
        }
        const std::optional<int> next = session_->current_index();
        const auto select_next = [this, next] {
            selection_timer_.reset();
            if (next) select_target(*next, "waiting");
        };
        if (outcome.completed_chunk) {
            say("Excellent. Next.");
            if (listening) {
                after_delay(REPLAY_DELAY, [this] { play_chunk(); });
            } else {
                selection_timer_ = after_delay(NEXT_CHUNK_TARGET_DELAY, select_next);
            }
        } else {
            say("Correct.");
            selection_timer_ = after_delay(NEXT_TARGET_DELAY, select_next);
        }
        return;
    }

    std::string reply = mismatch_reply(description, outcome.expected, outcome.played);
    select_target(answered.index, "incorrect");
    if (listening) {
        const bool split = session_->consecutive_failures >= 2 && session_->reduce_current_chunk();
        reply += split ? " Let's make that chunk smaller and try again." : " Let's hear that chunk again.";
        session_->awaiting_input = false;
        say(reply);
        after_delay(REPLAY_DELAY, [this] { play_chunk(); });
    } else {
        say(reply + " Try the same item again.");
    }
}

void PracticeCoach::finish_session(bool completed) {
    if (!session_) return;
    parts_.player.stop();
    const PracticeSession& session = *session_;
    PracticeSessionRecord record;
    record.mode = session.options.mode;
    record.scope = session.options.scope;
    record.completed_events = session.completed_events;
    record.attempts = session.attempts;
    record.correct_attempts = session.correct_attempts;
    record.retries = session.retries;
    record.longest_streak = session.longest_streak;
    record.started_at = session.started_at;
    const std::shared_ptr<const ScoreDocument> document = parts_.cursor.score();
    const std::string key = document ? practice_score_key(*document) : std::string();
    // A failed save keeps the record in memory; the session still ends.
    pending_failure_.reset();
    write([&] { parts_.store.record_session(key, record); });
    std::string summary = session.summary();
    if (!completed) {
        if (summary.rfind(COMPLETE_PREFIX, 0) == 0) summary.erase(0, COMPLETE_PREFIX.size());
        summary = "Practice session stopped. " + summary;
    }
    session_.reset();
    parts_.cursor.highlight("current");
    say(summary);
    // Before the window, so that it is heard now and not when the window closes.
    announce_write_failure();
    parts_.cursor.show_summary(summary);
}

}  // namespace brisel
