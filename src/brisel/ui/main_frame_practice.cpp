// The Practice menu: a practice diary kept per score and measure (attempts,
// mistakes, rehearsal measures and the report), and the guided practice
// session, which names or plays the targets of a passage, grades what is
// played on the MIDI keyboard and ends with a spoken and shown summary.
//
// Every delayed step of a session and every chunk's completion carries the
// serial number of the session that set it, and does nothing unless that
// session still runs: a Stop, a later Start or another score ends them all.
#include "brisel/ui/main_frame.hpp"

#include "brisel/sound/played_notes.hpp"
#include "brisel/support/text.hpp"
#include "brisel/ui/dialog_building.hpp"
#include "brisel/ui/labelled_dialogs.hpp"
#include "brisel/ui/practice_session_dialog.hpp"

#include <algorithm>
#include <string_view>

namespace brisel {

namespace {

constexpr std::string_view COMPLETE_PREFIX = "Practice session complete. ";

// Pauses of the session's steps, in seconds.
constexpr double PROMPT_DELAY = 0.250;
constexpr double FIRST_CHUNK_DELAY = 0.350;
constexpr double REPEAT_CHUNK_DELAY = 0.150;
constexpr double NEXT_TARGET_DELAY = 0.350;
constexpr double NEXT_CHUNK_TARGET_DELAY = 0.450;
constexpr double REPLAY_DELAY = 0.650;
constexpr double FINISH_DELAY = 0.650;

const std::vector<std::string> MISTAKE_KINDS = {"Wrong pitch", "Missing pitch", "Extra pitch",
                                                "Early rhythm", "Late rhythm", "Other"};
const std::vector<std::string> ATTEMPT_RESULTS = {"Successful", "Needs more work"};

std::set<int> pitch_set(const ScoreEvent& event) { return {event.pitches_midi.begin(), event.pitches_midi.end()}; }

}  // namespace

// --- Practice record commands ---

void MainFrame::on_record_attempt(wxEvent&) {
    if (!document || !current_event()) return;
    LabelledChoiceDialog dialog(this, {.title = "Record practice attempt",
                                       .prompt = "How did this practice attempt go?",
                                       .field_label = "Attempt result",
                                       .control_name = "Practice attempt result",
                                       .choices = ATTEMPT_RESULTS,
                                       .selection = 0,
                                       .size = wxSize(560, 400)});
    if (dialog.ShowModal() != wxID_OK) return;
    const bool success = dialog.GetSelection() == 0;
    const int measure = current_event()->measure_number;
    const double tempo = document->tempo_for(*current_event()) * playback_speed;
    const std::string key = _score_key();
    pending_practice_failure_.reset();
    _write_practice_records([&] { practice->record_attempt(key, measure, tempo, success); });
    announcer->announce("Practice attempt saved. " + practice->summary(key, measure),
                        from_source(announcement_source::practice));
    _announce_practice_failure();
}

void MainFrame::on_record_mistake(wxEvent&) {
    if (!document || !current_event()) return;
    std::string kind;
    {
        LabelledChoiceDialog dialog(this, {.title = "Mistake recorder",
                                           .prompt = "Choose the kind of mistake to record.",
                                           .field_label = "Mistake types",
                                           .control_name = "Mistake type",
                                           .choices = MISTAKE_KINDS,
                                           .selection = 0,
                                           .size = wxSize(580, 440)});
        if (dialog.ShowModal() != wxID_OK) return;
        const int position = dialog.GetSelection();
        if (position < 0 || position >= static_cast<int>(MISTAKE_KINDS.size())) return;
        kind = MISTAKE_KINDS[static_cast<std::size_t>(position)];
    }
    const ScoreEvent* event = current_event();
    if (!event) return;
    const int measure = event->measure_number;
    const std::string expected = event->event_name();
    LabelledTextEntryDialog details(
        this, {.title = "Mistake details",
               .prompt = "Enter what was played, what was expected, or anything you want to remember.",
               .field_label = "Details",
               .control_name = "Mistake details"});
    if (details.ShowModal() != wxID_OK) return;
    Mistake mistake;
    mistake.measure = measure;
    mistake.kind = kind;
    mistake.expected = expected;
    mistake.actual = trim(details.GetValue());
    const std::string key = _score_key();
    pending_practice_failure_.reset();
    _write_practice_records([&] { practice->add_mistake(key, mistake); });
    announcer->announce("Recorded " + to_lower(kind) + " in measure " + std::to_string(measure) + ".",
                        from_source(announcement_source::general));
    _announce_practice_failure();
}

void MainFrame::on_toggle_rehearsal(wxEvent&) {
    if (!document || !current_event()) return;
    const int measure = current_event()->measure_number;
    const std::string key = _score_key();
    pending_practice_failure_.reset();
    _write_practice_records([&] { practice->toggle_rehearsal(key, measure); });
    // Read back from the list: a save that failed has still changed it.
    const std::vector<int>* listed = practice->rehearsal().find(key);
    const bool added = listed && std::find(listed->begin(), listed->end(), measure) != listed->end();
    announcer->announce("Measure " + std::to_string(measure) + " " + (added ? "added to" : "removed from") +
                            " the rehearsal list.",
                        from_source(announcement_source::general));
    _announce_practice_failure();
}

void MainFrame::on_next_rehearsal(wxEvent&) {
    if (!document || !current_event()) return;
    const std::string key = _score_key();
    const std::optional<int> measure = practice->next_rehearsal(key, current_event()->measure_number);
    if (!measure) {
        announcer->announce("The rehearsal list is empty.", from_source(announcement_source::general));
        return;
    }
    const std::vector<ScoreEvent> events = document->events_in_measure(*measure);
    if (events.empty()) return;
    _select_index(events.front().index);
    announcer->announce("Rehearsal measure " + std::to_string(*measure) + ". " + practice->summary(key, *measure),
                        from_source(announcement_source::general));
}

void MainFrame::on_practice_report(wxEvent&) {
    if (!document) return;
    _show_text_dialog("Practice report", practice->report(_score_key()), "Practice report text");
}

// --- Guided practice sessions ---

std::string MainFrame::_practice_prompt(const ScoreEvent& event) {
    return "Measure " + std::to_string(event.measure_number) + ". " + event.hand_name() + ". Play " +
           _played_note_description(pitch_set(event)) + " when you are ready.";
}

bool MainFrame::_practice_session_running(std::uint64_t serial) const {
    return practice_session && serial == practice_session_serial_;
}

Scheduler::TaskId MainFrame::_after_practice_delay(double seconds, std::function<void()> step) {
    return services_.scheduler->call_later(
        seconds, [this, alive = std::weak_ptr<const bool>(alive_), serial = practice_session_serial_,
                  step = std::move(step)] {
            if (alive.expired() || !_practice_session_running(serial)) return;
            step();
        });
}

void MainFrame::_announce_practice(const std::string& text) {
    announcer->announce(text, from_source(announcement_source::practice_session));
}

void MainFrame::on_start_practice_session(wxEvent&) {
    const ScoreEvent* cursor = current_event();
    if (!document || !cursor) {
        _announce_practice("Open a score and select a note or chord before starting practice.");
        return;
    }
    if (!midi->connected()) {
        _announce_practice("Connect a MIDI input device before starting a practice session.");
        return;
    }
    PracticeOptions options;
    {
        auto* dialog = new PracticeSessionDialog(this);
        const DialogDestroyer destroyer{dialog};
        if (dialog->ShowModal() != wxID_OK) return;
        options = dialog->options();
    }
    preferences.practice_scope = options.scope;
    preferences.practice_mode = options.mode;
    preferences.practice_chunk_size = options.chunk_size;
    preferences.practice_start_from_cursor = options.start_from_cursor;
    _save_preferences();

    cursor = current_event();
    if (!document || !cursor) return;
    const std::string key = _score_key();
    const std::vector<int>* marks = practice->rehearsal().find(key);
    PracticeSession planned = PracticeSession::create(document, *cursor, options,
                                                      marks ? *marks : std::vector<int>{}, *services_.clock);
    if (planned.chunks.empty()) {
        _announce_practice("No playable notes or chords were found in that practice scope.");
        return;
    }
    // A session running before is dropped without a record; its pending steps
    // see another serial number and do nothing.
    practice_session = std::make_unique<PracticeSession>(std::move(planned));
    ++practice_session_serial_;
    preferences.midi_teacher_mode = false;
    _drop_teacher_move();
    const bool listening = practice_session->options.mode == "listen_repeat";
    if (const std::optional<int> target = practice_session->current_index())
        _select_practice_target(*target, listening ? "listening" : "waiting");
    std::string scope = practice_session->options.scope;
    std::replace(scope.begin(), scope.end(), '_', ' ');
    _announce_practice("Practice session started. " + std::string(listening ? "listen and repeat" : "teacher") +
                       " mode, " + scope + ". " + std::to_string(practice_session->target_indices.size()) +
                       " score items.");
    if (listening) {
        _after_practice_delay(FIRST_CHUNK_DELAY, [this] { _play_practice_chunk(); });
    } else if (const ScoreEvent* first = practice_session->current_event()) {
        _after_practice_delay(PROMPT_DELAY, [this, prompt = _practice_prompt(*first)] { _announce_practice(prompt); });
    }
}

void MainFrame::on_stop_practice_session(wxEvent&) {
    if (!practice_session) {
        _announce_practice("No practice session is running.");
        return;
    }
    _finish_practice_session(false);
}

void MainFrame::on_repeat_practice_prompt(wxEvent&) {
    if (!practice_session || !practice_session->active()) {
        _announce_practice("No practice session is running.");
        return;
    }
    if (practice_session->options.mode == "listen_repeat") {
        practice_session->awaiting_input = false;
        _stop_player();
        _after_practice_delay(REPEAT_CHUNK_DELAY, [this] { _play_practice_chunk(); });
        return;
    }
    if (const ScoreEvent* target = practice_session->current_event()) {
        const ScoreEvent prompted = *target;
        _select_practice_target(prompted.index, "waiting");
        _announce_practice(_practice_prompt(prompted));
    }
}

std::vector<ScoreEvent> MainFrame::_practice_chunk_events() const {
    std::vector<ScoreEvent> events;
    if (!practice_session || !document) return events;
    for (int index : practice_session->current_chunk())
        if (index >= 0 && static_cast<std::size_t>(index) < document->events.size())
            events.push_back(document->events[static_cast<std::size_t>(index)]);
    return events;
}

void MainFrame::_play_practice_chunk() {
    if (!practice_session || !practice_session->active() || !document) return;
    const std::vector<ScoreEvent> audible = _filter_playback_events(_practice_chunk_events());
    if (audible.empty()) {
        _announce_practice("The current practice chunk contains no audible notes with the present solo and mute settings.");
        return;
    }
    practice_session->awaiting_input = false;
    const int measure = audible.front().measure_number;
    _select_practice_target(audible.front().index, "listening");
    _announce_practice("Measure " + std::to_string(measure) + ". Listen.");
    const double bpm = document->tempo_for(audible.front()) * playback_speed;
    try {
        // Runs on the main thread, and only when the chunk played to its end.
        _play_events_following_cursor(audible, bpm, /*repeat=*/false, [this, serial = practice_session_serial_] {
            if (_practice_session_running(serial)) _practice_ready_for_reply();
        });
    } catch (const PlaybackError& error) {
        // The user may answer without having heard the chunk.
        _announce_practice(error.what());
        practice_session->awaiting_input = true;
    }
}

void MainFrame::_practice_ready_for_reply() {
    if (!practice_session || !practice_session->active()) return;
    practice_session->awaiting_input = true;
    practice_session->event_position = 0;
    if (const std::optional<int> target = practice_session->current_index()) _select_practice_target(*target, "waiting");
    _announce_practice("Your turn.");
}

void MainFrame::_record_session_event(const ScoreEvent& event, const std::set<int>& played,
                                      const std::string& description, bool correct) {
    if (!document) return;
    if (!correct) _set_score_highlight("incorrect");
    _record_practice_answer(event, played, description, correct, "Practice session mismatch");
}

void MainFrame::_grade_practice_session_notes(const std::set<int>& played, const std::string& description) {
    if (!practice_session || !practice_session->active() || !practice_session->awaiting_input) return;
    const ScoreEvent* expected_event = practice_session->current_event();
    if (!expected_event) return;
    const ScoreEvent answered = *expected_event;
    if (_practice_selection_timer) {
        services_.scheduler->cancel(*_practice_selection_timer);
        _practice_selection_timer.reset();
    }
    const PracticeOutcome outcome = practice_session->accept(played);
    pending_practice_failure_.reset();
    _record_session_event(answered, played, description, outcome.correct);
    const bool listening = practice_session->options.mode == "listen_repeat";

    if (outcome.correct) {
        _select_practice_target(answered.index, "correct");
        if (outcome.completed_session) {
            _announce_practice("Excellent. That completes the session.");
            _after_practice_delay(FINISH_DELAY, [this] { _finish_practice_session(true); });
            return;
        }
        const std::optional<int> next = practice_session->current_index();
        const auto select_next = [this, next] {
            _practice_selection_timer.reset();
            if (next) _select_practice_target(*next, "waiting");
        };
        if (outcome.completed_chunk) {
            _announce_practice("Excellent. Next.");
            if (listening) {
                _after_practice_delay(REPLAY_DELAY, [this] { _play_practice_chunk(); });
            } else {
                _practice_selection_timer = _after_practice_delay(NEXT_CHUNK_TARGET_DELAY, select_next);
            }
        } else {
            _announce_practice("Correct.");
            _practice_selection_timer = _after_practice_delay(NEXT_TARGET_DELAY, select_next);
        }
        return;
    }

    std::string reply = _mismatch_reply(description, outcome.expected, outcome.played);
    _select_practice_target(answered.index, "incorrect");
    if (listening) {
        const bool split = practice_session->consecutive_failures >= 2 && practice_session->reduce_current_chunk();
        reply += split ? " Let's make that chunk smaller and try again." : " Let's hear that chunk again.";
        practice_session->awaiting_input = false;
        _announce_practice(reply);
        _after_practice_delay(REPLAY_DELAY, [this] { _play_practice_chunk(); });
    } else {
        _announce_practice(reply + " Try the same item again.");
    }
}

void MainFrame::_finish_practice_session(bool completed) {
    if (!practice_session) return;
    _stop_player();
    const PracticeSession& session = *practice_session;
    PracticeSessionRecord record;
    record.mode = session.options.mode;
    record.scope = session.options.scope;
    record.completed_events = session.completed_events;
    record.attempts = session.attempts;
    record.correct_attempts = session.correct_attempts;
    record.retries = session.retries;
    record.longest_streak = session.longest_streak;
    record.started_at = session.started_at;
    const std::string key = _score_key();
    // A failed save keeps the record in memory; the session still ends.
    pending_practice_failure_.reset();
    _write_practice_records([&] { practice->record_session(key, record); });
    std::string summary = session.summary();
    if (!completed) {
        if (summary.rfind(COMPLETE_PREFIX, 0) == 0) summary.erase(0, COMPLETE_PREFIX.size());
        summary = "Practice session stopped. " + summary;
    }
    practice_session.reset();
    _set_score_highlight("current");
    _announce_practice(summary);
    // Before the window, so that it is heard now and not when the window closes.
    _announce_practice_failure();
    _show_text_dialog("Practice session summary", summary, "Practice session summary text");
}

}  // namespace brisel
