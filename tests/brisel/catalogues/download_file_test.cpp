// The temporary file of a download and the writer that streams a body into it
// in pieces under a size cap (the same code serves scores and SoundFonts; the
// cap is tested here with a small limit, as the real caps are hundreds of
// megabytes and gigabytes).
#include "brisel/catalogues/download_file.hpp"
#include "brisel/catalogues/orvessa.hpp"
#include "crash_log.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <cerrno>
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

// What the user hears when a download cannot reach the disk: what could not
// be saved and why, in words, never the part file's path or the system's own
// text; those go to the log.
TEST(DownloadFile, AFileSystemFailureIsToldInTheUsersWordsAndLoggedInFull) {
    test_support::TempDir logs;
    test_support::ScopedEnv log_folder("LOCALAPPDATA", logs.path().string());
    const fs::path part = "/home/ana/.local/share/Bexmoor/Lirovel/downloads/score_1_6a485aa1db398cb.part";
    const struct {
        int code;
        const char* what;
        const char* message;
    } cases[] = {
        {ENOSPC, "The score", "The score could not be saved: the disk is full."},
        {EDQUOT, "The score", "The score could not be saved: the disk is full."},
        {EROFS, "The score", "The score could not be saved: the disk is read-only."},
        {EACCES, "The SoundFont", "The SoundFont could not be saved: permission was denied."},
        {EPERM, "The score", "The score could not be saved: permission was denied."},
        {ENOTDIR, "The score", "The score could not be saved: a file stands where its folder should be."},
        {EISDIR, "The SoundFont", "The SoundFont could not be saved: a folder stands where the file should be."},
        {ENOENT, "The score", "The score could not be saved: its folder is missing."},
        {EIO, "The score", "The score could not be saved: the disk could not be read or written."},
        {ELOOP, "The score",
         "The score could not be saved: the system reported an error; the details are in the log."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const std::error_code code(c.code, std::generic_category());
        try {
            brisel::catalogues::saving_in_words(c.what, [&]() -> fs::path {
                throw fs::filesystem_error("Could not write the downloaded file", part, code);
            });
            ADD_FAILURE() << "no failure";
        } catch (const brisel::orvessa::OrvessaError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
        const std::string log = test_support::read_file(crash_log::log_path());
        EXPECT_NE(log.find("Could not write the downloaded file: " + code.message() + " [" + part.string() + "]"),
                  std::string::npos)
            << log;
    }
    // What succeeds, and every other failure, passes through unchanged.
    EXPECT_EQ(brisel::catalogues::saving_in_words("The score", [] { return fs::path("kept.mxl"); }), "kept.mxl");
    EXPECT_THROW(brisel::catalogues::saving_in_words(
                     "The score", []() -> fs::path { throw brisel::orvessa::OrvessaError("Too large."); }),
                 brisel::orvessa::OrvessaError);
}

}  // namespace
