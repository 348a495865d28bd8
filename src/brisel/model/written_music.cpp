/*
 * Packs the toolkit's tones and event values into small records and unpacks them again.
 * written_tone_of and written_value_of turn names into numbers through three constant tables;
 * tone_from and apply_written_value turn them back through the same tables. The round trip is not
 * exact for everything: names outside a table, fine alterations and any tuplet after the first are
 * simplified on the way in.
 */
#include "brisel/model/written_music.hpp"

#include "notation/event.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

namespace brisel {

namespace {

// A name's number is its place counted from 1, so "quarter" is 6 and 0 stays free for no name.
// Reordering or inserting entries changes what numbers already held in records mean; the same goes
// for the two tables below.
constexpr std::array<std::string_view, 14> note_types = {
    "maxima", "long", "breve", "whole", "half", "quarter", "eighth",
    "16th",   "32nd", "64th",  "128th", "256th", "512th", "1024th",
};

// MusicXML's accidental values.
constexpr std::array<std::string_view, 41> accidentals = {
    "sharp",          "natural",          "flat",          "double-sharp",       "sharp-sharp",
    "flat-flat",      "natural-sharp",    "natural-flat",  "quarter-flat",       "quarter-sharp",
    "three-quarters-flat", "three-quarters-sharp", "sharp-down", "sharp-up",     "natural-down",
    "natural-up",     "flat-down",        "flat-up",       "double-sharp-down",  "double-sharp-up",
    "flat-flat-down", "flat-flat-up",     "arrow-down",    "arrow-up",           "triple-sharp",
    "triple-flat",    "slash-quarter-sharp", "slash-sharp", "slash-flat",        "double-slash-flat",
    "sharp-1",        "sharp-2",          "sharp-3",       "sharp-5",            "flat-1",
    "flat-2",         "flat-3",           "flat-4",        "sori",               "koron",
    "other",
};

constexpr std::array<std::string_view, 5> tie_types = {"start", "stop", "continue", "let-ring", "continue-let-ring"};

// A name outside a table reads back as this, which no table of the toolkit knows either.
constexpr std::string_view unknown_name = "other";
// Must stay above the size of the largest table, now 41 entries, so that name_of finds it out of
// range and gives the unknown name.
constexpr std::uint8_t unknown_number = 255;

std::uint8_t number_of(std::span<const std::string_view> table, std::string_view name) {
    if (name.empty()) return 0;
    const auto found = std::find(table.begin(), table.end(), name);
    // The cast loses nothing while the tables are this short; a table of 255 entries or more would
    // collide with unknown_number.
    return found == table.end() ? unknown_number : static_cast<std::uint8_t>(found - table.begin() + 1);
}

std::string_view name_of(std::span<const std::string_view> table, std::uint8_t number) {
    if (number == 0) return {};
    if (number > table.size()) return unknown_name;
    return table[number - 1];
}

}  // namespace

std::string_view note_type_name(std::uint8_t number) { return name_of(note_types, number); }
std::string_view printed_accidental_name(std::uint8_t number) { return name_of(accidentals, number); }
std::string_view tie_type_name(std::uint8_t number) { return name_of(tie_types, number); }

WrittenTone written_tone_of(const notation::Tone& tone) {
    WrittenTone written;
    written.step = tone.pitch.step;
    // Alterations are doubled and rounded to whole quarter tones: a sharp, 1, is stored as 2, and
    // 0.5 as 1, while 0.3 becomes 1 and reads back as 0.5. The clamp keeps the result within eight
    // semitones either way, well inside an int8_t.
    written.alter_quarters = static_cast<std::int8_t>(std::clamp(std::lround(tone.pitch.alter * 2), -16L, 16L));
    written.octave = static_cast<std::int8_t>(std::clamp(tone.pitch.octave, -20, 30));
    written.printed_accidental = number_of(accidentals, tone.accidental);
    written.accidental_parentheses = tone.accidental_parentheses;
    written.tie = tone.tie ? number_of(tie_types, tone.tie->type) : 0;
    return written;
}

WrittenValue written_value_of(const notation::Event& event) {
    WrittenValue value;
    value.offset = event.offset;
    value.length = event.duration;
    value.type = number_of(note_types, event.type);
    value.dots = static_cast<std::uint8_t>(std::clamp(event.dots, 0, 255));
    value.grace = !event.grace ? 0 : event.grace->slash ? 2 : 1;
    value.measure_rest = event.measure_rest;
    value.fermata = event.fermata;
    value.hidden = event.hidden;
    // Any text other than "up" or "down", the empty one included, is stored as 1 and comes back as
    // an empty text; no arpeggio at all stays 0.
    if (event.arpeggio) value.arpeggio = *event.arpeggio == "up" ? 2 : *event.arpeggio == "down" ? 3 : 1;
    if (!event.tuplets.empty()) {
        // Only the first tuplet is kept. The sounding length does not suffer, since it is stored
        // on its own as the event's duration.
        const notation::Tuplet& tuplet = event.tuplets.front();
        value.in_tuplet = true;
        value.tuplet_actual = tuplet.actual;
        value.tuplet_normal = tuplet.normal;
        value.tuplet_normal_type = number_of(note_types, tuplet.normal_type);
    }
    return value;
}

notation::Tone tone_from(const WrittenTone& written) {
    notation::Tone tone;
    // Dividing by 2.0 rather than 2 keeps the halves: a stored 1 becomes 0.5, where integer
    // division would give 0.
    tone.pitch = notation::Pitch{written.step, written.alter_quarters / 2.0, written.octave};
    tone.accidental = std::string(printed_accidental_name(written.printed_accidental));
    tone.accidental_parentheses = written.accidental_parentheses;
    if (written.tie != 0) tone.tie = notation::Tie{std::string(tie_type_name(written.tie))};
    return tone;
}

// Overwrites each value field, clearing grace, arpeggio and tuplets when the record has none, so
// nothing the event held there before survives. Kind, tones and voice are left alone, and so is
// the offset, which a caller must take from the record itself.
void apply_written_value(const WrittenValue& value, notation::Event& event) {
    event.duration = value.length;
    event.type = std::string(note_type_name(value.type));
    event.dots = value.dots;
    if (value.grace != 0) event.grace = notation::Grace{value.grace == 2};
    else event.grace.reset();
    event.measure_rest = value.measure_rest;
    event.fermata = value.fermata;
    event.hidden = value.hidden;
    if (value.arpeggio == 0) event.arpeggio.reset();
    else event.arpeggio = value.arpeggio == 2 ? "up" : value.arpeggio == 3 ? "down" : "";
    event.tuplets.clear();
    if (value.in_tuplet)
        event.tuplets.push_back({value.tuplet_actual, value.tuplet_normal,
                                 std::string(note_type_name(value.tuplet_normal_type))});
}

}  // namespace brisel
