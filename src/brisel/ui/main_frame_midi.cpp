// Playing on a MIDI keyboard while reading: every key sounds at once with the
// live instrument, the notes struck together are gathered over a 90 ms quiet
// period, named, and then handed to the practice coach (a guided session or
// teacher mode) or simply spoken. The MIDI devices command lives here too.
#include "brisel/ui/main_frame.hpp"

#include "brisel/sound/played_notes.hpp"
#include "brisel/ui/dialog_worker.hpp"
#include "brisel/ui/settings_dialogs.hpp"

#include <wx/dialog.h>

#include <memory>

namespace brisel {

namespace {

constexpr double MIDI_REPORT_DELAY = 0.090;   // seconds of quiet that end a group
constexpr int SUSTAIN_CONTROLLER = 64;
constexpr int DEFAULT_VELOCITY = 90;

}  // namespace

void MainFrame::_bind_midi_commands() {
    commands_.bind(Command::midi_devices, [this](wxEvent& event) { on_midi_devices(event); });
}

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
            // Live keys sound on the player's live channel, whatever channel the keyboard sends on.
            player->live_note_on(note, velocity, preferences.midi_program);
        } catch (const PlaybackError& error) {
            announcer->announce(error.what(), from_source(announcement_source::midi));
            return;
        }
        _midi_recent.insert(note);
        _schedule_midi_report();
    } else if (message.type == "note_off") {
        try {
            player->live_note_off(note);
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
    if (!coach->grade(played, description, preferences.midi_teacher_mode) && preferences.midi_speak_notes) {
        speech->speak(description, SpeakOptions{.interrupt = true, .source = std::string(announcement_source::midi)});
    }
    // Last, so that it replaces what the grading's announcement showed.
    _set_status_text("MIDI: " + description);
    // After the reply and the status, so the failure never hides the answer.
    coach->announce_write_failure();
}

void MainFrame::on_midi_devices(wxEvent&) {
    // The ports are listed on a worker and the dialog opens when they are
    // known: a listing opens a client of the MIDI system, which can take a
    // noticeable time (a JACK client does), and the window answers meanwhile.
    // A second press while the listing runs opens no second dialog.
    if (_midi_listing_running) return;
    _midi_listing_running = true;
    start_worker<MainFrame>(
        "MIDI device listing", services_.main_thread, alive_, *this,
        [list = midi->input_lister()]() -> WorkerOutcome<MainFrame> {
            try {
                return [names = list()](MainFrame& frame) { frame._show_midi_devices(names, std::nullopt); };
            } catch (const MidiInputError& error) {
                return [failure = std::string(error.what())](MainFrame& frame) {
                    frame._show_midi_devices(std::nullopt, failure);
                };
            }
        },
        "Could not list MIDI input devices.",
        [](MainFrame& frame, const std::string& failure) { frame._show_midi_devices(std::nullopt, failure); });
}

void MainFrame::_show_midi_devices(std::optional<std::vector<std::string>> listed,
                                   std::optional<std::string> listing_failure) {
    _midi_listing_running = false;
    MidiDevicesContext context = _midi_devices_context();
    context.listed = std::move(listed);
    context.listing_failure = std::move(listing_failure);
    // Destroyed on every path, also when a step below throws.
    std::unique_ptr<MidiDevicesDialog, void (*)(MidiDevicesDialog*)> dialog(
        new MidiDevicesDialog(this, std::move(context)), [](MidiDevicesDialog* d) { d->Destroy(); });
    if (dialog->ShowModal() != wxID_OK || !dialog->apply()) return;
    const bool teacher = preferences.midi_teacher_mode;
    _set_score_highlight(teacher && current_event() ? "waiting" : "current");
    const std::string device =
        preferences.midi_input_device.empty() ? std::string("no MIDI input") : preferences.midi_input_device;
    announcer->announce("MIDI input " + device + "." + (teacher ? " Teacher mode on." : ""),
                        from_source(announcement_source::midi));
}

void MainFrame::_set_score_highlight(const std::string& state) {
    if (!score_view) return;
    try {
        score_view->set_highlight_state(state);
    } catch (...) {
        // The colour is a help for the eye only; reading goes on without it.
    }
}

}  // namespace brisel
