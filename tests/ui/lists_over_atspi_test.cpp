// Every list of rows a user reaches, read through AT-SPI as Orca reads it:
// the score library's results, the SoundFont manager's catalogue and the
// music reference window's categories, terms and related terms are each a
// table with its name, its columns and its rows, and the row the arrow keys
// move to is the selected one. Then the message boxes, which a screen reader
// announces by their own titles, the dialogs, read as dialogs, the texts that
// explain a control, read as its description, and who says an error shown in
// a box. Keys are typed for real on this test
// program's own display; the windows are read back over its own
// accessibility bus.
#include "brisel/foundations/paths.hpp"
#include "brisel/navigation/command_palette.hpp"
#include "brisel/ui/labelled_dialogs.hpp"
#include "brisel/ui/main_frame.hpp"
#include "brisel/ui/music_reference_window.hpp"
#include "brisel/ui/orvessa_dialog.hpp"
#include "brisel/ui/platform_accessibility.hpp"
#include "brisel/ui/readonly_text_window.hpp"
#include "brisel/ui/settings_dialogs.hpp"
#include "brisel/ui/soundfont_manager.hpp"
#include "support/catalogue_server.hpp"
#include "support/fake_time.hpp"
#include "support/score_builder.hpp"
#include "support/ui/dialog_expectations.hpp"
#include "support/ui/main_frame_fixture.hpp"
#include "support/ui/screen_reader_view.hpp"
#include "support/ui/wx_test_environment.hpp"

#include <gmock/gmock.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <fstream>

namespace test_support {
// This program's windows are published on an accessibility bus of its own.
void before_toolkit_starts(const std::string& display) { read_windows_over_atspi(display); }
}  // namespace test_support

namespace brisel {
namespace {
using test_support::inside;

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::AnyOf;
using ::testing::ElementsAre;
using test_support::read_table;
using test_support::run_events_until;

// GTK's tree view is read as a table ("tree table" where its rows could nest).
const auto TABLE_ROLE = AnyOf("table", "tree table");

// When the table was not found, the JSON is not an object, and indexing it by key would throw. An
// empty list comes back instead, so the comparison that follows fails with a readable difference.
// An absent table and a table without rows therefore look alike here, and the caller has to check
// is_object() where the two must be told apart.
std::vector<std::vector<std::string>> rows_of(const json& table) {
    std::vector<std::vector<std::string>> rows;
    if (!table.is_object()) return rows;
    for (const json& row : table["rows"]) rows.push_back(row.get<std::vector<std::string>>());
    return rows;
}

// The selection is a list of zero-based row numbers. Comparing it with ElementsAre(1) therefore
// also checks that no second row is selected along with row 1.
std::vector<int> selected_of(const json& table) {
    return table.is_object() ? table["selected"].get<std::vector<int>>() : std::vector<int>{};
}

// Gives the column titles in the order the table reports them, or none when the table was not
// found, for the same reason as in rows_of().
std::vector<std::string> columns_of(const json& table) {
    return table.is_object() ? table["columns"].get<std::vector<std::string>>() : std::vector<std::string>{};
}

// The list has the keyboard focus on this display, which has no window
// manager to give it.
void focus(wxWindow& top, wxWindow& control) {
    // The window is raised first, then focus is asked for again on each pass of the wait, because
    // a single request may come before the window can take it. A failed assertion here ends only
    // this helper: the failure is recorded and the calling test goes on.
    top.Raise();
    ASSERT_TRUE(run_events_until([&] {
        control.SetFocus();
        return wxWindow::FindFocus() == &control;
    }));
}

// Arrow keys typed for real into the focused list.
void press_down() {
    // The simulated key goes to whichever control holds the keyboard focus, so focus() has to come
    // first. The key arrives as an ordinary event some time later, which is why the tests wait for
    // the new selection instead of reading it straight away.
    wxUIActionSimulator keys;
    keys.Char(WXK_DOWN);
}

// Small enough to work out the expected tables by hand. The entries are out of alphabetical order,
// so the terms list has to sort them. "accent" points to one related term that has an entry of its
// own, and "forte" has no see_also, which gives the tests a related list that becomes empty.
constexpr std::string_view SMALL_DICTIONARY = R"({"entries": [
  {"term": "staccato", "category": "Articulation", "definition": "Short and detached.", "see_also": ["accent", "spiccato"]},
  {"term": "accent", "category": "Articulation", "definition": "Played with emphasis.", "see_also": ["staccato"]},
  {"term": "forte", "category": "Dynamics", "definition": "Loud."}
]})";

