// The score's index answers every question of the reading commands exactly as
// reading the whole document does: on every score of the corpus, at every
// event (spread events on the longest scores, whose whole-document answers
// are slow under the sanitizers), and on small scores built for the cases
// where a shortcut could go wrong.
#include "brisel/analysis/intelligence.hpp"
#include "brisel/analysis/score_index.hpp"
#include "golden/command_texts.hpp"
#include "support/score_builder.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brisel {
namespace {

using test::Place;
using test::ScoreBuilder;

// The events at which a score is checked: all of them up to 400, else 400 spread evenly.
std::vector<std::size_t> checked_events(std::size_t count) {
    constexpr std::size_t most = 400;
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < std::min(count, most); ++i)
        positions.push_back(count <= most ? i : i * (count - 1) / (most - 1));
    return positions;
}

std::string where(const ScoreEvent& event) { return "event " + std::to_string(event.index); }

// Every answer of the two lookups agrees at every checked event.
void expect_same_answers(const ScoreAnalysis& analysis) {
    ASSERT_TRUE(analysis.index);
    const ScoreDocument& document = *analysis.document;
    const ScoreLookup whole(document);
    const ScoreLookup indexed(*analysis.index);
    ASSERT_EQ(&indexed.document(), &document);

    const auto span = whole.measure_span();
    const auto indexed_span = indexed.measure_span();
    ASSERT_EQ(span.has_value(), indexed_span.has_value());
    if (span) {
        EXPECT_EQ(span->first, indexed_span->first);
        EXPECT_EQ(span->last, indexed_span->last);
        EXPECT_EQ(span->next, indexed_span->next);
        EXPECT_EQ(span->first_is_pickup, indexed_span->first_is_pickup);
    }
    EXPECT_EQ(whole.measure_count(), indexed.measure_count());
    EXPECT_EQ(analysis.index->summary(), document.summary());
    EXPECT_EQ(analysis.index->statistics(), document.statistics());

    ScoreAnalysis unindexed = analysis;
    unindexed.index.reset();
    EXPECT_EQ(analysis.profile(), unindexed.profile());

    for (std::size_t position : checked_events(document.events.size())) {
        const ScoreEvent& event = document.events[position];
        SCOPED_TRACE(where(event));
        EXPECT_EQ(whole.sounding_at(event), indexed.sounding_at(event));
        EXPECT_EQ(whole.latest_note_before(event), indexed.latest_note_before(event));
        EXPECT_EQ(whole.nearby_on_staff(event), indexed.nearby_on_staff(event));
        const auto motif = whole.motif_repeat(event, ScoreIndex::motif_length);
        const auto indexed_motif = indexed.motif_repeat(event, ScoreIndex::motif_length);
        ASSERT_EQ(motif.has_value(), indexed_motif.has_value());
        if (motif) {
            EXPECT_EQ(motif->earlier, indexed_motif->earlier);
            EXPECT_EQ(motif->later, indexed_motif->later);
        }
        const auto run = whole.most_similar_run(event, ScoreIndex::run_length);
        const auto indexed_run = indexed.most_similar_run(event, ScoreIndex::run_length);
        ASSERT_EQ(run.has_value(), indexed_run.has_value());
        if (run) {
            EXPECT_EQ(run->start, indexed_run->start);
            EXPECT_EQ(run->score, indexed_run->score);
        }
        EXPECT_EQ(analysis.repetition_at(event), unindexed.repetition_at(event));
        EXPECT_EQ(analysis.current_insight(event), unindexed.current_insight(event));
    }
}

class CorpusScore : public testing::TestWithParam<std::string> {};

TEST_P(CorpusScore, IndexAnswersAsTheWholeDocumentDoes) {
    std::shared_ptr<const ScoreDocument> document;
    try {
        document = std::make_shared<const ScoreDocument>(load_score(test_support::corpus_dir() / GetParam()));
    } catch (const std::exception&) {
        GTEST_SKIP() << "not a score the program reads";
    }
    const ScoreAnalysis analysis = analyse_score(document);
    // The loader's documents stand in onset order, so every passage index is used.
    EXPECT_TRUE(analysis.index->in_onset_order());
    expect_same_answers(analysis);
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusScore, testing::ValuesIn(command_texts::corpus_scores(test_support::corpus_dir())),
                         [](const testing::TestParamInfo<std::string>& info) { return command_texts::test_name(info.param); });

// Two staves of one part and a second part, with held notes, rests, chords,
// equal onsets and repeated figures: the cases where a shortcut could err.
ScoreBuilder tricky_score() {
    ScoreBuilder score;
    score.key(1, "C major").time(1, "4/4");
    const Place right{.staff = 1, .voice = "1"};
    const Place left{.staff = 2, .voice = "2"};
    const Place viola{.part = 1, .staff = 1, .voice = "1", .part_name = "Viola"};
    // A drone held from the first beat through the whole piece.
    score.note(36, 0, 64, left);
    const int figure[] = {60, 62, 64, 60, 67, 65, 64, 62};
    for (int bar = 0; bar < 16; ++bar) {
        for (int step = 0; step < 8; ++step) {
            const double onset = bar * 4 + step * 0.5;
            if ((bar + step) % 11 == 0) {
                score.rest(onset, 0.5, right);
            } else if (step == 0 && bar % 3 == 0) {
                score.notes({figure[step] + bar % 4, figure[step] + 4, figure[step] + 7}, onset, 0.5, right);
            } else {
                score.note(figure[step] + (bar % 4) * 2, onset, step == 7 ? 1.0 / 3.0 : 0.5, right);
            }
        }
        // The viola rests on the first beat, then plays with the right hand.
        score.rest(bar * 4, 1, viola);
        score.note(55 + bar % 5, bar * 4 + 1, 1, viola).note(57, bar * 4 + 2, 2, viola);
        // A grace-length note and a rest starting with the beat.
        score.note(48, bar * 4 + 3, 0, left).rest(bar * 4 + 3, 1, {.staff = 2, .voice = "3"});
    }
    return score;
}

