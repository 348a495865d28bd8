#include "notation/score_reader.hpp"

#include "notation/midi_parser.hpp"
#include "notation/midi_reader.hpp"
#include "notation/musicxml_parser.hpp"
#include "notation/mxl_archive.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <new>
#include <system_error>

namespace notation {

namespace {

[[noreturn]] void fail(const std::string& name, const std::string& reason) {
    throw ReadError("Could not read " + name + ": " + reason + ".");
}

// Runs one reading step and turns whatever it raises into a ReadError.
template <class Step>
Score guarded(const std::string& name, Step step) {
    try {
        return step();
    } catch (const ReadError&) {
        throw;
    } catch (const std::bad_alloc&) {
        fail(name, "there is not enough memory to hold the score");
    } catch (const std::exception& error) {
        fail(name, error.what());
    }
}

bool starts_with(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

bool named_as_midi(const std::string& name) {
    std::string extension = std::filesystem::path(name).extension().string();
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return extension == ".mid" || extension == ".midi" || extension == ".kar";
}

}  // namespace

Score read_musicxml(std::string_view bytes, const std::string& name) {
    return guarded(name, [&]() { return musicxml::parse(bytes); });
}

Score read_mxl(std::string_view bytes, const std::string& name, const ReadLimits& limits) {
    return guarded(name, [&]() { return musicxml::parse(mxl::extract_score(bytes, limits.max_unpacked_bytes)); });
}

Score read_midi(std::string_view bytes, const std::string& name) {
    return guarded(name, [&]() { return midi::read_score(midi::parse(bytes)); });
}

Score read_score_bytes(std::string_view bytes, const std::string& name, const ReadLimits& limits) {
    // Local file headers, or the end record of an empty archive.
    if (starts_with(bytes, "PK\x03\x04") || starts_with(bytes, "PK\x05\x06")) return read_mxl(bytes, name, limits);
    if (starts_with(bytes, "MThd")) return read_midi(bytes, name);
    try {
        return read_musicxml(bytes, name);
    } catch (const ReadError&) {
        // The content chose the reader; the name only makes the message
        // clearer when a file called a MIDI file is not one.
        if (named_as_midi(name)) fail(name, midi::not_midi_reason);
        throw;
    }
}

Score read_score_file(const std::filesystem::path& path, const ReadLimits& limits) {
    const std::string name = path.filename().string();
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) fail(name, "the file does not exist");
    if (std::filesystem::is_directory(status)) fail(name, "it is a folder, not a file");
    if (!std::filesystem::is_regular_file(status)) fail(name, "it is not an ordinary file");
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (!error && size > limits.max_file_bytes)
        fail(name, "the file is larger than " + mxl::size_text(limits.max_file_bytes) + ", more than a score can reasonably hold");
    std::ifstream stream(path, std::ios::binary);
    if (!stream) fail(name, std::string("the file could not be opened (") + std::strerror(errno) + ")");
    std::string bytes;
    // Read at most one byte past the limit, so that a file that grows while
    // it is read is still refused rather than read without end.
    char chunk[65536];
    while (stream) {
        stream.read(chunk, sizeof chunk);
        bytes.append(chunk, static_cast<std::size_t>(stream.gcount()));
        if (bytes.size() > limits.max_file_bytes)
            fail(name, "the file is larger than " + mxl::size_text(limits.max_file_bytes) + ", more than a score can reasonably hold");
    }
    if (stream.bad()) fail(name, "the file could not be read to its end");
    return read_score_bytes(bytes, name, limits);
}

}  // namespace notation
