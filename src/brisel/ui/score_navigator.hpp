// The score navigator: the plain focusable control in which the user reads
// the score. It shows the current event as one line of bold text and carries
// the live braille line as its accessible value, so that a screen reader
// reading the focused control finds the braille viewport there. While the
// user leaves the speaking of moves to the screen reader, its accessible
// description holds the current event, which the screen reader speaks at
// each move and reads after the name. Being no list, it makes the screen
// reader announce no row when it takes the focus.
#pragma once

#include "brisel/model/model.hpp"
#include "brisel/ui/accessible_naming.hpp"

#include <wx/control.h>

#include <string>
#include <string_view>

class wxDC;

namespace brisel {

// The navigator's accessibility object: its fixed name, the braille line as
// its value and the event for the screen reader as its description.
class ScoreNavigatorAccessible final : public ControlAccessible {
public:
    AccessibleAnswer GetName(int child_id) const override;
    AccessibleAnswer GetValue(int child_id) const;
    AccessibleAnswer GetDescription(int child_id) const;

    const std::string name = "Score navigator";
    std::string value;
    std::string description;

private:
    void bind(wxWindow& control) override;
};

class ScoreNavigatorControl final : public wxControl {
public:
    static constexpr std::string_view NO_SCORE_LABEL = "No score loaded";
    static constexpr int MINIMUM_HEIGHT = 46;

    explicit ScoreNavigatorControl(wxWindow* parent);

    // Shows the event (null: "No score loaded", and the event description
    // is cleared) and repaints.
    void set_event(const ScoreEvent* event);
    // The live braille controller's viewport receiver: a new value becomes
    // the accessible value. None is announced: a screen reader speaks a
    // change of the focused control's value, and the line is for the braille
    // display, where the program shows it itself. It is never drawn.
    void set_braille_value(std::string_view value);
    // What the screen reader reads of the current event: its text, announced
    // so that the screen reader speaks it, or "" when the program speaks the
    // moves itself (or shows the event silently) and the screen reader is to
    // add nothing.
    void set_event_description(std::string_view description);

    const std::string& label_text() const { return _label; }
    const std::string& braille_value() const { return _braille_value; }
    const std::string& event_description() const { return _event_description; }
    // Null when installing it failed (a toolkit without accessibility objects).
    const ScoreNavigatorAccessible* accessible_provider() const { return _accessible_provider; }

    // Where the label is drawn in a client area of this size: 10 pixels in
    // from the left, 4 down, never smaller than one pixel.
    static wxRect label_rectangle(wxSize client_size);
    // Paints the whole client area onto `dc`.
    void draw(wxDC& dc) const;

    bool SetFont(const wxFont& font) override;

private:
    void _on_paint(wxPaintEvent& event);
    void _update_minimum_size();
    wxFont _bold_font() const;

    ScoreNavigatorAccessible* _accessible_provider = nullptr;  // owned by the control's accessibility slot
    std::string _label{NO_SCORE_LABEL};
    std::string _braille_value;
    std::string _event_description;
};

// "Measure 12, beat 2 — Flute, staff 1: rest"
std::string navigator_label(const ScoreEvent& event);

}  // namespace brisel