TEST(ScoreIndex, AnswersAsTheWholeDocumentOnHeldNotesRestsChordsAndRepeats) {
    expect_same_answers(analyse_score(tricky_score().shared()));
}

TEST(ScoreIndex, FindsANoteHeldFromTheFirstBeat) {
    const ScoreAnalysis analysis = analyse_score(tricky_score().shared());
    const ScoreDocument& document = *analysis.document;
    const ScoreEvent& last = document.events.back();
    const std::vector<const ScoreEvent*> sounding = ScoreLookup(*analysis.index).sounding_at(last);
    ASSERT_FALSE(sounding.empty());
    EXPECT_EQ(sounding.front()->pitches_midi, std::vector<int>{36});
    EXPECT_EQ(sounding.front()->absolute_offset, 0.0);
}

TEST(ScoreIndex, TheLatestEarlierNoteIsTheFirstOfThoseThatBeganTogetherSkippingRests) {
    ScoreBuilder score;
    score.rest(0, 1).note(60, 0, 1, {.staff = 2}).note(64, 0, 1, {.staff = 3});
    score.rest(1, 1).rest(1, 1, {.staff = 2});
    score.note(67, 2, 1);
    const ScoreAnalysis analysis = analyse_score(score.shared());
    const ScoreDocument& document = *analysis.document;
    const ScoreEvent* latest = ScoreLookup(*analysis.index).latest_note_before(document.events.back());
    ASSERT_NE(latest, nullptr);
    EXPECT_EQ(latest->pitches_midi, std::vector<int>{60});
    EXPECT_EQ(ScoreLookup(*analysis.index).latest_note_before(document.events.front()), nullptr);
    expect_same_answers(analysis);
}

TEST(ScoreIndex, SimilarRunsTieToTheEarlierAndSkipEqualRunsTooNearTheCursor) {
    // The same six notes three times: from the middle copy, the first copy
    // (before it) and the last (after it) are equally similar; the earlier wins.
    ScoreBuilder score;
    const int run[] = {60, 62, 64, 65, 67, 69};
    for (int copy = 0; copy < 3; ++copy)
        for (int i = 0; i < 6; ++i) score.note(run[i] + (copy == 1 ? 2 : 0), copy * 8 + i, 1);
    const ScoreAnalysis analysis = analyse_score(score.shared());
    const ScoreDocument& document = *analysis.document;
    const auto from_middle = ScoreLookup(*analysis.index).most_similar_run(document.events[6], 6);
    ASSERT_TRUE(from_middle);
    EXPECT_EQ(from_middle->start, 0u);
    EXPECT_EQ(from_middle->score, 1.0);
    // From the first copy the only equal run overlapping it is skipped.
    const auto from_second_note = ScoreLookup(*analysis.index).most_similar_run(document.events[1], 6);
    ASSERT_TRUE(from_second_note);
    EXPECT_GE(from_second_note->start, 7u);
    expect_same_answers(analysis);
}

TEST(ScoreIndex, ADocumentOutOfOnsetOrderIsReadWhole) {
    ScoreDocument document = tricky_score().document();
    std::swap(document.events[3], document.events[20]);  // indexes no longer their positions
    auto shared = std::make_shared<const ScoreDocument>(std::move(document));
    const ScoreAnalysis analysis = analyse_score(shared);
    EXPECT_FALSE(analysis.index->in_onset_order());
    expect_same_answers(analysis);
}

TEST(ScoreIndex, FiguresReplacedByHandAreFoundOnceTheIndexIsMadeAgain) {
    ScoreAnalysis analysis = analyse_score(tricky_score().shared());
    MelodicFigures melodic;
    melodic.insert_or_assign({9, 9, 9, 9}, {{5, 2}});                 // one occurrence: never answers
    melodic.insert_or_assign({1, 1, 1, 1}, {{1, 1}, {2, 1}, {6, 2}});
    melodic.insert_or_assign({2, 2, 2, 2}, {{3, 7}, {1, 5}});
    analysis.melodic_patterns = std::move(melodic);
    analysis.index = index_analysis(analysis);
    EXPECT_EQ(analysis.repetition_at(analysis.document->events[1]), "this melodic figure also appears in measure 1");
    EXPECT_EQ(analysis.repetition_at(analysis.document->events[3]), "this melodic figure also appears in measure 5");
    expect_same_answers(analysis);
}

TEST(ScoreIndex, AnEmptyDocumentHasNothingToFind) {
    const ScoreAnalysis analysis = analyse_score(ScoreBuilder("Empty").shared());
    EXPECT_FALSE(analysis.index->measure_span());
    EXPECT_EQ(analysis.index->measure_count(), 0u);
    EXPECT_EQ(analysis.index->statistics(), "No score statistics are available.");
    ScoreEvent outside;
    outside.index = 0;
    EXPECT_TRUE(ScoreLookup(*analysis.index).sounding_at(outside).empty());
    EXPECT_EQ(ScoreLookup(*analysis.index).latest_note_before(outside), nullptr);
    EXPECT_FALSE(ScoreLookup(*analysis.index).most_similar_run(outside, 6));
}

}  // namespace
}  // namespace brisel
