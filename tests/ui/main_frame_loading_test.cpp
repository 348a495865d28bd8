// Opening and loading a score, and the recent-scores submenu, through the
// main window's own operations with the program's real score loader.
#include "brisel/ui/main_frame.hpp"
#include "brisel/speech_braille/brlapi_display.hpp"
#include "support/virtual_braille_display.hpp"
#include "support/fake_time.hpp"
#include "support/ui/atk_queries.hpp"
#include "support/ui/dialog_expectations.hpp"
#include "brisel/base/utf8.hpp"
#include "support/ui/main_frame_fixture.hpp"
#include "support/ui/wx_test_environment.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include <atomic>
#include <future>

namespace brisel {
namespace {
using test_support::inside;
namespace fs = std::filesystem;
using test_support::MainFrameTest;
using test_support::ExpectCancelledFileDialog;
using test_support::FileDialogSeen;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A loader that waits at a gate before it loads, so that a test can act
// while a load runs.
class GatedLoader {
public:
    ScoreLoader loader() {
        return [this](const fs::path& path) {
            ++started;
            // Counted however the load ends: finished, failed or stopped.
            struct Ending {
                std::atomic<int>& ended;
                ~Ending() { ++ended; }
            } ending{ended};
            opened.wait();
            LoadedScore loaded = load_and_analyse_score(path);
            ++finished;
            return loaded;
        };
    }
    void open_gate() { gate.set_value(); }
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    std::atomic<int> ended{0};

private:
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
};

std::vector<std::string> sources(const SpeechService& speech) {
    std::vector<std::string> found;
    for (const auto& entry : speech.history()) found.push_back(entry.text + " | " + entry.source);
    return found;
}

class ScoreLoadingTest : public MainFrameTest {
protected:
    fs::path sonata = fixture("sonata.musicxml");
    fs::path silence = fixture("silence.musicxml");
    fs::path piano = test_support::fixtures_dir() / "notation/piano_fixture.musicxml";
};

TEST_F(ScoreLoadingTest, LoadingShowsSpeaksAndSelectsTheFirstEventSilently) {
    MainFrame& window = make_frame();
    window.Show();
    window.open_score_path(sonata);
    EXPECT_TRUE(inside(window)._loading);
    EXPECT_FALSE(inside(window).open_item->IsEnabled());
    EXPECT_EQ(status(), "Loading sonata.musicxml\u2026");
    EXPECT_THAT(harness.spoken(), ElementsAre("Loading sonata.musicxml."));

    ASSERT_TRUE(test_support::run_events_until([&] { return !inside(window)._loading; }));
    EXPECT_TRUE(inside(window).open_item->IsEnabled());
    ASSERT_NE(inside(window).document, nullptr);
    ASSERT_NE(inside(window).analysis, nullptr);
    EXPECT_EQ(inside(window).analysis->document, inside(window).document) << "the analysis is of the loaded document";
    ASSERT_TRUE(inside(window).conductor.has_value()) << "the explanations are made from both";
    EXPECT_EQ(&inside(window).conductor->document(), inside(window).document.get());
    EXPECT_EQ(&inside(window).conductor->analysis(), inside(window).analysis.get());
    EXPECT_EQ(window.GetTitle(), wxString::FromUTF8("Sonata \u2014 Bexmoor Lirovel"));
    EXPECT_EQ(status(), "Loaded 5 notes, chords, and rests from Sonata.");
    EXPECT_THAT(sources(*inside(window).speech), ElementsAre("Loading sonata.musicxml. | file-loading",
                                                     "Loaded Sonata. 5 notes, chords, and rests. | file-loading"));

    EXPECT_EQ(inside(window).current_index, 0);
    ASSERT_NE(window.current_event(), nullptr);
    EXPECT_EQ(inside(window).score_navigator->label_text(), "Measure 1, beat 1 \u2014 Flute: C5");
    EXPECT_EQ(inside(window).details->GetValue().utf8_string(), inside(window).document->context_for(inside(window).document->events[0]));
    EXPECT_THAT(harness.view->calls, ElementsAre("load Sonata", "show 0"));
    EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(window.GetHandle())), inside(window).score_navigator->GetConnectWidget())
        << "the navigator has the focus";
    EXPECT_EQ(inside(window).preferences.recent_scores, std::vector<std::string>{fs::canonical(sonata).string()});
    EXPECT_EQ(saved_preferences().recent_scores, inside(window).preferences.recent_scores) << "saved at once";

