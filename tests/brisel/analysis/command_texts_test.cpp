// Every reading command says, on every score of the corpus, exactly what the
// golden file (tests/fixtures/golden/command_texts.tsv) says it said when the
// file was written: the Musical GPS at each level, the explanation, the
// context, the harmony at each level, the similar passage, the information
// keys, the summaries, the statistics, the observations and the find results.
// The golden file keeps a digest of each command's texts on each score; where
// one differs, the texts the program gives now are written out beside the
// tests, to compare with those of the commit that wrote the golden file
// (command_texts_golden --dump, see tests/golden/command_texts_golden.cpp).
#include "golden/command_texts.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct GoldenRow {
    std::string score;
    std::vector<std::string> digests;  // in the order of command_texts::command_names()
};

// Test names show the score, not the row's bytes.
void PrintTo(const GoldenRow& row, std::ostream* out) { *out << row.score; }

std::filesystem::path golden_file() { return test_support::fixtures_dir() / "golden" / "command_texts.tsv"; }

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> parts;
    std::istringstream stream(line);
    for (std::string part; std::getline(stream, part, '\t');) parts.push_back(part);
    return parts;
}

// The rows of the golden file; an empty list when its columns are not the
// commands of command_texts.hpp (the test below then says so).
std::vector<GoldenRow> golden_rows() {
    std::ifstream in(golden_file());
    std::vector<GoldenRow> rows;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line.front() == '#') continue;
        std::vector<std::string> parts = fields(line);
        if (parts.front() == "score") {
            if (std::vector<std::string>(parts.begin() + 1, parts.end()) != command_texts::command_names()) return {};
            continue;
        }
        rows.push_back({parts.front(), std::vector<std::string>(parts.begin() + 1, parts.end())});
    }
    return rows;
}

TEST(CommandTextsGolden, CoversEveryScoreOfTheCorpusWithEveryCommand) {
    const std::vector<GoldenRow> rows = golden_rows();
    ASSERT_FALSE(rows.empty()) << golden_file() << " is missing, or its columns are not the commands of command_texts.hpp";
    std::vector<std::string> scores;
    for (const GoldenRow& row : rows) {
        scores.push_back(row.score);
        EXPECT_EQ(row.digests.size(), command_texts::command_names().size()) << row.score;
    }
    EXPECT_EQ(scores, command_texts::corpus_scores(test_support::corpus_dir()));
}

class CommandTexts : public testing::TestWithParam<GoldenRow> {};

TEST_P(CommandTexts, AreThoseOfTheGoldenFile) {
    const GoldenRow& row = GetParam();
    const command_texts::Texts texts = command_texts::texts_of(test_support::corpus_dir() / row.score);
    const auto& names = command_texts::command_names();
    ASSERT_EQ(row.digests.size(), names.size());
    std::vector<std::string> differing;
    for (std::size_t c = 0; c < names.size(); ++c) {
        if (command_texts::digest(texts[c]) == row.digests[c]) continue;
        const std::filesystem::path folder = std::filesystem::path(LIROVEL_TEST_BINARY_DIR) / "command_texts";
        std::filesystem::create_directories(folder);
        const std::filesystem::path dump = folder / (command_texts::test_name(row.score) + "." + names[c] + ".txt");
        std::ofstream out(dump, std::ios::binary);
        for (const std::string& text : texts[c]) out << text << "\n";
        differing.push_back(names[c] + " (now: " + dump.string() + ")");
    }
    EXPECT_TRUE(differing.empty()) << row.score << ": the texts of these commands changed:\n"
                                   << testing::PrintToString(differing);
}

INSTANTIATE_TEST_SUITE_P(Corpus, CommandTexts, testing::ValuesIn(golden_rows()),
                         [](const testing::TestParamInfo<GoldenRow>& info) { return command_texts::test_name(info.param.score); });

}  // namespace
