// What a measure holds besides its notes: clefs, key and time signatures,
// tempo marks, dynamics, words, hairpins, pedal marks, segno and coda signs,
// rehearsal marks, chord symbols, transpositions and barlines.
//
// Each mark sits at an offset from the start of its measure (quarter notes)
// and on a staff of its part, counted from 1. A staff of 0 means every staff
// of the part (a key or time signature that MusicXML gives no number).
#pragma once

#include "notation/key.hpp"
#include "notation/rational.hpp"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace notation {

struct Clef {
    Rational offset;
    int staff = 1;
    // As MusicXML writes it: "G", "F", "C", "percussion", "TAB", "jianpu", "none".
    std::string sign;
    std::optional<int> line;
    int octave_change = 0;  // -1 for a treble clef sung an octave lower, …

    // What musicians call it: "treble", "bass", "alto", "tenor", "soprano",
    // "mezzo-soprano", "baritone", "sub-bass", "French violin", "percussion",
    // "tab", "none"; with an octave change " 8vb", " 8va", " 15mb" or " 15ma"
    // follows. Any other clef reads as its sign and line ("G clef on line 3").
    std::string kind() const;

    friend bool operator==(const Clef&, const Clef&) = default;
};

// A non-traditional key signature's alteration of one letter.
struct KeyAlteration {
    char step = 'C';
    double alter = 0;

    friend bool operator==(const KeyAlteration&, const KeyAlteration&) = default;
};

struct KeySignature {
    Rational offset;
    int staff = 0;
    // Sharps, negative for flats. For a non-traditional signature, the sharps
    // less the flats among its alterations.
    int fifths = 0;
    // The mode word as the file writes it, lower-cased; "" when not stated.
    std::string mode;
    // Only for a non-traditional signature (letters altered one by one).
    std::vector<KeyAlteration> alterations;
    // The sharps (negative: flats) of the old key that print cancels with
    // naturals before this one (MusicXML's <cancel>); none when it does not say.
    std::optional<int> cancel;

    // The signature of a key (its sharps and mode word), for marks built in
    // code: KeySignature::from_key(Key::parse("E flat major")).
    static KeySignature from_key(const Key& key);

    bool traditional() const { return alterations.empty(); }
    // The key this signature names in its stated mode, major when none (or
    // "none") is stated. Raises KeyError for a non-traditional signature, a
    // mode word that names no mode, or a key too far out to name.
    Key key() const;
    // key().name(): "E flat major", "B minor", "D dorian".
    std::string key_name() const;
    // A MIDI number spelled in this key, for notes that come with no spelling
    // of their own: black keys take sharps in sharp keys and flats in flat
    // keys (Pitch::from_midi); in a minor key the note a semitone below the
    // tonic is its leading tone, the raised seventh (C sharp in D minor, B
    // sharp in C sharp minor). Raises PitchError as Pitch::from_midi does.
    Pitch spell(int midi) const;

    friend bool operator==(const KeySignature&, const KeySignature&) = default;
};

// One "beats/beat type" group of a time signature; beats "3+2" are kept as parts.
struct TimeComponent {
    std::vector<int> beats;
    int beat_type = 4;

    friend bool operator==(const TimeComponent&, const TimeComponent&) = default;
};

struct TimeSignature {
    Rational offset;
    int staff = 0;
    std::vector<TimeComponent> components;  // empty for senza misura
    // As MusicXML writes it: "common", "cut", "single-number", …; "" when none.
    std::string symbol;
    bool senza_misura = false;

    // "3/4"; "2/4+3/8" for a composite signature; "3+2/8" for added beats;
    // "senza misura" for unmeasured time.
    std::string text() const;
    // The length of a full bar in quarter notes; nullopt for senza misura.
    std::optional<Rational> bar_duration() const;
    // Reads text() back, and "C" (common time) and "C|" (cut time). Raises
    // std::invalid_argument for anything else.
    static TimeSignature parse(std::string_view text);

    friend bool operator==(const TimeSignature&, const TimeSignature&) = default;
};

// A metronome mark, or the tempo a <sound tempo> asks for where no mark is written.
struct TempoMark {
    Rational offset;
    int staff = 1;
    // The beat unit's note type ("quarter", "half", …) and dots; "" when the
    // mark has none (a bare <sound tempo>).
    std::string beat_unit;
    int beat_unit_dots = 0;
    // The first number in the written per-minute text ("c. 108" gives 108,
    // "108-112" gives 108), when there is one; the text as written beside it.
    std::optional<double> per_minute;
    std::string per_minute_text;
    // The <sound tempo> given with it, in quarter notes per minute.
    std::optional<double> sound_tempo;

