// The SoundFont manager against a local HTTPS stand-in for the catalogue
// service, inside a main window built from recording fakes (or the real
// FluidSynth rendering into a WAV file), with a "configure" holding a key:
// the rows and their states, the keys, download, preview, set as default,
// remove, the publisher page, failures, a late answer after closing, and the
// opener's refusal without a key.
#include "brisel/foundations/paths.hpp"
#include "brisel/navigation/command_palette.hpp"
#include "brisel/ui/main_frame.hpp"
#include "brisel/ui/report_list.hpp"
#include "brisel/ui/soundfont_manager.hpp"
#include "support/catalogue_server.hpp"
#include "support/fake_time.hpp"
#include "support/ui/atk_queries.hpp"
#include "support/ui/dialog_expectations.hpp"
#include "support/ui/list_rows.hpp"
#include "support/ui/main_frame_fixture.hpp"
#include "support/ui/modal_loop.hpp"
#include "support/ui/wx_test_environment.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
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

const fs::path TIMGM6MB = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr std::chrono::seconds NETWORK_WAIT{60};

// Enough of a SoundFont for the recording synthesizer, which loads any file.
void write_fake_soundfont(const fs::path& path) {
    std::string bytes = "RIFF\x10\x00\x00\x00sfbk";
    bytes.resize(2048, '\0');
    test_support::write_file(path, bytes);
}

std::string catalogue(const std::string& records) { return R"({"ok":true,"data":[)" + records + "]}"; }

const std::string GRAND = R"({"id":"grand","name":"Grand Piano","version":"2.0","filename":"Grand Piano",)"
                          R"("size":1536,"available":true,"recommended":true,"licence":"CC-BY",)"
                          R"("homepage":"https://example.org/grand"})";
const std::string ORGAN = R"({"id":"organ","name":"Old Organ","version":"1","available":false,)"
                          R"("homepage":"file:///etc/passwd"})";
const std::string STRINGS = R"({"id":"GM-Pro","name":"GM Pro","filename":"GM-Pro-2.sf2","size":5497558138880,)"
                            R"("available":true})";
const std::string VICTIM = R"({"id":"../victim","name":"Victim","available":true})";

std::vector<std::vector<std::string>> rows(const wxDataViewListCtrl& list) { return test_support::list_rows(list); }

wxKeyEvent key(int code) {
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = code;
    return event;
}

int selected_row(const wxDataViewListCtrl& list) { return brisel::selected_row(list); }

// The loudest sample of a 16-bit WAV file written so far, as a fraction of full scale.
double loudest_sample(const fs::path& wav) {
    const std::string bytes = test_support::read_file(wav);
    int loudest = 0;
    for (std::size_t at = 44; at + 1 < bytes.size(); at += 2) {
        const auto sample = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[at]) |
                                                      (static_cast<unsigned char>(bytes[at + 1]) << 8));
        loudest = std::max(loudest, std::abs(static_cast<int>(sample)));
    }
    return loudest / 32768.0;
}

class SoundFontManagerTest : public test_support::MainFrameTest {
protected:
    void SetUp() override {
        write_key("ORVESSA_API_KEY=k3y-Secret\n");
        paths::set_application_directory_for_testing(application.path());
        harness.catalogue_connection = {server.url(), test_support::test_certificates().ca_file().string(), 120.0, 1.0};
        harness.clock = clock;
    }
    void TearDown() override {
        if (dialog) dialog->Destroy();
        test_support::run_pending_events();
        test_support::MainFrameTest::TearDown();
        paths::set_application_directory_for_testing({});
    }

    void write_key(const std::string& contents) const {
        std::ofstream(application.path() / "configure", std::ios::binary) << contents;
    }
    fs::path soundfonts() const { return roaming.path() / "Bexmoor/Lirovel/soundfonts"; }
    std::vector<fs::path> part_files() const {
        std::vector<fs::path> found;
        std::error_code error;
        for (fs::directory_iterator entries(soundfonts(), error), end; !error && entries != end; entries.increment(error)) {
            if (entries->path().extension() == ".part") found.push_back(entries->path());
        }
        return found;
    }

