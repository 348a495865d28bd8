// The Orvessa score library window against a local HTTPS stand-in for the
// catalogue service, inside a main window built from recording fakes, with a
// "configure" holding a key beside a test application folder: how it opens
// (names, Tab order, keys), a search and its paging, a refused key, a request
// held while the window closes, the two downloads, and the opener's refusal
// without a key from the menu, the navigator's key and the palette.
#include "brisel/foundations/paths.hpp"
#include "brisel/navigation/command_palette.hpp"
#include "brisel/ui/main_frame.hpp"
#include "brisel/ui/orvessa_dialog.hpp"
#include "support/catalogue_server.hpp"
#include "support/fake_time.hpp"
#include "support/ui/atk_queries.hpp"
#include "support/ui/dialog_expectations.hpp"
#include "support/ui/list_rows.hpp"
#include "support/ui/main_frame_fixture.hpp"
#include "support/ui/modal_loop.hpp"
#include "support/ui/wx_test_environment.hpp"

#include <cstdint>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <fstream>

namespace brisel {
namespace {
using test_support::inside;

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using test_support::ExpectDialog;
using test_support::ExpectMessageBox;
using test_support::MessageBoxSeen;
using test_support::ScriptedAnswer;
using test_support::run_events_until;

// A page of the library as the service sends it.
std::string page_body(std::int64_t page, std::int64_t pages, std::int64_t total, const std::string& items) {
    return R"({"ok":true,"data":[)" + items + R"(],"meta":{"page":)" + std::to_string(page) +
           R"(,"pages":)" + std::to_string(pages) + R"(,"total":)" + std::to_string(total) + R"(,"limit":50}})";
}

const std::string TWO_SCORES =
    R"({"id":7,"title":"Sonata","composer":"","tracks":"","rating":4.0},)"
    R"({"id":8,"title":"Etude","composer":"Chopin","tracks":"Piano","rating":4.25})";

std::vector<std::vector<std::string>> rows(const wxDataViewListCtrl& list) { return test_support::list_rows(list); }

wxKeyEvent key(int code, bool control = false) {
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = code;
    event.m_controlDown = control;
    return event;
}

class OrvessaDialogTest : public test_support::MainFrameTest {
protected:
    void SetUp() override {
        write_key("ORVESSA_API_KEY=k3y-Secret\n");
        paths::set_application_directory_for_testing(application.path());
        harness.catalogue_connection = {server.url(), test_support::test_certificates().ca_file().string(), 120.0};
        harness.clock = clock;
        make_frame();
    }
    void TearDown() override {
        if (dialog) dialog->Destroy();
        run_pending_or_nothing();
        test_support::MainFrameTest::TearDown();
        paths::set_application_directory_for_testing({});
    }
    static void run_pending_or_nothing() { test_support::run_pending_events(); }

    void write_key(const std::string& contents) const {
        std::ofstream(application.path() / "configure", std::ios::binary) << contents;
    }
    fs::path downloads() const { return roaming.path() / "Bexmoor/Lirovel/downloads"; }
    std::vector<fs::path> part_files() const {
        std::vector<fs::path> found;
        std::error_code error;
        for (fs::directory_iterator entries(downloads(), error), end; !error && entries != end; entries.increment(error)) {
            if (entries->path().extension() == ".part") found.push_back(entries->path());
        }
        return found;
    }

    // The window shown without a modal run, as the opener would build it.
    OrvessaDialog& open_dialog() {
        dialog = new OrvessaDialog(*frame, frame->_orvessa_context());
        dialog->Show();
        run_events_until([&] { return wxWindow::FindFocus() == dialog->query; });
        return *dialog;
    }
    // Searches and waits until the dialog is idle again.
    void search_and_wait(OrvessaDialog& window, int wanted = 1) {
        window.search(wanted);
        ASSERT_TRUE(run_events_until([&] { return !window.busy; }));
    }

