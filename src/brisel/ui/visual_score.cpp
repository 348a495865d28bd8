#include "brisel/ui/visual_score.hpp"

#include "brisel/foundations/paths.hpp"
#include "brisel/ui/platform_windows.hpp"

#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#if wxUSE_WEBVIEW
#include <wx/webview.h>
#endif

namespace brisel {

namespace {

constexpr double FIRST_FOCUS_RETURN_SECONDS = 0.25;

wxString from_utf8(std::string_view text) { return wxString::FromUTF8(text.data(), text.size()); }

// Why no web view could be made, or empty when one can.
std::string missing_backend_text([[maybe_unused]] const wxString& backend) {
#if wxUSE_WEBVIEW
    if (wxWebView::IsBackendAvailable(backend)) return {};
    return "The engraved score cannot be shown: the WebKit2GTK web view back end is not available. The engraved "
           "view needs wxWidgets with its WebKit web view (libwxgtk-webview3.2) and WebKit2GTK. Reading, listening "
           "and braille work without it.";
#else
    return "The engraved score cannot be shown: the web view facility is missing from this wxWidgets build. "
           "Reading, listening and braille work without it.";
#endif
}

#if wxUSE_WEBVIEW
// wxWebView's WebKit back end delivers a script's result to the web view
// object itself, even when that object has been destroyed meanwhile. A view
// closed with scripts still running therefore hands its web view over to a
// hidden frame that keeps it until the last result has come back.
class ScriptDrain final : public wxFrame {
public:
    static void adopt(wxWebView* webview, int pending) {
        static ScriptDrain* drain = nullptr;
        if (!drain) drain = new ScriptDrain(&drain);
        drain->take(webview, pending);
    }

    // The drain never keeps the program running once its real windows are gone.
    bool ShouldPreventAppExit() const override { return false; }

private:
    explicit ScriptDrain(ScriptDrain** self) : wxFrame(nullptr, wxID_ANY, "script drain"), self_(self) {}
    ~ScriptDrain() override { *self_ = nullptr; }

    void take(wxWebView* webview, int pending) {
        webview->Hide();
        webview->Reparent(this);
        auto remaining = std::make_shared<int>(pending);
        webview->Bind(wxEVT_WEBVIEW_SCRIPT_RESULT, [webview, remaining](wxWebViewEvent&) {
            if (--*remaining == 0) webview->CallAfter([webview] { webview->Destroy(); });
        });
    }

    ScriptDrain** self_;
};
#endif

}  // namespace

VisualScoreView::VisualScoreView(wxWindow* parent, wxWindow* focus_target, visual_score::MidiToMusicXml convert_midi,
                                 const wxString& backend)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "Visual score display"),
      _focus_target(focus_target),
      controller_(*this, scheduler_, std::move(convert_midi), std::make_shared<WxMainThreadPoster>()) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
#if wxUSE_WEBVIEW
    const wxString chosen = backend.empty() ? wxString(wxWebViewBackendDefault) : backend;
    unavailable_text_ = missing_backend_text(chosen);
    if (unavailable_text_.empty()) {
        webview_ = wxWebView::New(this, wxID_ANY, wxWebViewDefaultURLStr, wxDefaultPosition, wxDefaultSize, chosen, 0,
                                  "Visual score display; keyboard focus remains in the score navigator");
        if (!webview_)
            unavailable_text_ = "The engraved score cannot be shown: the web view could not be created. Reading, "
                                "listening and braille work without it.";
    }
#else
    unavailable_text_ = missing_backend_text(backend);
#endif
    if (webview_) {
#if wxUSE_WEBVIEW
        webview_->EnableContextMenu(false);
        webview_->DisableFocusFromKeyboard();
        webview_->Bind(wxEVT_SET_FOCUS, &VisualScoreView::_redirect_focus, this);
        webview_->Bind(wxEVT_WEBVIEW_TITLE_CHANGED, &VisualScoreView::_on_title_changed, this);
        webview_->Bind(wxEVT_WEBVIEW_ERROR, &VisualScoreView::_on_web_error, this);
        webview_->Bind(wxEVT_WEBVIEW_NAVIGATING, &VisualScoreView::_on_navigating, this);
        webview_->Bind(wxEVT_WEBVIEW_SCRIPT_RESULT, &VisualScoreView::_on_script_result, this);
        sizer->Add(webview_, 1, wxEXPAND);
        const std::filesystem::path application = paths::application_directory();
        page_ = visual_score::html_page(visual_score::verovio_url(application), visual_score::make_script_nonce());
        base_url_ = visual_score::page_base_url(application);
        show_page();
#endif
    } else {
        auto* message = new wxStaticText(this, wxID_ANY, from_utf8(unavailable_text_), wxDefaultPosition,
                                         wxDefaultSize, 0, "Visual score display unavailable");
        message->Wrap(520);
        sizer->Add(message, 1, wxEXPAND | wxALL, 8);
    }
    SetSizer(sizer);
    scheduler_.call_later(FIRST_FOCUS_RETURN_SECONDS, [this] { _focus_the_navigator(); });
}

