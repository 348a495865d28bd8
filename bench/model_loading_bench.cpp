// A score is loaded on every open, and the find command searches every event
// afresh on every find: both must stay quick on long scores.
#include "brisel/model/model.hpp"

#include "corpus_files.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

const std::filesystem::path fixture = std::filesystem::path(LIROVEL_FIXTURES_DIR) / "notation" / "piano_fixture.musicxml";

std::string read_text(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// The fixture with its measures 1 to 3 written `repeats` times over,
// numbered on: 2 + 16 * repeats events.
class RepeatedFixture {
public:
    explicit RepeatedFixture(int repeats)
        : path_(std::filesystem::temp_directory_path() / ("lirovel-bench-" + std::to_string(getpid()) + ".musicxml")) {
        const std::string text = read_text(fixture);
        const std::size_t body_start = text.find("<measure number=\"1\">");
        const std::size_t body_end = text.find("</part>");
        const std::string body = text.substr(body_start, body_end - body_start);
        std::ostringstream out;
        out << text.substr(0, body_start);
        int number = 1;
        for (int r = 0; r < repeats; ++r) {
            std::size_t at = 0;
            for (std::size_t found; (found = body.find("<measure number=\"", at)) != std::string::npos;) {
                const std::size_t close = body.find('"', found + 17);
                out << body.substr(at, found - at) << "<measure number=\"" << number++;
                at = close;
            }
            out << body.substr(at);
        }
        out << text.substr(body_end);
        std::ofstream(path_, std::ios::binary) << out.str();
    }
    ~RepeatedFixture() { std::filesystem::remove(path_); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

const RepeatedFixture& large_score() {
    static const RepeatedFixture score(1250);
    return score;
}

void load_largest_corpus_file(benchmark::State& state) {
    const std::filesystem::path file = bench_corpus::largest_musicxml_file();
    state.SetLabel(file.filename().string());
    for (auto _ : state) benchmark::DoNotOptimize(brisel::load_score(file));
}
BENCHMARK(load_largest_corpus_file)->Unit(benchmark::kMillisecond);

void load_twenty_thousand_events(benchmark::State& state) {
    const std::size_t events = brisel::load_score(large_score().path()).events.size();
    if (events < 20000) state.SkipWithError("the repeated fixture holds fewer than 20000 events");
    state.counters["events"] = static_cast<double>(events);
    for (auto _ : state) benchmark::DoNotOptimize(brisel::load_score(large_score().path()));
}
BENCHMARK(load_twenty_thousand_events)->Unit(benchmark::kMillisecond);

void search_twenty_thousand_events(benchmark::State& state) {
    const brisel::ScoreDocument document = brisel::load_score(large_score().path());
    for (auto _ : state) benchmark::DoNotOptimize(document.search_matches("measure 12"));
}
BENCHMARK(search_twenty_thousand_events)->Unit(benchmark::kMillisecond);

void statistics_of_twenty_thousand_events(benchmark::State& state) {
    const brisel::ScoreDocument document = brisel::load_score(large_score().path());
    for (auto _ : state) benchmark::DoNotOptimize(document.statistics());
}
BENCHMARK(statistics_of_twenty_thousand_events)->Unit(benchmark::kMillisecond);

}  // namespace
