// Every dialog of the program as a screen reader reads it: the controls the
// Tab key reaches, in that order, each read by the label a sighted user sees
// beside it or on it (its "labelled by" relation, else its own name). Each
// dialog is shown through a real modal loop, in which the toolkit builds its
// tab order and ties its static texts to controls.
#include "brisel/foundations/paths.hpp"
#include "brisel/ui/dialog_building.hpp"
#include "brisel/ui/labelled_dialogs.hpp"
#include "brisel/ui/main_frame.hpp"
#include "brisel/ui/music_reference_window.hpp"
#include "brisel/ui/orvessa_dialog.hpp"
#include "brisel/ui/practice_session_dialog.hpp"
#include "brisel/ui/readonly_text_window.hpp"
#include "brisel/ui/settings_dialogs.hpp"
#include "brisel/ui/soundfont_manager.hpp"
#include "brisel/ui/storage_manager.hpp"
#include "brisel/ui/system_diagnostics.hpp"
#include "support/catalogue_server.hpp"
#include "support/ui/atk_queries.hpp"
#include "support/ui/main_frame_fixture.hpp"
#include "support/ui/modal_loop.hpp"
#include "support/ui/wx_test_environment.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <wx/control.h>
#include <wx/stattext.h>

#include <functional>
#include <memory>

