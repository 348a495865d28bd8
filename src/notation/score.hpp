// The score tree: a score of parts, a part of measures, a measure of events
// and marks. Everything is a plain value that can be copied and compared.
//
//   Score
//     metadata                      title, movement, composer, …
//     parts                         in score order
//       Part
//         id, name, instruments, staff_count
//         measures                  in order
//           Measure
//             number, number_text, offset in the part, duration
//             events                notes, chords and rests, in walk order
//             clefs, key_signatures, time_signatures, tempos, dynamics,
//             words, hairpins, pedals, navigation_marks,
//             rehearsal_marks, chord_symbols,
//             transpositions          each sorted by offset
//             left_barline, right_barline
//         slurs                     each with the events it spans
//
// Walk order of a measure's events: voice by voice, in the order in which each
// voice first appears in the measure, and within a voice by offset (events at
// the same offset keep the order in which they were written or inserted, so a
// grace note comes before the note it leads to). Measure::insert keeps it.
//
// Offsets and durations are exact Rationals in quarter notes. An event's
// offset in its part is its measure's offset plus its own (offset_in_part).
#pragma once

#include "notation/event.hpp"
#include "notation/marks.hpp"
#include "notation/rational.hpp"

#include <compare>
#include <cstddef>
#include <optional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace notation {

struct Measure {
    // The number the file gives: the whole number its text starts with ("12a"
    // gives 12); 0 when the text starts with no digit ("X1", "") or is 0.
    int number = 0;
    std::string number_text;
    bool implicit = false;  // not counted in the printed numbering (a pickup, a split bar)
    Rational offset;        // from the start of the part
    // How far the measure reaches: the end of its last note or <forward>, so
    // a pickup of one quarter lasts 1 whatever the time signature says.
    Rational duration;

    std::vector<Event> events;
    std::vector<Clef> clefs;
    std::vector<KeySignature> key_signatures;
    std::vector<TimeSignature> time_signatures;
    std::vector<TempoMark> tempos;
    std::vector<Dynamic> dynamics;
    std::vector<Words> words;
    std::vector<Hairpin> hairpins;
    std::vector<Pedal> pedals;
    std::vector<NavigationMark> navigation_marks;
    std::vector<RehearsalMark> rehearsal_marks;
    std::vector<ChordSymbol> chord_symbols;
    std::vector<Transposition> transpositions;
    std::optional<Barline> left_barline;
    std::optional<Barline> right_barline;
    std::vector<InnerBarline> inner_barlines;  // by offset

    Measure() = default;
    explicit Measure(int number) : number(number), number_text(std::to_string(number)) {}

    // Places the item at `offset`, keeping walk order (events) or offset order
    // (marks), and widens `duration` to the event's end. Returns the placed item.
    Event& insert(Rational offset, Event event);
    Clef& insert(Rational offset, Clef clef);
    KeySignature& insert(Rational offset, KeySignature key);
    TimeSignature& insert(Rational offset, TimeSignature time);
    TempoMark& insert(Rational offset, TempoMark tempo);
    Dynamic& insert(Rational offset, Dynamic dynamic);
    Words& insert(Rational offset, Words words);
    Hairpin& insert(Rational offset, Hairpin hairpin);
    Pedal& insert(Rational offset, Pedal pedal);
    NavigationMark& insert(Rational offset, NavigationMark mark);
    RehearsalMark& insert(Rational offset, RehearsalMark mark);
    ChordSymbol& insert(Rational offset, ChordSymbol symbol);
    Transposition& insert(Rational offset, Transposition transposition);

    // The voice identifiers in walk order.
    std::vector<std::string> voices() const;

    friend bool operator==(const Measure&, const Measure&) = default;
};

// Where an event stands in its part: indices into Part::measures and
// Measure::events. Valid while the part is not changed.
struct EventPosition {
    std::size_t measure = 0;
    std::size_t event = 0;

    friend auto operator<=>(const EventPosition&, const EventPosition&) = default;
};

struct Slur {
    int number = 1;
    // Every event from the one where the slur starts to the one where it
    // stops, of the same voice, in walk order; both ends included.
    std::vector<EventPosition> events;

    friend bool operator==(const Slur&, const Slur&) = default;
};

// What plays a part. MusicXML counts MIDI programs 1 to 128 and channels 1 to
// 16; here both count from 0, as MIDI itself does (channel 9 is percussion).
struct Instrument {
    std::string id;
    std::string name;
    // MusicXML's instrument-sound ("keyboard.piano", "drum.snare-drum"); "" when not given.
    std::string sound;
    // From the file, less one; a faulty file can give values out of range
    // (0 to 127 and 0 to 15), which users of the tree check.
    std::optional<int> program;
    std::optional<int> channel;
    // What kind of instrument it is, in the reader's own words:
    // `unpitched_percussion_kind` for drums, cymbals, woodblocks and the like
    // (a part of unpitched notes, or an unpitched instrument-sound);
    // `pitched_percussion_kind` for marimba, xylophone, vibraphone,
    // glockenspiel, tubular bells, timpani and the like; else `sound`, else "".
    // Only the first contains "percussion" or "drum", so only drum kits and
    // their kin are sent to the percussion channel.
    std::string kind;

