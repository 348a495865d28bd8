// The reading commands of the main window: the information keys, the
// navigation verbosity, repeating and listing what was spoken, the
// explanations of the analysis (musical GPS, explanation, context, harmony,
// observations, similar passages), the score summary and statistics, the
// search and the bookmarks. Main thread only; each command answers before it
// returns.
#include "brisel/analysis/wow_similar.hpp"
#include "brisel/navigation/reading_texts.hpp"
#include "brisel/support/number_format.hpp"
#include "brisel/support/text.hpp"
#include "brisel/ui/labelled_dialogs.hpp"
#include "brisel/ui/main_frame.hpp"
#include "brisel/ui/readonly_text_window.hpp"

#include <wx/menuitem.h>

#include <algorithm>

namespace brisel {

namespace source = announcement_source;

namespace {

constexpr std::string_view NO_EVENT_SELECTED = "No note, chord, or rest is selected.";
constexpr std::string_view OPEN_A_SCORE_FIRST = "Open a score first.";
constexpr std::string_view NO_OBSERVATIONS = "No musical observations are available yet.";

}  // namespace

// --- The reading commands ---

void MainFrame::_bind_reading_commands() {
    commands_.bind(Command::announce_information,
                   [this](const KeyAction& key) { _announce_information(key.information_key); });
    commands_.bind(Command::show_history, [this](wxEvent& event) { on_show_history(event); });
    commands_.bind(Command::repeat_announcement, [this](wxEvent& event) { on_repeat_announcement(event); });
    // Each item of the verbosity submenu runs it; the item chosen names the mode.
    commands_.bind(Command::set_navigation_verbosity, [this](wxEvent& event) {
        for (const auto& [mode, item] : navigation_verbosity_items)
            if (item->GetId() == event.GetId()) on_set_navigation_verbosity(event, mode);
    });
    commands_.bind(Command::cycle_navigation_verbosity,
                   [this](wxEvent& event) { on_cycle_navigation_verbosity(event); });
    commands_.bind(Command::where_am_i, [this](wxEvent& event) { on_where_am_i(event); });
    commands_.bind(Command::explain_this, [this](wxEvent& event) { on_explain_this(event); });
    commands_.bind(Command::context_mode, [this](wxEvent& event) { on_context_mode(event); });
    commands_.bind(Command::recognise_harmony, [this](wxEvent& event) { on_recognise_harmony(event); });
    commands_.bind(Command::curiosity, [this](wxEvent& event) { on_curiosity(event); });
    commands_.bind(Command::find_similar, [this](wxEvent& event) { on_find_similar(event); });
    commands_.bind(Command::score_summary, [this](wxEvent& event) { on_score_summary(event); });
    commands_.bind(Command::score_statistics, [this](wxEvent& event) { on_score_statistics(event); });
    commands_.bind(Command::find, [this](wxEvent& event) { on_find(event); });
    commands_.bind(Command::find_next, [this](wxEvent& event) { on_find_next(event); });
    commands_.bind(Command::toggle_bookmark, [this](wxEvent& event) { on_toggle_bookmark(event); });
    commands_.bind(Command::next_bookmark, [this](wxEvent& event) { on_next_bookmark(event); });
}

// --- Read-only text windows ---

void MainFrame::_show_readonly_text(const std::string& title, const std::string& name, const std::string& text) {
    show_readonly_text_window(this, readonly_text_layout(title, name), text);
}

void MainFrame::_show_text_dialog(const std::string& title, const std::string& text, const std::string& control_name) {
    show_readonly_text_window(this, text_dialog_layout(title, control_name), text);
}

// --- Information keys and speech commands ---

void MainFrame::_announce_information(char key) {
    const ScoreEvent* event = current_event();
    if (!document || !event) return;
    const std::optional<std::string> text = information_text(*document, *event, key);
    if (!text) return;
    // The pane keeps the whole context; the status bar the brief description.
    _update_details(*text);
    speech->speak(*text, {.interrupt = true, .source = std::string(source::general)});
}

void MainFrame::on_set_navigation_verbosity(wxEvent&, const std::string& mode) {
    navigation_formatter.set_mode(mode);
    // Kept in the record only: the file is written at close, or with the next save.
    preferences.navigation_verbosity = mode;
    announcer->announce("Note navigation speech " + std::string(verbosity_spoken_word(mode)) + ".",
                        from_source(source::settings));
}

void MainFrame::on_cycle_navigation_verbosity(wxEvent& event) {
    const std::string next(next_verbosity(navigation_formatter.mode()));
    navigation_verbosity_items.at(next)->Check(true);
    on_set_navigation_verbosity(event, next);
}

void MainFrame::on_repeat_announcement(wxEvent&) { _set_status_text(speech->repeat_last()); }

void MainFrame::on_show_history(wxEvent&) {
    // A snapshot, newest first: what is spoken while it is open is not added.
    const std::vector<Announcement> history = speech->history();
    std::vector<std::string> lines;
    for (auto entry = history.rbegin(); entry != history.rend(); ++entry) lines.push_back(entry->text);
    const std::string text = lines.empty() ? "No announcements have been recorded yet." : join(lines, "\n");
    show_readonly_text_window(this, announcement_history_layout(), text);
}

// --- Analysis and explanation commands ---
// The conductor is built with the document at every load, so an open score
// always has one; the checks below only keep a missing one from crashing.

void MainFrame::on_where_am_i(wxEvent&) {
    const ScoreEvent* event = current_event();
    if (!document || !conductor || !event) {
        announcer->announce(NO_EVENT_SELECTED);
        return;
    }
    const std::string text = conductor->gps(*event, gps_level);
    // Successive requests run 1, 2, 0, 1, ...; the level outlives the score.
    gps_level = (gps_level + 1) % 3;
    _update_details(text);
    speech->speak(text, {.interrupt = true, .source = std::string(source::gps)});
}

namespace {

// Shows an explanation of the event under the cursor below its context and
// announces it: the status bar shows the text, the details pane the event's
// context text, an empty line and the text.
void show_explanation(MainFrame& frame, AnnouncementService& announcer, const ScoreDocument& document,
                      const ScoreEvent& event, const std::string& text, std::string_view tag) {
    frame._update_details(text);
    announcer.announce(text, {.details = document.context_for(event) + "\n\n" + text, .source = std::string(tag)});
}

}  // namespace

void MainFrame::on_explain_this(wxEvent&) {
    const ScoreEvent* event = current_event();
    if (!document || !conductor || !event) return;
    show_explanation(*this, *announcer, *document, *event, conductor->explain(*event), source::explain);
}

void MainFrame::on_context_mode(wxEvent&) {
    const ScoreEvent* event = current_event();
    if (!document || !conductor || !event) return;
    show_explanation(*this, *announcer, *document, *event, conductor->context(*event), source::context);
}

void MainFrame::on_recognise_harmony(wxEvent&) {
    const ScoreEvent* event = current_event();
    if (!document || !conductor || !event) {
        announcer->announce(NO_EVENT_SELECTED);
        return;
    }
    // The first request at an event gives level 0; repeats give 1, 2, 0, ...
    // Every cursor selection forgets the previous request.
    if (current_index != _harmony_index) {
        _harmony_index = current_index;
        _harmony_level = 0;
    } else {
        _harmony_level = (_harmony_level + 1) % 3;
    }
    show_explanation(*this, *announcer, *document, *event, conductor->harmony_description(*event, _harmony_level),
                     source::harmony_recognition);
}

void MainFrame::on_curiosity(wxEvent&) {
    if (!analysis || !conductor || analysis->observations.empty()) {
        announcer->announce(NO_OBSERVATIONS, from_source(source::curiosity));
        return;
    }
    const std::string text = conductor->interesting(curiosity_index);
    ++curiosity_index;
    _update_details(text);  // nothing when no event is under the cursor
    announcer->announce(text, from_source(source::curiosity));
}

void MainFrame::on_find_similar(wxEvent&) {
    const ScoreEvent* event = current_event();
    if (!document || !event) return;
    const std::optional<PassageMatch> match =
        conductor ? conductor->similar_passage(*event) : find_similar_passage(*document, *event);
    if (!match) {
        earcons->play("boundary");
        announcer->announce("No sufficiently similar passage was found.");
        return;
    }
    _select_index(match->start_index);
    // Interrupts the move's wording and replaces its status text.
    announcer->announce("Similar passage at measure " + std::to_string(match->measure_number) + "; " +
                        match->description + ".");
}

// --- Summary, statistics, find and bookmarks ---

void MainFrame::on_score_summary(wxEvent&) {
    if (!document || !analysis) {
        announcer->announce(OPEN_A_SCORE_FIRST);
        return;
    }
    const std::string summary = analysis->profile();
    // The status bar keeps the cursor's brief description.
    _update_details(summary);
    speech->speak(summary, {.interrupt = true, .source = std::string(source::general)});
}

void MainFrame::on_score_statistics(wxEvent&) {
    if (!document) {
        announcer->announce(OPEN_A_SCORE_FIRST);
        return;
    }
    _show_readonly_text("Score statistics", "Score statistics",
                        conductor ? conductor->statistics() : document->statistics());
}

void MainFrame::on_find(wxEvent&) {
    if (!document) {
        announcer->announce(OPEN_A_SCORE_FIRST);
        return;
    }
    LabelledTextEntryDialog dialog(
        this, {.title = "Find in score",
               .prompt = "Enter a pitch, rest, chord, dynamic, part, key, measure number, or other score text.",
               .field_label = "Search text",
               .control_name = "Score search text",
               .value = last_search});
    // Cancelled: the previous search stays and nothing is said.
    if (dialog.ShowModal() != wxID_OK) return;
    last_search = trim(dialog.GetValue());
    _find_next();
}

void MainFrame::on_find_next(wxEvent& event) {
    if (last_search.empty()) {
        on_find(event);
    } else {
        _find_next();
    }
}

void MainFrame::_find_next() {
    if (!document) return;
    // A score loaded without its search texts gets them on its first find.
    if (!score_search || score_search_document != document) {
        score_search = std::make_shared<const ScoreSearch>(*document);
        score_search_document = document;
    }
    // Found afresh each time, so a find always starts from the cursor.
    const std::vector<int> matches = score_search->matches(last_search);
    if (matches.empty()) {
        earcons->play("boundary");
        announcer->announce("No matches for " + last_search + ".", from_source(source::search));
        return;
    }
    // The first match after the cursor; past the last one, the first again.
    const auto after = std::upper_bound(matches.begin(), matches.end(), current_index);
    const std::size_t position = after == matches.end() ? 0 : static_cast<std::size_t>(after - matches.begin());
    _select_index(matches[position]);
    const ScoreEvent& found = document->events[static_cast<std::size_t>(matches[position])];
    announcer->announce("Match " + std::to_string(position + 1) + " of " + std::to_string(matches.size()) + ". " +
                            found.event_name() + ", measure " + std::to_string(found.measure_number) + ", beat " +
                            general_number(found.beat_number()) + ".",
                        from_source(source::search));
}

void MainFrame::on_toggle_bookmark(wxEvent&) {
    const ScoreEvent* event = current_event();
    if (!event) return;
    if (bookmarks.erase(current_index) > 0) {
        announcer->announce("Bookmark removed.");
        return;
    }
    bookmarks.insert(current_index);
    announcer->announce("Bookmark added at measure " + std::to_string(event->measure_number) + ", beat " +
                        general_number(event->beat_number()) + ".");
}

void MainFrame::on_next_bookmark(wxEvent&) {
    if (bookmarks.empty()) {
        announcer->announce("There are no bookmarks.");
        return;
    }
    // In score order from the cursor, wrapping to the lowest.
    const auto after = bookmarks.upper_bound(current_index);
    const int target = after == bookmarks.end() ? *bookmarks.begin() : *after;
    _select_index(target);
    if (const ScoreEvent* event = current_event()) announcer->announce("Bookmark. " + event->brief());
}

}  // namespace brisel
