// The public test files the benchmarks measure on (the corpus beside the project).
#pragma once

#include <cstdint>
#include <filesystem>

namespace bench_corpus {

// The largest file of the MusicXML test suite.
inline std::filesystem::path largest_musicxml_file() {
    std::filesystem::path largest;
    std::uintmax_t largest_size = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(LIROVEL_CORPUS_DIR) / "musicxml-test-suite" / "xmlFiles")) {
        if (!entry.is_regular_file() || entry.file_size() <= largest_size) continue;
        largest = entry.path();
        largest_size = entry.file_size();
    }
    return largest;
}

}  // namespace bench_corpus