    // The window shown without a modal run, as the opener would build it,
    // once its first catalogue answer has been shown.
    SoundFontManagerDialog& open_dialog() {
        if (!frame) make_frame();
        dialog = new SoundFontManagerDialog(*frame, frame->_soundfont_manager_context());
        dialog->Show();
        EXPECT_TRUE(run_events_until([&] { return dialog->status->GetLabel() != wxString::FromUTF8("Loading curated SoundFonts\u2026"); },
                                     NETWORK_WAIT));
        return *dialog;
    }
    void wait_idle(SoundFontManagerDialog& window) {
        ASSERT_TRUE(run_events_until([&] { return !window.busy; }, NETWORK_WAIT));
    }
    void select(SoundFontManagerDialog& window, long row) {
        // The toolkit reports only the user's own selections; the window's
        // answer to one is run here (the keys themselves are typed in
        // lists_over_atspi_test.cpp).
        brisel::select_row(*window.results, static_cast<int>(row));
        window._selected();
        test_support::run_pending_events();
    }
    // From the next frame on, a new recording synthesizer, counting from synthesizer 1 again.
    void fresh_synthesizer() {
        harness.synthesizer = std::make_shared<playback_test::RecordingEngine>();
        harness.player_engine = harness.synthesizer;
    }
    // The synthesizer's SoundFont loads from now on wait at the gate returned.
    std::shared_ptr<playback_test::LoadGate> hold_loads() {
        auto gate = std::make_shared<playback_test::LoadGate>();
        harness.synthesizer->behaviour.load_gate = gate;
        return gate;
    }
    void close_dialog_and_frame() {
        dialog->Destroy();
        dialog = nullptr;
        close_frame();
    }
    std::vector<bool> enabled(const SoundFontManagerDialog& window) const {
        return {window.download_button->IsEnabled(), window.preview_button->IsEnabled(),
                window.default_button->IsEnabled(), window.remove_button->IsEnabled(),
                window.homepage_button->IsEnabled()};
    }

    test_support::NoProxy no_proxy;
    test_support::CatalogueServer server{test_support::test_certificates()};
    test_support::TempDir application;
    std::shared_ptr<test_support::ManualClock> clock = std::make_shared<test_support::ManualClock>();
    SoundFontManagerDialog* dialog = nullptr;
};

TEST_F(SoundFontManagerTest, RowsShowEachRecordsStateAndTheFirstIsSelected) {
    // "GM Pro" is found by its id's prefix; "Victim" names a file beside the
    // folder, which must not count as installed.
    fs::create_directories(soundfonts());
    write_fake_soundfont(soundfonts() / "gm-pro_b.sf2");
    write_fake_soundfont(soundfonts() / "GM-Pro_a.sf2");
    write_fake_soundfont(soundfonts().parent_path() / "victim.sf2");
    server.answer({.body = catalogue(GRAND + "," + ORGAN + "," + STRINGS + "," + VICTIM)});
    make_frame();
    new_speech();
    SoundFontManagerDialog& window = open_dialog();

    EXPECT_EQ(window.GetTitle(), "SoundFont library");
    EXPECT_EQ(window.GetMinSize(), wxSize(760, 500));
    EXPECT_EQ(server.requests().at(0).target, "/products/software/lirovelapi.php?action=soundfonts");
    EXPECT_THAT(rows(*window.results),
                ElementsAre(ElementsAre("Grand Piano", "2.0", "Available; recommended", "1.5 KB", "CC-BY"),
                            ElementsAre("Old Organ", "1", "Unavailable", "", ""),
                            ElementsAre("GM Pro", "", "Installed", "5120.0 GB", ""),
                            ElementsAre("Victim", "", "Available", "", "")));
    EXPECT_EQ(window.status->GetLabel(), "4 curated SoundFonts.");
    EXPECT_THAT(new_speech(), ElementsAre("4 curated SoundFonts. | soundfonts"));
    EXPECT_EQ(selected_row(*window.results), 0);
    EXPECT_EQ(wxWindow::FindFocus(), window.results);
    EXPECT_THAT(window.details->GetValue().utf8_string(), ::testing::StartsWith("Grand Piano\nVersion: 2.0"));
    EXPECT_EQ(test_support::atk_name(*window.results), "SoundFonts: Name, Version, Status, Size and Licence");
    EXPECT_EQ(test_support::atk_name(*window.details), "Selected SoundFont details");

    struct Row {
        long row;
        std::vector<bool> buttons;  // Download, Preview, Set as default, Remove, Publisher page
    };
    const Row expected[] = {
        {0, {true, false, false, false, true}},
        {1, {false, false, false, false, false}},  // a file: address is no page to open
        {2, {false, true, true, true, false}},
        {3, {true, false, false, false, false}},
    };
    for (const Row& row : expected) {
        SCOPED_TRACE(row.row);
        select(window, row.row);
        EXPECT_EQ(enabled(window), row.buttons);
    }
    window._homepage();
    EXPECT_THAT(*harness.browser_pages, IsEmpty());
    select(window, 0);
    wxCommandEvent press(wxEVT_BUTTON, window.homepage_button->GetId());
    press.SetEventObject(window.homepage_button);
    window.homepage_button->GetEventHandler()->ProcessEvent(press);
    EXPECT_THAT(*harness.browser_pages, ElementsAre("https://example.org/grand"));
    EXPECT_TRUE(fs::exists(soundfonts().parent_path() / "victim.sf2"));
}

