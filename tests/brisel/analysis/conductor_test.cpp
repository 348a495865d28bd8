#include "brisel/analysis/conductor.hpp"

#include "support/score_builder.hpp"
#include "support/test_support.hpp"
#include "brisel/analysis/wow_explanations.hpp"
#include "brisel/model/model_loading.hpp"
#include "brisel/navigation/navigation_moves.hpp"
#include "brisel/speech_braille/navigation_wording.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include <stdexcept>

namespace brisel {
namespace {

using test::ScoreBuilder;

TEST(ConfidenceWording, WordsAndNumbersChooseTheSameBands) {
    const struct {
        const char* word;
        const char* prefix;
    } words[] = {{"high", ""},           {"HIGH", ""},          {"High", ""},
                 {"medium", "Likely "},  {"MEDIUM", "Likely "}, {"low", "Possibly "},
                 {"certain", "Possibly "}, {"", "Possibly "}};
    for (const auto& w : words) EXPECT_EQ(confidence_prefix(std::string_view(w.word)), w.prefix) << w.word;
    const struct {
        double value;
        const char* prefix;
    } numbers[] = {{0.85, ""},         {0.84, "Likely "}, {0.6, "Likely "},
                   {0.3, "Possibly "}, {0.29, "Unable to classify: "},
                   {1.2, ""},          {-0.5, "Unable to classify: "}};
    for (const auto& n : numbers) EXPECT_EQ(confidence_prefix(n.value), n.prefix) << n.value;

    EXPECT_EQ(confidence_text("", std::string_view("low")), "");
    EXPECT_EQ(confidence_text("", 0.1), "");
    EXPECT_EQ(confidence_text("C major triad", 0.5), "Possibly C major triad");
    EXPECT_EQ(confidence_text("C major triad", std::string_view("Medium")), "Likely C major triad");
    EXPECT_EQ(confidence_text("C major triad", std::string_view("high")), "C major triad");
}

struct Built {
    std::shared_ptr<const ScoreDocument> document;
    std::shared_ptr<const ScoreAnalysis> analysis;
    Conductor conductor;
};

Built build(const ScoreBuilder& builder) {
    auto document = builder.shared();
    auto analysis = std::make_shared<const ScoreAnalysis>(analyse_score(document));
    return {document, analysis, Conductor(document, analysis)};
}

TEST(Conductor, IsBuiltFromADocumentAndTheAnalysisMadeForIt) {
    const auto document = ScoreBuilder().note(60, 0, 1).shared();
    const auto analysis = std::make_shared<const ScoreAnalysis>(analyse_score(document));
    const Conductor conductor(document, analysis);
    EXPECT_EQ(&conductor.document(), document.get());
    EXPECT_EQ(&conductor.analysis(), analysis.get());
    EXPECT_EQ(conductor, Conductor(document, analysis));

    const auto other = ScoreBuilder().note(62, 0, 1).shared();
    EXPECT_THROW(Conductor(other, analysis), std::invalid_argument);
    EXPECT_THROW(Conductor(nullptr, analysis), std::invalid_argument);
    EXPECT_THROW(Conductor(document, nullptr), std::invalid_argument);
}

TEST(Conductor, SilenceGivesTheSpokenNameForSilenceAtEveryLevel) {
    const Built built = build(ScoreBuilder().key(1, "C major").rest(0, 1).note(60, 1, 1));
    const ScoreEvent& rest = built.document->event(0);
    for (int level : {-1, 0, 1, 2, 3})
        EXPECT_EQ(built.conductor.harmony_description(rest, level), "no sounding notes.") << level;
}

TEST(Conductor, HarmonyLevelsBeyondTheRangeActAsTheNearestLevel) {
    // A diminished seventh chord: recognised with medium confidence, read on its bass.
    const Built built = build(ScoreBuilder().key(1, "C major").notes({60, 63, 66, 69}, 0, 1));
    const ScoreEvent& chord = built.document->event(0);
    EXPECT_EQ(built.conductor.harmony_description(chord, -4), "Likely C diminished seventh chord.");
    EXPECT_EQ(built.conductor.harmony_description(chord, 0), "Likely C diminished seventh chord.");
    EXPECT_EQ(built.conductor.harmony_description(chord, 1), "Likely C diminished seventh chord, root position.");
    const std::string detailed =
        "Likely C diminished seventh chord, root position. Sounding pitch classes: C, E flat, F sharp, A. Roman "
        "numeral io7, serving a likely tonic function in C major.";
    EXPECT_EQ(built.conductor.harmony_description(chord, 2), detailed);
    EXPECT_EQ(built.conductor.harmony_description(chord, 7), detailed);

    // An interval has no root: its spoken name at level 0 too.
    const Built interval = build(ScoreBuilder().notes({60, 67}, 0, 1));
    EXPECT_EQ(interval.conductor.harmony_description(interval.document->event(0)), "perfect fifth, C to G.");
    EXPECT_EQ(interval.conductor.harmony(interval.document->event(0)).quality, "perfect fifth");
}

TEST(Conductor, JoinsOnlyThePiecesThatSaySomething) {
    // Three notes in three measures; the last is neither extreme nor the start of a figure.
    const Built built = build(ScoreBuilder().note(60, 0, 1).note(64, 4, 1).note(62, 8, 1));
    const ScoreEvent& last = built.document->event(2);
    const std::string texture = " The texture is currently a single musical line.";
    EXPECT_EQ(built.conductor.gps(last, 1), musical_gps(*built.document, last, 1));
    EXPECT_EQ(built.conductor.context(last), context_description(*built.document, last) + texture);
    EXPECT_EQ(built.conductor.explain(last), explain_event(*built.document, last) + texture);
    // The highest note: its fact after the explanation, before the remarks.
    const ScoreEvent& highest = built.document->event(1);
    EXPECT_EQ(built.conductor.gps(highest, 1),
              musical_gps(*built.document, highest, 1) + " highest point of the score.");
    EXPECT_EQ(built.conductor.explain(highest),
              explain_event(*built.document, highest) + " highest point of the score." + texture);

    // A rest alone: nothing sounds, so every extra is empty.
    const Built silent = build(ScoreBuilder().rest(0, 1));
    const ScoreEvent& rest = silent.document->event(0);
    EXPECT_EQ(silent.conductor.context(rest), context_description(*silent.document, rest));
    EXPECT_EQ(silent.conductor.explain(rest), explain_event(*silent.document, rest));
    EXPECT_EQ(silent.conductor.gps(rest, 2), musical_gps(*silent.document, rest, 2));
}

TEST(Conductor, WhereAmIAndTheMovesCountTheMeasuresTheReaderMovesThrough) {
    // A chorale numbered 0 to 10 with a bar "4a" after bar 4: twelve measures.
    const auto document = std::make_shared<const ScoreDocument>(
        load_score(test_support::corpus_dir() / "tonal-dev" / "bwv117.4.mxl"));
    const Conductor conductor(document, std::make_shared<const ScoreAnalysis>(analyse_score(document)));
    const int total = static_cast<int>(brisel::measures_moved_through(document->events));
    EXPECT_EQ(total, 12);
    const ScoreEvent& last = document->events.back();
    ASSERT_EQ(last.measure_number, 10);
    NavigationAnnouncementFormatter moves("normal");
    EXPECT_TRUE(moves.format(last, total).starts_with("Measure 10 of 12."));
    // Where Am I, with the score's index and without it.
    EXPECT_TRUE(conductor.gps(last, 0).starts_with("Measure 10 of 12, beat ")) << conductor.gps(last, 0);
    EXPECT_TRUE(musical_gps(*document, last, 0).starts_with("Measure 10 of 12, beat ")) << musical_gps(*document, last, 0);

    // Along the soprano from the last note of bar 4 into bar 4a: the same
    // number, another measure, and the move says so.
    const auto soprano_in = [&](const auto& wanted) {
        return std::find_if(document->events.begin(), document->events.end(),
                            [&](const ScoreEvent& event) { return event.part_index == 0 && wanted(event); });
    };
    const auto bar_4 = soprano_in([](const ScoreEvent& event) { return event.measure_number == 4; });
    const auto bar_4a = soprano_in([&](const ScoreEvent& event) {
        return event.measure_number == 4 && event.measure_order() != bar_4->measure_order();
    });
    ASSERT_NE(bar_4a, document->events.end());
    const ScoreEvent& last_of_4 = *std::prev(bar_4a);
    ASSERT_EQ(last_of_4.measure_order(), bar_4->measure_order());
    moves.reset();
    moves.format(last_of_4, total);
    const std::string crossing = moves.format(*bar_4a, total);
    EXPECT_TRUE(crossing.starts_with("Measure 4 of 12. ")) << crossing;
}

TEST(Conductor, ObservationsCycleWithAnyIndex) {
    const auto document = ScoreBuilder().note(60, 0, 1).shared();
    ScoreAnalysis analysis = analyse_score(document);
    analysis.observations = {"First.", "Second.", "Third."};
    const Conductor conductor(document, std::make_shared<const ScoreAnalysis>(analysis));
    EXPECT_EQ(conductor.interesting(0), "First.");
    EXPECT_EQ(conductor.interesting(7), "Second.");
    EXPECT_EQ(conductor.interesting(-1), "Third.");
    EXPECT_EQ(conductor.interesting(-3), "First.");

    analysis.observations.clear();
    const Conductor quiet(document, std::make_shared<const ScoreAnalysis>(analysis));
    for (long long index : {0LL, 5LL, -2LL})
        EXPECT_EQ(quiet.interesting(index), "No musical observations are available yet.");
}

}  // namespace
}  // namespace brisel