// Builds the main frame against a local catalogue server, a temporary application directory and a
// clock the test moves by hand. Tests put the windows they open into the shared list of dialogs,
// and TearDown() destroys them from there.
class ListsOverAtspiTest : public test_support::MainFrameTest {
protected:
    void SetUp() override {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the directory is put to use and the frame is built.
        std::ofstream(application.path() / "configure", std::ios::binary) << "ORVESSA_API_KEY=k3y\n";
        paths::set_application_directory_for_testing(application.path());
        // Requests go to the local server, whose certificate is checked against the test
        // certificates' own authority file. The harness gets its connection and clock before
        // make_frame(), so that the frame is built with them.
        harness.catalogue_connection = {server.url(), test_support::test_certificates().ca_file().string()};
        harness.clock = clock;
        make_frame();
        // As the program does when it starts: closed windows answer as defunct.
        platform_accessibility::mend_defunct_state_sets();
    }
    void TearDown() override {
        // The dialogs are children of the frame, so they go before the base class tears it down.
        // Destroy() on a top-level window only schedules the deletion, and running the pending
        // events lets it happen while the server, the clock and the frame still exist.
        for (wxDialog* dialog : dialogs) dialog->Destroy();
        test_support::run_pending_events();
        test_support::MainFrameTest::TearDown();
        // The application directory is set for the whole process, so it is put back to an empty
        // path. Otherwise the next test would start with this test's temporary directory.
        paths::set_application_directory_for_testing({});
    }

    // Members are constructed in the order they are declared and destroyed in reverse, so this one
    // is in place before the server starts and stays until after the server has gone.
    test_support::NoProxy no_proxy;
    test_support::CatalogueServer server{test_support::test_certificates()};
    test_support::TempDir application;
    std::shared_ptr<test_support::ManualClock> clock = std::make_shared<test_support::ManualClock>();
    // Plain pointers, since wxWidgets windows are ended with Destroy() and not with delete. A test
    // adds its window as soon as it is made, so a failed assertion that leaves the test early
    // still gets the window destroyed.
    std::vector<wxDialog*> dialogs;
};

TEST_F(ListsOverAtspiTest, TheScoreLibrarysResultsAreATableWhoseSelectionFollowsTheArrowKeys) {
    // The answer has to be set before search() asks for it. The first record has an empty composer
    // and empty tracks, which the table must show as "Unknown" and "Not specified". The ratings
    // 4.0 and 4.25 must read "4" and "4.25", with no needless decimals.
    server.answer({.body = R"({"ok":true,"data":[)"
                           R"({"id":7,"title":"Sonata","composer":"","tracks":"","rating":4.0},)"
                           R"({"id":8,"title":"Etude","composer":"Chopin","tracks":"Piano","rating":4.25}],)"
                           R"("meta":{"page":1,"pages":1,"total":2}})"});
    auto* window = new OrvessaDialog(*frame, frame->_orvessa_context());
    dialogs.push_back(window);
    window->Show();
    window->search(1);
    // Both conditions are needed: a search that failed also stops being busy, and records alone do
    // not show that the search has finished. The long limit leaves room for a real request over a
    // secure connection.
    ASSERT_TRUE(run_events_until([&] { return !window->busy && !window->records.empty(); }, std::chrono::seconds(60)));

    const std::string name = "Score search results: Title, Composer, Instrumentation and Rating";
    json table = read_table(name, [](const json& found) { return found["rows"].size() == 2; });
    ASSERT_TRUE(table.is_object()) << "no table named " << name;
    EXPECT_THAT(table["role"].get<std::string>(), TABLE_ROLE);
    EXPECT_THAT(columns_of(table), ElementsAre("Title", "Composer", "Instrumentation", "Rating"));
    EXPECT_THAT(rows_of(table), ElementsAre(ElementsAre("Sonata", "Unknown", "Not specified", "4"),
                                            ElementsAre("Etude", "Chopin", "Piano", "4.25")));
    // No key has been pressed yet, so the window itself must have selected the first row. That is
    // also the starting point from which one Down reaches row 1.
    EXPECT_THAT(selected_of(table), ElementsAre(0));

    focus(*window, *window->results);
    press_down();
    table = read_table(name, [](const json& found) { return found["selected"] == json::array({1}); });
    EXPECT_THAT(selected_of(table), ElementsAre(1));
    // The window follows the row the user moved to.
    EXPECT_TRUE(run_events_until([&] { return window->selected_record() && window->selected_record()->id == 8; }));
    // Row 1 of the table stands for records[1], the "Etude" with id 8. The details are compared
    // only after the window has taken up the new selection, since the selection read over the bus
    // may change before the window has handled it.
    EXPECT_EQ(window->details->GetValue().utf8_string(), window->records[1].details_text());
}