TEST_F(SoundFontManagerTest, AnEmptyCatalogueLeavesEveryActionDisabledAndCloseWorks) {
    server.answer({.body = R"({"ok":true,"data":[]})"});
    SoundFontManagerDialog& window = open_dialog();
    EXPECT_EQ(window.status->GetLabel(), "0 curated SoundFonts.");
    EXPECT_EQ(window.results->GetItemCount(), 0);
    EXPECT_EQ(window.details->GetValue(), "");
    EXPECT_EQ(enabled(window), std::vector<bool>(5, false));
    wxCommandEvent close(wxEVT_BUTTON, wxID_CLOSE);
    close.SetEventObject(window.close_button);
    window.close_button->GetEventHandler()->ProcessEvent(close);
    EXPECT_FALSE(window.IsShown());
    EXPECT_EQ(window.GetReturnCode(), wxID_CLOSE);
}

TEST_F(SoundFontManagerTest, SizesAreShownWithOneDecimalInTheLargestFittingUnit) {
    const std::pair<std::optional<std::int64_t>, std::string> cases[] = {
        {std::nullopt, ""},         {0, "0.0 B"},          {1023, "1023.0 B"},
        {1024, "1.0 KB"},           {1536, "1.5 KB"},      {1048575, "1024.0 KB"},
        {1048576, "1.0 MB"},        {1073741824, "1.0 GB"}, {5497558138880, "5120.0 GB"},
    };
    for (const auto& [value, shown] : cases) EXPECT_EQ(SoundFontManagerDialog::_size(value), shown);
}

TEST_F(SoundFontManagerTest, KeysMoveTheFocusRefreshAndActOnlyWhenIdle) {
    server.answer({.body = catalogue(ORGAN + "," + GRAND)});
    SoundFontManagerDialog& window = open_dialog();
    // Row 0 is unavailable, so Download is disabled and F6 from the details
    // goes back to the list.
    struct Step {
        wxWindow* from;
        wxWindow* to;
    };
    const Step steps[] = {
        {window.results, window.details},
        {window.details, window.results},
        {window.close_button, window.results},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.from->GetName().utf8_string());
        step.from->SetFocus();
        run_events_until([&] { return wxWindow::FindFocus() == step.from; });
        wxKeyEvent f6 = key(WXK_F6);
        window._keys(f6);
        EXPECT_TRUE(run_events_until([&] { return wxWindow::FindFocus() == step.to; }));
    }

    // Enter on a row that can be neither previewed nor downloaded says so.
    new_speech();
    window.results->SetFocus();
    run_events_until([&] { return wxWindow::FindFocus() == window.results; });
    wxKeyEvent enter = key(WXK_RETURN);
    window._keys(enter);
    EXPECT_EQ(window.status->GetLabel(), "Old Organ is listed but is not currently available for download.");
    EXPECT_THAT(new_speech(),
                ElementsAre("Old Organ is listed but is not currently available for download. | soundfonts"));
    EXPECT_EQ(server.requests().size(), 1u);

    // F5 refreshes; while the answer is held F5 and Enter start nothing else.
    server.answer({.body = catalogue(GRAND), .held = true});
    wxKeyEvent f5 = key(WXK_F5);
    window._keys(f5);
    EXPECT_TRUE(window.busy);
    EXPECT_EQ(window.status->GetLabel(), wxString::FromUTF8("Refreshing SoundFont library\u2026"));
    EXPECT_EQ(enabled(window), std::vector<bool>(5, false));
    ASSERT_TRUE(run_events_until([&] { return server.requests().size() == 2; }, NETWORK_WAIT));
    for (const int code : {WXK_F5, WXK_RETURN}) {
        wxKeyEvent pressed = key(code);
        window._keys(pressed);
    }
    EXPECT_TRUE(window.IsShown());
    EXPECT_EQ(server.requests().size(), 2u);
    // Escape leaves the busy window at once, and the answer that still comes is dropped.
    wxKeyEvent escape = key(WXK_ESCAPE);
    window._keys(escape);
    EXPECT_FALSE(window.IsShown());
    EXPECT_EQ(window.GetReturnCode(), wxID_CLOSE);
    server.release_held();
    // Long enough for the posted answer to have run, had it not been dropped.
    run_events_until([] { return false; }, std::chrono::milliseconds(1500));
    EXPECT_THAT(rows(*window.results), ::testing::SizeIs(2));
}

