// Reading score files into the score tree.
//
// read_score_file chooses the format from the file's first bytes, not its
// name: a ZIP archive is compressed MusicXML (.mxl), a file that begins
// "MThd" is a Standard MIDI File, anything else is read as MusicXML
// (partwise or timewise). Every failure is a ReadError whose message
// a user understands: "Could not read NAME: " and what went wrong, where NAME
// is the file's name.
//
// The XML is parsed with no DTD and no external entity: a file can never make
// the reader open another file or a network address. Sizes are bounded: a
// file, or the score unpacked from a compressed one, larger than the limits
// is refused before it is read whole.
//
// docs/musicxml-reading.md gives the reader's own rules (measure numbers,
// voices and staves, slurs, tempo, what is left out); docs/midi-reading.md
// how performance data in a MIDI file becomes notation.
#pragma once

#include "notation/score.hpp"

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace notation {

class ReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ReadLimits {
    // The largest file read at all.
    std::uint64_t max_file_bytes = std::uint64_t{256} << 20;
    // The most that the members read from a compressed file (its container
    // and its score together) may unpack to.
    std::uint64_t max_unpacked_bytes = std::uint64_t{256} << 20;
};

Score read_score_file(const std::filesystem::path& path, const ReadLimits& limits = {});

// The same, for bytes already in memory; `name` stands for the file in messages.
Score read_score_bytes(std::string_view bytes, const std::string& name, const ReadLimits& limits = {});

// One format, whatever the bytes look like.
Score read_musicxml(std::string_view bytes, const std::string& name);
Score read_mxl(std::string_view bytes, const std::string& name, const ReadLimits& limits = {});
Score read_midi(std::string_view bytes, const std::string& name);

}  // namespace notation
