// The bytes of a Standard MIDI File, taken apart into its tracks and the
// timed messages that reading a score needs: notes, program changes and meta
// events. Everything else (controllers, pitch bends, system exclusive data,
// messages a file should not hold) is stepped over.
//
// Every read is checked against the end of its chunk: no file can make the
// parser read past its buffer, and every loop moves forward by at least one
// byte. A fault raises std::runtime_error with a reason a user understands
// (docs/midi-reading.md, "Files").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace notation::midi {

enum class MessageKind { note_on, note_off, program_change, meta };

struct Message {
    std::uint64_t tick = 0;  // from the start of the track
    MessageKind kind = MessageKind::meta;
    int channel = 0;         // 0 to 15, for the channel messages
    int key = 0;             // note number, or the program of a program change
    int velocity = 0;
    int meta_type = 0;       // for a meta event: 0x03 track name, 0x51 tempo, …
    std::string meta_data;   // its bytes as stored
};

struct Track {
    std::vector<Message> messages;  // in file order, so in time order
    // Where the track ends: its end-of-track event, else its last message.
    std::uint64_t end_tick = 0;
};

struct File {
    int format = 0;       // 0, 1 or 2
    int division = 96;    // ticks per quarter note
    std::vector<Track> tracks;  // every MTrk chunk, in file order
};

// The reason given for bytes that do not begin with a MIDI header.
inline constexpr const char* not_midi_reason = "it is not a MIDI file (it does not begin with a MIDI file header)";

File parse(std::string_view bytes);

}  // namespace notation::midi
