// The form in which a guided practice session is set up just before it
// starts: what to practise (scope, and for a measure range its bounds), how
// (teacher mode or listen and repeat, with the chunk size), and whether to
// begin at the cursor. It is pre-filled from the stored choices and the
// cursor's measure and writes nothing; the caller stores the choices.
#pragma once

#include "brisel/foundations/preferences.hpp"
#include "brisel/practice/practice_session.hpp"

#include <wx/dialog.h>

#include <array>
#include <optional>
#include <string_view>

class wxCheckBox;
class wxChoice;
class wxRadioBox;
class wxSpinCtrl;

namespace brisel {

class PracticeSessionDialog : public wxDialog {
public:
    // Label shown and code kept, matched by position.
    struct Entry {
        std::string_view label;
        std::string_view code;
    };
    static constexpr std::array<Entry, 5> SCOPES{{{"Current staff", "current_staff"},
                                                  {"Current part", "current_part"},
                                                  {"Entire score", "entire_score"},
                                                  {"Rehearsal measures", "rehearsal"},
                                                  {"Measure range", "measure_range"}}};
    static constexpr std::array<Entry, 2> MODES{
        {{"Teacher: play one item at a time", "teacher"}, {"Listen and repeat", "listen_repeat"}}};
    static constexpr std::array<Entry, 4> CHUNKS{
        {{"1 score item", "1"}, {"2 score items", "2"}, {"4 score items", "4"}, {"Current measure", "measure"}}};
    static constexpr int DEFAULT_CHUNK_POSITION = 2;  // "4 score items"
    // A pickup measure keeps the number 0, so 0 is a bound the user may need.
    static constexpr int LOWEST_MEASURE = 0;
    static constexpr int HIGHEST_MEASURE = 9999;

    // Builds the form, not shown, from the stored practice choices; both
    // bounds open at the cursor's measure (1 without a cursor event).
    PracticeSessionDialog(wxWindow* parent, const Preferences& preferences, std::optional<int> cursor_measure);

    // The choices as the controls stand; the bounds are not put in order and
    // are returned whatever the scope.
    PracticeOptions options() const;

    // The bounds are enabled only for a measure range, the chunk size only
    // for listen and repeat.
    void _update_controls(wxCommandEvent* event = nullptr);

    wxRadioBox* scope = nullptr;
    wxSpinCtrl* start_measure = nullptr;
    wxSpinCtrl* end_measure = nullptr;
    wxRadioBox* mode = nullptr;
    wxChoice* chunk = nullptr;
    wxCheckBox* start_from_cursor = nullptr;
};

}  // namespace brisel
