// Playing on a MIDI keyboard while reading: every key sounds at once with the
// live instrument, the notes struck together are gathered over a 90 ms quiet
// period, named, and then graded against the cursor's event (teacher mode) or
// simply spoken. The MIDI devices command and the score key of the practice
// records live here too.
#include "brisel/ui/main_frame.hpp"

#include "brisel/sound/played_notes.hpp"
#include "brisel/ui/settings_dialogs.hpp"

#include <wx/dialog.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace brisel {

namespace {

constexpr double MIDI_REPORT_DELAY = 0.090;   // seconds of quiet that end a group
constexpr double TEACHER_MOVE_DELAY = 0.450;  // pause before the next target after a correct answer
constexpr int SUSTAIN_CONTROLLER = 64;
constexpr int DEFAULT_VELOCITY = 90;

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::set<int> difference(const std::set<int>& from, const std::set<int>& without) {
    std::set<int> result;
    std::set_difference(from.begin(), from.end(), without.begin(), without.end(),
                        std::inserter(result, result.end()));
    return result;
}

}  // namespace

void MainFrame::_midi_message_from_thread(const MidiMessage& message) {
    // The frame may be closing on the main thread: only the weak copy is read here.
    const AliveToken alive = midi_alive_.lock();
    if (!alive) return;
    post_if_alive(*services_.main_thread, alive, [this, message] { _handle_midi_message(message); });
}

void MainFrame::_handle_midi_message(const MidiMessage& message) {
    if (message.type == "control_change" && message.control == SUSTAIN_CONTROLLER) {
        try {
            player->live_sustain(message.value.value_or(0) >= SUSTAIN_CONTROLLER);
        } catch (const PlaybackError&) {
            // No SoundFont: the pedal has nothing to hold.
        }
        return;
    }
    if (!message.note) return;
    const int note = *message.note;
    if (message.type == "note_on") {
        const int velocity = message.velocity > 0 ? message.velocity : DEFAULT_VELOCITY;
        try {
            // Live keys always sound on channel 0, whatever channel the keyboard sends on.
            player->live_note_on(note, velocity, 0, preferences.midi_program);
        } catch (const PlaybackError& error) {
            announcer->announce(error.what(), from_source(announcement_source::midi));
            return;
        }
        _midi_recent.insert(note);
        _schedule_midi_report();
    } else if (message.type == "note_off") {
        try {
            player->live_note_off(note, 0);
        } catch (const PlaybackError&) {
            // Nothing sounded, so nothing needs releasing.
        }
    }
}

void MainFrame::_schedule_midi_report() {
    if (_midi_speech_timer) services_.scheduler->cancel(*_midi_speech_timer);
    _midi_speech_timer = services_.scheduler->call_later(
        MIDI_REPORT_DELAY, [this, alive = std::weak_ptr<const bool>(alive_)] {
            if (alive.expired()) return;
            _midi_speech_timer.reset();
            _report_midi_notes();
        });
}

void MainFrame::_report_midi_notes() {
    std::set<int> played;
    played.swap(_midi_recent);
    if (played.empty()) return;
    const std::string description = _played_note_description(played);
    // A running guided practice session takes the notes first; a session
    // completed but not yet finished no longer does.
    if (practice_session && practice_session->active()) {
        _grade_practice_session_notes(played, description);
    } else if (preferences.midi_teacher_mode) {
        _grade_midi_notes(played, description);
    } else if (preferences.midi_speak_notes) {
        speech->speak(description, SpeakOptions{.interrupt = true, .source = std::string(announcement_source::midi)});
    }
    // Last, so that it replaces what the grading's announcement showed.
    _set_status_text("MIDI: " + description);
    // After the reply and the status, so the failure never hides the answer.
    _announce_practice_failure();
}

void MainFrame::on_midi_devices(wxEvent&) {
    // Destroyed on every path, also when a step below throws.
    std::unique_ptr<MidiDevicesDialog, void (*)(MidiDevicesDialog*)> dialog(
        new MidiDevicesDialog(this), [](MidiDevicesDialog* d) { d->Destroy(); });
    if (dialog->ShowModal() != wxID_OK || !dialog->apply()) return;
    const bool teacher = preferences.midi_teacher_mode;
    _set_score_highlight(teacher && current_event() ? "waiting" : "current");
    const std::string device =
        preferences.midi_input_device.empty() ? std::string("no MIDI input") : preferences.midi_input_device;
    announcer->announce("MIDI input " + device + "." + (teacher ? " Teacher mode on." : ""),
                        from_source(announcement_source::midi));
}

std::string MainFrame::_score_key() const {
    if (!document) return "";
    std::error_code error;
    // weakly_canonical: links resolved for what exists, and no failure when
    // the file has gone since it was opened.
    std::filesystem::path key = std::filesystem::weakly_canonical(std::filesystem::absolute(document->path, error), error);
    if (error) key = std::filesystem::absolute(document->path, error).lexically_normal();
    return key.string();
}

void MainFrame::_set_score_highlight(const std::string& state) {
    if (!score_view) return;
    try {
        score_view->set_highlight_state(state);
    } catch (...) {
        // The colour is a help for the eye only; reading goes on without it.
    }
}

void MainFrame::_select_practice_target(int index, const std::string& state) {
    _select_index(index);
    _set_score_highlight(state);
}

std::pair<std::string, int> MainFrame::_teacher_stream_key(const ScoreEvent& event) const {
    return {event.part_name, event.staff_number};
}

