// The dictionary is read at every start-up and searched on every keystroke
// of the music reference window.
#include "brisel/analysis/music_dictionary.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

// The path climbs two levels from the fixtures directory before going down into assets, so moving
// that directory to another depth breaks it.
const std::filesystem::path shipped_file =
    std::filesystem::path(LIROVEL_FIXTURES_DIR) / ".." / ".." / "assets" / "dictionary" / "music_reference.json";

void load_shipped_file(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(brisel::MusicDictionary::load(shipped_file));
}
BENCHMARK(load_shipped_file)->Unit(benchmark::kMillisecond);

void search_all_terms(benchmark::State& state) {
    // Loading happens before the loop, so the measured time is the search alone.
    const auto dictionary = brisel::MusicDictionary::load(shipped_file);
    for (auto _ : state) benchmark::DoNotOptimize(dictionary.search_entries("or", brisel::ALL_TERMS));
}
BENCHMARK(search_all_terms)->Unit(benchmark::kMicrosecond);

void get_entry_by_alias(benchmark::State& state) {
    const auto dictionary = brisel::MusicDictionary::load(shipped_file);
    // The key has outer spaces, capitals and an underscore, so whatever get_entry does with such a
    // spelling counts in the time.
    for (auto _ : state) benchmark::DoNotOptimize(dictionary.get_entry(" Mezzo_Forte "));
}
BENCHMARK(get_entry_by_alias);

}  // namespace