TEST_F(ListsOverAtspiTest, TheSoundFontCatalogueIsATableWhoseSelectionFollowsTheArrowKeys) {
    // The first entry has every optional field and the second leaves out size, recommended and
    // licence. A size of 1536 bytes is 1536 / 1024 = 1.5, shown as "1.5 KB", while a missing size
    // or licence gives an empty cell. "recommended" adds its word to the status after a semicolon.
    server.answer({.body = R"({"ok":true,"data":[)"
                           R"({"id":"grand","name":"Grand Piano","version":"2.0","size":1536,"available":true,)"
                           R"("recommended":true,"licence":"CC-BY"},)"
                           R"({"id":"organ","name":"Old Organ","version":"1","available":false}]})"});
    auto* window = new SoundFontManagerDialog(*frame, frame->_soundfont_manager_context());
    dialogs.push_back(window);
    window->Show();
    // Nothing here asks for the catalogue: the window fetches it by itself, so the test just waits
    // for the records.
    ASSERT_TRUE(run_events_until([&] { return !window->records.empty(); }, std::chrono::seconds(60)));

    const std::string name = "SoundFonts: Name, Version, Status, Size and Licence";
    json table = read_table(name, [](const json& found) { return found["rows"].size() == 2; });
    ASSERT_TRUE(table.is_object()) << "no table named " << name;
    EXPECT_THAT(table["role"].get<std::string>(), TABLE_ROLE);
    EXPECT_THAT(columns_of(table), ElementsAre("Name", "Version", "Status", "Size", "Licence"));
    EXPECT_THAT(rows_of(table), ElementsAre(ElementsAre("Grand Piano", "2.0", "Available; recommended", "1.5 KB", "CC-BY"),
                                            ElementsAre("Old Organ", "1", "Unavailable", "", "")));
    EXPECT_THAT(selected_of(table), ElementsAre(0));

    focus(*window, *window->results);
    press_down();
    table = read_table(name, [](const json& found) { return found["selected"] == json::array({1}); });
    EXPECT_THAT(selected_of(table), ElementsAre(1));
    EXPECT_TRUE(run_events_until([&] { return window->_selected_record() && window->_selected_record()->id == "organ"; }));
    EXPECT_THAT(window->details->GetValue().utf8_string(), ::testing::StartsWith("Old Organ\n"));
    // "organ" is marked as not available, so the button must be off once it is selected. The check
    // comes after the wait for the selected record, or it might still see the button's state for
    // "Grand Piano".
    EXPECT_FALSE(window->download_button->IsEnabled());
}

