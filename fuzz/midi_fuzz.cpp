// Feeds arbitrary bytes to the MIDI reader, then writes the score it made as
// MusicXML and reads that back. The reader may refuse input only with a
// ReadError; the writer must not fail on a tree the reader made, and our own
// MusicXML reader must read its text back to the very same tree. Anything
// else (another exception, a different tree, a crash, a sanitizer report, a
// hang) is a fault. The round trip is left out for the largest trees (the
// reader allows a few hundred thousand notes and rests), so that every run
// stays within the fuzzer's time and memory.
#include "notation/musicxml_writer.hpp"
#include "notation/score_reader.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    notation::Score score;
    try {
        score = notation::read_midi(bytes, "fuzz.mid");
    } catch (const notation::ReadError&) {
        return 0;
    }
    std::size_t events = 0;
    for (const notation::Part& part : score.parts)
        for (const notation::Measure& measure : part.measures) events += measure.events.size();
    if (events > 20000) return 0;
    const notation::Score written = notation::read_musicxml(notation::write_musicxml(score), "fuzz.musicxml");
    if (!(written == score)) std::abort();
    return 0;
}