namespace brisel {
namespace {
using test_support::inside;

// The controls inside `window` that Tab reaches, in tab order: panels and
// splitters are passed through, controls are stops.
void collect_tab_stops(wxWindow& window, std::vector<wxWindow*>& stops) {
    for (wxWindow* child : window.GetChildren()) {
        if (child->IsTopLevel() || !child->IsShown()) continue;
        if (!dynamic_cast<wxControl*>(child) && !child->GetChildren().empty()) {
            collect_tab_stops(*child, stops);
        } else if (child->CanAcceptFocusFromKeyboard()) {
            stops.push_back(child);
        }
    }
}

// What the screen reader reads as each control's label, in tab order.
std::vector<std::string> read_tab_stops(wxDialog& dialog) {
    std::vector<wxWindow*> stops;
    collect_tab_stops(dialog, stops);
    std::vector<std::string> labels;
    for (wxWindow* stop : stops) labels.push_back(test_support::atk_effective_label(*stop));
    return labels;
}

struct DialogCase {
    std::string name;
    std::function<wxDialog*(MainFrame&)> make;
    // The visible label of each control Tab reaches, in tab order.
    std::vector<std::string> labels;
};

class DialogLabelsTest : public test_support::MainFrameTest {
protected:
    // Shows the dialog modally and reads its tab stops, once `ready` holds
    // (a catalogue window waits for its first answer).
    static std::vector<std::string> read_shown(wxDialog& dialog, const std::function<bool()>& ready = {}) {
        DialogDestroyer destroyer{&dialog};
        std::vector<std::string> read;
        test_support::show_modal_and(dialog, [&] {
            if (ready) {
                EXPECT_TRUE(test_support::run_events_until(ready, std::chrono::seconds(60)));
            }
            test_support::run_pending_events();
            read = read_tab_stops(dialog);
            dialog.EndModal(wxID_CANCEL);
        });
        return read;
    }
};

TEST_F(DialogLabelsTest, EveryControlTabReachesIsReadByItsOwnVisibleLabel) {
    MainFrame& window = make_frame();
    const std::vector<DialogCase> cases = {
        {"live Braille settings",
         [](MainFrame& frame) { return new LiveBrailleSettingsDialog(&frame, Preferences{}); },
         {"Enable live Braille music while navigating", "Braille display width in cells:",
          "Include previous and next measures for rolling context", "Refresh Braille display every:", "OK", "Cancel"}},
        {"MIDI devices", [](MainFrame& frame) { return new MidiDevicesDialog(&frame, frame._midi_devices_context()); },
         {"MIDI input device", "Speak played notes and chords",
          "Teacher mode: compare playing with the current score item", "Live instrument", "OK", "Cancel"}},
        {"text entry",
         [](MainFrame& frame) {
             return new LabelledTextEntryDialog(&frame, {.title = "Find", .prompt = "Find text in the score.",
                                                         .field_label = "&Search terms:", .control_name = "search"});
         },
         {"Search terms:", "OK", "Cancel"}},
        {"choice",
         [](MainFrame& frame) {
             return new LabelledChoiceDialog(&frame, {.title = "Go to", .prompt = "Choose a bookmark.",
                                                      .field_label = "&Bookmarks:", .control_name = "bookmarks",
                                                      .choices = {"one", "two"}});
         },
         {"Bookmarks:", "OK", "Cancel"}},
        {"practice session", [](MainFrame& frame) { return new PracticeSessionDialog(&frame, inside(frame).preferences, std::nullopt); },
         {"Practice scope", "Practice mode", "Start from the current score position", "Start", "Cancel"}},
        {"read-only text",
         [](MainFrame& frame) {
             return new ReadonlyTextWindow(&frame, readonly_text_layout("Score statistics", "Score statistics"),
                                           "Notes: 5");
         },
         {"Score statistics", "Close"}},
        {"storage manager", [](MainFrame& frame) { return new StorageManagerDialog(frame, frame._storage_manager_context()); },
         {"Storage usage and health", "Refresh", "Clean temporary files", "Clean logs", "Compact databases",
          "Delete downloaded scores", "Delete downloaded SoundFonts", "Close"}},
        {"diagnostics", [](MainFrame& frame) { return new SystemDiagnosticsDialog(frame, frame._diagnostics_context()); },
         {"System diagnostics report", "Refresh", "Copy report", "Open Storage Manager", "Close"}},
        {"score library", [](MainFrame& frame) { return new OrvessaDialog(frame, frame._orvessa_context()); },
         {"Search terms:", "Composer:", "Instrument:", "Genre or tag:", "Search",
          "Score search results: Title, Composer, Instrumentation and Rating", "Selected score details", "Close"}},
        {"music reference",
         [](MainFrame& frame) {
             return new MusicReferenceWindow(&frame, music_dictionary::reference(), *inside(frame).speech, nullptr);
         },
         {"Search or filter terms:", "Categories:", "Terms:", "Definition:", "See also:", "Close"}},
    };
    for (const DialogCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_shown(*c.make(window)), c.labels);
    }
}

// The SoundFont library loads its catalogue as it opens: a local stand-in
// for the catalogue service answers with one SoundFont.
TEST_F(DialogLabelsTest, TheSoundFontLibraryIsReadByItsVisibleLabelsToo) {
    test_support::NoProxy no_proxy;
    test_support::TempDir application;
    test_support::write_file(application / "configure", "ORVESSA_API_KEY=k3y-Secret\n");
    paths::set_application_directory_for_testing(application.path());
    struct Restore {
        ~Restore() { paths::set_application_directory_for_testing({}); }
    } restore;
    test_support::CatalogueServer server{test_support::test_certificates()};
    server.answer({.body = R"({"ok":true,"data":[{"id":"grand","name":"Grand Piano","version":"2.0",)"
                           R"("filename":"Grand Piano","size":1536,"available":true,"licence":"CC-BY",)"
                           R"("homepage":"https://example.org/grand"}]})"});
    harness.catalogue_connection = {server.url(), test_support::test_certificates().ca_file().string(), 120.0, 1.0};
    MainFrame& window = make_frame();

    auto* dialog = new SoundFontManagerDialog(window, window._soundfont_manager_context());
    const auto answered = [dialog] {
        return dialog->status->GetLabel() != wxString::FromUTF8("Loading curated SoundFonts\u2026");
    };
    // The buttons for a SoundFont not yet downloaded are the only ones enabled.
    EXPECT_EQ(read_shown(*dialog, answered),
              (std::vector<std::string>{"SoundFonts: Name, Version, Status, Size and Licence", "Selected SoundFont details",
                                        "Download", "Publisher page", "Close"}));
}

}  // namespace
}  // namespace brisel