    harness.view->completion("The score is engraved.");
    EXPECT_EQ(status(), "The score is engraved.") << "the engraved view's message comes last";
}

TEST_F(ScoreLoadingTest, TheLiveBrailleLineOfTheLoadedScoreReachesTheNavigatorAndTheDisplay) {
    Preferences stored;
    stored.live_braille_enabled = true;
    stored.braille_cell_width = 32;
    stored.braille_rolling_context = false;
    store_preferences(stored);
    MainFrame& window = make_frame();
    // The line goes to the display only while the navigator has the focus.
    window.Show();
    EXPECT_EQ(inside(window).live_braille->width(), 32);
    EXPECT_FALSE(inside(window).live_braille->rolling());
    EXPECT_TRUE(inside(window).live_braille->enabled());
    load(sonata);
    EXPECT_EQ(inside(window).live_braille->document(), inside(window).document);
    // A completed load shows the first event's line at once, before any move.
    const std::string line = inside(window).score_navigator->braille_value();
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line, inside(window).live_braille->show_event(window.current_event()));
    EXPECT_EQ(test_support::atk_value_text(*inside(window).score_navigator), line);
    EXPECT_THAT(harness.kit->texts("braille"), testing::Contains(line)) << "sent through the keep-alive";

    // Another score replaces the line before any move; a score without
    // events leaves none, on the navigator or the display.
    load(piano);
    const std::string piano_line = inside(window).score_navigator->braille_value();
    EXPECT_NE(piano_line, line);
    EXPECT_EQ(piano_line, inside(window).live_braille->show_event(window.current_event()));
    EXPECT_EQ(harness.kit->texts("braille").back(), piano_line);
    load(silence);
    EXPECT_EQ(inside(window).score_navigator->braille_value(), "");
    EXPECT_EQ(test_support::atk_value_text(*inside(window).score_navigator), "");
    EXPECT_EQ(brisel::to_utf32(harness.kit->texts("braille").back()), std::u32string(32, U'\u2800'));
}

TEST_F(ScoreLoadingTest, WithLiveBrailleOffTheDisplayIsTheScreenReadersAndTheLineComesBackWhenOn) {
    test_support::VirtualBrailleDisplay braille;
    Preferences stored;
    stored.live_braille_enabled = true;
    stored.braille_cell_width = braille.columns();
    store_preferences(stored);
    // The screen reader: another BrlAPI client on the same terminal.
    BrlapiDisplay screen_reader(braille.host(), braille.auth());
    screen_reader.write("\u280e\u2817");
    ASSERT_TRUE(braille.wait_until_shown("\u280e\u2817")) << braille.cells();

    MainFrameServices services = harness.services();
    services.screen_reader_kit = make_system_screen_reader_kit(
        {.speech_socket = std::nullopt, .braille_host = braille.host(), .braille_auth = braille.auth()});
    frame = new MainFrame(std::move(services));
    wxWeakRef<MainFrame> alive(frame);
    frame->Show();  // the navigator takes the display when it has the focus
    load(sonata);
    const std::string line = inside(frame).score_navigator->braille_value();
    ASSERT_FALSE(line.empty());
    EXPECT_TRUE(braille.wait_for_line(line)) << braille.cells();

    inside(frame).live_braille_item->Check(false);
    frame->_set_live_braille_enabled(false);
    EXPECT_EQ(inside(frame).score_navigator->braille_value(), "");
    screen_reader.write("\u2819\u280a");
    EXPECT_TRUE(braille.wait_until_shown("\u2819\u280a")) << braille.cells();

    inside(frame).live_braille_item->Check(true);
    frame->_set_live_braille_enabled(true);
    EXPECT_TRUE(braille.wait_for_line(line)) << braille.cells();
    EXPECT_EQ(status(), "Live Braille music on.");
    EXPECT_TRUE(saved_preferences().live_braille_enabled);

    frame->Close(true);
    EXPECT_TRUE(test_support::run_events_until([&] { return !alive; }));
    frame = nullptr;
}

