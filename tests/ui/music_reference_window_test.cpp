// The music reference window over a small dictionary of its own: what it
// opens on, the category and term lists, what it speaks, the keys typed for
// real with wxUIActionSimulator, and the names a screen reader reads; last,
// F1 in the main window on a staccato note.
#include "brisel/foundations/paths.hpp"
#include "brisel/speech_braille/accessibility.hpp"
#include "brisel/ui/main_frame.hpp"
#include "brisel/ui/music_reference_window.hpp"
#include "support/fake_time.hpp"
#include "support/recording_screen_reader_kit.hpp"
#include "support/score_builder.hpp"
#include "support/ui/atk_queries.hpp"
#include "support/ui/dialog_expectations.hpp"
#include "support/ui/list_rows.hpp"
#include "support/ui/main_frame_fixture.hpp"
#include "support/ui/wx_test_environment.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

namespace brisel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr std::string_view SMALL_DICTIONARY = R"({"entries": [
  {"term": "staccato", "category": "Articulation", "definition": "Short and detached.",
   "aliases": ["stacc."], "see_also": ["accent", "spiccato"]},
  {"term": "accent", "category": "Articulation", "definition": "Played with emphasis.", "see_also": ["staccato"]},
  {"term": "forte", "category": "Dynamics", "definition": "Loud.", "aliases": ["f"]},
  {"term": "mezzo forte", "category": "Dynamics", "definition": "Moderately loud."}
]})";

std::vector<std::vector<std::string>> rows(const wxDataViewListCtrl& list) { return test_support::list_rows(list); }

ScoreEvent event_with(std::string dynamic, std::vector<std::string> articulations) {
    ScoreEvent event = test::ScoreBuilder().note(72, 0, 1).document().events.front();
    event.dynamic = std::move(dynamic);
    event.articulations = std::move(articulations);
    return event;
}

class MusicReferenceWindowTest : public ::testing::Test {
protected:
    MusicReferenceWindow& open(const ScoreEvent* event, const MusicDictionary& used) {
        window = new MusicReferenceWindow(nullptr, used, speech, event);
        return *window;
    }
    MusicReferenceWindow& open(const ScoreEvent* event = nullptr) { return open(event, dictionary); }
    void TearDown() override {
        if (window) window->Destroy();
        test_support::run_pending_events();
    }
    // What was spoken since the last call, as "TEXT | SOURCE".
    std::vector<std::string> spoken() {
        std::vector<std::string> found;
        const auto history = speech.history();
        for (std::size_t i = heard; i < history.size(); ++i) found.push_back(history[i].text + " | " + history[i].source);
        heard = history.size();
        clock.advance(1.0);
        return found;
    }
    std::string definition() const { return window->definition->GetValue().utf8_string(); }

    MusicDictionary dictionary = MusicDictionary::parse(SMALL_DICTIONARY);
    test_support::RecordingScreenReaderKit kit;
    test_support::ManualClock clock;
    SpeechService speech{kit, clock};
    std::size_t heard = 0;
    MusicReferenceWindow* window = nullptr;
};

