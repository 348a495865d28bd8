// The engraved view of the open score: a panel holding one web view (WebKit2GTK
// through wxWebView) that shows the engraving page and marks the event under
// the cursor, while the keyboard focus stays in the score navigator. Its
// behaviour is VisualScoreController's; this class is its window.
#pragma once

#include "brisel/ui/score_view.hpp"
#include "brisel/ui/wx_main_thread.hpp"
#include "brisel/engraved_view/visual_score.hpp"

#include <wx/panel.h>
#include <wx/weakref.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class wxStaticText;
class wxWebView;
class wxWebViewEvent;

namespace brisel {

class VisualScoreView final : public wxPanel, public ScoreView, private EngravedPageHost {
public:
    // `focus_target` gets the keyboard focus back whenever the web view takes
    // it. When no web view can be made (no back end), the panel says why in
    // text and every operation only reports that through its callback, so the
    // rest of the program works on. `backend` is the wxWebView back end name
    // (tests name a missing one).
    VisualScoreView(wxWindow* parent, wxWindow* focus_target,
                    visual_score::MidiToMusicXml convert_midi = visual_score::write_midi_as_musicxml,
                    const wxString& backend = wxString());
    ~VisualScoreView() override;

    wxWindow& window() override { return *this; }
    // Never a Tab stop: the view is for the eyes, and it hands the focus back
    // to the navigator whenever it takes it.
    bool AcceptsFocus() const override { return false; }
    bool AcceptsFocusFromKeyboard() const override { return false; }
    void load_score(std::shared_ptr<const ScoreDocument> document, Completion on_complete = {}) override;
    void clear() override;
    void show_event(const ScoreEvent& event, std::optional<std::string_view> state = std::nullopt) override;
    void set_highlight_state(std::string_view state) override;
    bool ready() const override { return controller_.verovio_ready() && controller_.score_ready(); }
    static std::string _normalise_state(std::string_view state) { return visual_score::normalise_state(state); }

    // Null when the web view could not be made; then `unavailable_text` says why.
    wxWebView* webview() const { return webview_; }
    const std::string& unavailable_text() const { return unavailable_text_; }
    const VisualScoreController& controller() const { return controller_; }

private:
    void show_page() override;
    void run_script(const std::string& script) override;
    void return_focus() override;
    // Gives the navigator the focus, unless a modal window is open over it.
    void _focus_the_navigator();

    void _on_title_changed(wxWebViewEvent& event);
    void _on_web_error(wxWebViewEvent& event);
    void _on_navigating(wxWebViewEvent& event);
    void _on_script_result(wxWebViewEvent& event);
    void _redirect_focus(wxFocusEvent& event);

    wxWeakRef<wxWindow> _focus_target;
    WxScheduler scheduler_;
    VisualScoreController controller_;
    std::string page_;
    std::string base_url_;
    wxWebView* webview_ = nullptr;
    int pending_scripts_ = 0;  // asynchronous scripts whose result has not come back
    std::string unavailable_text_;
};

}  // namespace brisel