TEST_F(ScoreLoadingTest, AScoreWithoutEventsOpensWithNothingSelected) {
    MainFrame& window = make_frame();
    load(silence);
    EXPECT_EQ(window.GetTitle(), wxString::FromUTF8("Silence \u2014 Bexmoor Lirovel"));
    EXPECT_EQ(status(), "The score opened, but no notes or rests were found.");
    EXPECT_EQ(harness.spoken().back(), "Loaded Silence. 0 notes, chords, and rests.");
    EXPECT_EQ(inside(window).current_index, -1);
    EXPECT_EQ(inside(window).score_navigator->label_text(), "No score loaded");
    EXPECT_THAT(harness.view->calls, ElementsAre("load Silence"));
    EXPECT_EQ(inside(window).preferences.recent_scores.front(), fs::canonical(silence).string());
}

TEST_F(ScoreLoadingTest, AFailedLoadReportsAndKeepsTheOpenScore) {
    const fs::path broken = roaming / "broken.musicxml";
    test_support::write_file(broken, "<score-partwise><part-list>");
    std::string reason;
    try {
        load_score(broken);
    } catch (const std::exception& error) {
        reason = error.what();
    }
    ASSERT_FALSE(reason.empty());

    MainFrame& window = make_frame();
    load(sonata);
    inside(window).current_index = 3;
    inside(window).bookmarks = {1, 3};
    const auto document = inside(window).document;
    const auto recent = inside(window).preferences.recent_scores;
    harness.kit->clear_calls();

    test_support::MessageBoxSeen box;
    {
        wxTEST_DIALOG(load(broken), test_support::ExpectMessageBox(box));
    }
    ASSERT_TRUE(box.shown);
    EXPECT_EQ(box.title, "Open failed");
    EXPECT_EQ(box.message, "The score could not be opened.\n\n" + reason);
    EXPECT_TRUE(box.style & wxICON_ERROR);
    EXPECT_EQ(status(), "Could not load broken.musicxml.");
    EXPECT_THAT(harness.spoken(), ElementsAre("Loading broken.musicxml.", "Could not load broken.musicxml."));
    EXPECT_TRUE(inside(window).open_item->IsEnabled());
    EXPECT_EQ(inside(window).document, document);
    EXPECT_EQ(window.GetTitle(), wxString::FromUTF8("Sonata \u2014 Bexmoor Lirovel"));
    EXPECT_EQ(inside(window).current_index, 3);
    EXPECT_EQ(inside(window).bookmarks, (std::set<int>{1, 3}));
    EXPECT_EQ(inside(window).preferences.recent_scores, recent);
}

TEST_F(ScoreLoadingTest, ASecondOpenWhileLoadingIsRefused) {
    GatedLoader gated;
    harness.loader = gated.loader();
    MainFrame& window = make_frame();
    window.open_score_path(sonata);
    ASSERT_TRUE(test_support::eventually([&] { return gated.started == 1; }));
    harness.kit->clear_calls();

    window.open_score_path(piano);
    EXPECT_EQ(status(), "A score is already loading.");
    EXPECT_THAT(sources(*inside(window).speech), testing::Contains("A score is already loading. | file-loading"));
    {
        test_support::GTestModalHook no_dialog_expected;  // Open itself is refused without a file dialog
        wxCommandEvent open(wxEVT_MENU, wxID_OPEN);
        window.on_open(open);
    }
    EXPECT_EQ(harness.spoken(), std::vector<std::string>{"A score is already loading."})
        << "the same text from the same source at once is said once";

    gated.open_gate();
    ASSERT_TRUE(test_support::run_events_until([&] { return !inside(window)._loading; }));
    EXPECT_EQ(gated.started, 1);
    EXPECT_EQ(inside(window).document->title, "Sonata");
}

