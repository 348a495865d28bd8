// The cursor: where the reader is in the open score (one event of its
// ordered list, and within a chord one of its notes), and every move of it.
// Whatever asks for a move (a navigation key, a search, a bookmark, the
// first selection after a load, a practice step) goes through `_select_index`,
// which clamps the target and applies the selection in a fixed order: details
// pane and status bar, score navigator, solo and mute marks, engraved view,
// sound cue, braille line, spoken wording (or, with navigation speech off,
// the event handed to the screen reader), and the optional playing.
//
// The main window is a ScoreCursor: it supplies the services and the window
// parts through the hooks below, so that the cursor's whole behaviour is
// tested without a window. Main thread only.
#pragma once

#include "brisel/speech_braille/accessibility.hpp"
#include "brisel/sound/earcons.hpp"
#include "brisel/model/model.hpp"
#include "brisel/navigation/navigation_moves.hpp"
#include "brisel/speech_braille/navigation_wording.hpp"

#include <string>
#include <string_view>

namespace brisel {

struct SelectOptions {
    // Moves made by the reader: the event is also played when the reader has
    // play-on-navigation on.
    bool play_after = false;
    // False for a silent selection (the first after a load): no braille line, no speech.
    bool announce = true;
};

class ScoreCursor {
public:
    virtual ~ScoreCursor() = default;

    // The event under the cursor, or null (no score, or no selection yet).
    const ScoreEvent* current_event() const;

    // The one entry point for moving the cursor. Without a score with events
    // nothing happens; any index is clamped into the event list.
    void _select_index(int index, SelectOptions options = {});
    // The same, after telling the braille line to repeat its context (key and
    // time signature) at its next rendering.
    void _select_index_with_braille_context(int index, SelectOptions options = {});
    // Shows the current event's context in the details pane, with `extra`
    // below an empty line, and its brief description in the status bar.
    void _update_details(const std::string& extra = "");
    // Puts the cursor on the event silently, as a playback that the cursor
    // follows does: details, status bar, navigator, mix marks and engraved
    // view follow; no cue, braille, speech or playing.
    void _place_cursor(int index);

    // The navigation moves; `direction` is -1 (backwards, up) or 1 (forwards, down).
    void _move_along_current_line(int direction);
    void _move_to_line_boundary(int direction, bool whole_score = false);
    void _move_measure(int direction);
    void _switch_staff(int direction);
    void _move_within_chord(int direction);

protected:
    int current_index = -1;  // -1 until the first selection
    int chord_note_index = 0;  // into the current event's pitches
    int _harmony_index = -1;  // the harmony command's repeated-press state
    int _harmony_level = 0;
    bool _play_after_navigation = false;  // for the selection being applied

    // What the cursor uses of the main window.
    virtual const ScoreDocument* _cursor_document() const = 0;
    // How many measures the reader moves through in the document, said with
    // every announced move: counted afresh unless the window keeps a count.
    virtual int _cursor_measure_count() const {
        return static_cast<int>(measures_moved_through(_cursor_document()->events));
    }
    virtual bool _cursor_plays_on_navigation() const = 0;
    virtual SpeechService& _cursor_speech() = 0;
    virtual AnnouncementService& _cursor_announcer() = 0;
    virtual EarconPlayer& _cursor_earcons() = 0;
    virtual NavigationAnnouncementFormatter& _cursor_formatter() = 0;
    virtual void _set_status_text(const std::string& text) = 0;
    virtual void _set_details_text(const std::string& text) = 0;
    // The score navigator shows the event (null: no score).
    virtual void _show_event_in_navigator(const ScoreEvent* event) = 0;
    // What the user's screen reader is to speak of the current event and
    // read with the navigator: the event's brief text after a move when the
    // program's navigation speech is off, so that the screen reader speaks
    // the moves; "" when the program speaks them itself, after a silent
    // selection (a load) and while the cursor follows playback.
    virtual void _describe_event_for_screen_reader(std::string_view text) = 0;
    // The solo and mute menu marks follow the current event.
    virtual void _sync_mix_menu() = 0;
    virtual void _show_event_in_score_view(const ScoreEvent& event) = 0;
    // The live braille line: renders the event's staff when live braille is on.
    virtual void _show_braille_line(const ScoreEvent& event) = 0;
    virtual void _force_braille_context(const ScoreEvent& event) = 0;
    // Plays the current event through the solo and mute filter.
    virtual void _play_current_note_or_chord() = 0;

private:
    void _apply_selection(int index, bool announce);
    // Puts the cursor on `index` (already clamped) and refreshes the details,
    // the status bar, the navigator, the mix marks and the engraved view; the
    // event now under the cursor, or null.
    const ScoreEvent* _show_cursor_at(int index);
    // Selects what a move found (played when the reader wants it), or sounds
    // the "boundary" cue and says why there is nothing.
    void _go_to(const navigation::MoveTarget& target);
    void _announce_dead_end(std::string_view text, std::string_view source);
};

}  // namespace brisel
