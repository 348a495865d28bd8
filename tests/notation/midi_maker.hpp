// Makes Standard MIDI Files for the tests: tracks of timed messages, written
// with delta times, optionally with running status.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace notation::testing {

// A variable-length quantity, as MIDI files store times and lengths.
inline std::string midi_quantity(std::uint32_t value) {
    std::string bytes(1, static_cast<char>(value & 0x7F));
    while ((value >>= 7) != 0) bytes.insert(bytes.begin(), static_cast<char>(0x80 | (value & 0x7F)));
    return bytes;
}

inline std::string big_endian(std::uint32_t value, int bytes) {
    std::string result;
    for (int i = bytes - 1; i >= 0; --i) result += static_cast<char>((value >> (8 * i)) & 0xFF);
    return result;
}

class MidiTrack {
public:
    // A note from `start` for `length` ticks; its note-off is a note-on with
    // velocity 0 when `off_as_on` is set.
    MidiTrack& note(std::uint32_t start, std::uint32_t length, int key, int channel = 0, bool off_as_on = false) {
        add(start, 1, std::string{static_cast<char>(0x90 | channel), static_cast<char>(key), 80});
        add(start + length, 0,
            off_as_on ? std::string{static_cast<char>(0x90 | channel), static_cast<char>(key), 0}
                      : std::string{static_cast<char>(0x80 | channel), static_cast<char>(key), 64});
        return *this;
    }
    MidiTrack& note_on(std::uint32_t at, int key, int channel = 0) {
        return add(at, 1, std::string{static_cast<char>(0x90 | channel), static_cast<char>(key), 80});
    }
    MidiTrack& note_off(std::uint32_t at, int key, int channel = 0) {
        return add(at, 0, std::string{static_cast<char>(0x80 | channel), static_cast<char>(key), 64});
    }
    MidiTrack& program(std::uint32_t at, int program, int channel = 0) {
        return add(at, 0, std::string{static_cast<char>(0xC0 | channel), static_cast<char>(program)});
    }
    MidiTrack& meta(std::uint32_t at, int type, const std::string& data) {
        return add(at, 0, std::string{'\xFF', static_cast<char>(type)} + midi_quantity(static_cast<std::uint32_t>(data.size())) + data);
    }
    MidiTrack& name(const std::string& text) { return meta(0, 0x03, text); }
    MidiTrack& tempo(std::uint32_t at, double quarters_per_minute) {
        return meta(at, 0x51, big_endian(static_cast<std::uint32_t>(std::lround(60000000.0 / quarters_per_minute)), 3));
    }
    MidiTrack& time(std::uint32_t at, int beats, int beat_type) {
        int power = 0;
        while ((1 << power) < beat_type) ++power;
        return meta(at, 0x58, std::string{static_cast<char>(beats), static_cast<char>(power), 24, 8});
    }
    MidiTrack& key(std::uint32_t at, int fifths, bool minor) {
        return meta(at, 0x59, std::string{static_cast<char>(fifths), static_cast<char>(minor ? 1 : 0)});
    }
    // Any message, written as given after its delta time.
    MidiTrack& raw(std::uint32_t at, const std::string& bytes) { return add(at, 0, bytes); }
    // Where the end-of-track event stands (by default at the last message).
    MidiTrack& end_at(std::uint32_t at) {
        end_ = at;
        return *this;
    }

    // The MTrk chunk. With running status, a channel message repeating the
    // status of the one before leaves its status byte out.
    std::string chunk(bool running_status = false) const {
        std::vector<Timed> ordered = messages_;
        // Note-offs before note-ons at one tick, so that a repeated key ends before it sounds again.
        std::stable_sort(ordered.begin(), ordered.end(), [](const Timed& a, const Timed& b) {
            return std::tie(a.tick, a.rank) < std::tie(b.tick, b.rank);
        });
        std::string body;
        std::uint32_t now = 0;
        unsigned char running = 0;
        for (const Timed& message : ordered) {
            body += midi_quantity(message.tick - now);
            now = message.tick;
            const auto status = static_cast<unsigned char>(message.bytes[0]);
            if (running_status && status < 0xF0 && status == running) body += message.bytes.substr(1);
            else body += message.bytes;
            running = status < 0xF0 ? status : running;
        }
        const std::uint32_t end = std::max(end_, now);
        body += midi_quantity(end - now) + std::string("\xFF\x2F\x00", 3);
        return "MTrk" + big_endian(static_cast<std::uint32_t>(body.size()), 4) + body;
    }

private:
    struct Timed {
        std::uint32_t tick;
        int rank;
        std::string bytes;
    };
    MidiTrack& add(std::uint32_t tick, int rank, std::string bytes) {
        messages_.push_back(Timed{tick, rank, std::move(bytes)});
        return *this;
    }

    std::vector<Timed> messages_;
    std::uint32_t end_ = 0;
};

inline std::string midi_header(int format, int tracks, int division) {
    return "MThd" + big_endian(6, 4) + big_endian(static_cast<std::uint32_t>(format), 2) +
           big_endian(static_cast<std::uint32_t>(tracks), 2) + big_endian(static_cast<std::uint32_t>(division), 2);
}

inline std::string midi_file(int format, int division, const std::vector<MidiTrack>& tracks,
                             bool running_status = false) {
    std::string bytes = midi_header(format, static_cast<int>(tracks.size()), division);
    for (const MidiTrack& track : tracks) bytes += track.chunk(running_status);
    return bytes;
}

// A little piece in D minor, 3/4, type 1, 480 ticks a quarter note:
//   conductor: title "Little MIDI Piece", 3/4, D minor, quarter = 90, and
//              quarter = 120 from measure 3;
//   "Piano": chord D4 F4 A4 (half), C sharp 5 tied over the barline; triplet
//            eighths D5 E5 F5; in measure 3 A4 (quarter) over D4 (dotted half);
//   no name, program 73 (a flute) on channel 2: A5 (half) in measure 3;
//   percussion (channel 10): three bass drum eighths in measure 1.
inline std::string little_midi_piece() {
    constexpr std::uint32_t Q = 480;
    MidiTrack conductor;
    conductor.name("Little MIDI Piece").time(0, 3, 4).key(0, -1, true).tempo(0, 90).tempo(6 * Q, 120);
    MidiTrack piano;
    piano.name("Piano").program(0, 0);
    piano.note(0, 2 * Q, 62).note(0, 2 * Q, 65).note(0, 2 * Q, 69).note(2 * Q, 2 * Q, 73);
    const int triplet[] = {74, 76, 77};
    for (std::uint32_t i = 0; i < 3; ++i) piano.note(4 * Q + i * Q / 3, Q / 3, triplet[i]);
    piano.note(6 * Q, Q, 69).note(6 * Q, 3 * Q, 62);
    MidiTrack flute;
    flute.program(0, 73, 1).note(6 * Q, 2 * Q, 81, 1);
    MidiTrack drums;
    for (std::uint32_t i = 0; i < 3; ++i) drums.note(i * Q, Q / 2, 36, 9);
    return midi_file(1, Q, {conductor, piano, flute, drums});
}

}  // namespace notation::testing