TEST_F(ScoreLoadingTest, ALoadThatTakesLongSaysOnceThatItIsStillLoading) {
    GatedLoader gated;
    harness.loader = gated.loader();
    MainFrame& window = make_frame();
    window.open_score_path(sonata);
    ASSERT_TRUE(test_support::eventually([&] { return gated.started == 1; }));
    new_speech();
    harness.scheduler->advance(MainFrame::STILL_LOADING_SECONDS - 0.1);
    EXPECT_THAT(new_speech(), IsEmpty());
    harness.scheduler->advance(0.2);
    EXPECT_THAT(new_speech(), ElementsAre("Still loading sonata.musicxml\u2026 | file-loading"));
    EXPECT_EQ(status(), "Still loading sonata.musicxml\u2026");
    harness.scheduler->advance(60);
    EXPECT_THAT(new_speech(), IsEmpty()) << "said once";
    gated.open_gate();
    ASSERT_TRUE(test_support::run_events_until([&] { return !inside(window)._loading; }));
    EXPECT_THAT(new_speech(), ElementsAre(HasSubstr("Loaded Sonata.")));

    // A load that ends in time (the gate stays open) says nothing of the kind, nor does its reminder later.
    load(piano);
    new_speech();
    harness.scheduler->advance(60);
    EXPECT_THAT(new_speech(), IsEmpty());
}

TEST_F(ScoreLoadingTest, AResultThatArrivesAfterTheWindowClosedIsDropped) {
    auto poster = std::make_shared<test_support::QueuedPoster>();
    harness.main_thread = poster;
    GatedLoader gated;
    harness.loader = gated.loader();
    make_frame();
    frame->open_score_path(sonata);
    ASSERT_TRUE(test_support::eventually([&] { return gated.started == 1; }));
    close_frame();

    gated.open_gate();
    ASSERT_TRUE(test_support::eventually([&] { return gated.ended == 1; }));
    // The closed window asked the load to stop: it read no further.
    EXPECT_EQ(gated.finished, 0);
    test_support::run_pending_events();
    poster->run_all();  // would touch the destroyed window if the result were not dropped
    EXPECT_THAT(harness.spoken(), ElementsAre("Loading sonata.musicxml."));
}

TEST_F(ScoreLoadingTest, LoadingAnotherScoreStopsItsPlaybackAndEndsItsPracticeSession) {
    const fs::path soundfont = roaming / "piano.sf2";
    test_support::write_file(soundfont, "RIFF");
    MainFrame& window = make_frame();
    inside(window).player->load_soundfont(soundfont);
    load(sonata);
    ASSERT_TRUE(inside(window).coach->start_session(PracticeOptions{}));
    const auto generation = inside(window).playback_follower->raise();
    std::vector<int> followed;
    inside(window).player->play_events(inside(window).document->events,
                               {.repeat = true, .on_position = inside(window).playback_follower->positions(
                                                    generation, [&](const ScoreEvent& event) { followed.push_back(event.index); })});
    ASSERT_TRUE(test_support::run_events_until([&] { return !followed.empty(); })) << "the old score plays";

    load(piano);
    EXPECT_GT(inside(window).playback_follower->current(), generation);
    EXPECT_EQ(inside(window).coach->session(), nullptr);
    ASSERT_THAT(harness.synthesizer->log->entries(), testing::Contains(HasSubstr("cc 0 123 0"))) << "all notes off";
    inside(window).player->wait_for_worker();  // returns: the looping play was stopped
    followed.clear();
    test_support::run_pending_events();
    EXPECT_THAT(followed, IsEmpty()) << "reports of the old play never move the cursor in the new score";
    EXPECT_EQ(inside(window).document->title, "Little Piano Piece");
}

TEST_F(ScoreLoadingTest, OpeningTheSameScoreAgainStartsItsReadingStateAfresh) {
    MainFrame& window = make_frame();
    load(sonata);
    inside(window).bookmarks = {2};
    inside(window).last_search = "rest";
    inside(window).curiosity_index = 4;
    inside(window).current_index = 4;
    load(sonata);
    EXPECT_THAT(inside(window).bookmarks, IsEmpty());
    EXPECT_EQ(inside(window).last_search, "");
    EXPECT_EQ(inside(window).curiosity_index, 0);
    EXPECT_EQ(inside(window).current_index, 0);
    EXPECT_EQ(inside(window).preferences.recent_scores.size(), 1u);
}

