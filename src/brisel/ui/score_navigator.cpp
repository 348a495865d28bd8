#include "brisel/ui/score_navigator.hpp"

#include "brisel/support/number_format.hpp"
#include "brisel/ui/platform_accessibility.hpp"

#include <wx/dcbuffer.h>

#include <algorithm>

namespace brisel {

AccessibleAnswer ScoreNavigatorAccessible::GetName(int child_id) const {
    if (!_is_self(child_id)) return {};
    return {AccessibleStatus::ok, name};
}

AccessibleAnswer ScoreNavigatorAccessible::GetValue(int child_id) const {
    if (!_is_self(child_id)) return {};
    return {AccessibleStatus::ok, value};
}

AccessibleAnswer ScoreNavigatorAccessible::GetDescription(int child_id) const {
    if (!_is_self(child_id)) return {};
    return {AccessibleStatus::ok, description};
}

void ScoreNavigatorAccessible::bind(wxWindow& control) {
    platform_accessibility::set_name(control, name);
    platform_accessibility::set_value(control, value);
    platform_accessibility::set_description(control, description);
}

std::string navigator_label(const ScoreEvent& event) {
    return "Measure " + std::to_string(event.measure_number) + ", beat " + general_number(event.beat_number()) +
           " \u2014 " + event.part_and_staff() + ": " + event.event_name();
}

ScoreNavigatorControl::ScoreNavigatorControl(wxWindow* parent) {
    // Every key, Tab and Enter included, goes to the key dispatcher.
    Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_SIMPLE | wxWANTS_CHARS, wxDefaultValidator,
           "Score navigator");
    try {
        auto accessible = std::make_unique<ScoreNavigatorAccessible>();
        auto* provider = accessible.get();
        if (install_control_accessible(*this, std::move(accessible))) _accessible_provider = provider;
    } catch (const std::exception&) {
        _accessible_provider = nullptr;
    }
    _update_minimum_size();
    // Painting is buffered and covers the whole area, so nothing erases first.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &ScoreNavigatorControl::_on_paint, this);
    Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
}

void ScoreNavigatorControl::set_event(const ScoreEvent* event) {
    _label = event ? navigator_label(*event) : std::string(NO_SCORE_LABEL);
    if (!event && !_event_description.empty()) set_event_description("");
    Refresh();
}

void ScoreNavigatorControl::set_braille_value(std::string_view value) {
    if (value == _braille_value) return;
    _braille_value = std::string(value);
    if (_accessible_provider) _accessible_provider->value = _braille_value;
    try {
        platform_accessibility::set_value(*this, _braille_value);
    } catch (...) {
        // The line still reaches the braille display.
    }
}

void ScoreNavigatorControl::set_event_description(std::string_view description) {
    // Announced even when unchanged: each call is one move the screen reader speaks.
    if (description.empty() && _event_description.empty()) return;
    _event_description = std::string(description);
    if (_accessible_provider) _accessible_provider->description = _event_description;
    try {
        platform_accessibility::set_description(*this, _event_description);
    } catch (...) {
        // The program's own texts (status bar, details) still show the event.
    }
}

wxRect ScoreNavigatorControl::label_rectangle(wxSize client_size) {
    return wxRect(10, 4, std::max(1, client_size.GetWidth() - 20), std::max(1, client_size.GetHeight() - 8));
}

wxFont ScoreNavigatorControl::_bold_font() const {
    wxFont font = GetFont();
    font.SetWeight(wxFONTWEIGHT_BOLD);
    return font;
}

void ScoreNavigatorControl::draw(wxDC& dc) const {
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    dc.SetTextForeground(GetForegroundColour());
    dc.SetFont(_bold_font());
    dc.DrawLabel(wxString::FromUTF8(_label), label_rectangle(GetClientSize()), wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);
}

void ScoreNavigatorControl::_on_paint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    draw(dc);
}

bool ScoreNavigatorControl::SetFont(const wxFont& font) {
    const bool changed = wxControl::SetFont(font);
    _update_minimum_size();
    return changed;
}

void ScoreNavigatorControl::_update_minimum_size() {
    // 46 pixels, or taller where a large font needs it, so the line is never cut.
    const wxFont font = _bold_font();
    int text_height = 0;
    GetTextExtent("Mg", nullptr, &text_height, nullptr, nullptr, &font);
    const int needed = text_height + 8 + GetWindowBorderSize().GetHeight();
    SetMinSize(wxSize(-1, std::max(MINIMUM_HEIGHT, needed)));
}

}  // namespace brisel
