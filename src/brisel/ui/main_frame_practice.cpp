// The Practice menu: the practice diary kept per score and measure (attempts,
// mistakes, rehearsal measures and the report) and the guided practice
// session. The practice coach does the work; the window asks what it needs
// in its dialogs and lends the coach its cursor and its player.
#include "brisel/ui/main_frame.hpp"

#include "brisel/support/text.hpp"
#include "brisel/ui/main_frame_practice_window.hpp"
#include "brisel/ui/dialog_building.hpp"
#include "brisel/ui/labelled_dialogs.hpp"
#include "brisel/ui/practice_session_dialog.hpp"

namespace brisel {

namespace {

const std::vector<std::string> MISTAKE_KINDS = {"Wrong pitch", "Missing pitch", "Extra pitch",
                                                "Early rhythm", "Late rhythm", "Other"};
const std::vector<std::string> ATTEMPT_RESULTS = {"Successful", "Needs more work"};

}  // namespace

void MainFrame::_make_practice_coach() {
    practice_window_ = std::make_unique<PracticeWindow>(*this);
    coach = std::make_unique<PracticeCoach>(PracticeCoach::Parts{.scheduler = *services_.scheduler,
                                                                 .announcer = *announcer,
                                                                 .store = *practice,
                                                                 .clock = *services_.clock,
                                                                 .cursor = *practice_window_,
                                                                 .player = *practice_window_});
}

void MainFrame::_bind_practice_commands() {
    commands_.bind(Command::record_attempt, [this](wxEvent& event) { on_record_attempt(event); });
    commands_.bind(Command::record_mistake, [this](wxEvent& event) { on_record_mistake(event); });
    commands_.bind(Command::toggle_rehearsal, [this](wxEvent& event) { on_toggle_rehearsal(event); });
    commands_.bind(Command::next_rehearsal, [this](wxEvent& event) { on_next_rehearsal(event); });
    commands_.bind(Command::practice_report, [this](wxEvent& event) { on_practice_report(event); });
    commands_.bind(Command::start_practice_session, [this](wxEvent& event) { on_start_practice_session(event); });
    commands_.bind(Command::stop_practice_session, [this](wxEvent& event) { on_stop_practice_session(event); });
    commands_.bind(Command::repeat_practice_prompt, [this](wxEvent& event) { on_repeat_practice_prompt(event); });
}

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
    coach->record_attempt(dialog.GetSelection() == 0);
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
    // The event the mistake belongs to is the one under the cursor before the details are asked for.
    const ScoreEvent* event = current_event();
    if (!event) return;
    Mistake mistake;
    mistake.measure = event->measure_number;
    mistake.kind = kind;
    mistake.expected = event->event_name();
    LabelledTextEntryDialog details(
        this, {.title = "Mistake details",
               .prompt = "Enter what was played, what was expected, or anything you want to remember.",
               .field_label = "Details",
               .control_name = "Mistake details"});
    if (details.ShowModal() != wxID_OK) return;
    mistake.actual = trim(details.GetValue());
    coach->record_mistake(mistake);
}

void MainFrame::on_toggle_rehearsal(wxEvent&) { coach->toggle_rehearsal(); }

void MainFrame::on_next_rehearsal(wxEvent&) { coach->next_rehearsal(); }

void MainFrame::on_practice_report(wxEvent&) {
    if (!document) return;
    _show_text_dialog("Practice report", coach->report(), "Practice report text");
}

// --- Guided practice sessions ---

void MainFrame::on_start_practice_session(wxEvent&) {
    if (!coach->ready_to_start(midi->connected())) return;
    PracticeOptions options;
    {
        const ScoreEvent* cursor = current_event();
        auto* dialog = new PracticeSessionDialog(this, preferences,
                                                 cursor ? std::optional(cursor->measure_number) : std::nullopt);
        const DialogDestroyer destroyer{dialog};
        if (dialog->ShowModal() != wxID_OK) return;
        options = dialog->options();
    }
    preferences.practice_scope = options.scope;
    preferences.practice_mode = options.mode;
    preferences.practice_chunk_size = options.chunk_size;
    preferences.practice_start_from_cursor = options.start_from_cursor;
    _save_preferences();
    // A guided session replaces teacher mode.
    if (coach->start_session(options)) preferences.midi_teacher_mode = false;
}

void MainFrame::on_stop_practice_session(wxEvent&) { coach->stop_session(); }

void MainFrame::on_repeat_practice_prompt(wxEvent&) { coach->repeat_prompt(); }

}  // namespace brisel