TEST_F(ScoreLoadingTest, OpenAsksForAnExistingMusicFileAndDoesNothingWhenCancelled) {
    MainFrame& window = make_frame();
    wxCommandEvent open(wxEVT_MENU, wxID_OPEN);
    FileDialogSeen seen;
    {
        wxTEST_DIALOG(window.on_open(open), ExpectCancelledFileDialog(seen));
    }
    EXPECT_EQ(seen.title, "Open music file");
    EXPECT_EQ(seen.wildcard,
              "Music files (*.musicxml;*.xml;*.mxl;*.mid;*.midi)|*.musicxml;*.xml;*.mxl;*.mid;*.midi|All files (*.*)|*.*");
    EXPECT_TRUE(seen.style & wxFD_OPEN);
    EXPECT_TRUE(seen.style & wxFD_FILE_MUST_EXIST);
    EXPECT_EQ(seen.filter, 0);
    EXPECT_FALSE(inside(window)._loading);
    EXPECT_THAT(harness.kit->calls(), IsEmpty());
    EXPECT_EQ(status(), "Open a MusicXML or MIDI file to begin.");
}

class RecentScoresTest : public MainFrameTest {
protected:
    // Score files named as given, in a folder of the test.
    std::vector<std::string> make_scores(const std::vector<std::string>& names) const {
        std::vector<std::string> paths;
        for (const auto& name : names) {
            test_support::write_file(roaming / "scores" / name, test_support::read_file(fixture("sonata.musicxml")));
            paths.push_back(fs::canonical(roaming / "scores" / name).string());
        }
        return paths;
    }
    std::vector<std::string> labels() const {
        std::vector<std::string> found;
        for (wxMenuItem* item : inside(frame).recent_menu->GetMenuItems())
            found.push_back(item->IsSeparator() ? "---" : item->GetItemLabel().utf8_string());
        return found;
    }
};

TEST_F(RecentScoresTest, RememberingPutsTheScoreFirstOnceAndKeepsTen) {
    const auto paths = make_scores({"0.xml", "1.xml", "2.xml", "3.xml", "4.xml", "5.xml", "6.xml", "7.xml", "8.xml",
                                    "9.xml", "10.xml"});
    const struct {
        const char* what;
        std::vector<std::string> before;
        std::string opened;
        std::vector<std::string> after;
    } cases[] = {
        {"first score", {}, paths[0], {paths[0]}},
        {"third moves to the head", {paths[0], paths[1], paths[2]}, paths[2], {paths[2], paths[0], paths[1]}},
        {"an eleventh drops the oldest",
         {paths[0], paths[1], paths[2], paths[3], paths[4], paths[5], paths[6], paths[7], paths[8], paths[9]},
         paths[10],
         {paths[10], paths[0], paths[1], paths[2], paths[3], paths[4], paths[5], paths[6], paths[7], paths[8]}},
    };
    MainFrame& window = make_frame();
    for (const auto& c : cases) {
        inside(window).preferences.recent_scores = c.before;
        window._remember_recent_score(c.opened);
        EXPECT_EQ(inside(window).preferences.recent_scores, c.after) << c.what;
        EXPECT_EQ(saved_preferences().recent_scores, c.after) << c.what;
    }
}

TEST_F(RecentScoresTest, APathIsResolvedBeforeItIsRemembered) {
    const auto paths = make_scores({"Sonata.musicxml"});
    fs::create_symlink(paths[0], roaming / "link.musicxml");
    MainFrame& window = make_frame();
    window._remember_recent_score(roaming / "scores/../link.musicxml");
    EXPECT_EQ(inside(window).preferences.recent_scores, std::vector<std::string>{paths[0]});
}

TEST_F(RecentScoresTest, TheSubmenuListsExistingScoresWithDigitMnemonics) {
    auto paths = make_scores({"a.xml", "Sonata.musicxml", "c.xml", "d.xml", "e.xml", "f.xml", "g.xml", "h.xml", "i.xml",
                              "j.xml", "Rock & Roll.xml", "l.xml"});
    Preferences stored;
    stored.recent_scores = paths;
    stored.recent_scores.insert(stored.recent_scores.begin(), (roaming / "deleted.xml").string());
    store_preferences(stored);

    MainFrame& window = make_frame();
    EXPECT_THAT(labels(), ElementsAre("&1 a.xml", "&2 Sonata.musicxml", "&3 c.xml", "&4 d.xml", "&5 e.xml", "&6 f.xml",
                                      "&7 g.xml", "&8 h.xml", "&9 i.xml", "10 j.xml", "---", "&Clear recent scores"));
    EXPECT_EQ(inside(window).recent_menu->FindItemByPosition(1)->GetHelp().utf8_string(), paths[1]);
    const std::vector<std::string> ten(paths.begin(), paths.begin() + 10);
    EXPECT_EQ(inside(window).preferences.recent_scores, ten) << "pruned in memory";
    EXPECT_EQ(saved_preferences().recent_scores.size(), 13u) << "not saved by the rebuild";
    close_frame();
    EXPECT_EQ(saved_preferences().recent_scores, ten) << "the next save stores the pruned list";

    stored.recent_scores = {paths[10]};
    store_preferences(stored);
    make_frame();
    EXPECT_THAT(labels(), ElementsAre("&1 Rock && Roll.xml", "---", "&Clear recent scores"))
        << "an ampersand of the name is shown, not taken for a mnemonic";
}

