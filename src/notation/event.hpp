// Notes, chords and rests: the things that take time in a voice.
//
// An Event is a plain value. Its offset counts quarter notes from the start of
// its measure; its duration is in quarter notes (0 for a grace note). Each
// pitch of a note or chord is a Tone, which carries what MusicXML writes per
// note head: the tie, the printed accidental, the percussion instrument.
#pragma once

#include "notation/pitch.hpp"
#include "notation/rational.hpp"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace notation {

// A tie as MusicXML types it: "start", "stop", "continue" (stop and start on
// the same note), "let-ring" or "continue-let-ring".
struct Tie {
    std::string type = "start";

    // Raises std::invalid_argument for any other text.
    static Tie from_type(std::string_view type);

    friend bool operator==(const Tie&, const Tie&) = default;
};

// Actual notes in the time of normal notes: a triplet is 3 in the time of 2.
// `normal_type` is the note type of the normal notes when the file gives one.
struct Tuplet {
    int actual = 0;
    int normal = 0;
    std::string normal_type;

    friend bool operator==(const Tuplet&, const Tuplet&) = default;
};

// A grace note's own facts; its duration is 0.
struct Grace {
    bool slash = false;  // an acciaccatura

    friend bool operator==(const Grace&, const Grace&) = default;
};

// A fingering printed at a note head: one finger ("2"), a change of finger
// on the held note ("2-1", or MusicXML's substitution), or an alternative
// offered beside the main fingering.
struct Fingering {
    std::string text;           // as printed: "3", "2-1", "1 3"
    bool substitution = false;  // a change to this finger from the one before
    bool alternate = false;     // an alternative to the fingering before

    friend bool operator==(const Fingering&, const Fingering&) = default;
};

// An ornament printed at a note, by its MusicXML element name without
// hyphens: "trillmark", "invertedmordent" (the short trill), "mordent",
// "turn", "invertedturn", "delayedturn", "delayedinvertedturn"; a wavy line
// that starts at a note without "tr" is read as "trillmark". An accidental
// printed with it (above, or below) says how its other note is altered.
struct Ornament {
    std::string name;
    std::string accidental;  // as MusicXML names it ("sharp", "flat", …); "" when none
    bool accidental_below = false;

    friend bool operator==(const Ornament&, const Ornament&) = default;
};

// The fingerings of one note head as one text: each as printed, a change of
// finger joined to the one before by "-", an alternative in parentheses
// ("1-2 (3)"); "" for none. fingerings_from_text reads it back to fingerings
// that braille writes the same way.
std::string fingering_text(const std::vector<Fingering>& fingerings);
std::vector<Fingering> fingerings_from_text(std::string_view text);

// One pitch of a note or chord.
struct Tone {
    Pitch pitch;
    // An unpitched percussion note: `pitch` is only where it stands on the
    // staff (its display step and octave), not a sound.
    bool unpitched = false;
    std::optional<Tie> tie;
    // The printed accidental as MusicXML names it ("sharp", "natural",
    // "flat-flat", …); "" when none is printed.
    std::string accidental;
    // The printed accidental stands in parentheses (a cautionary one).
    bool accidental_parentheses = false;
    // The fingerings printed at this note head, in written order.
    std::vector<Fingering> fingerings;
    // The score instrument this note plays (percussion kits); "" when not given.
    std::string instrument_id;
    // The transposition in force where the note stands, as the reader found
    // it: the written pitch sounds `sounding_steps` letters and
    // `sounding_semitones` semitones away, and again `doubled` octaves from
    // there when the part is doubled (0 when not).
    int sounding_steps = 0;
    int sounding_semitones = 0;
    int doubled = 0;

    bool transposed() const { return sounding_semitones != 0 || sounding_steps != 0 || doubled != 0; }
    // The pitches it sounds: the concert pitch, then its octave doubling.
    std::vector<Pitch> sounding() const;

    friend bool operator==(const Tone&, const Tone&) = default;
};

enum class EventKind { note, chord, rest };

struct Event {
    EventKind kind = EventKind::rest;
    // A note has one tone, a chord its tones from the first written, a rest none.
    std::vector<Tone> tones;
    Rational offset;    // from the start of the measure, in quarter notes
    Rational duration;  // in quarter notes; 0 for a grace note
    std::string voice = "1";  // the file's voice number as text; "1" when it gives none
    int staff = 1;            // within the part, from 1
    std::string type;         // the written note type ("quarter", "eighth", …); "" when not given
    int dots = 0;
    std::optional<Grace> grace;
    bool cue = false;           // a cue-sized note
    bool measure_rest = false;  // a rest that fills its whole measure
    // Outer tuplet first; MusicXML gives one (from <time-modification>).
    std::vector<Tuplet> tuplets;
    // The element names of its articulations in the written order, without
    // hyphens: "staccato", "strongaccent", "detachedlegato", "breathmark";
    // a string player's bowings and natural harmonic among them ("downbow",
    // "upbow", "harmonic").
    std::vector<std::string> articulations;
    // The other marks of its <technical> element but fingering, as printed,
    // each once: the element name in words, then ": " and its text when it
    // has one ("string: 2", "fret: 3", "bend", "artificial harmonic").
    std::vector<std::string> technical;
    bool fermata = false;
    // Ornaments in written order, each name once (a chord gathers its notes').
    std::vector<Ornament> ornaments;
    // An arpeggio printed before the chord: "up", "down", or "" for a plain
    // wavy line; nullopt when none is printed.
    std::optional<std::string> arpeggio;
    // The first beam level as MusicXML types it ("begin", "continue", "end",
    // "forward hook", "backward hook"); "" for a note without beams.
    std::string beam;
    // Not printed (print-object="no"): a note a notation program wrote only
    // for playback.
    bool hidden = false;

    // Makers for events built in code; the offset is set when the event is
    // inserted into a measure. Black keys are spelled for a key signature of
    // `key_fifths` sharps (Pitch::from_midi).
    static Event rest(Rational duration);
    static Event note(Pitch pitch, Rational duration);
    static Event note_from_midi(int midi, Rational duration, int key_fifths = 0);
    // A chord of no pitches is allowed (an empty chord).
    static Event chord(const std::vector<Pitch>& pitches, Rational duration);
    static Event chord_from_midi(const std::vector<int>& midis, Rational duration, int key_fifths = 0);

    bool is_rest() const { return kind == EventKind::rest; }
    bool is_chord() const { return kind == EventKind::chord; }
    bool is_grace() const { return grace.has_value(); }
    // Unpitched percussion: its first tone is unpitched.
    bool is_unpitched() const { return !tones.empty() && tones.front().unpitched; }
    std::vector<Pitch> pitches() const;
    // The first tie among the tones, in chord order; nullptr when none is tied.
    const Tie* tie() const;
    // Ties every tone (a rest has none to tie).
    void set_tie(const Tie& tie);
    Rational end() const { return offset + duration; }

    friend bool operator==(const Event&, const Event&) = default;
};

}  // namespace notation
