#include "notation/midi_parser.hpp"

#include <stdexcept>

namespace notation::midi {

namespace {

// No real score comes near this many kept messages (notes, program changes,
// meta events); a file that holds more is refused before it fills memory.
constexpr std::size_t max_messages = 3000000;

std::uint32_t big_endian(std::string_view bytes, std::size_t at, std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i) value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

// The data bytes that follow each system message a track should not hold
// but some files do (F1 quarter frame, F2 song position, F3 song select; the
// others carry none).
std::size_t system_message_length(std::uint8_t status) {
    switch (status) {
        case 0xF1:
        case 0xF3: return 1;
        case 0xF2: return 2;
        default: return 0;
    }
}

// Reads one track chunk. A message that the end of the chunk cuts short ends
// the track where it begins: a file cut short loses only its last message.
class TrackReader {
public:
    TrackReader(std::string_view body, std::size_t file_offset, std::size_t number, std::size_t& kept)
        : body_(body), file_offset_(file_offset), number_(number), kept_(kept) {}

    Track read() {
        Track track;
        std::uint64_t tick = 0;
        std::uint8_t running = 0;
        while (position_ < body_.size()) {
            std::uint64_t delta = 0;
            if (!read_quantity(delta)) break;
            tick += delta;
            track.end_tick = tick;
            if (position_ >= body_.size()) break;
            const auto first = static_cast<std::uint8_t>(body_[position_]);
            std::uint8_t status = first;
            if (first < 0x80) {
                if (running == 0) fail("a data byte stands where a message should begin");
                status = running;
            } else {
                ++position_;
            }
            if (status == 0xFF) {
                if (position_ >= body_.size()) break;
                const auto type = static_cast<std::uint8_t>(body_[position_++]);
                std::string_view data;
                if (!read_block(data)) break;
                if (type == 0x2F) return track;  // end of track
                Message message;
                message.tick = tick;
                message.kind = MessageKind::meta;
                message.meta_type = type;
                message.meta_data = std::string(data);
                keep(track, std::move(message));
            } else if (status == 0xF0 || status == 0xF7) {
                std::string_view data;
                if (!read_block(data)) break;
            } else if (status > 0xF0) {
                // Running status carries over meta events, system exclusive
                // data and these alike, as files that rely on it expect.
                const std::size_t length = system_message_length(status);
                if (body_.size() - position_ < length) break;
                position_ += length;
            } else {
                running = status;
                const std::size_t length = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
                if (body_.size() - position_ < length) break;
                int data[2] = {0, 0};
                for (std::size_t i = 0; i < length; ++i) {
                    const auto byte = static_cast<std::uint8_t>(body_[position_]);
                    if (byte >= 0x80) fail("a message lacks its data (a status byte stands where a data byte should)");
                    data[i] = byte;
                    ++position_;
                }
                add_channel_message(track, tick, status, data[0], data[1]);
            }
        }
        return track;
    }

private:
    void keep(Track& track, Message message) {
        if (++kept_ > max_messages) {
            throw std::runtime_error("it holds more than " + std::to_string(max_messages) +
                                     " notes and other MIDI events, more than a score can reasonably hold");
        }
        track.messages.push_back(std::move(message));
    }

    void add_channel_message(Track& track, std::uint64_t tick, std::uint8_t status, int first, int second) {
        Message message;
        message.tick = tick;
        message.channel = status & 0x0F;
        message.key = first;
        message.velocity = second;
        switch (status & 0xF0) {
            // A note-on with velocity 0 is a note-off.
            case 0x90: message.kind = second == 0 ? MessageKind::note_off : MessageKind::note_on; break;
            case 0x80: message.kind = MessageKind::note_off; break;
            case 0xC0: message.kind = MessageKind::program_change; break;
            default: return;
        }
        keep(track, std::move(message));
    }

    // A variable-length quantity: seven bits a byte, at most four bytes.
    // False when the chunk ends inside it.
    bool read_quantity(std::uint64_t& value) {
        value = 0;
        for (int count = 0;; ++count) {
            if (position_ >= body_.size()) return false;
            if (count == 4) fail("a time or length value is longer than the four bytes a MIDI file allows");
            const auto byte = static_cast<std::uint8_t>(body_[position_++]);
            value = (value << 7) | (byte & 0x7F);
            if ((byte & 0x80) == 0) return true;
        }
    }

    // A length followed by that many bytes; false when the chunk ends first.
    bool read_block(std::string_view& data) {
        std::uint64_t length = 0;
        if (!read_quantity(length)) return false;
        if (body_.size() - position_ < length) return false;
        data = body_.substr(position_, static_cast<std::size_t>(length));
        position_ += static_cast<std::size_t>(length);
        return true;
    }

    [[noreturn]] void fail(const std::string& reason) const {
        throw std::runtime_error("in track " + std::to_string(number_) + ", " + reason + " (at byte " +
                                 std::to_string(file_offset_ + position_) + ")");
    }

    std::string_view body_;
    std::size_t file_offset_;
    std::size_t number_;
    std::size_t& kept_;
    std::size_t position_ = 0;
};

}  // namespace

File parse(std::string_view bytes) {
    if (bytes.empty()) throw std::runtime_error("the file is empty");
    if (bytes.substr(0, 4) != "MThd") throw std::runtime_error(not_midi_reason);
    if (bytes.size() < 14) throw std::runtime_error("its MIDI header is cut short");
    const std::uint32_t header_length = big_endian(bytes, 4, 4);
    if (header_length < 6) throw std::runtime_error("its MIDI header is too short to hold the file's type and timing");

    File file;
    file.format = static_cast<int>(big_endian(bytes, 8, 2));
    const std::uint32_t division = big_endian(bytes, 12, 2);
    if (file.format > 2)
        throw std::runtime_error("it is a MIDI file of type " + std::to_string(file.format) +
                                 ", and only types 0, 1 and 2 exist");
    if ((division & 0x8000) != 0)
        throw std::runtime_error("it counts time in SMPTE frames rather than in beats, which cannot be turned into "
                                 "measures");
    if (division == 0) throw std::runtime_error("its MIDI header gives 0 ticks per quarter note");
    file.division = static_cast<int>(division);

    // The tracks are the MTrk chunks as they come, whatever count the header
    // gives; other chunks are stepped over, and bytes too few to make a chunk
    // at the end are left alone.
    std::size_t position = 8 + std::min<std::size_t>(header_length, bytes.size() - 8);
    std::size_t kept = 0;
    while (bytes.size() - position >= 8) {
        const std::string_view id = bytes.substr(position, 4);
        const std::uint64_t length = big_endian(bytes, position + 4, 4);
        const std::size_t body = position + 8;
        const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), body + length));
        if (id == "MTrk") {
            TrackReader reader(bytes.substr(body, end - body), body, file.tracks.size() + 1, kept);
            file.tracks.push_back(reader.read());
        }
        position = end;
    }
    return file;
}

}  // namespace notation::midi
