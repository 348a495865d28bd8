// The storage manager and the diagnostics window over a private data folder:
// the summary and report texts, each action's result, declined deletions, a
// data folder that cannot be read, the clipboard, and the diagnostics window
// opening the storage manager above itself.
#include "brisel/foundations/paths.hpp"
#include "brisel/base/version.hpp"
#include "brisel/ui/storage_manager.hpp"
#include "brisel/ui/system_diagnostics.hpp"
#include "support/score_builder.hpp"
#include "support/ui/atk_queries.hpp"
#include "support/ui/dialog_expectations.hpp"
#include "support/ui/main_frame_fixture.hpp"
#include "support/ui/modal_loop.hpp"
#include "support/ui/wx_test_environment.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <wx/clipbrd.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include <fstream>

namespace brisel {
namespace {
using test_support::inside;

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return lines;
        start = end + 1;
    }
}

// Listing any folder fails, as an unreadable data folder does.
class FailingListing : public housekeeping::FileOperations {
public:
    std::vector<fs::directory_entry> list(const fs::path& folder) const override {
        throw fs::filesystem_error("cannot list", folder, std::make_error_code(std::errc::permission_denied));
    }
};

class StorageWindowsTest : public test_support::MainFrameTest {
protected:
    void SetUp() override {
        make_frame();
        data = paths::data_directory();
        // Whatever the frame wrote at start; each test lays out its own folder.
        for (const auto& entry : fs::directory_iterator(data)) fs::remove_all(entry.path());
        new_speech();
    }
    void TearDown() override {
        if (storage) storage->Destroy();
        if (diagnostics) diagnostics->Destroy();
        test_support::run_pending_events();
        MainFrameTest::TearDown();
    }
    void file(const std::string& relative, std::size_t size, int age_days = 0) const {
        const fs::path path = data / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << std::string(size, 'x');
        if (age_days > 0) fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::days(age_days));
    }
    StorageManagerDialog& open_storage() { return *(storage = new StorageManagerDialog(*frame, frame->_storage_manager_context())); }
    SystemDiagnosticsDialog& open_diagnostics() { return *(diagnostics = new SystemDiagnosticsDialog(*frame, frame->_diagnostics_context())); }
    std::string summary() const { return storage->summary->GetValue().utf8_string(); }
    std::vector<std::string> report() const { return split_lines(diagnostics->report->GetValue().utf8_string()); }
    void press(void (StorageManagerDialog::*handler)(wxCommandEvent&)) {
        wxCommandEvent event(wxEVT_BUTTON);
        (storage->*handler)(event);
    }

    // A SoundFont chosen from outside the data folder (any bytes serve the recording synthesizer).
    fs::path outside_soundfont(const std::string& name) const {
        const fs::path path = elsewhere.path() / name;
        std::ofstream(path) << "sf2";
        return path;
    }

    test_support::TempDir elsewhere;
    fs::path data;
    StorageManagerDialog* storage = nullptr;
    SystemDiagnosticsDialog* diagnostics = nullptr;
};

constexpr std::string_view CLOSING_LINE =
    "Practice history is never removed automatically. The current SoundFont is protected when deleting downloaded "
    "SoundFonts.";

