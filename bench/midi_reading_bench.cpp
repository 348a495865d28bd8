// The MIDI reader and the MusicXML writer on the largest file of the public
// MIDI test files and on a short song. The engraved view converts a MIDI
// score to MusicXML on the main thread while the user waits, so reading and
// writing together should stay well under a second for a long piece.
#include "notation/musicxml_writer.hpp"
#include "notation/score_reader.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

std::filesystem::path midi_file(const char* name) {
    return std::filesystem::path(LIROVEL_CORPUS_DIR) / "midi-test-files" / "midi" / name;
}

void read_midi(benchmark::State& state, const std::string& bytes) {
    for (auto _ : state) benchmark::DoNotOptimize(notation::read_midi(bytes, "bench.mid"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void write_musicxml(benchmark::State& state, const std::string& bytes) {
    const notation::Score score = notation::read_midi(bytes, "bench.mid");
    for (auto _ : state) benchmark::DoNotOptimize(notation::write_musicxml(score));
}

const bool registered = [] {
    for (const char* name : {"test-all-gs-sounds.mid", "test-karaoke-kar.mid"}) {
        const std::string bytes = read_bytes(midi_file(name));
        benchmark::RegisterBenchmark((std::string("read_midi/") + name).c_str(), read_midi, bytes)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("write_musicxml/") + name).c_str(), write_musicxml, bytes)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