TEST_F(ListsOverAtspiTest, TheMusicReferencesThreeListsAreTablesWhoseSelectionFollowsTheArrowKeys) {
    const MusicDictionary dictionary = MusicDictionary::parse(SMALL_DICTIONARY);
    auto* window = new MusicReferenceWindow(frame, dictionary, *inside(frame).speech, nullptr);
    dialogs.push_back(window);
    window->Show();
    struct List {
        std::string name;
        std::vector<std::string> columns;
        std::vector<std::vector<std::string>> rows;
    };
    // Worked out from the small dictionary: three entries in all, two under Articulation and one
    // under Dynamics, with the terms in alphabetical order. The first term, "accent", is the
    // current one at the start, so the related list holds its single see_also, "staccato".
    const std::vector<List> lists = {
        {"Music-reference categories",
         {"Category", "Terms"},
         {{"All terms", "3"}, {"Articulation", "2"}, {"Dynamics", "1"}}},
        {"Music-reference terms",
         {"Term", "Category"},
         {{"accent", "Articulation"}, {"forte", "Dynamics"}, {"staccato", "Articulation"}}},
        {"See also related music-reference terms", {"Related term"}, {{"staccato"}}},
    };
    // The three tables are read before any key is typed, because moving in the terms list changes
    // the related terms.
    for (const List& list : lists) {
        SCOPED_TRACE(list.name);
        const json table = read_table(list.name, [&](const json& found) { return rows_of(found) == list.rows; });
        ASSERT_TRUE(table.is_object()) << "no table named " << list.name;
        EXPECT_THAT(table["role"].get<std::string>(), TABLE_ROLE);
        EXPECT_EQ(columns_of(table), list.columns);
        EXPECT_EQ(rows_of(table), list.rows);
    }

    // Down in the terms moves to "forte", and the definition and the related
    // terms follow it.
    focus(*window, *window->term_list);
    press_down();
    const json terms =
        read_table("Music-reference terms", [](const json& found) { return found["selected"] == json::array({1}); });
    EXPECT_THAT(selected_of(terms), ElementsAre(1));
    // "forte" has no see_also, so the related list must go from one row to none. The predicate
    // waits for that change, which follows the move in the terms list.
    const json related = read_table("See also related music-reference terms",
                                    [](const json& found) { return rows_of(found).empty(); });
    EXPECT_THAT(rows_of(related), ::testing::IsEmpty());
    EXPECT_EQ(window->definition->GetValue().utf8_string(), "forte. Loud.");

    // Down in the categories selects a row and changes nothing else.
    focus(*window, *window->category_list);
    press_down();
    const json categories = read_table("Music-reference categories",
                                       [](const json& found) { return found["selected"] == json::array({1}); });
    EXPECT_THAT(selected_of(categories), ElementsAre(1));
    // The selected category, Articulation, has two terms. A count that stays at 3 shows that
    // moving to a category does not filter the terms by itself.
    EXPECT_EQ(window->term_list->GetItemCount(), 3);
}

TEST_F(ListsOverAtspiTest, AMessageBoxIsAnnouncedByItsOwnTitle) {
    platform_accessibility::name_message_boxes_by_title();
    struct Box {
        std::string title;
        long style;
    };
    // The styles cover error, information and question boxes, with one button and with two, and
    // each kind must be read as an alert under its own title.
    const std::vector<Box> boxes = {
        {"Open failed", wxOK | wxICON_ERROR},
        {"Playback unavailable", wxOK | wxICON_INFORMATION},
        {"SoundFont error", wxOK | wxICON_ERROR},
        {"Orvessa error", wxOK | wxICON_ERROR},
        {"Remove SoundFont", wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION},
    };
    for (const Box& box : boxes) {
        SCOPED_TRACE(box.title);
        // Filled in by the function queued below, which runs inside the message box's own event
        // loop. Capturing it by reference works because wxMessageBox() does not return until the
        // box has been answered, so the variable is still there.
        json found;
        // Read while the box is up, then answered, from inside its own modal run.
        frame->CallAfter([&] {
            found = test_support::read_object("alert", box.title);
            // GTK hands over a list that the caller frees, while the windows in it stay GTK's own.
            // That is why g_list_free() is enough below and no window is released.
            GList* windows = gtk_window_list_toplevels();
            for (GList* at = windows; at; at = at->next) {
                // The main frame and other windows are in the list too, so only visible message
                // dialogs are answered. The response is sent to the dialog directly and not
                // through a button, so it also closes the boxes that have just an OK button. This
                // runs even when the alert was not found; otherwise the box would stay open and
                // the test would hang.
                if (GTK_IS_MESSAGE_DIALOG(at->data) && gtk_widget_get_visible(GTK_WIDGET(at->data)))
                    gtk_dialog_response(GTK_DIALOG(at->data), GTK_RESPONSE_NO);
            }
            g_list_free(windows);
        });
        // Blocks until the queued function has read and answered the box. The answer itself does
        // not matter here, so the return value is dropped.
        wxMessageBox("What went wrong, in words.", wxString::FromUTF8(box.title), box.style, frame);
        ASSERT_TRUE(found.is_object()) << "no alert named " << box.title;
        EXPECT_EQ(found["name"], box.title);
    }
}

// --- Dialogs, descriptions and errors in boxes ---