VisualScoreView::~VisualScoreView() {
#if wxUSE_WEBVIEW
    if (webview_ && pending_scripts_ > 0) {
        webview_->Unbind(wxEVT_SET_FOCUS, &VisualScoreView::_redirect_focus, this);
        webview_->Unbind(wxEVT_WEBVIEW_TITLE_CHANGED, &VisualScoreView::_on_title_changed, this);
        webview_->Unbind(wxEVT_WEBVIEW_ERROR, &VisualScoreView::_on_web_error, this);
        webview_->Unbind(wxEVT_WEBVIEW_NAVIGATING, &VisualScoreView::_on_navigating, this);
        webview_->Unbind(wxEVT_WEBVIEW_SCRIPT_RESULT, &VisualScoreView::_on_script_result, this);
        ScriptDrain::adopt(webview_, pending_scripts_);
        webview_ = nullptr;
    }
#endif
}

void VisualScoreView::load_score(std::shared_ptr<const ScoreDocument> document,
                                 VisualScoreController::Completion on_complete) {
    if (!webview_) {
        if (on_complete) on_complete(unavailable_text_);
        return;
    }
    controller_.load_score(std::move(document), std::move(on_complete));
}

void VisualScoreView::clear() {
    if (webview_) controller_.clear();
}

void VisualScoreView::show_event(const ScoreEvent& event, std::optional<std::string_view> state) {
    if (webview_) controller_.show_event(event, state);
}

void VisualScoreView::set_highlight_state(std::string_view state) {
    if (webview_) controller_.set_highlight_state(state);
}

void VisualScoreView::show_page() {
#if wxUSE_WEBVIEW
    if (webview_) webview_->SetPage(from_utf8(page_), from_utf8(base_url_));
#endif
}

void VisualScoreView::run_script(const std::string& script) {
#if wxUSE_WEBVIEW
    // Only the asynchronous call is used: mixing it with the synchronous one
    // swaps their results in wxWebView's WebKit back end.
    if (webview_) {
        ++pending_scripts_;
        webview_->RunScriptAsync(from_utf8(script));
    }
#endif
}

void VisualScoreView::return_focus() {
    CallAfter([this] { _focus_the_navigator(); });
}

// The start-up timer and a finished load come at any moment: while a modal
// window (a dialog, the music reference) is open, taking the focus for the
// navigator would pull it out of the window the user is in. When that window
// closes, the main window's own focus changes hand it back.
void VisualScoreView::_focus_the_navigator() {
    if (_focus_target && !platform_windows::modal_window_holds_the_input()) _focus_target->SetFocus();
}

void VisualScoreView::_on_title_changed(wxWebViewEvent& event) {
    controller_._on_title_changed(event.GetString().utf8_string());
    event.Skip();
}

void VisualScoreView::_on_web_error(wxWebViewEvent& event) {
    controller_._on_web_error(event.GetString().utf8_string());
}

// The page is the only place the view may show: every navigation away from it
// (a link in a score, a script) is refused.
void VisualScoreView::_on_navigating(wxWebViewEvent& event) {
    const std::string url = event.GetURL().utf8_string();
    if (url != base_url_ && url != "about:blank") event.Veto();
}

void VisualScoreView::_on_script_result(wxWebViewEvent& event) {
    // The view sends its scripts without client data; a result that carries
    // some answers another sender's script and is not the view's to count, or
    // a view closed with its own scripts running would free its web view early.
    if (event.GetClientData()) {
        event.Skip();
        return;
    }
    --pending_scripts_;
    if (event.IsError()) controller_._on_script_failed(event.GetString().utf8_string());
}

void VisualScoreView::_redirect_focus(wxFocusEvent& event) {
    return_focus();
    event.Skip();
}

}  // namespace brisel