    friend bool operator==(const Instrument&, const Instrument&) = default;
};

inline constexpr const char* unpitched_percussion_kind = "unpitched percussion";
inline constexpr const char* pitched_percussion_kind = "tuned idiophone or timpani";

// The kind of an instrument of the given instrument-sound in a part that is
// (`unpitched_part`) or is not written in unpitched notes.
std::string instrument_kind(std::string_view sound, bool unpitched_part);

struct Part {
    std::string id;  // the MusicXML part id; "" when the file gives none
    std::string name;
    std::string abbreviation;
    std::vector<Instrument> instruments;  // as the file lists them
    // Unpitched percussion: the part has unpitched notes, a percussion clef
    // or a MIDI unpitched sound.
    bool percussion = false;
    int staff_count = 1;
    std::vector<Measure> measures;
    std::vector<Slur> slurs;

    // The first instrument, or a default one (no program, no channel) when
    // the file names none; its kind is `unpitched_percussion_kind` for a
    // percussion part.
    Instrument instrument() const;
    // Appends a measure right after the last one (its offset set to their end).
    Measure& append(Measure measure);
    // Places a measure at `offset` from the start of the part, keeping offset order.
    Measure& insert(Rational offset, Measure measure);

    friend bool operator==(const Part&, const Part&) = default;
};

struct Metadata {
    std::string work_title;
    std::string work_number;
    std::string movement_title;
    std::string movement_number;
    std::string composer;
    std::string lyricist;
    std::string arranger;
    std::string rights;

    // The title as the first page prints it (<credit>); "" when none is found.
    std::string credit_title;

    // The work title, else the movement title, else the credit title, else "".
    std::string title() const;

    friend bool operator==(const Metadata&, const Metadata&) = default;
};

struct Score {
    Metadata metadata;
    std::vector<Part> parts;

    friend bool operator==(const Score&, const Score&) = default;
};

// --- Questions about an element in its part -------------------------------
// The "in force" searches look back from a place in a part (a measure index
// and an offset in that measure) through that measure and then the earlier
// ones, and return the latest mark at or before the place, or nullptr.

Rational offset_in_part(const Measure& measure, const Event& event);

// The clef of the event's staff.
const Clef* clef_in_force(const Part& part, std::size_t measure_index, const Event& event);
// The dynamic of the event's staff.
const Dynamic* dynamic_in_force(const Part& part, std::size_t measure_index, const Event& event);
// A key signature of `staff` or of every staff.
const KeySignature* key_signature_in_force(const Part& part, std::size_t measure_index, Rational offset, int staff);
// A time signature of any staff.
const TimeSignature* time_signature_in_force(const Part& part, std::size_t measure_index, Rational offset);
// The length of a full bar under the time signature in force at the start of
// the measure; nullopt when none is in force or it is senza misura.
std::optional<Rational> bar_duration(const Part& part, std::size_t measure_index);

// The same answers as the searches above for a walk through a part from its
// first measure to its last. Each search above looks back through every
// earlier measure, so asking it for every event of a long part costs the
// square of the part's length; the walker carries the latest mark of each
// staff forward instead, so a walk costs the part's length. Asking about an
// earlier measure than the last one asked starts the carrying over.
class PartContextWalker {
public:
    explicit PartContextWalker(const Part& part) : part_(part) {}

    const Clef* clef(std::size_t measure_index, const Event& event);
    const Dynamic* dynamic(std::size_t measure_index, const Event& event);
    const KeySignature* key_signature(std::size_t measure_index, Rational offset, int staff);
    const TimeSignature* time_signature(std::size_t measure_index, Rational offset);

private:
    // The latest marks before the start of measure `next_measure` of one list
    // of marks: one for each staff, one for every staff (staff 0), each with
    // its place in walk order so that the later of the two wins.
    template <class Mark>
    struct Carried {
        using Latest = std::pair<std::size_t, const Mark*>;  // (order, mark)
        std::size_t next_measure = 0;
        std::size_t order = 0;
        std::map<int, Latest> by_staff;
        Latest every_staff{0, nullptr};
        Latest any{0, nullptr};
    };

    template <class Mark>
    const Mark* find(Carried<Mark>& carried, std::vector<Mark> Measure::*member, std::size_t measure_index,
                     Rational offset, std::optional<int> staff);

    const Part& part_;
    Carried<Clef> clefs_;
    Carried<Dynamic> dynamics_;
    Carried<KeySignature> keys_;
    Carried<TimeSignature> times_;
};

}  // namespace notation
