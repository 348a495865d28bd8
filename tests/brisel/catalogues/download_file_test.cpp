// The temporary file of a download and the writer that streams a body into it
// in pieces under a size cap (the same code serves scores and SoundFonts; the
// cap is tested here with a small limit, as the real caps are hundreds of
// megabytes and gigabytes).
#include "brisel/catalogues/download_file.hpp"
#include "brisel/catalogues/orvessa.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using brisel::catalogues::PartFile;
using brisel::catalogues::PieceWriter;

std::vector<fs::path> entries(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder)) found.push_back(entry.path());
    return found;
}

TEST(DownloadFile, PartFilesAreNamedByTheirPrefixAndGoUnlessMoved) {
    test_support::TempDir folder;
    {
        PartFile first(folder.path(), "soundfont_");
        PartFile second(folder.path(), "soundfont_");
        EXPECT_NE(first.path(), second.path());
        for (const PartFile* part : {&first, &second}) {
            const std::string name = part->path().filename().string();
            EXPECT_TRUE(name.starts_with("soundfont_") && name.ends_with(".part")) << name;
            EXPECT_EQ(part->path().parent_path(), folder.path());
        }
        first.write("kept");
        first.finish();
        first.move_to(folder / "kept.sf2");
    }
    EXPECT_EQ(entries(folder.path()), std::vector<fs::path>{folder / "kept.sf2"});
    EXPECT_EQ(test_support::read_file(folder / "kept.sf2"), "kept");
    EXPECT_THROW(PartFile(folder / "missing", "score_1_"), fs::filesystem_error);
}

TEST(DownloadFile, PiecesAreWrittenWholeAndCountedAgainstTheCap) {
    test_support::TempDir folder;
    std::vector<std::pair<std::uint64_t, std::optional<std::int64_t>>> calls;
    {
        PartFile part(folder.path(), "score_7_");
        PieceWriter writer(part, 4, 10, "Too large.", [&](std::uint64_t written, auto total) { calls.emplace_back(written, total); }, 99);
        writer.append("abc");
        writer.append("defgh");
        EXPECT_EQ(calls, (decltype(calls){{4, 99}, {8, 99}}));
        writer.append("ij");  // exactly at the cap
        try {
            writer.append("k");
            ADD_FAILURE() << "no error";
        } catch (const brisel::orvessa::OrvessaError& error) {
            EXPECT_STREQ(error.what(), "Too large.");
        }
        EXPECT_EQ(writer.written(), 8u);
        writer.finish();
        EXPECT_EQ(test_support::read_file(part.path()), "abcdefghij");
        EXPECT_EQ(calls.back(), (std::pair<std::uint64_t, std::optional<std::int64_t>>{10, 99}));
    }
    // Never moved: the failed download leaves nothing.
    EXPECT_TRUE(entries(folder.path()).empty());
}

TEST(DownloadFile, ABodyThatComesInOnePieceOverTheCapWritesNothing) {
    test_support::TempDir folder;
    PartFile part(folder.path(), "soundfont_");
    PieceWriter writer(part, 4, 10, "Too large.");
    EXPECT_THROW(writer.append(std::string(11, 'x')), brisel::orvessa::OrvessaError);
    writer.finish();
    EXPECT_EQ(fs::file_size(part.path()), 0u);
}

}  // namespace