TEST_F(StorageWindowsTest, AnEmptyDataFolderReadsZeroBytesAndTidy) {
    open_storage();
    EXPECT_EQ(summary(), "Lirovel Storage\n\nDownloaded scores: 0 bytes\nDownloaded SoundFonts: 0 bytes\n"
                         "Practice history: 0 bytes\nSettings: 0 bytes\nDatabases: 0 bytes\nLogs: 0 bytes\n"
                         "Temporary files: 0 bytes\nOther application data: 0 bytes\n\nTotal: 0 bytes\n\n"
                         "Storage health:\n- Everything looks tidy.\n\n" +
                             std::string(CLOSING_LINE));
    EXPECT_EQ(storage->GetTitle(), "Lirovel Storage Manager");
    EXPECT_EQ(storage->GetName(), "Lirovel Storage Manager");
    EXPECT_EQ(storage->summary->GetName(), "Storage usage and health");
    // The screen reader says the role after the name: "Storage Manager panel", once.
    EXPECT_EQ(test_support::atk_name(*wxWindow::FindWindowByName("Storage Manager panel", storage)), "Storage Manager");
    EXPECT_EQ(storage->GetEscapeId(), wxID_CLOSE);
    for (const char* name : {"Storage Manager panel", "Storage usage and health label", "Storage Manager actions label",
                             "Refresh", "Clean temporary files", "Clean logs", "Compact databases",
                             "Delete downloaded scores", "Delete downloaded SoundFonts", "Close Storage Manager"}) {
        EXPECT_NE(wxWindow::FindWindowByName(name, storage), nullptr) << name;
    }

    // Nothing to clean: a count of 0 and "temporary files" all the same.
    press(&StorageManagerDialog::on_clean_temp);
    press(&StorageManagerDialog::on_compact);
    press(&StorageManagerDialog::on_refresh);
    EXPECT_THAT(new_speech(), ElementsAre("Removed 0 temporary files and freed 0 bytes. | storage_manager",
                                          "Compacted 0 databases. | storage_manager",
                                          "Storage information refreshed. | storage_manager"));
    EXPECT_EQ(status(), "Storage information refreshed.");
}

