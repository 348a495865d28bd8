#include "brisel/navigation/score_cursor.hpp"

#include <algorithm>

namespace brisel {

namespace source = announcement_source;

const ScoreEvent* ScoreCursor::current_event() const {
    const ScoreDocument* document = _cursor_document();
    if (!document || current_index < 0 || current_index >= static_cast<int>(document->events.size())) return nullptr;
    return &document->events[static_cast<std::size_t>(current_index)];
}

namespace {

// The index within the event list nearest to `index`; the list is not empty.
int clamped_index(const ScoreDocument& document, int index) {
    return std::clamp(index, 0, static_cast<int>(document.events.size()) - 1);
}

}  // namespace

void ScoreCursor::_select_index(int index, SelectOptions options) {
    const ScoreDocument* document = _cursor_document();
    if (!document || document->events.empty()) return;
    // The preference is read only for moves made by the reader.
    _play_after_navigation = options.play_after && _cursor_plays_on_navigation();
    _apply_selection(clamped_index(*document, index), options.announce);
}

void ScoreCursor::_select_index_with_braille_context(int index, SelectOptions options) {
    const ScoreDocument* document = _cursor_document();
    if (document && !document->events.empty())
        _force_braille_context(document->events[static_cast<std::size_t>(clamped_index(*document, index))]);
    _select_index(index, options);
}

const ScoreEvent* ScoreCursor::_show_cursor_at(int index) {
    current_index = index;
    chord_note_index = 0;
    _harmony_index = -1;
    _harmony_level = 0;
    _update_details();
    const ScoreEvent* current = current_event();
    _show_event_in_navigator(current);
    if (!current) return nullptr;
    _sync_mix_menu();
    _show_event_in_score_view(*current);
    return current;
}

void ScoreCursor::_apply_selection(int index, bool announce) {
    // The document does not change during a selection, so the pointer holds.
    const ScoreEvent* previous = current_event();
    const ScoreEvent* current = _show_cursor_at(index);
    if (!current) return;
    if (const auto cue = navigation::selection_cue(previous, *current)) _cursor_earcons().play(*cue);
    if (announce) {
        _show_braille_line(*current);
        const std::string message = _cursor_formatter().format(*current, _cursor_measure_count());
        // Straight to speech, not through the announcer: the status bar keeps the event's description.
        if (!message.empty())
            _cursor_speech().speak(message, {.interrupt = true, .source = std::string(source::navigation)});
    }
    // With navigation speech off the user's screen reader speaks the moves;
    // otherwise, and for a silent selection, it is to add nothing to what the
    // program says.
    const bool screen_reader_speaks = announce && _cursor_formatter().mode() == "off";
    _describe_event_for_screen_reader(screen_reader_speaks ? current->brief() : std::string());
    if (_play_after_navigation) {
        _play_after_navigation = false;
        _play_current_note_or_chord();
    }
}

void ScoreCursor::_update_details(const std::string& extra) {
    const ScoreEvent* event = current_event();
    if (!event) return;
    std::string text = _cursor_document()->context_for(*event);
    if (!extra.empty()) text += "\n\n" + extra;
    _set_details_text(text);
    _set_status_text(event->brief());
}

void ScoreCursor::_place_cursor(int index) {
    const ScoreDocument* document = _cursor_document();
    if (!document || document->events.empty()) return;
    // A screen reader would speak every event that playback passes over.
    _describe_event_for_screen_reader("");
    _show_cursor_at(clamped_index(*document, index));
}

void ScoreCursor::_announce_dead_end(std::string_view text, std::string_view source_tag) {
    _cursor_earcons().play("boundary");
    _cursor_announcer().announce(text, {.source = std::string(source_tag)});
}

void ScoreCursor::_go_to(const navigation::MoveTarget& target) {
    if (target.index) {
        if (target.with_braille_context) {
            _select_index_with_braille_context(*target.index, {.play_after = true});
        } else {
            _select_index(*target.index, {.play_after = true});
        }
    } else if (!target.boundary_text.empty()) {
        _announce_dead_end(target.boundary_text, target.boundary_source);
    }
}

void ScoreCursor::_move_along_current_line(int direction) {
    const ScoreEvent* current = current_event();
    if (!current) return;
    _go_to(navigation::along_current_line(_cursor_document()->events, *current, direction));
}

void ScoreCursor::_move_to_line_boundary(int direction, bool whole_score) {
    const ScoreEvent* current = current_event();
    if (!current) return;
    _go_to(navigation::to_line_boundary(_cursor_document()->events, *current, direction, whole_score));
}

void ScoreCursor::_move_measure(int direction) {
    const ScoreEvent* current = current_event();
    if (!current) return;
    _go_to(navigation::to_neighbouring_measure(_cursor_document()->events, *current, direction));
}

void ScoreCursor::_switch_staff(int direction) {
    const ScoreEvent* current = current_event();
    if (!current) return;
    _go_to(navigation::to_other_staff(_cursor_document()->events, *current, direction));
}

void ScoreCursor::_move_within_chord(int direction) {
    const ScoreEvent* current = current_event();
    const auto member = current ? navigation::chord_member(*current, chord_note_index, direction) : std::nullopt;
    if (!member) {
        _announce_dead_end(navigation::REST_HAS_NO_PITCHES, source::chord_navigation);
        return;
    }
    // The cursor's event stays: the navigator, the engraved view and the braille line are left as they are.
    chord_note_index = member->index;
    _cursor_earcons().play("chord_note");
    _update_details(member->message);
    _cursor_speech().speak(member->message, {.interrupt = true, .source = std::string(source::information)});
}

}  // namespace brisel
