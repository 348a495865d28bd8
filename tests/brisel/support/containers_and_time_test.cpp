/*
 * Checks three small helpers that do not depend on each other: a map that keeps insertion order,
 * the writing and reading of ISO times, and the replacing of files. The time tests compare fixed
 * texts first and then send the current time through both directions. The file test works in one
 * temporary folder and counts directory entries to see whether temporary files were left behind.
 */
#include "brisel/support/file_io.hpp"
#include "brisel/support/iso_time.hpp"
#include "brisel/support/ordered_map.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

namespace brisel {
namespace {
namespace fs = std::filesystem;

TEST(OrderedMap, KeepsFirstInsertionOrder) {
    OrderedMap<std::string, int> counts;
    counts["G"] += 1;
    counts["C"] += 1;
    counts["G"] += 1;
    counts.insert_or_assign("E", 5);
    // Assigning to a key already present changes its value but not its place: "C" stays second,
    // ahead of "E".
    counts.insert_or_assign("C", 9);
    std::vector<std::pair<std::string, int>> seen(counts.begin(), counts.end());
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{{"G", 2}, {"C", 9}, {"E", 5}}));
    EXPECT_EQ(counts.at("E"), 5);
    // find reports a missing key with a null pointer, while at throws. Neither may insert the key,
    // unlike the square brackets above.
    EXPECT_EQ(counts.find("A"), nullptr);
    EXPECT_THROW(counts.at("A"), std::out_of_range);
}

TEST(IsoTime, MicrosecondsAreShownOnlyWhenNotZero) {
    using namespace std::chrono;
    const sys_seconds base = sys_days{year{2026} / December / 17} + hours{11} + minutes{0} + seconds{8};
    EXPECT_EQ(iso_utc(base), "2026-12-17T11:00:08+00:00");
    EXPECT_EQ(iso_utc(base + microseconds{123456}), "2026-12-17T11:00:08.123456+00:00");
    EXPECT_EQ(iso_utc(base + microseconds{50}), "2026-12-17T11:00:08.000050+00:00");
    // Half a second before 1970 is a negative count. It must be rounded down to 23:59:59 with .5
    // left over; cutting toward zero would give midnight and a negative fraction.
    EXPECT_EQ(iso_utc(sys_days{year{1969} / December / 31} + hours{23} + minutes{59} + seconds{59} + microseconds{500000}),
              "1969-12-31T23:59:59.500000+00:00");
}

TEST(IsoTime, ReadsItsOwnTextsAndOtherOffsetsBack) {
    using namespace std::chrono;
    const sys_seconds base = sys_days{year{2026} / December / 17} + hours{11} + minutes{0} + seconds{8};
    // An offset is subtracted: 13:30:08+02:30 is 11:00:08 in UTC, and a text without one is read
    // as UTC. Digits after the sixth are cut, not rounded, so .1234569 gives 123456 microseconds.
    const struct {
        const char* text;
        std::optional<system_clock::time_point> when;
    } cases[] = {
        {"2026-12-17T11:00:08+00:00", base},
        {"2026-12-17T11:00:08.123456+00:00", base + microseconds{123456}},
        {"2026-12-17T11:00:08.5Z", base + milliseconds{500}},
        {"2026-12-17 11:00:08", base},
        {"2026-12-17T13:30:08+02:30", base},
        {"2026-12-17T06:00:08-05:00", base},
        {"2026-12-17T11:00:08.1234569+00:00", base + microseconds{123456}},
        {"2024-02-29T00:00:00+00:00", sys_days{year{2024} / February / 29}},
        {"2026-02-29T00:00:00+00:00", std::nullopt},
        {"2026-12-17T24:00:00+00:00", std::nullopt},
        {"2026-12-17T11:00:08.+00:00", std::nullopt},
        {"2026-12-17T11:00+00:00", std::nullopt},
        {"2026-12-17T11:00:08+0000", std::nullopt},
        {"2026-12-17", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_iso_time(c.text), c.when) << c.text;
    const auto now = system_clock::now();
    // The clock may count finer than microseconds, which the text cannot hold, so the expected
    // value is cut to the same precision.
    EXPECT_EQ(parse_iso_time(iso_utc(now)), time_point_cast<microseconds>(now));
}

TEST(ReplaceFile, WritesWholeOrNotAtAll) {
    test_support::TempDir dir;
    // Folder "a" does not exist yet; by default it is made along with the file.
    replace_file(dir / "a" / "out.txt", "first");
    EXPECT_EQ(read_file(dir / "a" / "out.txt"), "first");
    // The third argument names the temporary file, here beside the target. The count below would
    // be 2 if it stayed.
    replace_file(dir / "a" / "out.txt", "second", dir / "a" / "out.tmp");
    EXPECT_EQ(read_file(dir / "a" / "out.txt"), "second");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "a"), fs::directory_iterator()), 1) << "no temporary left";

    // The rename cannot replace a folder: the target stays and the temporary goes.
    fs::create_directories(dir / "b" / "out.txt" / "inside");
    // A file cannot be renamed over a folder, so the failure comes at the last step, when the
    // temporary is already written and has to be removed.
    EXPECT_THROW(replace_file(dir / "b" / "out.txt", "x"), fs::filesystem_error);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "b"), fs::directory_iterator()), 1);
    EXPECT_THROW(read_file(dir / "missing"), fs::filesystem_error);

    // A folder the user chose is never made: its absence is the error.
    try {
        replace_file(dir / "c" / "out.txt", "x", MissingFolder::fail);
        ADD_FAILURE() << "no error";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    }
    EXPECT_FALSE(fs::exists(dir / "c"));
    // The same option with a folder that exists replaces the file as usual.
    replace_file(dir / "a" / "out.txt", "third", MissingFolder::fail);
    EXPECT_EQ(read_file(dir / "a" / "out.txt"), "third");
}

}  // namespace
}  // namespace brisel
