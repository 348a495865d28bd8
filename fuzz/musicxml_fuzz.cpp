// Feeds arbitrary bytes to the score reader (MusicXML, or compressed MusicXML
// when they look like a ZIP archive) and asks the tree what the score loader
// asks of it. The reader may refuse input only with a ReadError, and key
// naming only with a KeyError; anything else (another exception, a crash, a
// sanitizer report, a hang) is a fault.
#include "notation/score_reader.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

void ask_what_the_loader_asks(const notation::Score& score) {
    for (const notation::Part& part : score.parts) {
        (void)part.instrument();
        for (std::size_t m = 0; m < part.measures.size(); ++m) {
            const notation::Measure& measure = part.measures[m];
            (void)notation::bar_duration(part, m);
            for (const notation::TimeSignature& time : measure.time_signatures) (void)time.text();
            for (const notation::KeySignature& key : measure.key_signatures) {
                try {
                    (void)key.key_name();
                } catch (const notation::KeyError&) {
                }
            }
            for (const notation::TempoMark& tempo : measure.tempos) (void)tempo.quarter_bpm();
            for (const notation::Event& event : measure.events) {
                (void)notation::offset_in_part(measure, event).to_double();
                (void)event.duration.to_double();
                for (const notation::Tone& tone : event.tones) {
                    (void)tone.pitch.midi();
                    (void)tone.pitch.name_with_octave();
                }
                if (const notation::Clef* clef = notation::clef_in_force(part, m, event)) (void)clef->kind();
                (void)notation::dynamic_in_force(part, m, event);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    notation::ReadLimits limits;
    limits.max_unpacked_bytes = std::uint64_t{16} << 20;
    try {
        ask_what_the_loader_asks(notation::read_score_bytes(bytes, "fuzz.musicxml", limits));
    } catch (const notation::ReadError&) {
    }
    return 0;
}