TEST_F(ListsOverAtspiTest, TheProgramsWindowsAreReadAsDialogsByTheirTitles) {
    const std::string prompt(COMMAND_PALETTE_PROMPT);
    const MusicDictionary dictionary = MusicDictionary::parse(SMALL_DICTIONARY);
    std::vector<std::pair<std::string, wxDialog*>> windows = {
        {"Command palette", new LabelledChoiceDialog(frame, {.title = "Command palette",
                                                             .prompt = prompt,
                                                             .field_label = "Available commands",
                                                             .control_name = "Command palette commands",
                                                             .choices = {"Find in score", "Find next"}})},
        {"Keyboard commands", new ReadonlyTextWindow(frame, text_dialog_layout("Keyboard commands", "Keyboard commands"),
                                                     keyboard_help_text())},
        {"Live Braille music settings", new LiveBrailleSettingsDialog(frame, Preferences{})},
        {"Music Reference", new MusicReferenceWindow(frame, dictionary, *inside(frame).speech, nullptr)},
    };
    // Show() is used and not ShowModal(), so the call returns at once and the four windows are
    // open together. Each must then be found by its own title among the others.
    for (const auto& [title, window] : windows) {
        dialogs.push_back(window);
        window->Show();
    }
    for (const auto& [title, window] : windows) {
        SCOPED_TRACE(title);
        const json found = test_support::read_object("dialog", title);
        ASSERT_TRUE(found.is_object()) << "no dialog named " << title;
        EXPECT_EQ(found["name"], title);
    }
    // The text window's panel says "panel" once, after its name.
    EXPECT_TRUE(test_support::read_object("panel", "Keyboard commands").is_object());
}

