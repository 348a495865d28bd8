// The engraved view with its real web view (WebKit2GTK) and the staged
// engraver under the virtual display.
#include "brisel/ui/visual_score.hpp"

#include "brisel/foundations/paths.hpp"
#include "support/engraved_scores.hpp"
#include "support/test_support.hpp"
#include "support/ui/wx_test_environment.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/wait.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/webview.h>

#include <map>

namespace brisel {
namespace {

namespace fs = std::filesystem;
using test_support::ScopedEnv;
using test_support::TempDir;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using ::testing::StartsWith;

constexpr auto PAGE_LIMIT = std::chrono::seconds(60);

using test_support::engraved_document;
using test_support::engraved_fixture;
using test_support::files_in;
using test_support::HIGHLIGHTED_ITEMS_SCRIPT;
using test_support::piano_document;

// The score navigator's stand-in; it counts the times it is given the focus.
// (Whether the X server then moves the focus depends on the other tests'
// windows on the shared display, so the requests are what is checked.)
class Navigator final : public wxTextCtrl {
public:
    explicit Navigator(wxWindow* parent) : wxTextCtrl(parent, wxID_ANY, "score navigator") {}
    void SetFocus() override {
        ++focus_requests;
        wxTextCtrl::SetFocus();
    }
    int focus_requests = 0;
};

class EngravedView : public ::testing::Test {
protected:
    void SetUp() override {
        paths::set_application_directory_for_testing(test_support::app_dir());
        ASSERT_TRUE(fs::exists(test_support::app_dir() / "verovio" / "verovio-toolkit-wasm.js"))
            << "the engraver is not staged: run scripts/setup and build again";
        frame = new wxFrame(nullptr, wxID_ANY, "engraved view test", wxDefaultPosition, wxSize(1000, 760));
        navigator = new Navigator(frame);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(navigator, 0, wxEXPAND);
        frame->SetSizer(sizer);
    }
    void TearDown() override {
        if (frame) frame->Destroy();
        test_support::run_pending_events();
        paths::set_application_directory_for_testing({});
    }

    void make_view(visual_score::MidiToMusicXml convert = visual_score::write_midi_as_musicxml,
                   const wxString& backend = wxString()) {
        view = new VisualScoreView(frame, navigator, std::move(convert), backend);
        frame->GetSizer()->Add(view, 1, wxEXPAND);
        frame->Layout();
        frame->Show();
        if (auto* webview = view->webview()) {
            webview->Bind(wxEVT_WEBVIEW_SCRIPT_RESULT, [this](wxWebViewEvent& event) {
                // The view's own scripts carry no token; the test's do.
                if (event.GetClientData())
                    results[event.GetClientData()] = (event.IsError() ? "error: " : "") + event.GetString().utf8_string();
                else
                    ++script_runs;
                event.Skip();
            });
        }
    }

    std::string load(std::shared_ptr<const ScoreDocument> document) {
        std::optional<std::string> message;
        view->load_score(std::move(document), [&](const std::string& text) { message = text; });
        EXPECT_TRUE(test_support::run_events_until([&] { return message.has_value(); }, PAGE_LIMIT));
        return message.value_or("");
    }

    // The web view taking the focus, as a click would give it.
    void web_view_takes_the_focus() {
        wxFocusEvent focus(wxEVT_SET_FOCUS, view->webview()->GetId());
        focus.SetEventObject(view->webview());
        view->webview()->HandleWindowEvent(focus);
    }

    // Runs a script in the page and returns its value as text.
    std::string evaluate(const std::string& script) {
        void* token = reinterpret_cast<void*>(++next_token);
        view->webview()->RunScriptAsync(wxString::FromUTF8(script), token);
        EXPECT_TRUE(test_support::run_events_until([&] { return results.count(token) > 0; }, PAGE_LIMIT));
        return results[token];
    }
    // Waits until the view's script queue has flushed and every script sent
    // so far has come back from the page: the page runs scripts in order, so a
    // script of the test's own answers after them.
    void settle() {
        ASSERT_TRUE(test_support::run_events_until([&] { return !view->controller().script_waiting(); }, PAGE_LIMIT));
        if (view->webview()) evaluate("'settled'");
    }
    // Until the page has painted a frame since now: two animation frames, as
    // the page itself reports them.
    void wait_until_painted() {
        evaluate("window.lirovelTestPainted = false;"
                 "requestAnimationFrame(() => requestAnimationFrame(() => { window.lirovelTestPainted = true; }));"
                 "'armed'");
        ASSERT_TRUE(test_support::run_events_until(
            [&] { return evaluate("String(window.lirovelTestPainted)") == "true"; }, PAGE_LIMIT));
    }