TEST_F(RecentScoresTest, ChoosingAnEntryOpensItsScore) {
    const auto paths = make_scores({"first.musicxml", "second.musicxml"});
    Preferences stored;
    stored.recent_scores = paths;
    store_preferences(stored);
    MainFrame& window = make_frame();
    ASSERT_TRUE(inside(window).recent_menu->SendEvent(inside(window).recent_menu->FindItemByPosition(1)->GetId()));
    EXPECT_THAT(harness.spoken(), ElementsAre("Loading second.musicxml."));
    ASSERT_TRUE(test_support::run_events_until([&] { return !inside(window)._loading; }));
    EXPECT_EQ(inside(window).preferences.recent_scores, (std::vector<std::string>{paths[1], paths[0]}));
    EXPECT_THAT(labels(), ElementsAre("&1 second.musicxml", "&2 first.musicxml", "---", "&Clear recent scores"));

    // An entry whose file went after the submenu was built fails to load.
    fs::remove(paths[0]);
    test_support::MessageBoxSeen box;
    {
        const int gone = inside(window).recent_menu->FindItemByPosition(1)->GetId();
        wxTEST_DIALOG(inside(window).recent_menu->SendEvent(gone); test_support::run_events_until([&] { return !inside(window)._loading; }),
                      test_support::ExpectMessageBox(box));
    }
    EXPECT_EQ(box.title, "Open failed");
}

// A Linux file name need not be UTF-8: the entry survives the save and the
// next start, shows its name, and opens its score.
TEST_F(RecentScoresTest, AScoreWhoseNameIsNotUtf8SurvivesARestartAndOpens) {
    const auto paths = make_scores({"caf\xE9.musicxml", "plain.musicxml"});
    Preferences stored;
    stored.recent_scores = paths;
    store_preferences(stored);
    MainFrame& window = make_frame();
    EXPECT_EQ(inside(window).preferences.recent_scores, paths);
    EXPECT_THAT(labels(), ElementsAre("&1 caf\xEF\xBF\xBD.musicxml", "&2 plain.musicxml", "---", "&Clear recent scores"));
    ASSERT_TRUE(inside(window).recent_menu->SendEvent(inside(window).recent_menu->FindItemByPosition(0)->GetId()));
    ASSERT_TRUE(test_support::run_events_until([&] { return !inside(window)._loading; }));
    ASSERT_TRUE(inside(window).document);
    EXPECT_EQ(inside(window).document->path.string(), paths[0]);
    close_frame();
    EXPECT_EQ(saved_preferences().recent_scores, paths);
}

TEST_F(RecentScoresTest, ClearingLeavesOnlyADisabledNoRecentScores) {
    Preferences stored;
    stored.recent_scores = make_scores({"a.xml"});
    store_preferences(stored);
    MainFrame& window = make_frame();
    const int clear_id = inside(window).recent_menu->FindItemByPosition(2)->GetId();
    ASSERT_TRUE(inside(window).recent_menu->SendEvent(clear_id));

    EXPECT_THAT(labels(), ElementsAre("No recent scores"));
    EXPECT_FALSE(inside(window).recent_menu->FindItemByPosition(0)->IsEnabled());
    EXPECT_THAT(saved_preferences().recent_scores, IsEmpty()) << "saved at once";
    EXPECT_EQ(status(), "Recent scores cleared.");
    EXPECT_THAT(sources(*inside(window).speech), ElementsAre("Recent scores cleared. | settings"));
    EXPECT_FALSE(inside(window).recent_menu->SendEvent(clear_id)) << "the old items' handlers are gone";
}

}  // namespace
}  // namespace brisel