    test_support::NoProxy no_proxy;
    test_support::CatalogueServer server{test_support::test_certificates()};
    test_support::TempDir application;
    // Moved past the speech's duplicate window where a text is said again.
    std::shared_ptr<test_support::ManualClock> clock = std::make_shared<test_support::ManualClock>();
    OrvessaDialog* dialog = nullptr;
};

TEST_F(OrvessaDialogTest, OpensWithOnlySearchEnabledNamedControlsAndTheTabOrder) {
    OrvessaDialog& window = open_dialog();
    EXPECT_EQ(wxWindow::FindFocus(), window.query);
    EXPECT_EQ(window.GetMinSize(), wxSize(760, 520));
    EXPECT_TRUE(window.search_button->IsEnabled());
    for (wxButton* button : {window.previous_button, window.next_button, window.open_button, window.download_button}) {
        EXPECT_FALSE(button->IsEnabled()) << button->GetName();
    }
    EXPECT_EQ(window.status->GetLabel(), "Enter search terms or leave all fields blank to browse.");
    const std::vector<std::pair<wxWindow*, std::string>> names = {
        {window.query, "Search terms"},
        {window.composer, "Composer"},
        {window.instrument, "Instrument"},
        {window.genre, "Genre or tag"},
        {window.results, "Score search results: Title, Composer, Instrumentation and Rating"},
        {window.details, "Selected score details"},
    };
    for (const auto& [control, name] : names) EXPECT_EQ(test_support::atk_name(*control), name);

    // Every button enabled: page 2 of 3 with a selected row.
    server.answer({.body = page_body(2, 3, 120, TWO_SCORES)});
    search_and_wait(window, 2);
    const std::vector<wxWindow*> expected = {window.query,           window.composer,    window.instrument,
                                             window.genre,           window.search_button, window.previous_button,
                                             window.next_button,     window.results,     window.details,
                                             window.open_button,     window.download_button, window.close_button};
    // Tab follows the window tree: the order of the stops that take the
    // keyboard focus, read from the tree itself so that no other window of
    // the shared display can take the focus in between.
    std::vector<wxWindow*> visited;
    std::function<void(wxWindow&)> walk = [&](wxWindow& parent) {
        for (wxWindow* child : parent.GetChildren()) {
            if (std::find(expected.begin(), expected.end(), child) != expected.end()) {
                if (child->CanAcceptFocusFromKeyboard()) visited.push_back(child);
            } else if (child->GetChildren().empty()) {
                if (child->CanAcceptFocusFromKeyboard()) visited.push_back(child);
            } else {
                walk(*child);
            }
        }
    };
    walk(window);
    EXPECT_EQ(visited, expected);
}

TEST_F(OrvessaDialogTest, KeysCycleFocusSelectTheTermsAndEndTheIdleDialog) {
    OrvessaDialog& window = open_dialog();
    window.query->ChangeValue("bach");
    struct Step {
        wxWindow* from;
        wxKeyEvent pressed;
        wxWindow* to;
    };
    const Step steps[] = {
        {window.query, key(WXK_F6), window.results},       {window.results, key(WXK_F6), window.details},
        {window.composer, key(WXK_F6), window.query},      {window.search_button, key(WXK_F6), window.query},
        {window.results, key('F', true), window.query},    {window.details, key('L', true), window.query},
        {window.composer, key('R', true), window.results}, {window.instrument, key('D', true), window.details},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.to->GetName().utf8_string());
        step.from->SetFocus();
        run_events_until([&] { return wxWindow::FindFocus() == step.from; });
        wxKeyEvent pressed = step.pressed;
        window._keys(pressed);
        EXPECT_TRUE(run_events_until([&] { return wxWindow::FindFocus() == step.to; }));
        if (step.to == window.query) {
            long from = 0, to = 0;
            window.query->GetSelection(&from, &to);
            EXPECT_EQ(std::make_pair(from, to), std::make_pair(0L, 4L));
        }
    }
    wxKeyEvent escape = key(WXK_ESCAPE);
    window._keys(escape);
    EXPECT_FALSE(window.IsShown());
    EXPECT_EQ(window.GetReturnCode(), wxID_CANCEL);
}

TEST_F(OrvessaDialogTest, ASearchSendsTrimmedFiltersShowsTheRowsAndAnnouncesThePage) {
    OrvessaDialog& window = open_dialog();
    window.query->ChangeValue("  moonlight ");
    window.composer->ChangeValue(" Beethoven");
    server.answer({.body = page_body(2, 25, 1234, TWO_SCORES)});
    new_speech();
    search_and_wait(window);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target,
              "/products/software/lirovelapi.php?action=search&q=moonlight&composer=Beethoven&page=1&limit=50");
    EXPECT_THAT(rows(*window.results), ElementsAre(ElementsAre("Sonata", "Unknown", "Not specified", "4"),
                                                   ElementsAre("Etude", "Chopin", "Piano", "4.25")));
    EXPECT_EQ(window.status->GetLabel().utf8_string(), "1,234 scores found. Page 2 of 25.");
    EXPECT_EQ(status(), "1,234 scores found. Page 2 of 25.");
    EXPECT_THAT(new_speech(), ElementsAre("Searching Orvessa. | orvessa", "1,234 scores found. Page 2 of 25. | orvessa"));
    EXPECT_EQ(window.details->GetValue().utf8_string(), window.records[0].details_text());
    EXPECT_TRUE(window.previous_button->IsEnabled());
    EXPECT_TRUE(window.next_button->IsEnabled());
    EXPECT_TRUE(window.open_button->IsEnabled());