    wxFrame* frame = nullptr;
    Navigator* navigator = nullptr;
    VisualScoreView* view = nullptr;
    int script_runs = 0;
    std::map<void*, std::string> results;
    std::intptr_t next_token = 0;
};

TEST_F(EngravedView, ShowsMusicXmlCompressedAndMidiScores) {
    TempDir temporary;
    ScopedEnv tmpdir("TMPDIR", temporary.path().string());
    make_view([](const fs::path& midi, const fs::path& target) {
        EXPECT_EQ(midi.extension(), ".mid");
        fs::copy_file(engraved_fixture("flute-and-piano.musicxml"), target, fs::copy_options::overwrite_existing);
        return target;
    });
    ASSERT_NE(view->webview(), nullptr) << view->unavailable_text();
    EXPECT_EQ(view->GetName(), "Visual score display");
    EXPECT_EQ(view->webview()->GetName(), "Visual score display; keyboard focus remains in the score navigator");

    EXPECT_FALSE(view->ready()) << "nothing is drawn yet";
    const std::string musicxml = load(piano_document());
    EXPECT_THAT(musicxml, StartsWith("Visual score ready; Verovio 6.3.0"));
    EXPECT_TRUE(view->ready());
    EXPECT_THAT(musicxml, EndsWith("; 1 page; 8 rendered notes and rests."));

    const std::string compressed =
        load(engraved_document(test_support::corpus_dir() / "musicxml-test-suite/xmlFiles/90a-Compressed-MusicXML.mxl"));
    EXPECT_THAT(compressed, StartsWith("Visual score ready; Verovio 6.3.0"));
    EXPECT_THAT(compressed, EndsWith(" rendered notes and rests."));
    EXPECT_THAT(files_in(temporary.path()), IsEmpty());

    const std::string midi = load(engraved_document(test_support::corpus_dir() / "midi-test-files/midi/test-c-major-scale.mid"));
    EXPECT_THAT(midi, EndsWith("; 1 page; 3 rendered notes and rests."));
    ASSERT_THAT(files_in(temporary.path()), SizeIs(1)) << "the MusicXML of the MIDI score exists while it is shown";
    EXPECT_THAT(files_in(temporary.path())[0].filename().string(), StartsWith("lirovel-"));
    view->clear();
    EXPECT_THAT(files_in(temporary.path()), IsEmpty()) << "clearing removes it";
    EXPECT_FALSE(view->ready()) << "a cleared view shows no score";

    // The cleared page starts afresh and takes the next score.
    EXPECT_THAT(load(piano_document()), EndsWith("; 1 page; 8 rendered notes and rests."));
}

TEST_F(EngravedView, HighlightsTheEventUnderTheCursorWithOneScriptPerBurst) {
    make_view();
    auto document = piano_document();
    ASSERT_THAT(load(document), StartsWith("Visual score ready"));
    settle();
    EXPECT_EQ(evaluate(HIGHLIGHTED_ITEMS_SCRIPT), "0:lirovel-current 1:lirovel-current 2:lirovel-current")
        << "the first event, a chord, is shown once the score is ready";

    script_runs = 0;
    for (int i = 0; i < 6; ++i) view->show_event(document->events[static_cast<std::size_t>(i)]);
    view->show_event(document->events[1], "waiting");
    settle();
    EXPECT_EQ(script_runs, 1) << "seven requests within 35 ms run as one script";
    EXPECT_EQ(evaluate(HIGHLIGHTED_ITEMS_SCRIPT), "5:lirovel-waiting") << "the C3 of the lower staff";

    view->set_highlight_state("correct");
    settle();
    EXPECT_EQ(evaluate(HIGHLIGHTED_ITEMS_SCRIPT), "5:lirovel-correct");
    view->show_event(document->events[4]);
    settle();
    EXPECT_EQ(evaluate(HIGHLIGHTED_ITEMS_SCRIPT), "6:lirovel-correct") << "the lower staff's rest";
}

TEST_F(EngravedView, RefusesToLeaveItsPage) {
    make_view();
    auto document = piano_document();
    ASSERT_THAT(load(document), StartsWith("Visual score ready"));
    const wxString page = view->webview()->GetCurrentURL();
    EXPECT_THAT(page.utf8_string(), EndsWith("/verovio/"));
    int titles = 0;
    view->webview()->Bind(wxEVT_WEBVIEW_TITLE_CHANGED, [&](wxWebViewEvent& event) {
        ++titles;
        event.Skip();
    });
    evaluate("window.location.href = 'file:///etc/hostname'; 'asked'");
    evaluate("document.body.insertAdjacentHTML('beforeend', '<a id=away href=\"https://example.org/\">away</a>');"
             "document.getElementById('away').click(); 'clicked'");
    settle();
    EXPECT_EQ(view->webview()->GetCurrentURL().utf8_string(), page.utf8_string());
    EXPECT_EQ(titles, 0) << "no other page was loaded";
    EXPECT_THAT(evaluate("document.title"), StartsWith("READY|"));
    // A refused navigation is no failure of the page: highlighting goes on.
    EXPECT_TRUE(view->controller().score_ready());
    view->show_event(document->events[2]);
    settle();
    EXPECT_EQ(evaluate(HIGHLIGHTED_ITEMS_SCRIPT), "3:lirovel-current");
}

TEST_F(EngravedView, GivesTheFocusBackToTheNavigator) {
    make_view();
    ASSERT_TRUE(test_support::run_events_until([&] { return navigator->focus_requests >= 1; }, std::chrono::seconds(5)))
        << "a quarter second after the view is made";
    int before = navigator->focus_requests;
    ASSERT_THAT(load(piano_document()), StartsWith("Visual score ready"));
    test_support::run_pending_events();
    EXPECT_GT(navigator->focus_requests, before) << "after the load completed";

    before = navigator->focus_requests;
    web_view_takes_the_focus();
    EXPECT_EQ(navigator->focus_requests, before) << "handed back after the focus change, not inside it";
    test_support::run_pending_events();
    EXPECT_GT(navigator->focus_requests, before);

    // Which makes it no Tab stop, nor anything inside it.
    EXPECT_FALSE(view->CanAcceptFocusFromKeyboard());
    EXPECT_FALSE(view->webview()->CanAcceptFocusFromKeyboard());
}

TEST_F(EngravedView, LeavesTheFocusInAModalWindowOpenOverTheMainWindow) {
    make_view();
    // Opened before the view's start-up return of the focus comes due; a score
    // finishes loading and the web view takes the focus while it is open.
    wxDialog dialog(frame, wxID_ANY, "modal window");
    int requests_while_open = -1;
    std::string loaded;
    dialog.CallAfter([&] {
        const int before = navigator->focus_requests;
        loaded = load(piano_document());
        test_support::run_pending_events();
        web_view_takes_the_focus();
        test_support::run_pending_events();
        requests_while_open = navigator->focus_requests - before;
        dialog.EndModal(wxID_OK);
    });
    dialog.ShowModal();
    EXPECT_THAT(loaded, StartsWith("Visual score ready"));
    EXPECT_EQ(requests_while_open, 0) << "the navigator took the focus from the modal window";

    // Back in the main window, its own focus changes hand the focus back.
    web_view_takes_the_focus();
    test_support::run_pending_events();
    EXPECT_GT(navigator->focus_requests, 0);
}

TEST_F(EngravedView, AViewClosedWhileItsScriptsRunLeavesNothingBehindThatCanFail) {
    make_view();
    auto document = piano_document();
    ASSERT_THAT(load(document), StartsWith("Visual score ready"));
    settle();
    // A highlight script sent into the page, its result still on its way back,
    // when the view goes.
    view->show_event(document->events[5]);
    ASSERT_TRUE(test_support::run_events_until([&] { return !view->controller().script_waiting(); }));
    view->Destroy();
    view = nullptr;
    // The results arrive after the view is gone; none of them may reach it.
    test_support::run_events_until([] { return false; }, std::chrono::milliseconds(800));
    SUCCEED();
}

TEST_F(EngravedView, WithoutAWebViewBackEndTheViewSaysSoAndEverythingElseWorks) {
    make_view(visual_score::write_midi_as_musicxml, "no-such-backend");
    EXPECT_EQ(view->webview(), nullptr);
    EXPECT_THAT(view->unavailable_text(), HasSubstr("web view back end is not available"));
    auto* shown = dynamic_cast<wxStaticText*>(wxWindow::FindWindowByName("Visual score display unavailable", view));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetLabel().utf8_string().substr(0, 40), view->unavailable_text().substr(0, 40));