    // Quarter-note beats per minute: the written number times the beat unit's
    // length in quarter notes (a half note at 60 gives 120, a dotted quarter
    // at 60 gives 90); else the sound tempo; else nullopt.
    std::optional<double> quarter_bpm() const;

    friend bool operator==(const TempoMark&, const TempoMark&) = default;
};

struct Dynamic {
    Rational offset;
    int staff = 1;
    // The marking: "p", "mf", "sfz", …, or the text of an <other-dynamics>.
    std::string value;
    // Where it stands among the measure's dynamics and words at the same
    // offset, in the order they are printed (the file's order); marks made
    // in code leave it 0.
    int order = 0;

    friend bool operator==(const Dynamic&, const Dynamic&) = default;
};

// Words written as a direction ("Allegro", "dolce", "rit.").
struct Words {
    Rational offset;
    int staff = 1;
    std::string text;
    // Written in one direction with a metronome mark or a <sound tempo>: a
    // tempo indication rather than words of expression.
    bool with_tempo = false;
    // Printed above the staff (as tempo and character words are), rather than
    // below it or where the file does not say.
    bool above = false;
    // As for Dynamic::order.
    int order = 0;

    friend bool operator==(const Words&, const Words&) = default;
};

// A hairpin (MusicXML's wedge): the place it starts or the place it ends.
struct Hairpin {
    Rational offset;
    int staff = 1;
    bool crescendo = true;  // an opening hairpin; false for a diminuendo
    bool end = false;       // where it ends (the note before this place is its last)

    friend bool operator==(const Hairpin&, const Hairpin&) = default;
};

// A pedal mark: "start" (Ped.), "stop" (the release), "change" (released and
// pressed again at one note), as MusicXML types them.
struct Pedal {
    Rational offset;
    int staff = 1;
    std::string type;

    friend bool operator==(const Pedal&, const Pedal&) = default;
};

// A segno or coda sign: a place that a "D.S." or "To Coda" sends the player to.
struct NavigationMark {
    Rational offset;
    int staff = 1;
    std::string kind;  // "segno" or "coda"

    friend bool operator==(const NavigationMark&, const NavigationMark&) = default;
};

// A rehearsal mark: the letter or number printed in a box or circle over the
// music ("A", "12").
struct RehearsalMark {
    Rational offset;
    int staff = 1;
    std::string text;

    friend bool operator==(const RehearsalMark&, const RehearsalMark&) = default;
};

// A chord symbol printed over the music ("C7", "F#m/A"): its root, kind and
// bass as the file spells them.
struct ChordSymbol {
    Rational offset;
    int staff = 1;
    std::string text;

    friend bool operator==(const ChordSymbol&, const ChordSymbol&) = default;
};

// A transposing instrument: the written pitches sound `chromatic` semitones
// (plus `octave_change` octaves) away. Pitches in the tree are as written;
// each tone carries the shift in force (Tone::sounding).
struct Transposition {
    Rational offset;
    int staff = 0;
    int chromatic = 0;
    int diatonic = 0;
    int octave_change = 0;
    // The music doubled an octave below (-1, MusicXML's <double/>) or above
    // (+1, <double above="yes"/>); 0 when not doubled.
    int doubled = 0;

    friend bool operator==(const Transposition&, const Transposition&) = default;
};

enum class RepeatDirection { start, end };
// "start" or "end".
std::string repeat_direction_text(RepeatDirection direction);

struct Ending {
    std::string number;  // "1", "1, 2", …
    std::string type;    // "start", "stop", "discontinue"

    friend bool operator==(const Ending&, const Ending&) = default;
};

struct Barline {
    std::string style;  // MusicXML's bar-style: "light-heavy", "heavy-light", …; "" when not given
    std::optional<RepeatDirection> repeat;
    std::optional<int> repeat_times;
    std::optional<Ending> ending;

    friend bool operator==(const Barline&, const Barline&) = default;
};

// A bar line inside a measure (MusicXML's location "middle"), at an offset
// from the measure's start: a double bar that ends a section mid-measure.
struct InnerBarline {
    Rational offset;
    Barline barline;

    friend bool operator==(const InnerBarline&, const InnerBarline&) = default;
};

// The length in quarter notes of a note type ("quarter" is 1, "half" 2,
// "eighth" 1/2, "breve" 8, …) with its dots; nullopt for an unknown type.
std::optional<Rational> note_type_duration(std::string_view type, int dots = 0);

}  // namespace notation
