// The analysis of scores read by the real loader: the study fixture must give
// exactly what its hand-built twin gives, and every file of the MusicXML test
// suite that loads must analyse and answer every query without failing.
#include "brisel/analysis/intelligence.hpp"

#include "brisel/analysis/analysis_study.hpp"
#include "brisel/model/model.hpp"
#include "brisel/analysis/wow.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <map>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

namespace {

std::shared_ptr<const brisel::ScoreDocument> load_document(const std::filesystem::path& path) {
    return std::make_shared<const brisel::ScoreDocument>(brisel::load_score(path));
}

TEST(AnalysisOfLoadedScores, TheStudyFixtureGivesWhatItsTwinGives) {
    const auto document = load_document(brisel::test::analysis_study_path());
    ASSERT_TRUE(document);
    EXPECT_EQ(document->title, "Analysis Study");
    brisel::test::expect_analysis_study(brisel::analyse_score(document));
}

TEST(AnalysisOfLoadedScores, EveryFileOfTheMusicXmlSuiteAnalyses) {
    int analysed = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(test_support::corpus_dir() / "musicxml-test-suite" / "xmlFiles")) {
        const auto extension = entry.path().extension().string();
        if (extension != ".xml" && extension != ".musicxml" && extension != ".mxl") continue;
        SCOPED_TRACE(entry.path().filename().string());
        std::shared_ptr<const brisel::ScoreDocument> document;
        try {
            document = load_document(entry.path());
        } catch (const std::exception& error) {
            // A file the loader refuses is the loader's business, not the analysis's.
            std::cout << entry.path().filename().string() << " did not load: " << error.what() << "\n";
            continue;
        }
        const brisel::ScoreAnalysis analysis = brisel::analyse_score(document);
        EXPECT_EQ(analysis.measure_numbers.empty(), document->events.empty());
        EXPECT_FALSE(analysis.observations.empty());
        EXPECT_FALSE(analysis.profile().empty());
        // Phrase regions follow the measures' order (their numbers need not):
        // each measure has one region, and the regions never go back.
        std::map<int, int> region_of_measure;  // by measure position
        for (const auto& event : document->events) {
            EXPECT_FALSE(brisel::harmony_name(*document, event).empty());
            (void)analysis.current_insight(event);
            (void)analysis.repetition_at(event);
            const auto region = analysis.phrase_for(event);
            EXPECT_GE(region.number, 1);
            const auto [known, added] = region_of_measure.try_emplace(event.measure_order(), region.number);
            EXPECT_EQ(known->second, region.number) << "measure at " << event.measure_order();
        }
        int previous = 0;
        for (const auto& [position, region] : region_of_measure) {
            EXPECT_GE(region, previous) << "measure at " << position;
            previous = region;
        }
        ++analysed;
    }
    // The suite holds 150 files; only a few are deliberately broken.
    EXPECT_GE(analysed, 140);
}

}  // namespace
