// Feeds arbitrary bytes to the score reader and translates what it reads to
// braille music: whole, without heading, at the narrowest line, explained, and
// measure by measure as the live braille line does. The translator may refuse
// only with a BrailleError; anything else (another exception, a crash, a
// sanitizer report, a hang, a line longer than asked) is a fault.
#include "notation/braille.hpp"
#include "notation/score_reader.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void check_lines(const std::string& text, std::size_t width) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + start, end - start);
        // Explanation lines start with two spaces and are not braille lines.
        if (line.substr(0, 2) != "  " && notation::braille::cell_count(line) > width) std::abort();
        start = end + 1;
    }
}

void translate(const notation::Score& score) {
    for (const int width : {notation::braille::minimum_line_length, 40}) {
        for (const bool heading : {true, false}) {
            notation::braille::Options options;
            options.max_line_length = width;
            options.show_heading = heading;
            options.explanation = width == 40 && !heading;
            try {
                check_lines(notation::braille::translate_score(score, options), static_cast<std::size_t>(width));
            } catch (const notation::braille::BrailleError&) {
            }
        }
    }
    for (const notation::Part& part : score.parts) {
        for (const notation::Measure& measure : part.measures) {
            try {
                (void)notation::braille::translate_measure(measure);
            } catch (const notation::braille::BrailleError&) {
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
        translate(notation::read_score_bytes(bytes, "fuzz.musicxml", limits));
    } catch (const notation::ReadError&) {
    }
    return 0;
}