TEST_F(SoundFontManagerTest, EnterDownloadsPreviewSoundsAndClosingBringsBackTheEarlierSoundFont) {
    ASSERT_TRUE(fs::exists(TIMGM6MB)) << "the timgm6mb-soundfont package is needed";
    const std::string bytes = test_support::read_file(TIMGM6MB);
    const std::string record = R"({"id":"timgm","name":"TimGM","filename":"TimGM6mb.sf2","sha256":")" +
                               test_support::sha256_hex(bytes) + R"(","available":true})";
    server.script({{.body = catalogue(ORGAN + "," + record)},
                   {.headers = {{"Content-Type", "application/octet-stream"}}, .body = bytes}});
    const fs::path rendered = roaming / "rendered.wav";
    harness.real_synthesizer(rendered);
    make_frame();
    inside(frame).player->load_soundfont(TIMGM6MB);
    const auto original = inside(frame).player->current_soundfont();
    SoundFontManagerDialog& window = open_dialog();
    select(window, 1);
    new_speech();

    window.results->SetFocus();
    run_events_until([&] { return wxWindow::FindFocus() == window.results; });
    wxKeyEvent enter = key(WXK_RETURN);
    window._keys(enter);
    EXPECT_TRUE(window.busy);
    wait_idle(window);
    EXPECT_EQ(test_support::read_file(soundfonts() / "TimGM6mb.sf2"), bytes);
    // The result the user waited for is the last word: the refreshed list says nothing after it.
    EXPECT_THAT(new_speech(), ElementsAre("Downloading TimGM. | soundfonts", "Downloaded TimGM. | soundfonts"));
    EXPECT_EQ(window.status->GetLabel(), "Downloaded TimGM.");
    EXPECT_EQ(selected_row(*window.results), 1);
    EXPECT_EQ(rows(*window.results)[1][2], "Installed");
    EXPECT_EQ(enabled(window), (std::vector<bool>{false, true, true, true, false}));
    const auto request = server.requests().back();
    EXPECT_EQ(request.target, "/products/software/lirovelapi.php?action=download_soundfont&id=timgm");

    // Enter on the installed row previews it, through the real synthesizer.
    fs::remove(rendered);
    window._keys(enter);
    EXPECT_EQ(window.status->GetLabel(), wxString::FromUTF8("Loading TimGM for preview\u2026"));
    wait_idle(window);
    EXPECT_EQ(window.status->GetLabel(), "Previewing TimGM.");
    EXPECT_THAT(new_speech(), ElementsAre("Previewing TimGM. | soundfonts"));
    EXPECT_EQ(inside(frame).player->current_soundfont(), fs::canonical(soundfonts() / "TimGM6mb.sf2"));
    EXPECT_TRUE(run_events_until([&] { return fs::exists(rendered) && loudest_sample(rendered) > 0.01; },
                                 NETWORK_WAIT))
        << "the audition is heard in the rendered sound";

    window._close();
    EXPECT_FALSE(window.IsShown()) << "closed without waiting for the SoundFont";
    EXPECT_TRUE(run_events_until([&] { return inside(frame).player->current_soundfont() == original; }, NETWORK_WAIT))
        << "put back on a thread";
    EXPECT_EQ(inside(frame).preferences.last_soundfont, "");
}