std::optional<int> MainFrame::_next_teacher_index(const ScoreEvent& event) const {
    if (!document) return std::nullopt;
    const auto stream = _teacher_stream_key(event);
    for (std::size_t i = static_cast<std::size_t>(event.index) + 1; i < document->events.size(); ++i) {
        const ScoreEvent& candidate = document->events[i];
        if (candidate.is_rest || _teacher_stream_key(candidate) != stream) continue;
        return candidate.index;
    }
    return std::nullopt;
}

bool MainFrame::_write_practice_records(const std::function<void()>& write) {
    std::string cause;
    try {
        write();
        return true;
    } catch (const std::filesystem::filesystem_error& error) {
        // The system's own words ("Is a directory"), not the paths around them.
        cause = error.code().message();
    } catch (const std::invalid_argument& error) {
        cause = error.what();
    }
    pending_practice_failure_ = cause;
    return false;
}

void MainFrame::_record_practice_answer(const ScoreEvent& event, const std::set<int>& played,
                                        const std::string& description, bool correct, const std::string& kind) {
    if (!document) return;
    const std::string key = _score_key();
    const double tempo = document->tempo_for(event) * playback_speed;
    // A failed save keeps the attempt in memory; the mistake is still filed
    // beside it, so that the next save that works writes both.
    _write_practice_records([&] { practice->record_attempt(key, event.measure_number, tempo, correct); });
    if (correct) return;
    const std::set<int> expected(event.pitches_midi.begin(), event.pitches_midi.end());
    std::string actual = description;
    const std::set<int> missing = difference(expected, played);
    const std::set<int> extra = difference(played, expected);
    if (!missing.empty()) actual += "; missing " + midi_note_names(missing);
    if (!extra.empty()) actual += "; extra " + midi_note_names(extra);
    Mistake mistake;
    mistake.measure = event.measure_number;
    mistake.kind = kind;
    mistake.expected = _played_note_description(expected);
    mistake.actual = actual;
    _write_practice_records([&] { practice->add_mistake(key, mistake); });
}

void MainFrame::_record_teacher_result(const ScoreEvent& event, const std::set<int>& played,
                                       const std::string& description, bool correct) {
    _record_practice_answer(event, played, description, correct, "Teacher mode mismatch");
}

std::string MainFrame::_mismatch_reply(const std::string& description, const std::set<int>& expected,
                                       const std::set<int>& played) {
    const std::set<int> missing = difference(expected, played);
    const std::set<int> extra = difference(played, expected);
    std::string text = "Not quite. You played " + description + ".";
    if (!missing.empty()) text += " Missing " + midi_note_names(missing) + ".";
    if (!extra.empty()) text += " Extra " + midi_note_names(extra) + ".";
    return text;
}

void MainFrame::_make_teacher_move() {
    if (!_teacher_move) return;
    const PendingTeacherMove move = *_teacher_move;
    _drop_teacher_move();
    const auto answered_in = move.document.lock();
    if (!answered_in || answered_in != document || current_index != move.answered_index) return;
    _select_practice_target(move.target, "waiting");
}

void MainFrame::_drop_teacher_move() {
    if (!_teacher_move) return;
    services_.scheduler->cancel(_teacher_move->timer);
    _teacher_move.reset();
}

void MainFrame::_grade_midi_notes(const std::set<int>& played, const std::string& description) {
    const AnnounceOptions teacher = from_source(announcement_source::midi_teacher);
    // A fluent player answers the next target before the pause after the
    // last answer has ended: these notes are graded against it.
    _make_teacher_move();
    const ScoreEvent* event = current_event();
    if (!event) {
        announcer->announce("You played " + description + ". Open a score and select a note or chord for teacher mode.",
                            teacher);
        return;
    }
    if (event->is_rest) {
        const std::optional<int> next = _next_teacher_index(*event);
        if (next) {
            _select_index(*next);
            event = current_event();
        }
        if (!next || !event || event->is_rest) {
            announcer->announce("The selected hand has no further notes to practise.", teacher);
            return;
        }
    }
    const ScoreEvent graded = *event;
    const std::set<int> expected(graded.pitches_midi.begin(), graded.pitches_midi.end());
    const bool correct = played == expected;
    pending_practice_failure_.reset();
    _record_teacher_result(graded, played, description, correct);
    const std::string hand = graded.hand_name();
    if (correct) {
        _set_score_highlight("correct");
        announcer->announce("Correct. " + description + ". " + hand + ".", teacher);
        if (const std::optional<int> next = _next_teacher_index(graded)) {
            // Moves only if the reader is still where the answer was given:
            // a cursor moved meanwhile, or another score, wins.
            const Scheduler::TaskId timer = services_.scheduler->call_later(
                TEACHER_MOVE_DELAY, [this, alive = std::weak_ptr<const bool>(alive_)] {
                    if (!alive.expired()) _make_teacher_move();
                });
            _teacher_move = PendingTeacherMove{timer, document, graded.index, *next};
        } else {
            announcer->announce("Correct. End of the selected " + lower(hand) + " practice line.", teacher);
        }
    } else {
        std::string text = _mismatch_reply(description, expected, played);
        text += " Expected " + _played_note_description(expected) + " in " + lower(hand) + ".";
        _set_score_highlight("incorrect");
        announcer->announce(text, teacher);
    }
}

void MainFrame::_announce_practice_failure() {
    if (!pending_practice_failure_) return;
    const std::string cause = *pending_practice_failure_;
    pending_practice_failure_.reset();
    announcer->announce("Practice records could not be saved: " + cause + ".",
                        from_source(announcement_source::practice, /*interrupt=*/false));
}

}  // namespace brisel
