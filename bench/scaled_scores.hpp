// Large scores for the benchmarks, made at run time from real scores of the
// corpus beside the project: their measures written over and over, numbered
// on, until the score holds the number of events asked for. Nothing large is
// ever kept in the project; the files live in the temporary folder while a
// benchmark program runs.
//
// Two layouts:
// - one long part: Bach's Prelude in C (BWV 846, tonal-dev/bwv846.mxl), a
//   two-staff piano part, repeated;
// - twenty-two parts: three chorales with instruments (BWV 149.7 and 120.8-a
//   with eight parts each, BWV 128.5 with six) stacked into one score, each
//   repeated on its own, so that twenty-two parts sound together.
//
// The music is kept whole (pitches, rests, chords, ties, voices, staves,
// clefs, keys, times, tempos, dynamics, slurs); only layout (print, stem,
// beam, positions and widths) and white space are left out, so that a file of
// a million events stays well inside the reader's size limit.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace bench_scores {

enum class Layout { one_long_part, twenty_two_parts };

// "one part" or "22 parts".
std::string layout_name(Layout layout);

// A score of about `events` events (at most one measure of each stacked score
// more), written to a file of its own in the temporary folder and removed
// with the object.
class ScaledScoreFile {
public:
    ScaledScoreFile(Layout layout, std::size_t events);
    ~ScaledScoreFile();
    ScaledScoreFile(const ScaledScoreFile&) = delete;
    ScaledScoreFile& operator=(const ScaledScoreFile&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace bench_scores
