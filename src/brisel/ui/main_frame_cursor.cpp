// What the cursor (the ScoreCursor base: selection and navigation moves)
// uses of the window: the navigator, the engraved view and the braille line.
#include "brisel/ui/main_frame.hpp"

namespace brisel {

// The moves that only the navigator's keys reach.
void MainFrame::_bind_cursor_commands() {
    commands_.bind(Command::move_along_current_line,
                   [this](const KeyAction& key) { _move_along_current_line(key.direction); });
    commands_.bind(Command::move_to_line_boundary,
                   [this](const KeyAction& key) { _move_to_line_boundary(key.direction, key.whole_score); });
    commands_.bind(Command::move_measure, [this](const KeyAction& key) { _move_measure(key.direction); });
    commands_.bind(Command::switch_staff, [this](const KeyAction& key) { _switch_staff(key.direction); });
    commands_.bind(Command::move_within_chord, [this](const KeyAction& key) { _move_within_chord(key.direction); });
}

void MainFrame::_show_event_in_navigator(const ScoreEvent* event) { score_navigator->set_event(event); }

void MainFrame::_describe_event_for_screen_reader(std::string_view text) {
    score_navigator->set_event_description(text);
}

void MainFrame::_show_event_in_score_view(const ScoreEvent& event) { score_view->show_event(event); }

// The live braille line of the event's staff, sent to the display and the
// navigator when live braille is on.
void MainFrame::_show_braille_line(const ScoreEvent& event) {
    // A move comes from the navigator's keys: the display is the program's.
    _take_braille_display();
    live_braille->show_event(&event);
}

// The next rendering of the event's line starts again with its key and time.
void MainFrame::_force_braille_context(const ScoreEvent& event) { live_braille->force_context_on_next_update(&event); }

}  // namespace brisel
