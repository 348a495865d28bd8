#include "brisel/ui/visual_score.hpp"
#include "brisel/paths.hpp"
#include "support/test_support.hpp"
#include "support/ui/wx_test_environment.hpp"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/webview.h>
#include <iostream>

namespace brisel {
namespace {

TEST(Probe, Runs) {
    paths::set_application_directory_for_testing(test_support::app_dir());
    auto* frame = new wxFrame(nullptr, wxID_ANY, "probe", wxDefaultPosition, wxSize(900, 700));
    auto* target = new wxPanel(frame);
    auto* view = new VisualScoreView(frame, target);
    frame->Show();
    view->webview()->Bind(wxEVT_WEBVIEW_NAVIGATING, [](wxWebViewEvent& e) { std::cerr << "NAV " << e.GetURL() << "\n"; e.Skip(); });
    view->webview()->Bind(wxEVT_WEBVIEW_TITLE_CHANGED, [](wxWebViewEvent& e) { std::cerr << "TITLE " << e.GetString().substr(0,80) << "\n"; e.Skip(); });
    view->webview()->Bind(wxEVT_WEBVIEW_SCRIPT_RESULT, [](wxWebViewEvent& e) { std::cerr << "RESULT " << e.IsError() << " " << e.GetString() << "\n"; e.Skip(); });
    std::string message;
    auto document = std::make_shared<VisualScoreDocument>();
    document->path = test_support::corpus_dir() / "musicxml-test-suite/xmlFiles/43a-PianoStaff.xml";
    document->events.push_back({0, 0, 1, 0.0, {65}, false});
    document->events.push_back({1, 0, 2, 0.0, {47}, false});
    view->load_score(document, [&](const std::string& m) { message = m; });
    test_support::run_events_until([&] { return !message.empty(); }, std::chrono::seconds(30));
    std::cerr << "MESSAGE " << message << "\n";
    view->show_event(document->events[1], "waiting");
    test_support::run_events_until([&] { return false; }, std::chrono::milliseconds(500));
    view->webview()->RunScriptAsync("document.getElementById('banner').textContent");
    test_support::run_events_until([&] { return false; }, std::chrono::milliseconds(500));
    frame->Destroy();
    test_support::run_pending_events();
}

}  // namespace
}  // namespace brisel
