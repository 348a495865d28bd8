// The cursor: the event of the open score the reader is on. The navigation
// moves and the selection that speaks and plays are built on these.
#include "brisel/ui/main_frame.hpp"

#include <algorithm>

namespace brisel {

const ScoreEvent* MainFrame::current_event() const {
    if (!document || current_index < 0 || current_index >= static_cast<int>(document->events.size())) return nullptr;
    return &document->events[static_cast<std::size_t>(current_index)];
}

void MainFrame::_update_details(const std::string& extra) {
    const ScoreEvent* event = current_event();
    if (!event) return;
    std::string text = document->context_for(*event);
    if (!extra.empty()) text += "\n\n" + extra;
    _set_details_text(text);
    _set_status_text(event->brief());
}

void MainFrame::_place_cursor(int index) {
    if (!document || document->events.empty()) return;
    current_index = std::clamp(index, 0, static_cast<int>(document->events.size()) - 1);
    chord_note_index = 0;
    _harmony_index = -1;
    _harmony_level = 0;
    _update_details();
    const ScoreEvent* current = current_event();
    score_navigator->set_event(current);
    // The solo and mute menu marks follow the event here, once they exist.
    score_view->show_event(*current);
}

}  // namespace brisel