    auto document = piano_document();
    std::vector<std::string> messages;
    view->load_score(document, [&](const std::string& text) { messages.push_back(text); });
    view->show_event(document->events[0], "waiting");
    view->set_highlight_state("correct");
    view->clear();
    settle();
    EXPECT_EQ(messages, std::vector<std::string>{view->unavailable_text()});
    EXPECT_FALSE(view->ready());

    navigator->ChangeValue("still here");
    navigator->AppendText(" and typing");
    EXPECT_EQ(navigator->GetValue(), "still here and typing");
}

// The highlight as WebKit paints it, and a picture of the view with the lower
// staff's C3 highlighted for a person to look at (build-test/tests/engraved-view.png).
TEST_F(EngravedView, PaintsTheHighlightedNoteAndTakesAScreenshot) {
    make_view();
    auto document = piano_document();
    ASSERT_THAT(load(document), StartsWith("Visual score ready"));
    view->show_event(document->events[1]);
    settle();
    ASSERT_EQ(evaluate(HIGHLIGHTED_ITEMS_SCRIPT), "5:lirovel-current");
    EXPECT_EQ(evaluate("getComputedStyle(document.querySelector('.lirovel-current use')).fill"), "rgb(176, 20, 90)");
    EXPECT_EQ(evaluate("getComputedStyle(document.querySelector('.lirovel-current g.bounding-box rect')).fill"),
              "rgba(0, 0, 0, 0)");
    EXPECT_EQ(evaluate("document.getElementById('banner').textContent"), "Visual item 6 of 8");

    // The whole screen, cut to the frame (a capture of the window alone comes
    // out black under Xvfb). The X server shows the page a moment after it
    // painted, so the picture is taken again until it holds more than one
    // colour.
    frame->Raise();
    ASSERT_NO_FATAL_FAILURE(wait_until_painted());
    const fs::path picture = fs::path(LIROVEL_TEST_BINARY_DIR) / "engraved-view.png";
    TempDir work;
    const wxRect area = frame->GetScreenRect();
    const std::vector<std::vector<std::string>> steps = {
        {"xwd", "-silent", "-root", "-out", (work / "screen.xwd").string()},
        {"convert", (work / "screen.xwd").string(), "-crop",
         std::to_string(area.width) + "x" + std::to_string(area.height) + "+" + std::to_string(area.x) + "+" +
             std::to_string(area.y),
         "+repage", picture.string()},
    };
    const auto take_picture = [&] {
        fs::remove(picture);
        for (const auto& step : steps) {
            test_support::ChildProcess child(step);
            const auto status = child.wait_for(std::chrono::seconds(60));
            if (!(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0)) return false;
        }
        return fs::exists(picture) && fs::file_size(picture) > 1000u;
    };
    EXPECT_TRUE(test_support::run_events_until(take_picture, PAGE_LIMIT))
        << "the picture stayed blank or could not be taken";
}

}  // namespace
}  // namespace brisel
