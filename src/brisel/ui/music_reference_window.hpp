// The music reference window: a search field, the dictionary's categories
// with their number of terms, the terms that match the search and the chosen
// category, the selected term's definition and its related terms. Moving
// through the lists is left to the screen reader; the window speaks only
// when asked (Enter or a double click), straight through the speech service
// under the source "music-reference". Main thread only; nothing of one
// opening survives it.
#pragma once

#include "brisel/analysis/music_dictionary.hpp"

#include <wx/dialog.h>

#include <optional>
#include <string>
#include <vector>

class wxButton;
class wxCommandEvent;
class wxDataViewListCtrl;
class wxKeyEvent;
class wxPanel;
class wxStaticText;
class wxTextCtrl;

namespace brisel {

class SpeechService;
struct ScoreEvent;

class MusicReferenceWindow : public wxDialog {
public:
    // Builds and fills the window, not yet shown. `event`, the cursor's event
    // or null, proposes the first search text: the first of its terms that
    // the dictionary knows. `dictionary` and `speech` must outlive the window.
    MusicReferenceWindow(wxWindow* parent, const MusicDictionary& dictionary, SpeechService& speech,
                         const ScoreEvent* event);

    // The first selected row of a list, -1 when none.
    static int selected_index(const wxDataViewListCtrl& control);
    // Selects, focuses and shows the row; nothing for a row outside the list.
    static void select_row(wxDataViewListCtrl& control, int row);

    void populate_categories();
    // Shows "{term}. {definition}" and the related terms, or "No matching terms."
    void update_definition(const std::optional<ReferenceEntry>& entry = std::nullopt);
    // Refills the term list for the search text and active category and
    // selects the `preferred` term (case-folded) when listed, else the first.
    void refresh_terms(const std::string& preferred = "");
    std::optional<ReferenceEntry> chosen_term() const;
    void speak_term();
    void activate_category();
    void jump_related();

    // State of this opening.
    std::vector<std::string> category_names;
    std::string active_category;
    std::vector<ReferenceEntry> visible_entries;

    wxPanel* panel = nullptr;
    wxStaticText* search_label = nullptr;
    wxTextCtrl* search = nullptr;
    wxStaticText* category_label = nullptr;
    wxDataViewListCtrl* category_list = nullptr;
    wxStaticText* terms_label = nullptr;
    wxDataViewListCtrl* term_list = nullptr;
    wxStaticText* definition_label = nullptr;
    wxTextCtrl* definition = nullptr;
    wxStaticText* related_label = nullptr;
    wxDataViewListCtrl* related_list = nullptr;
    wxButton* close_button = nullptr;

private:
    void _build();
    void _bind();
    void _on_search_key(wxKeyEvent& key);
    void _on_dialog_key(wxKeyEvent& key);
    void _speak(const std::string& text);
    void _end(int result);

    const MusicDictionary& dictionary_;
    SpeechService& speech_;
};

// The search text proposed for an event: the first of its contextual terms
// (articulations, then the dynamic in words) that the dictionary finds; the
// candidate itself, not the entry's term. Empty without an event or a match.
std::string default_reference_search(const MusicDictionary& dictionary, const ScoreEvent* event);

// Shows the window modally above `parent` and destroys it once it is closed.
void show_music_reference(wxWindow* parent, const MusicDictionary& dictionary, SpeechService& speech,
                          const ScoreEvent* event);

}  // namespace brisel