TEST_F(ListsOverAtspiTest, IntroductionsPromptsAndHintsAreTheDescriptionsOfTheControlsTheyExplain) {
    // The field label, not the control name, is what the table below expects to be read: "Playback
    // &speeds:" becomes "Playback speeds", without the mnemonic mark and the colon. The control
    // name is deliberately different text, so a mix-up of the two would show.
    auto* palette = new LabelledChoiceDialog(frame, {.title = "Playback speed",
                                                     .prompt = "Choose how fast the score plays.",
                                                     .field_label = "Playback &speeds:",
                                                     .control_name = "Playback speed choices",
                                                     .choices = {"50%", "100%"}});
    auto* find = new LabelledTextEntryDialog(frame, {.title = "Find in score",
                                                     .prompt = "Enter a pitch, rest, chord, or other score text.",
                                                     .field_label = "Search &text:",
                                                     .control_name = "Find text"});
    auto* settings = new LiveBrailleSettingsDialog(frame, Preferences{});
    // The three pointers have different types, so the vector's element type is written out to
    // bring them to their common base class.
    for (wxDialog* window : std::vector<wxDialog*>{palette, find, settings}) {
        dialogs.push_back(window);
        window->Show();
    }
    const struct {
        std::string role, name, description;
    } cases[] = {
        // GTK's list box is a tree view, a table to AT-SPI.
        {"table", "Playback speeds", "Choose how fast the score plays."},
        {"text", "Search text", "Enter a pitch, rest, chord, or other score text."},
        {"check box", "Enable live Braille music while navigating",
         "Send a rolling Braille music viewport to the active screen reader as you navigate the score."},
        {"spin button", "Refresh Braille display every", "seconds. Use 0 for navigation changes only."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The control is looked up by role and name, and its description is compared afterwards. A
        // wrong description thus shows up as a difference between two texts, not as a control that
        // could not be found.
        const json found = test_support::read_object(c.role, c.name);
        ASSERT_TRUE(found.is_object()) << "no " << c.role << " named " << c.name;
        EXPECT_EQ(found["description"], c.description);
    }
}

TEST_F(ListsOverAtspiTest, TheSoundFontWindowsStatusIsAStatusBarAndShiftTabLeavesItsListWithoutAHeaderStop) {
    server.answer({.body = R"({"ok":true,"data":[{"id":"grand","name":"Grand Piano","available":true},)"
                           R"({"id":"organ","name":"Old Organ","available":false}]})"});
    auto* window = new SoundFontManagerDialog(*frame, frame->_soundfont_manager_context());
    dialogs.push_back(window);
    window->Show();
    ASSERT_TRUE(run_events_until([&] { return !window->busy && !window->records.empty(); }, std::chrono::seconds(60)));
    // The count takes in both entries of the answer, including the one that is not available. The
    // wait above also asks for busy to be false, so that the line is read after loading has ended.
    const json status = test_support::read_object("status bar", "2 curated SoundFonts.");
    ASSERT_TRUE(status.is_object()) << "the status line is read as the window's status bar";

    // Shift+Tab from the rows goes to another control, never to a column
    // header that Tab cannot reach.
    focus(*window, *window->results);
    wxUIActionSimulator keys;
    keys.Char(WXK_TAB, wxMOD_SHIFT);
    // A null focus does not count as having left the list: the focus must have arrived at another
    // window that wxWidgets knows.
    EXPECT_TRUE(run_events_until([&] {
        wxWindow* focused = wxWindow::FindFocus();
        return focused && focused != window->results;
    })) << "the focus stayed in the list: on a column header";
}

// The switch a screen reader turns on while it runs, on this program's bus.
void set_screen_reader_enabled(bool enabled) {
    // Sets the ScreenReaderEnabled property of org.a11y.Status over D-Bus. The call is synchronous
    // and waits at most 10000 milliseconds, so after a successful return the switch is already in
    // its new position.
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    ASSERT_NE(bus, nullptr) << (error ? error->message : "");
    // "(ssv)" packs the interface, the property and the value wrapped in a variant. The call takes
    // over these newly made arguments, so they are not released here, but the answer belongs to
    // the caller.
    GVariant* answer = g_dbus_connection_call_sync(
        bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
        g_variant_new("(ssv)", "org.a11y.Status", "ScreenReaderEnabled", g_variant_new_boolean(enabled)), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    // An expectation and not an assertion, so that a failed call still reaches the lines that
    // release the error and the bus connection.
    EXPECT_NE(answer, nullptr) << (error ? error->message : "");
    if (answer) g_variant_unref(answer);
    g_clear_error(&error);
    g_object_unref(bus);
}

// A screen reader reads a box as it appears; the program says it only when
// none runs, so the user hears it once either way.
TEST_F(ListsOverAtspiTest, AnErrorInABoxIsSpokenByTheProgramOnlyWhenNoScreenReaderRuns) {
    harness.synthesizer->behaviour.soundfont_id = -1;  // the SoundFont does not load
    const fs::path chosen = application.path() / "notes.sf2";
    test_support::write_file(chosen, "These are my notes, not a SoundFont.");
    // The third round checks that the program speaks again once the screen reader has gone, so it
    // must look at the switch anew and not keep an earlier answer. Ending on false also leaves the
    // switch off for tests that run later on the same bus.
    for (const bool screen_reader : {false, true, false}) {
        SCOPED_TRACE(screen_reader ? "a screen reader runs" : "no screen reader");
        // A failed assertion inside the helper would only leave the helper. The wrapper turns it
        // into an end to this test, which means nothing without the switch.
        ASSERT_NO_FATAL_FAILURE(set_screen_reader_enabled(screen_reader));
        EXPECT_EQ(platform_accessibility::screen_reader_running(), screen_reader);
        clock->advance(10.0);
        // The result is thrown away on purpose: it clears what was said before, so the later call
        // returns just what choosing the SoundFont caused.
        new_speech();
        test_support::MessageBoxSeen box;
        // The macro's hook answers the modal box in place of a user and notes its title and text
        // in "box". Without it, choose_soundfont() would wait for someone to close the box.
        wxTEST_DIALOG(choose_soundfont(chosen), test_support::ExpectMessageBox(box));
        EXPECT_EQ(box.title, "SoundFont error");
        EXPECT_THAT(box.message, ::testing::StartsWith("The SoundFont could not be loaded.\n\n"));
        const std::vector<std::string> said = new_speech();
        if (screen_reader) {
            EXPECT_THAT(said, ::testing::IsEmpty()) << "the screen reader reads the box";
        } else {
            // Exactly one utterance is expected. The box separates its first sentence from the
            // rest with a blank line, and the spoken form has a single space there.
            EXPECT_THAT(said, ElementsAre(::testing::StartsWith("The SoundFont could not be loaded. ")));
        }
    }
}

}  // namespace
}  // namespace brisel