    // The last page, then an empty one.
    struct Case {
        std::string body;
        bool previous, next;
        std::string message;
    };
    const Case cases[] = {
        {page_body(25, 25, 1234, TWO_SCORES), true, false, "1,234 scores found. Page 25 of 25."},
        {page_body(1, 0, 5, TWO_SCORES), false, false, "5 scores found. Page 1 of 1."},
        // Numbers that cannot be right are not read out.
        {page_body(-5, 9223372036854775807, -1, TWO_SCORES), false, true, "2 scores on this page."},
        {page_body(1, 1, 1, ""), false, false, "1 score found. Page 1 of 1."},
        {page_body(1, 0, 0, ""), false, false, "No scores found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        server.answer({.body = c.body});
        search_and_wait(window);
        EXPECT_EQ(window.previous_button->IsEnabled(), c.previous);
        EXPECT_EQ(window.next_button->IsEnabled(), c.next);
        EXPECT_EQ(window.status->GetLabel().utf8_string(), c.message);
    }
    EXPECT_EQ(window.results->GetItemCount(), 0);
    EXPECT_EQ(window.details->GetValue().utf8_string(), OrvessaDialog::NO_SELECTION_TEXT);
    EXPECT_FALSE(window.open_button->IsEnabled());
}

TEST_F(OrvessaDialogTest, ARefusedKeyIsReportedAndTheEarlierRowsStay) {
    OrvessaDialog& window = open_dialog();
    server.answer({.body = page_body(1, 1, 2, TWO_SCORES)});
    search_and_wait(window);
    server.answer({.status = 403, .body = R"({"error":"no"})"});
    new_speech();
    MessageBoxSeen box;
    wxTEST_DIALOG(
        {
            window.search(1);
            run_events_until([&] { return !window.busy; });
        },
        ExpectMessageBox(box));
    EXPECT_EQ(box.title, "Orvessa error");
    EXPECT_EQ(box.message, "The Orvessa API key was rejected.");
    EXPECT_TRUE(box.style & wxICON_ERROR);
    EXPECT_EQ(window.status->GetLabel(), "Orvessa request failed.");
    EXPECT_THAT(new_speech(),
                ElementsAre("Searching Orvessa. | orvessa", "Orvessa error. The Orvessa API key was rejected. | orvessa"));
    EXPECT_EQ(rows(*window.results).size(), 2u);
    EXPECT_TRUE(window.search_button->IsEnabled());
}

TEST_F(OrvessaDialogTest, WhileARequestRunsTheActionsWaitAndTheWindowLeavesAtOnceCancellingIt) {
    // A server that sends a byte now and then: the request would run for hours.
    const ScriptedAnswer trickled_file{.headers = {{"Content-Type", "application/octet-stream"},
                                                   {"Content-Disposition", R"(attachment; filename="Sonata.musicxml")"}},
                                       .body = std::string(100000, ' '),
                                       .trickle_every = std::chrono::milliseconds(300)};
    const ScriptedAnswer trickled_page{.body = std::string(100000, ' '), .trickle_every = std::chrono::milliseconds(300)};
    struct Case {
        std::string name;
        bool download;  // else a search
        std::function<void(OrvessaDialog&)> leave;
        int ended_with;
    };
    const std::vector<Case> cases = {
        {"Escape during a download", true,
         [](OrvessaDialog& window) {
             wxKeyEvent escape = key(WXK_ESCAPE);
             window._keys(escape);
         },
         wxID_CANCEL},
        {"Close during a download", true, [](OrvessaDialog& window) { test_support::click(*window.close_button); },
         wxID_CLOSE},
        {"Escape during a search", false,
         [](OrvessaDialog& window) {
             wxKeyEvent escape = key(WXK_ESCAPE);
             window._keys(escape);
         },
         wxID_CANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.script({{.body = page_body(1, 2, 60, TWO_SCORES)}, c.download ? trickled_file : trickled_page});
        new_speech();
        const std::size_t asked_before = server.requests().size();
        wxCommandEvent event;
        int ended = 0;
        wxTEST_DIALOG(frame->on_open_orvessa(event), ExpectDialog<OrvessaDialog>([&](OrvessaDialog& window) {
                          window.Show();
                          search_and_wait(window);
                          if (c.download) {
                              window._download(false);
                              // The transfer is under way once its ".part" file is there.
                              EXPECT_TRUE(run_events_until([&] { return !part_files().empty(); }));
                          } else {
                              window.search(2);
                              EXPECT_TRUE(
                                  run_events_until([&] { return server.requests().size() == asked_before + 2; }));
                          }
                          EXPECT_TRUE(window.busy);
                          for (wxButton* button : {window.search_button, window.previous_button, window.next_button,
                                                   window.open_button, window.download_button}) {
                              EXPECT_FALSE(button->IsEnabled()) << button->GetName();
                          }
                          const std::size_t asked = server.requests().size();
                          wxKeyEvent f5 = key(WXK_F5);
                          window._keys(f5);
                          window._download(true);  // as Enter on a row does
                          wxCommandEvent enter(wxEVT_TEXT_ENTER, window.query->GetId());
                          enter.SetEventObject(window.query);
                          window.query->GetEventHandler()->ProcessEvent(enter);
                          EXPECT_EQ(server.requests().size(), asked);
                          EXPECT_TRUE(window.IsShown());
                          c.leave(window);
                          EXPECT_FALSE(window.IsShown()) << "the window left at once";
                          ended = window.GetReturnCode();
                          return ended;
                      }));
        EXPECT_EQ(ended, c.ended_with);
        const std::string status_before = status();
        // The transfer was cancelled: its ".part" file goes, nothing is kept,
        // and its late answer touches nothing.
        EXPECT_TRUE(run_events_until([&] { return part_files().empty(); }));
        run_events_until([] { return false; }, std::chrono::milliseconds(1500));
        EXPECT_FALSE(fs::exists(downloads() / "7_Sonata.musicxml"));
        EXPECT_THAT(part_files(), IsEmpty());
        EXPECT_EQ(status(), status_before);
        EXPECT_THAT(new_speech(), ElementsAre("Searching Orvessa. | orvessa", "60 scores found. Page 1 of 2. | orvessa",
                                              c.download ? "Downloading Sonata. | orvessa" : "Searching Orvessa. | orvessa"));
        EXPECT_EQ(inside(frame).document, nullptr);
        clock->advance(10.0);
    }
}

TEST_F(OrvessaDialogTest, ASearchTheServerTricklesEndsByItsDeadline) {
    close_frame();
    harness.catalogue_connection.request_timeout_seconds = 2.0;
    make_frame();
    server.answer({.body = std::string(100000, ' '), .trickle_every = std::chrono::milliseconds(300)});
    OrvessaDialog& window = open_dialog();
    MessageBoxSeen box;
    wxTEST_DIALOG(
        {
            window.search(1);
            // Far less than the hours the answer would take.
            EXPECT_TRUE(run_events_until([&] { return !window.busy; }, std::chrono::seconds(30)));
        },
        ExpectMessageBox(box));
    EXPECT_EQ(box.title, "Orvessa error");
    EXPECT_EQ(box.message, "The Orvessa request timed out.");
    EXPECT_TRUE(window.search_button->IsEnabled());
}

TEST_F(OrvessaDialogTest, DownloadOnlyKeepsTheDialogAndDownloadAndOpenLoadsTheScore) {
    const std::string score = test_support::read_file(fixture("sonata.musicxml"));
    server.script({{.body = page_body(1, 1, 2, TWO_SCORES)},
                   {.headers = {{"Content-Type", "application/octet-stream"},
                                {"Content-Disposition", R"(attachment; filename="Sonata.musicxml")"}},
                    .body = score}});
    wxCommandEvent event;
    wxTEST_DIALOG(frame->on_open_orvessa(event), ExpectDialog<OrvessaDialog>([&](OrvessaDialog& window) {
                      window.Show();
                      search_and_wait(window);
                      new_speech();
                      window._download(false);
                      run_events_until([&] { return !window.busy; });
                      EXPECT_TRUE(window.IsShown());
                      EXPECT_EQ(window.status->GetLabel(), "Downloaded Sonata.");
                      EXPECT_THAT(new_speech(),
                                  ElementsAre("Downloading Sonata. | orvessa", "Downloaded Sonata. | orvessa"));
                      EXPECT_EQ(window.selected_record()->id, 7);
                      EXPECT_TRUE(window.open_button->IsEnabled());
                      const std::size_t asked = server.requests().size();
                      window._download(true);
                      run_events_until([&] { return !window.busy; });
                      EXPECT_EQ(server.requests().size(), asked);  // already in the downloads folder
                      EXPECT_FALSE(window.IsShown());
                      return window.GetReturnCode();
                  }));
    EXPECT_TRUE(run_events_until([&] { return inside(frame).document != nullptr; }));
    EXPECT_EQ(inside(frame).document->path.filename(), "7_Sonata.musicxml");
    EXPECT_THAT(status(), ::testing::StartsWith("Loaded "));
    // "Loading …" is queued after the result the user waited for, not said over it.
    const std::vector<Announcement> history = inside(frame).speech->history();
    const auto loading = std::find_if(history.begin(), history.end(), [](const Announcement& said) {
        return said.text == "Loading 7_Sonata.musicxml.";
    });
    ASSERT_NE(loading, history.end());
    ASSERT_NE(loading, history.begin());
    EXPECT_EQ(std::prev(loading)->text, "Downloaded Sonata.");
    EXPECT_FALSE(loading->interrupt);
}

TEST_F(OrvessaDialogTest, WithoutAKeyEveryWayInRefusesAndOpensNothing) {
    const std::string refusal =
        "Orvessa is unavailable because this build has no valid API key. Place configure beside the application "
        "and set ORVESSA_API_KEY.";
    struct Way {
        std::string name;
        std::function<void()> run;
    };
    const std::vector<Way> ways = {
        {"menu", [&] { choose_menu_item("File", "Open Orvessa\u2026"); }},
        {"navigator key", [&] { press_letter('O', "CS"); }},
        {"palette", [&] {
             wxCommandEvent event;
             frame->run_command(COMMAND_PALETTE_ENTRIES.front().command, event);
         }},
    };
    for (const std::string& configured : {std::string(), std::string("ORVESSA_API_KEY=   \n")}) {
        write_key(configured);
        for (const Way& way : ways) {
            SCOPED_TRACE(way.name + (configured.empty() ? " no key" : " blank key"));
            clock->advance(10.0);
            new_speech();
            MessageBoxSeen box;
            wxTEST_DIALOG(way.run(), ExpectMessageBox(box));
            EXPECT_EQ(box.title, "Orvessa unavailable");
            EXPECT_EQ(box.message, refusal);
            EXPECT_TRUE(box.style & wxICON_ERROR);
            EXPECT_THAT(new_speech(), ElementsAre(refusal + " | orvessa"));
        }
    }
    write_key("ORVESSA_API_KEY=k3y-Secret\n");
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name + " with a key");
        wxTEST_DIALOG(way.run(), ExpectDialog<OrvessaDialog>([](OrvessaDialog&) { return wxID_CANCEL; }));
    }
    EXPECT_THAT(server.requests(), IsEmpty());
}

}  // namespace
}  // namespace brisel