TEST_F(MusicReferenceWindowTest, ItOpensOnTheFirstTermOfTheEventThatTheDictionaryKnows) {
    struct Case {
        std::string name;
        std::string dynamic;
        std::vector<std::string> articulations;
        std::string search;
    };
    const std::vector<Case> cases = {
        {"articulation", "mf", {"staccato"}, "staccato"},
        {"articulations before the dynamic", "f", {"tenuto", "accent"}, "accent"},
        {"the dynamic in words", "mf", {"tenuto"}, "mezzo forte"},
        {"nothing known", "ppp", {"tenuto"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScoreEvent event = event_with(c.dynamic, c.articulations);
        MusicReferenceWindow& w = open(&event);
        EXPECT_EQ(w.search->GetValue().utf8_string(), c.search);
        const std::optional<ReferenceEntry> chosen = w.chosen_term();
        ASSERT_TRUE(chosen);
        if (!c.search.empty()) {
            EXPECT_EQ(chosen->term, c.search);
        }
        EXPECT_EQ(definition(), chosen->term + ". " + chosen->definition);
        w.Destroy();
        window = nullptr;
    }
    EXPECT_THAT(spoken(), IsEmpty());  // opening says nothing
}

TEST_F(MusicReferenceWindowTest, CategoriesCountTheirTermsAndAnEmptyDictionaryShowsAllTermsWithNone) {
    MusicReferenceWindow& w = open();
    EXPECT_THAT(rows(*w.category_list),
                ElementsAre(ElementsAre("All terms", "4"), ElementsAre("Articulation", "2"),
                            ElementsAre("Dynamics", "2")));
    EXPECT_EQ(MusicReferenceWindow::selected_index(*w.category_list), 0);
    w.Destroy();

    const MusicDictionary empty;
    MusicReferenceWindow& none = open(nullptr, empty);
    EXPECT_THAT(rows(*none.category_list), ElementsAre(ElementsAre("All terms", "0")));
    EXPECT_THAT(rows(*none.term_list), IsEmpty());
    EXPECT_EQ(definition(), "No matching terms.");
    none.speak_term();
    EXPECT_THAT(spoken(), ElementsAre("No matching terms. | music-reference"));
}

TEST_F(MusicReferenceWindowTest, ActivatingACategoryOrARelatedTermSpeaksWhatItFound) {
    MusicReferenceWindow& w = open();
    MusicReferenceWindow::select_row(*w.category_list, 2);
    w.activate_category();
    EXPECT_THAT(rows(*w.term_list), ElementsAre(ElementsAre("forte", "Dynamics"), ElementsAre("mezzo forte", "Dynamics")));
    EXPECT_THAT(spoken(), ElementsAre("Dynamics. 2 terms. | music-reference"));

    w.search->ChangeValue("stacc");
    MusicReferenceWindow::select_row(*w.category_list, 1);
    w.activate_category();
    EXPECT_THAT(spoken(), ElementsAre("Articulation. 1 term. | music-reference"));
    w.speak_term();
    EXPECT_THAT(spoken(), ElementsAre("staccato. Short and detached. 2 see also terms. | music-reference"));

    EXPECT_THAT(rows(*w.related_list), ElementsAre(ElementsAre("accent"), ElementsAre("spiccato")));
    MusicReferenceWindow::select_row(*w.related_list, 1);
    w.jump_related();
    EXPECT_THAT(spoken(), ElementsAre("spiccato. No definition is available. | music-reference"));
    MusicReferenceWindow::select_row(*w.related_list, 0);
    w.jump_related();
    EXPECT_EQ(w.active_category, "All terms");
    EXPECT_EQ(w.search->GetValue(), "accent");
    EXPECT_THAT(spoken(), ElementsAre("accent. Played with emphasis. 1 see also term. | music-reference"));
}

TEST_F(MusicReferenceWindowTest, ControlsCarryTheirScreenReaderNames) {
    MusicReferenceWindow& w = open();
    EXPECT_EQ(test_support::atk_name(*w.search), "Search or filter music-reference terms");
    EXPECT_EQ(test_support::atk_name(*w.category_list), "Music-reference categories");
    EXPECT_EQ(test_support::atk_name(*w.term_list), "Music-reference terms");
    EXPECT_EQ(test_support::atk_name(*w.definition), "Selected music-reference definition");
    EXPECT_EQ(test_support::atk_name(*w.related_list), "See also related music-reference terms");
    EXPECT_EQ(w.close_button->GetName(), "Close Music Reference");
    EXPECT_EQ(w.close_button->GetLabel(), "Close");
    EXPECT_EQ(w.GetName(), "Music Reference");
    EXPECT_EQ(w.GetTitle(), "Music Reference");
}

TEST_F(MusicReferenceWindowTest, TypedKeysSpeakClearAndClose) {
    const ScoreEvent event = event_with("", {"staccato"});
    MusicReferenceWindow& w = open(&event);
    w.Show();
    w.Raise();
    ASSERT_TRUE(test_support::run_events_until([&] {
        w.search->SetFocus();
        return wxWindow::FindFocus() == w.search;
    }));
    wxUIActionSimulator keys;
    keys.Char(WXK_RETURN);
    EXPECT_TRUE(test_support::run_events_until([&] { return !speech.history().empty(); }));
    EXPECT_THAT(spoken(), ElementsAre("staccato. Short and detached. 2 see also terms. | music-reference"));

    w.search->SetFocus();
    ASSERT_TRUE(test_support::run_events_until([&] { return wxWindow::FindFocus() == w.search; }));
    keys.Char(WXK_ESCAPE);
    EXPECT_TRUE(test_support::run_events_until([&] { return w.search->GetValue().empty(); }));
    EXPECT_TRUE(w.IsShown());
    EXPECT_EQ(w.term_list->GetItemCount(), 4);
    keys.Char(WXK_ESCAPE);
    EXPECT_TRUE(test_support::run_events_until([&] { return !w.IsShown(); }));
    EXPECT_EQ(w.GetReturnCode(), wxID_CLOSE);
    EXPECT_THAT(spoken(), IsEmpty());
}

class MusicDictionaryCommandTest : public test_support::MainFrameTest {};

TEST_F(MusicDictionaryCommandTest, FOneOnAStaccatoNoteOpensTheShippedDictionaryOnStaccato) {
    paths::set_application_directory_for_testing(test_support::source_dir());
    harness.loader = [](const std::filesystem::path&) {
        test::ScoreBuilder builder("Staccato");
        ScoreEvent marked = builder.note(72, 0, 1).document().events.front();
        marked.articulations = {"staccato"};
        auto document = test::ScoreBuilder("Staccato").add(marked).shared();
        return LoadedScore{document, std::make_shared<const ScoreAnalysis>(analyse_score(document))};
    };
    make_frame().Show();
    load("staccato");
    std::string search, term;
    wxTEST_DIALOG(EXPECT_FALSE(press(WXK_F1)), test_support::ExpectDialog<MusicReferenceWindow>([&](MusicReferenceWindow& w) {
                      search = w.search->GetValue().utf8_string();
                      term = w.chosen_term() ? w.chosen_term()->term : "";
                      return wxID_CLOSE;
                  }));
    paths::set_application_directory_for_testing({});
    EXPECT_EQ(search, "staccato");
    EXPECT_EQ(term, "staccato");
}

}  // namespace
}  // namespace brisel
