// The inside of the main window: the score navigator under its label, and a
// splitter with the engraved view above the details pane.
#include "brisel/ui/accessible_naming.hpp"
#include "brisel/ui/dialog_building.hpp"
#include "brisel/ui/main_frame.hpp"
#include "brisel/ui/platform_accessibility.hpp"

#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace brisel {

namespace {
constexpr int SMALLEST_INITIAL_SASH = 260;
constexpr int MINIMUM_PANE_SIZE = 180;
}  // namespace

void MainFrame::_build_ui() {
    auto* main_panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL,
                                   "Main application panel");
    auto* navigator_label = new wxStaticText(main_panel, wxID_ANY, "Score navigator", wxDefaultPosition,
                                             wxDefaultSize, 0, "Score navigator label");
    score_navigator = new ScoreNavigatorControl(main_panel);
    // Every braille line the live braille controller shows becomes the navigator's accessible value.
    live_braille->set_viewport_callback(
        [navigator = score_navigator](const std::string& line) { navigator->set_braille_value(line); });
    score_navigator->SetToolTip("Use the arrow keys to move through the score.");
    _associate_label(*navigator_label, *score_navigator);

    splitter = new wxSplitterWindow(main_panel, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                    wxSP_LIVE_UPDATE, "Visual score and current note details");

    auto* upper_pane = new wxPanel(splitter, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL,
                                   "Visual score pane");
    auto* upper_sizer = new wxBoxSizer(wxVERTICAL);
    auto* view_label = new wxStaticText(upper_pane, wxID_ANY, "Visual score");
    score_view = services_.make_score_view(upper_pane, score_navigator);
    _associate_label(*view_label, score_view->window());
    upper_sizer->Add(view_label, 0, wxLEFT | wxRIGHT | wxTOP, MAIN_WINDOW_BORDER);
    upper_sizer->Add(&score_view->window(), 1, wxEXPAND | wxALL, MAIN_WINDOW_BORDER);
    upper_pane->SetSizer(upper_sizer);

    auto* lower_pane = new wxPanel(splitter, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL,
                                   "Current musical item information");
    auto* lower_sizer = new wxBoxSizer(wxVERTICAL);
    auto* details_label = new wxStaticText(lower_pane, wxID_ANY, "Current musical item details");
    details = new wxTextCtrl(lower_pane, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                             wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2);
    _associate_label(*details_label, *details);
    lower_sizer->Add(details_label, 0, wxALL, MAIN_WINDOW_BORDER);
    lower_sizer->Add(details, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, MAIN_WINDOW_BORDER);
    lower_pane->SetSizer(lower_sizer);

    splitter->SplitHorizontally(upper_pane, lower_pane,
                                std::max(SMALLEST_INITIAL_SASH, preferences.visual_splitter_position));
    splitter->SetMinimumPaneSize(MINIMUM_PANE_SIZE);

    auto* main_sizer = new wxBoxSizer(wxVERTICAL);
    main_sizer->Add(navigator_label, 0, wxLEFT | wxRIGHT | wxTOP, MAIN_WINDOW_BORDER);
    main_sizer->Add(score_navigator, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, MAIN_WINDOW_BORDER);
    main_sizer->Add(splitter, 1, wxEXPAND | wxALL, MAIN_WINDOW_BORDER);
    main_panel->SetSizer(main_sizer);
}

void MainFrame::_bind_events() {
    // Every key pressed in the navigator reaches the key dispatcher before the
    // navigator and the menu accelerators see it.
    score_navigator->Bind(wxEVT_CHAR_HOOK, &MainFrame::on_key, this);
    // The braille display is the program's only while the navigator has the
    // focus. Focus events still come while the window is being destroyed:
    // they do nothing once it has closed.
    const auto while_open = [this, frame_alive = std::weak_ptr<const bool>(alive_)](auto step) {
        return [this, frame_alive, step](auto& event) {
            event.Skip();
            if (!frame_alive.expired()) (this->*step)(event.GetEventType() == wxEVT_SET_FOCUS ||
                                                      event.GetEventType() == wxEVT_MENU_OPEN);
        };
    };
    score_navigator->Bind(wxEVT_SET_FOCUS, std::function<void(wxFocusEvent&)>(while_open(&MainFrame::_on_navigator_focus)));
    score_navigator->Bind(wxEVT_KILL_FOCUS, std::function<void(wxFocusEvent&)>(while_open(&MainFrame::_on_navigator_focus)));
    Bind(wxEVT_MENU_OPEN, std::function<void(wxMenuEvent&)>(while_open(&MainFrame::_on_menu_open)));
    Bind(wxEVT_MENU_CLOSE, std::function<void(wxMenuEvent&)>(while_open(&MainFrame::_on_menu_open)));
    Bind(wxEVT_CLOSE_WINDOW, &MainFrame::on_close, this);
}

void MainFrame::_set_status_text(const std::string& text) {
    SetStatusText(wxString::FromUTF8(text));
    platform_accessibility::set_name(*GetStatusBar(), text);
}

void MainFrame::_set_details_text(const std::string& text) { details->SetValue(wxString::FromUTF8(text)); }

}  // namespace brisel