TEST_F(SoundFontManagerTest, SetAsDefaultIsRememberedAndProtectsTheFileFromRemoval) {
    // The SoundFont folder is reached through a link, and the SoundFont
    // choice stores its default resolved: Remove stays disabled either way.
    const test_support::TempDir real_folder;
    fs::create_directories(soundfonts().parent_path());
    fs::create_directory_symlink(real_folder.path(), soundfonts());
    const fs::path folder = soundfonts();
    write_fake_soundfont(folder / "Grand Piano.sf2");
    write_fake_soundfont(folder / "other.sf2");
    Preferences stored;
    stored.last_soundfont = fs::canonical(folder / "Grand Piano.sf2").string();
    ASSERT_NE(stored.last_soundfont, (folder / "Grand Piano.sf2").string());
    store_preferences(stored);
    server.answer({.body = catalogue(GRAND + R"(,{"id":"other","name":"Other","available":true})")});
    make_frame();
    inside(frame).player->load_soundfont(folder / "other.sf2");
    SoundFontManagerDialog& window = open_dialog();
    EXPECT_EQ(rows(*window.results)[0][2], "Installed; recommended") << "found under the name its download stores";
    EXPECT_EQ(enabled(window), (std::vector<bool>{false, true, true, false, true}));

    select(window, 1);
    EXPECT_TRUE(window.remove_button->IsEnabled());
    new_speech();
    window._set_default();
    wait_idle(window);
    EXPECT_EQ(inside(frame).preferences.last_soundfont, (folder / "other.sf2").string());
    EXPECT_EQ(saved_preferences().last_soundfont, (folder / "other.sf2").string());
    EXPECT_TRUE(window.default_changed);
    EXPECT_EQ(window.status->GetLabel(), "Other is now the default SoundFont.");
    EXPECT_THAT(new_speech(), ElementsAre("Other is now the default SoundFont. | soundfonts"));
    EXPECT_FALSE(window.remove_button->IsEnabled());
    select(window, 0);
    EXPECT_TRUE(window.remove_button->IsEnabled()) << "no longer the default";

    // A preview after the new default is not undone on closing.
    select(window, 0);
    window._preview();
    wait_idle(window);
    window._close();
    EXPECT_EQ(inside(frame).player->current_soundfont(), fs::canonical(folder / "Grand Piano.sf2"));
}

TEST_F(SoundFontManagerTest, SetAsDefaultLoadsWithoutHoldingTheWindowAndStoresOnlyWhatLoaded) {
    fs::create_directories(soundfonts());
    const fs::path grand = soundfonts() / "Grand Piano.sf2";
    write_fake_soundfont(grand);
    server.answer({.body = catalogue(GRAND)});
    auto gate = hold_loads();
    SoundFontManagerDialog& window = open_dialog();
    new_speech();

    window._set_default();  // returns while the file is still being read
    ASSERT_TRUE(gate->wait_for_load(grand.string()));
    EXPECT_TRUE(window.busy);
    EXPECT_EQ(window.status->GetLabel(), wxString::FromUTF8("Loading Grand Piano\u2026"));
    EXPECT_EQ(enabled(window), std::vector<bool>(5, false));
    EXPECT_EQ(inside(frame).preferences.last_soundfont, "") << "not stored before it has loaded";
    EXPECT_THAT(new_speech(), IsEmpty());

    gate->open(grand.string());
    wait_idle(window);
    EXPECT_EQ(window.status->GetLabel(), "Grand Piano is now the default SoundFont.");
    EXPECT_THAT(new_speech(), ElementsAre("Grand Piano is now the default SoundFont. | soundfonts"));
    EXPECT_EQ(saved_preferences().last_soundfont, grand.string());
    EXPECT_EQ(inside(frame).player->current_soundfont(), fs::canonical(grand));
}

