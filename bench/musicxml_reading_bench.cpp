// The MusicXML reader beside pugixml's bare parse of the same bytes, for the
// largest file of the public test suite and for our piano fixture. The reader
// parses with pugixml and then builds the tree, so the ratio of the two times
// is what building the tree costs; it should stay within a few times.
#include "notation/score_reader.hpp"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

std::filesystem::path largest_suite_file() {
    std::filesystem::path largest;
    std::uintmax_t largest_size = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(LIROVEL_CORPUS_DIR) / "musicxml-test-suite" / "xmlFiles")) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".xml" && extension != ".musicxml") continue;
        if (entry.file_size() > largest_size) {
            largest_size = entry.file_size();
            largest = entry.path();
        }
    }
    return largest;
}

void bare_parse(benchmark::State& state, const std::string& bytes) {
    for (auto _ : state) {
        pugi::xml_document document;
        benchmark::DoNotOptimize(document.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_auto));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void read_score(benchmark::State& state, const std::string& bytes) {
    for (auto _ : state) benchmark::DoNotOptimize(notation::read_musicxml(bytes, "bench.musicxml"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void register_file(const std::string& label, const std::filesystem::path& path) {
    const std::string bytes = read_bytes(path);
    benchmark::RegisterBenchmark(("pugixml_parse/" + label).c_str(), bare_parse, bytes);
    benchmark::RegisterBenchmark(("read_musicxml/" + label).c_str(), read_score, bytes);
}

const bool registered = [] {
    register_file(largest_suite_file().filename().string(), largest_suite_file());
    register_file("piano_fixture", std::filesystem::path(LIROVEL_FIXTURES_DIR) / "notation" / "piano_fixture.musicxml");
    return true;
}();

}  // namespace
