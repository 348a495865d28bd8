// What the score writes for an event, kept in the document so that braille
// and the preview show the notes as written: each tone's letter, alteration
// and octave with the accidental printed before it, and the event's exact
// written value. Stored compactly (small numbers in place of the reader's
// texts), since a document keeps one record of these per event.
#pragma once

#include "notation/rational.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace notation {
struct Event;
struct Tone;
}  // namespace notation

namespace brisel {

// One tone as written.
struct WrittenTone {
    char step = 'C';                     // 'A' to 'G'
    std::int8_t alter_quarters = 0;      // quarter tones: 2 a sharp, -2 a flat, 1 a half sharp
    std::int8_t octave = 4;              // scientific octave: middle C is C4
    std::uint8_t printed_accidental = 0; // printed_accidental_name's number; 0 when none is printed
    bool accidental_parentheses = false; // the printed accidental is a cautionary one in parentheses
    std::uint8_t tie = 0;                // tie_type_name's number; 0 when the tone is not tied

    friend bool operator==(const WrittenTone&, const WrittenTone&) = default;
};

// An event's value as written: its exact place and length, and the note type,
// dots, tuplet and grace that the score gives it (a length alone when it
// gives no type).
struct WrittenValue {
    notation::Rational offset;         // from the measure's start, in quarter notes, exact
    notation::Rational length;         // quarter notes, exact; 0 for a grace note
    std::uint8_t type = 0;             // note_type_name's number; 0 when no type is written
    std::uint8_t dots = 0;
    std::uint8_t grace = 0;            // 0 not a grace note, 1 a grace note, 2 a slashed one
    bool measure_rest = false;         // a rest that fills its measure
    bool fermata = false;
    bool hidden = false;               // not printed (written for playback only)
    bool in_tuplet = false;            // the first tuplet's counts follow
    std::uint8_t tuplet_normal_type = 0;  // note_type_name's number of the tuplet's normal notes
    std::int32_t tuplet_actual = 0;
    std::int32_t tuplet_normal = 0;
    std::uint8_t arpeggio = 0;         // 0 none, 1 a plain wavy line, 2 upward, 3 downward

    friend bool operator==(const WrittenValue&, const WrittenValue&) = default;
};

// The slur signs of an event, as bits: the slur runs on to the next note, a
// long slur opens, a long slur closes.
enum SlurSign : std::uint8_t { slur_to_next = 1, long_slur_opens = 2, long_slur_closes = 4 };

// The names behind the numbers ("quarter"; "sharp"; "start"); "" for 0.
// A printed accidental or note type the tables do not hold keeps a number of
// its own that reads back as "other", which braille treats as the reader's
// unknown name.
std::string_view note_type_name(std::uint8_t number);
std::string_view printed_accidental_name(std::uint8_t number);
std::string_view tie_type_name(std::uint8_t number);

WrittenTone written_tone_of(const notation::Tone& tone);
WrittenValue written_value_of(const notation::Event& event);

// The toolkit's tone and the value fields of a toolkit event, back from them.
notation::Tone tone_from(const WrittenTone& written);
void apply_written_value(const WrittenValue& value, notation::Event& event);

}  // namespace brisel