TEST_F(StorageWindowsTest, EveryCategoryIsMeasuredAndEachActionSaysWhatItDid) {
    file("downloads/sonata.mxl", 2048);
    file("downloads/etude/etude.musicxml", 100);
    file("soundfonts/current.sf2", 300);
    file("soundfonts/spare.sf2", 500);
    file("practice.json", 40);
    file("preferences.json", 30);
    file("logs/old.log", 60, 40);
    file("temp/fresh.part", 7);
    file("notes.txt", 5);
    {
        // A real database with something to reclaim.
        const fs::path path = data / "library.sqlite";
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE t(x); INSERT INTO t VALUES (zeroblob(100000)); DELETE FROM t;",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    const auto database_size = fs::file_size(data / "library.sqlite");
    inside(frame).preferences.last_soundfont = (data / "soundfonts/current.sf2").string();

    open_storage();
    const auto lines = split_lines(summary());
    ASSERT_GE(lines.size(), 14u);
    EXPECT_THAT(std::vector(lines.begin() + 2, lines.begin() + 10),
                ElementsAre("Downloaded scores: 2.1 KB", "Downloaded SoundFonts: 800 bytes", "Practice history: 40 bytes",
                            "Settings: 30 bytes", "Databases: " + housekeeping::format_size(database_size),
                            "Logs: 60 bytes", "Temporary files: 7 bytes", "Other application data: 5 bytes"));
    EXPECT_EQ(lines[11], "Total: " + housekeeping::format_size(2148 + 800 + 40 + 30 + database_size + 60 + 7 + 5));
    EXPECT_EQ(lines.back(), CLOSING_LINE);

    press(&StorageManagerDialog::on_clean_temp);
    press(&StorageManagerDialog::on_clean_logs);
    press(&StorageManagerDialog::on_compact);
    EXPECT_THAT(new_speech(), ElementsAre("Removed 1 temporary file and freed 7 bytes. | storage_manager",
                                          "Removed 1 old log file and freed 60 bytes. | storage_manager",
                                          "Compacted 1 database. | storage_manager"));
    EXPECT_FALSE(fs::exists(data / "temp/fresh.part"));
    EXPECT_LT(fs::file_size(data / "library.sqlite"), database_size);
    EXPECT_THAT(summary(), HasSubstr("Temporary files: 0 bytes\n")) << "each action re-measures";

    {
        wxTEST_DIALOG(press(&StorageManagerDialog::on_delete_scores),
                      test_support::ExpectDialog<wxMessageDialog>([](wxMessageDialog& box) {
                          EXPECT_EQ(box.GetMessage(),
                                    "Delete all downloaded Orvessa scores? Practice history will be kept.");
                          EXPECT_EQ(box.GetTitle(), "Delete downloaded scores");
                          const long style = box.GetMessageDialogStyle();
                          EXPECT_TRUE((style & wxNO_DEFAULT) && (style & wxICON_WARNING) && (style & wxYES_NO));
                          return wxID_YES;
                      }));
    }
    {
        wxTEST_DIALOG(press(&StorageManagerDialog::on_delete_soundfonts),
                      test_support::ExpectDialog<wxMessageDialog>([](wxMessageDialog& box) {
                          EXPECT_EQ(box.GetMessage(), "Delete downloaded SoundFonts except the one currently selected?");
                          EXPECT_EQ(box.GetTitle(), "Delete downloaded SoundFonts");
                          return wxID_YES;
                      }));
    }
    EXPECT_THAT(new_speech(),
                ElementsAre("Deleted 2 downloaded score files and freed 2.1 KB. | storage_manager",
                            "Deleted 1 SoundFont and freed 500 bytes. | storage_manager"));
    EXPECT_TRUE(fs::exists(data / "soundfonts/current.sf2")) << "the selected SoundFont is spared";
    EXPECT_FALSE(fs::exists(data / "soundfonts/spare.sf2"));
    EXPECT_TRUE(fs::exists(data / "practice.json"));
    EXPECT_THAT(summary(), HasSubstr("Downloaded scores: 0 bytes\nDownloaded SoundFonts: 300 bytes\n"));
}

TEST_F(StorageWindowsTest, DecliningADeletionLeavesEverything) {
    file("downloads/sonata.mxl", 10);
    file("soundfonts/spare.sf2", 20);
    open_storage();
    const std::string before = summary();
    for (auto handler : {&StorageManagerDialog::on_delete_scores, &StorageManagerDialog::on_delete_soundfonts}) {
        wxTEST_DIALOG(press(handler), wxExpectModal<wxMessageDialog>(wxID_NO));
    }
    EXPECT_TRUE(fs::exists(data / "downloads/sonata.mxl"));
    EXPECT_TRUE(fs::exists(data / "soundfonts/spare.sf2"));
    EXPECT_TRUE(new_speech().empty());
    EXPECT_EQ(summary(), before);
}

TEST_F(StorageWindowsTest, AFolderThatCannotBeReadIsSaidNotHidden) {
    static const FailingListing failing;
    inside(frame).housekeeping_files = &failing;
    open_storage();  // opens all the same
    EXPECT_EQ(summary(), "Storage information is unavailable");
    wxTEST_DIALOG(press(&StorageManagerDialog::on_delete_scores), wxExpectModal<wxMessageDialog>(wxID_YES));
    const auto said = new_speech();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_THAT(said[0], StartsWith("Storage action failed: "));
    EXPECT_THAT(said[0], HasSubstr("cannot list"));

    open_diagnostics();
    const auto lines = report();
    EXPECT_THAT(lines, ::testing::Contains("Storage information is unavailable"));
    EXPECT_THAT(lines, ::testing::Contains("Storage health: Storage health could not be checked"));
    storage->Destroy();
    storage = nullptr;
    inside(frame).housekeeping_files = &housekeeping::real_file_operations();
}

TEST_F(StorageWindowsTest, EscapeClosesTheStorageManagerFromAnyControl) {
    open_storage();
    const int result = test_support::show_modal_and(*storage, [this] {
        storage->close_button->SetFocus();
        test_support::press_escape(*storage);
    });
    EXPECT_EQ(result, wxID_CLOSE);
}

// The report alone, from facts made here: what each fact turns into.
TEST(DiagnosticsReport, EachFactGivesItsLines) {
    ScoreDocument duet = test::ScoreBuilder("Duet")
                             .note(60, 0, 1, {.part = 0, .staff = 1})
                             .note(48, 0, 1, {.part = 0, .staff = 2})
                             .note(67, 0, 1, {.part = 1, .staff = 1, .part_name = "Violin"})
                             .document();
    duet.path = "duet.mxl";
    DiagnosticsFacts with_score;
    with_score.score = std::make_shared<const ScoreDocument>(std::move(duet));
    with_score.soundfont = fs::path("/sounds/Grand Piano.sf2");
    with_score.player_ready = true;
    with_score.playback_speed = 1.25;
    with_score.braille_available = true;
    with_score.engraved_view_ready = true;
    with_score.storage = housekeeping::StorageSnapshot{.downloaded_scores = 1536, .temporary = 512};
    with_score.preferences.midi_input_device = "Keys";
    with_score.preferences.play_on_navigation = true;

    const struct {
        std::string name;
        DiagnosticsFacts facts;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } cases[] = {
        {"nothing known",
         DiagnosticsFacts{},
         {"Visual score: Waiting for a score or unavailable", "No score is currently open",
          "SoundFont: No SoundFont selected", "Playback status: Needs a SoundFont", "Playback speed: 100 percent",
          "Braille output: Unavailable", "Storage information is unavailable",
          "Storage health: Storage health could not be checked", "Recommended action"},
         {}},
        {"a score, a SoundFont and a measured folder",
         with_score,
         {"Visual score: Ready", "Title: Duet", "File format: MXL", "Score items: 3", "Parts: 2", "Staves: 3",
          "SoundFont: Grand Piano.sf2", "Playback status: Ready", "Playback speed: 125 percent",
          "Play while navigating: On", "Input device: Keys", "Braille output: Available",
          "Total application data: 2.0 KB"},
         {"Recommended action", "No score is currently open", "Storage information is unavailable"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> lines = split_lines(diagnostics_report(c.facts));
        EXPECT_EQ(lines.front(), "Lirovel System Diagnostics");
        for (const std::string& line : c.present) EXPECT_THAT(lines, ::testing::Contains(line));
        for (const std::string& line : c.absent) EXPECT_THAT(lines, ::testing::Not(::testing::Contains(line)));
    }
}

TEST_F(StorageWindowsTest, TheReportWithoutAScoreOrSoundFont) {
    inside(frame).playback_speed = 0.75;
    inside(frame).preferences.midi_program = 127;
    inside(frame).preferences.midi_input_device = "";
    open_diagnostics();
    const auto lines = report();
    EXPECT_THAT(lines, ElementsAre("Lirovel System Diagnostics", "", "Application",
                                   "Version: " + std::string(VERSION), "Visual score: Waiting for a score or unavailable",
                                   "", "Current score", "No score is currently open", "", "Playback",
                                   "SoundFont: No SoundFont selected", "Playback status: Needs a SoundFont",
                                   "Playback speed: 75 percent", "Play while navigating: Off", "", "MIDI",
                                   "Input device: No MIDI input selected", "Live instrument program: 128",
                                   "Speak played notes: On", "", "Braille", "Live Braille music: Off",
                                   "Braille display width: 20 cells",
                                   std::string("Braille output: ") +
                                       (inside(frame).braille_output->available() ? "Available" : "Unavailable"),
                                   "", "Storage", "Total application data: 0 bytes",
                                   "Storage health: Everything looks tidy.", "", "Recommended action",
                                   "Open Playback, Manage SoundFonts, and choose or download a SoundFont."));
    EXPECT_EQ(lines.size(), 31u);
    EXPECT_EQ(diagnostics->report->GetInsertionPoint(), 0);
    EXPECT_EQ(diagnostics->GetTitle(), "Lirovel System Diagnostics");
    EXPECT_EQ(diagnostics->report->GetName(), "System diagnostics report");
    EXPECT_EQ(diagnostics->copy_button->GetName(), "Copy diagnostics report");

    inside(frame).player->load_soundfont(outside_soundfont("Piano Set.sf2"));
    wxCommandEvent unused;
    diagnostics->on_refresh(unused);
    const auto with_soundfont = report();
    EXPECT_EQ(with_soundfont.size(), 28u) << "no recommended action";
    EXPECT_THAT(with_soundfont, ::testing::Contains("SoundFont: Piano Set.sf2"));
}

TEST_F(StorageWindowsTest, TheReportWithAScoreCountsItsPartsAndStaves) {
    load(fixture("two_hands.musicxml"));
    inside(frame).preferences.midi_input_device = "Unplugged Keys";
    harness.view->ready = true;
    open_diagnostics();
    auto lines = report();
    EXPECT_EQ(lines.at(4), "Visual score: Ready");
    EXPECT_EQ(lines.size(), 35u);
    const std::string items = "Score items: " + std::to_string(inside(frame).document->events.size());
    EXPECT_THAT(std::vector(lines.begin() + 7, lines.begin() + 12),
                ElementsAre("Title: Two Hands", "File format: MUSICXML", items, "Parts: 1", "Staves: 2"));
    EXPECT_THAT(lines, ::testing::Contains("Input device: Unplugged Keys"));

    inside(frame).player->load_soundfont(outside_soundfont("piano.sf2"));
    wxCommandEvent unused;
    diagnostics->on_refresh(unused);
    EXPECT_EQ(report().size(), 32u);
}

TEST_F(StorageWindowsTest, CopyPutsExactlyTheReportOnTheClipboard) {
    open_diagnostics();
    wxCommandEvent unused;
    diagnostics->on_copy(unused);
    EXPECT_THAT(new_speech(), ElementsAre("Diagnostics report copied. | diagnostics"));
    wxTextDataObject copied;
    {
        wxClipboardLocker locker;
        ASSERT_FALSE(!locker);
        ASSERT_TRUE(wxTheClipboard->GetData(copied));
    }
    EXPECT_EQ(copied.GetText().utf8_string(), diagnostics_report(frame->_diagnostics_facts()));
}

TEST_F(StorageWindowsTest, OpenStorageManagerOpensAboveTheDiagnosticsAndRefreshShowsItsWork) {
    file("temp/left.tmp", 2000);
    open_diagnostics();
    EXPECT_THAT(report(), ::testing::Contains("Total application data: 2.0 KB"));
    wxTEST_DIALOG(test_support::click(*diagnostics->storage_button),
                  test_support::ExpectDialog<StorageManagerDialog>([this](StorageManagerDialog& shown) {
                      EXPECT_EQ(shown.GetParent(), frame) << "parented on the main window";
                      wxCommandEvent event(wxEVT_BUTTON);
                      shown.on_clean_temp(event);
                      return wxID_CLOSE;
                  }));
    EXPECT_THAT(report(), ::testing::Contains("Total application data: 2.0 KB")) << "not rebuilt by itself";
    test_support::click(*diagnostics->refresh_button);
    EXPECT_THAT(report(), ::testing::Contains("Total application data: 0 bytes"));
}

TEST_F(StorageWindowsTest, TheMenuCommandsOpenBothWindows) {
    wxMenuBar& bar = *frame->GetMenuBar();
    for (const auto& [menu, label] : {std::pair{"&File", "&Storage Manager\u2026"},
                                      std::pair{"&Help", "&System Diagnostics\u2026"}}) {
        const int id = bar.FindMenuItem(wxString::FromUTF8(menu), wxString::FromUTF8(label));
        ASSERT_NE(id, wxNOT_FOUND) << label;
        EXPECT_TRUE(bar.IsEnabled(id)) << label;
    }
    for (const auto command : {Command::storage_manager, Command::system_diagnostics}) {
        wxCommandEvent event;
        if (command == Command::storage_manager) {
            wxTEST_DIALOG(frame->run_command(command, event), test_support::ExpectDialog<StorageManagerDialog>(
                                              [](StorageManagerDialog&) { return int(wxID_CLOSE); }));
        } else {
            wxTEST_DIALOG(frame->run_command(command, event), test_support::ExpectDialog<SystemDiagnosticsDialog>(
                                              [](SystemDiagnosticsDialog&) { return int(wxID_CLOSE); }));
        }
    }
}

}  // namespace
}  // namespace brisel