TEST_F(SoundFontManagerTest, ClosingWhileASoundFontLoadsLeavesAtOnceAndTheEarlierOneComesBack) {
    fs::create_directories(soundfonts());
    const fs::path grand = soundfonts() / "Grand Piano.sf2";
    write_fake_soundfont(grand);
    const fs::path earlier = roaming / "piano.sf2";
    write_fake_soundfont(earlier);
    const struct {
        const char* what;
        std::function<void(SoundFontManagerDialog&)> act;
    } cases[] = {
        {"a preview", [](SoundFontManagerDialog& window) { window._preview(); }},
        {"a new default", [](SoundFontManagerDialog& window) { window._set_default(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.answer({.body = catalogue(GRAND)});
        fresh_synthesizer();
        make_frame();
        inside(frame).player->load_soundfont(earlier);  // synthesizer 1
        auto gate = hold_loads();
        SoundFontManagerDialog& window = open_dialog();
        new_speech();

        c.act(window);  // synthesizer 2
        ASSERT_TRUE(gate->wait_for_load(grand.string()));
        window._close();
        EXPECT_FALSE(window.IsShown()) << "closed without waiting for the SoundFont";
        // The earlier SoundFont is put back on a thread of its own (synthesizer 3);
        // the load still running finishes first, and is dropped all the same.
        ASSERT_TRUE(gate->wait_for_load(earlier.string()));
        gate->open(grand.string());
        gate->open(earlier.string());
        EXPECT_TRUE(run_events_until(
            [&] {
                const auto calls = harness.synthesizer->log->entries();
                return std::count(calls.begin(), calls.end(), "delete synth 1") == 1 &&
                       std::count(calls.begin(), calls.end(), "delete synth 2") == 1;
            },
            NETWORK_WAIT));
        EXPECT_EQ(inside(frame).player->current_soundfont(), fs::canonical(earlier));
        EXPECT_FALSE(inside(frame).player->playing()) << "no phrase from a closed window";
        EXPECT_EQ(inside(frame).preferences.last_soundfont, "");
        EXPECT_THAT(new_speech(), IsEmpty());
        close_dialog_and_frame();
    }
}

TEST_F(SoundFontManagerTest, OpenedWhileTheMainWindowStillLoadsItsSoundFontTheWindowReturnsToThatOne) {
    fs::create_directories(soundfonts());
    write_fake_soundfont(soundfonts() / "Grand Piano.sf2");
    const fs::path restored = roaming / "piano.sf2";
    write_fake_soundfont(restored);
    for (const bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "a preview, then closing" : "closed at once");
        fresh_synthesizer();
        auto gate = hold_loads();
        Preferences stored;
        stored.last_soundfont = restored.string();
        store_preferences(stored);
        server.answer({.body = catalogue(GRAND)});
        make_frame();
        ASSERT_TRUE(gate->wait_for_load(restored.string()));  // synthesizer 1, restored at start
        SoundFontManagerDialog& window = open_dialog();
        EXPECT_EQ(window.original_soundfont, fs::canonical(restored));

        if (preview) {
            window._preview();  // synthesizer 2
            ASSERT_TRUE(gate->wait_for_load((soundfonts() / "Grand Piano.sf2").string()));
        }
        window._close();
        gate->open((soundfonts() / "Grand Piano.sf2").string());
        gate->open(restored.string());
        wait_for_soundfont_loads();
        const auto sfloads = [&] {
            const auto calls = harness.synthesizer->log->entries();
            return std::count(calls.begin(), calls.end(), "sfload " + restored.string());
        };
        // Left alone, the window's own load ends as it began; after a
        // preview the window puts it back (synthesizer 3).
        EXPECT_TRUE(run_events_until([&] { return inside(frame).player->current_soundfont() == fs::canonical(restored); },
                                     NETWORK_WAIT));
        EXPECT_EQ(sfloads(), preview ? 2 : 1);
        close_dialog_and_frame();
    }
}

TEST_F(SoundFontManagerTest, RemoveAsksFirstAndReportsAFileThatCannotBeRemoved) {
    fs::create_directories(soundfonts());
    write_fake_soundfont(soundfonts() / "Grand Piano.sf2");
    // A folder named like a SoundFont cannot be removed as a file (the tests
    // run as root, so permissions would not stop a delete).
    fs::create_directories(soundfonts() / "gm-pro_stuck.sf2");
    test_support::write_file(soundfonts() / "gm-pro_stuck.sf2" / "keep", "x");
    server.answer({.body = catalogue(GRAND + "," + STRINGS)});
    SoundFontManagerDialog& window = open_dialog();

    wxTEST_DIALOG(window._remove(), wxExpectModal<wxMessageDialog>(wxID_NO));
    EXPECT_TRUE(fs::exists(soundfonts() / "Grand Piano.sf2"));

    new_speech();
    MessageBoxSeen question;
    wxTEST_DIALOG(window._remove(), ExpectDialog<wxMessageDialog>([&](wxMessageDialog& box) {
                      EXPECT_EQ(box.GetTitle(), "Remove SoundFont");
                      EXPECT_EQ(box.GetMessage(), "Remove Grand Piano?");
                      const long style = box.GetMessageDialogStyle();
                      EXPECT_TRUE((style & wxYES_NO) && (style & wxNO_DEFAULT) && (style & wxICON_QUESTION));
                      return wxID_YES;
                  }));
    EXPECT_FALSE(fs::exists(soundfonts() / "Grand Piano.sf2"));
    EXPECT_EQ(rows(*window.results)[0][2], "Available; recommended");
    EXPECT_EQ(selected_row(*window.results), 0);
    EXPECT_THAT(new_speech(), ElementsAre("Removed Grand Piano. | soundfonts"));
    EXPECT_EQ(window.status->GetLabel(), "Removed Grand Piano.");

    select(window, 1);
    MessageBoxSeen failure;
    wxTEST_DIALOG(window._remove(), wxExpectModal<wxMessageDialog>(wxID_YES), ExpectMessageBox(failure));
    EXPECT_EQ(failure.title, "SoundFont error");
    EXPECT_EQ(failure.message, "The SoundFont could not be removed: a folder stands where the file should be.");
    EXPECT_TRUE(failure.style & wxICON_ERROR);
    EXPECT_EQ(window.status->GetLabel(), "SoundFont operation failed.");
    EXPECT_THAT(new_speech(),
                ElementsAre("SoundFont error. The SoundFont could not be removed: a folder stands where the file should "
                            "be. | soundfonts"));
    EXPECT_TRUE(fs::exists(soundfonts() / "gm-pro_stuck.sf2" / "keep"));
    EXPECT_FALSE(window.busy);
}

TEST_F(SoundFontManagerTest, FailuresAreReportedAndLeaveTheWindowUsable) {
    server.script({{.body = catalogue(GRAND)}, {.status = 404, .body = "{}"}});
    SoundFontManagerDialog& window = open_dialog();
    new_speech();
    MessageBoxSeen failure;
    wxTEST_DIALOG(
        {
            window._download();
            wait_idle(window);
        },
        ExpectMessageBox(failure));
    EXPECT_EQ(failure.title, "SoundFont error");
    EXPECT_EQ(failure.message, "The requested Orvessa score was not found.");
    EXPECT_EQ(window.status->GetLabel(), "SoundFont operation failed.");
    EXPECT_THAT(new_speech(), ElementsAre("Downloading Grand Piano. | soundfonts",
                                          "SoundFont error. The requested Orvessa score was not found. | soundfonts"));
    EXPECT_TRUE(window.download_button->IsEnabled());
    EXPECT_THAT(rows(*window.results), ::testing::SizeIs(1));
    EXPECT_TRUE(fs::is_empty(soundfonts())) << "no partial file is left";

    // The SoundFont folder turned into a file: the refresh reports it, keeps
    // the rows and leaves the window idle.
    server.answer({.body = catalogue(GRAND + "," + ORGAN)});
    fs::remove_all(soundfonts());
    test_support::write_file(soundfonts(), "not a folder");
    wxTEST_DIALOG(
        {
            wxKeyEvent f5 = key(WXK_F5);
            window._keys(f5);
            wait_idle(window);
        },
        ExpectMessageBox(failure));
    EXPECT_EQ(failure.message, "The SoundFont folder could not be read: a file stands where its folder should be.");
    EXPECT_THAT(rows(*window.results), ::testing::SizeIs(1));
    EXPECT_EQ(window.records.size(), 1u);
    EXPECT_FALSE(window.results->IsFrozen());
}

TEST_F(SoundFontManagerTest, EveryWayOutLeavesAtOnceDuringADownloadAndCancelsIt) {
    struct Way {
        std::string name;
        std::function<void(SoundFontManagerDialog&)> leave;
    };
    const std::vector<Way> ways = {
        {"Escape",
         [](SoundFontManagerDialog& window) {
             wxKeyEvent escape = key(WXK_ESCAPE);
             window._keys(escape);
         }},
        {"Close", [](SoundFontManagerDialog& window) { test_support::click(*window.close_button); }},
        {"the close box", [](SoundFontManagerDialog& window) { window.Close(); }},
    };
    make_frame();
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // A server that sends a byte now and then: the download would run for hours.
        server.script({{.body = catalogue(GRAND)},
                       {.headers = {{"Content-Type", "application/octet-stream"}},
                        .body = std::string(100000, 'x'),
                        .trickle_every = std::chrono::milliseconds(300)}});
        wxCommandEvent event;
        wxTEST_DIALOG(frame->on_manage_soundfonts(event),
                      ExpectDialog<SoundFontManagerDialog>([&](SoundFontManagerDialog& window) {
                          window.Show();
                          EXPECT_TRUE(run_events_until([&] { return !window.records.empty(); }, NETWORK_WAIT));
                          window._download();
                          EXPECT_TRUE(window.busy);
                          // The transfer is under way once its ".part" file is there.
                          EXPECT_TRUE(run_events_until([&] { return !part_files().empty(); }, NETWORK_WAIT));
                          way.leave(window);
                          EXPECT_FALSE(window.IsShown()) << "the window left at once";
                          return window.GetReturnCode();
                      }));
        new_speech();
        const std::string status_before = status();
        EXPECT_TRUE(run_events_until([&] { return part_files().empty(); }, NETWORK_WAIT));
        // Long enough for the posted answer to have run, had it not been dropped.
        run_events_until([] { return false; }, std::chrono::milliseconds(1500));
        EXPECT_TRUE(fs::is_empty(soundfonts())) << "nothing kept, no .part left";
        EXPECT_THAT(new_speech(), IsEmpty());
        EXPECT_EQ(status(), status_before);
    }
}

TEST_F(SoundFontManagerTest, AnAnswerAfterTheWindowClosedIsDropped) {
    server.answer({.body = catalogue(GRAND), .held = true});
    make_frame();
    wxCommandEvent event;
    wxTEST_DIALOG(frame->on_manage_soundfonts(event), ExpectDialog<SoundFontManagerDialog>([&](SoundFontManagerDialog& window) {
                      window.Show();
                      EXPECT_TRUE(run_events_until([&] { return !server.requests().empty(); }, NETWORK_WAIT));
                      EXPECT_FALSE(window.busy) << "the first load leaves the window idle";
                      wxKeyEvent escape = key(WXK_ESCAPE);
                      window._keys(escape);
                      EXPECT_FALSE(window.IsShown());
                      return window.GetReturnCode();
                  }));
    new_speech();
    const std::string status_before = status();
    server.release_held();
    // Long enough for the posted answer to have run, had it not been dropped.
    run_events_until([] { return false; }, std::chrono::milliseconds(1500));
    EXPECT_THAT(new_speech(), IsEmpty());
    EXPECT_EQ(status(), status_before);
}

TEST_F(SoundFontManagerTest, WithoutAKeyTheMenuThePaletteAndTheKeysRefuseAndOpenNothing) {
    const std::string refusal =
        "The SoundFont library is unavailable because this build has no valid API key. Place configure beside the "
        "application and set ORVESSA_API_KEY.";
    make_frame();
    const auto palette_entry = std::find_if(COMMAND_PALETTE_ENTRIES.begin(), COMMAND_PALETTE_ENTRIES.end(),
                                            [](const auto& entry) { return entry.command == Command::manage_soundfonts; });
    ASSERT_NE(palette_entry, COMMAND_PALETTE_ENTRIES.end());
    struct Way {
        std::string name;
        std::function<void()> run;
    };
    const std::vector<Way> ways = {
        {"menu", [&] { choose_menu_item("Playback", "Manage SoundFonts\u2026"); }},
        {"palette", [&] {
             wxCommandEvent event;
             frame->run_command(palette_entry->command, event);
         }},
        {"Control+Shift+F in the score navigator", [&] { EXPECT_FALSE(press_letter('F', "CS")); }},
    };
    write_key("");
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        clock->advance(10.0);
        new_speech();
        MessageBoxSeen box;
        wxTEST_DIALOG(way.run(), ExpectMessageBox(box));
        EXPECT_EQ(box.title, "SoundFont library unavailable");
        EXPECT_EQ(box.message, refusal);
        EXPECT_TRUE(box.style & wxICON_ERROR);
        EXPECT_THAT(new_speech(), ElementsAre(refusal + " | soundfonts"));
    }
    EXPECT_THAT(server.requests(), IsEmpty());
    write_key("ORVESSA_API_KEY=k3y-Secret\n");
    server.answer({.body = catalogue("")});
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name + " with a key");
        wxTEST_DIALOG(way.run(), ExpectDialog<SoundFontManagerDialog>([](SoundFontManagerDialog& window) {
                          EXPECT_EQ(window.GetName(), "SoundFont library");
                          return wxID_CLOSE;
                      }));
    }
}

}  // namespace
}  // namespace brisel
