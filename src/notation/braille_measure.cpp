#include "notation/braille_measure.hpp"

#include "notation/braille_literary.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <tuple>
#include <utility>

namespace notation::braille {

namespace {

constexpr char32_t dot_cell = dots("3");

// --- Values ---------------------------------------------------------------------

// One written value: a note or rest of one cell (with its dots), or of the
// breve's three cells.
struct Piece {
    int level = 2;
    int dots = 0;
    Rational length;  // the time it really takes (a triplet eighth: 1/3)
    bool measure_rest = false;
};

struct Timing {
    std::vector<Piece> pieces;  // several: tied notes, or rests side by side
    int tuplet_actual = 0;      // 0 when not in a tuplet
    int tuplet_normal = 0;
    Rational group_length;  // the time of a whole tuplet group
    bool grace = false;
};

struct Ratio {
    int actual;
    int normal;
};
// The tuplets a bare length is read as, simplest first.
constexpr std::array<Ratio, 7> inferred_ratios = {{{3, 2}, {5, 4}, {6, 4}, {7, 4}, {2, 3}, {4, 3}, {9, 8}}};

// Every plain value with up to three dots, worked out once.
const std::vector<Piece>& plain_values() {
    static const std::vector<Piece> values = [] {
        std::vector<Piece> all;
        for (int dot_count = 0; dot_count <= 3; ++dot_count)
            for (int level = breve_level; level <= shortest_level; ++level)
                all.push_back(Piece{level, dot_count, level_length(level, dot_count)});
        return all;
    }();
    return values;
}

std::optional<Piece> plain_piece(Rational length, int most_dots) {
    for (const Piece& value : plain_values())
        if (value.dots <= most_dots && value.length == length) return value;
    return std::nullopt;
}

bool is_dyadic(Rational length) {
    const std::int64_t denominator = length.denominator();
    return (denominator & (denominator - 1)) == 0;
}

// Plain values, each as long as it can be, that add up to `length`; none
// beyond a bound that no real measure reaches (a broken file could ask for
// millions of breves).
std::optional<std::vector<Piece>> dyadic_pieces(Rational length) {
    if (!is_dyadic(length) || length > Rational(1024)) return std::nullopt;
    std::vector<Piece> pieces;
    Rational left = length;
    for (int level = breve_level; level <= shortest_level && left > Rational();) {
        bool placed = false;
        for (int dot_count = 1; dot_count >= 0; --dot_count) {
            const Rational value = level_length(level, dot_count);
            if (value <= left) {
                pieces.push_back(Piece{level, dot_count, value});
                left -= value;
                placed = true;
                break;
            }
        }
        if (!placed) ++level;
    }
    if (left > Rational()) return std::nullopt;
    return pieces;
}

// The length as one value, one value of a tuplet, or tied plain values.
std::optional<Timing> timing_of_length(Rational length) {
    Timing timing;
    if (const std::optional<Piece> piece = plain_piece(length, 3)) {
        timing.pieces.push_back(*piece);
        return timing;
    }
    for (const Ratio ratio : inferred_ratios) {
        const Rational written = length * Rational(ratio.actual, ratio.normal);
        if (const std::optional<Piece> piece = plain_piece(written, 2)) {
            timing.pieces.push_back(Piece{piece->level, piece->dots, length});
            timing.tuplet_actual = ratio.actual;
            timing.tuplet_normal = ratio.normal;
            timing.group_length = level_length(piece->level) * ratio.normal;
            return timing;
        }
    }
    if (std::optional<std::vector<Piece>> pieces = dyadic_pieces(length)) {
        timing.pieces = std::move(*pieces);
        return timing;
    }
    return std::nullopt;
}

std::string event_noun(const Event& event) { return event.is_rest() ? "rest" : "note"; }

Timing timing_of(const Event& event) {
    const bool zero = event.duration <= Rational();
    if (event.is_grace() || (zero && !event.is_rest())) {
        Timing timing;
        timing.grace = true;
        timing.pieces.push_back(Piece{level_of_type(event.type).value_or(3), std::clamp(event.dots, 0, 3), Rational()});
        return timing;
    }
    if (zero) return {};
    if (!event.type.empty()) {
        const std::optional<int> level = level_of_type(event.type);
        if (!level && note_type_duration(event.type))
            throw UnwritableValue{"a " + event.type + " " + event_noun(event)};
        if (level) {
            Timing timing;
            timing.pieces.push_back(Piece{*level, std::clamp(event.dots, 0, 3), event.duration});
            if (!event.tuplets.empty()) {
                const Tuplet& tuplet = event.tuplets.front();
                if (tuplet.actual > 0 && tuplet.normal > 0 && tuplet.actual != tuplet.normal) {
                    timing.tuplet_actual = tuplet.actual;
                    timing.tuplet_normal = tuplet.normal;
                    const Rational unit = note_type_duration(tuplet.normal_type).value_or(level_length(*level));
                    timing.group_length = unit * tuplet.normal;
                }
            }
            return timing;
        }
    }
    if (std::optional<Timing> timing = timing_of_length(event.duration)) return *timing;
    throw UnwritableValue{"a " + event_noun(event) + " lasting " + event.duration.text() + " quarter notes"};
}

// Rests for a silence; none when no value writes it.
std::vector<Piece> rests_for(Rational length) {
    if (length <= Rational()) return {};
    if (std::optional<std::vector<Piece>> pieces = dyadic_pieces(length)) return *pieces;
    if (std::optional<Timing> timing = timing_of_length(length); timing && timing->tuplet_actual == 0)
        return timing->pieces;
    return {};
}

// --- Value signs ------------------------------------------------------------------

enum class ValueClass { large, small, tiny, fixed };
enum class ValueSign { none, larger, smaller, tiny };

ValueClass class_of(const Piece& piece) {
    if (piece.measure_rest || piece.level < 0) return ValueClass::fixed;
    if (piece.level < 4) return ValueClass::large;
    if (piece.level < 8) return ValueClass::small;
    return ValueClass::tiny;
}

// The time a piece takes read in the other value of its cell.
Rational reading(const Piece& piece, int level_shift) {
    const Rational written = level_length(piece.level, piece.dots);
    const Rational factor = written.is_zero() ? Rational(1) : piece.length / written;
    return level_length(piece.level + level_shift, piece.dots) * factor;
}

Sign value_sign(ValueSign sign) {
    switch (sign) {
        case ValueSign::larger: return {{dots("45"), dots("126"), dots("2")}, "larger values follow (whole to eighth notes)"};
        case ValueSign::smaller: return {{dots("6"), dots("126"), dots("2")}, "smaller values follow (16th to 128th notes)"};
        default: return {{dots("56"), dots("126"), dots("2")}, "256th notes follow"};
    }
}

// Decides the value signs of one voice's pieces, given when each starts. A
// reader takes a cell in its larger value unless that cannot fit in what is
// left of the bar; a small value whose large reading would still fit gets the
// sign for smaller values, which holds until the sign for larger values.
std::vector<ValueSign> decide_value_signs(const std::vector<const Piece*>& pieces, const std::vector<Rational>& starts,
                                          const std::optional<Rational>& bar) {
    std::vector<ValueSign> signs(pieces.size(), ValueSign::none);
    // The least time the pieces from i on can take: each read small.
    std::vector<Rational> least_after(pieces.size() + 1);
    for (std::size_t i = pieces.size(); i-- > 0;) {
        const Piece& piece = *pieces[i];
        least_after[i] =
            least_after[i + 1] + (class_of(piece) == ValueClass::large ? reading(piece, 4) : piece.length);
    }
    ValueClass state = ValueClass::large;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Piece& piece = *pieces[i];
        const ValueClass kind = class_of(piece);
        if (kind == ValueClass::fixed) continue;
        if (kind == ValueClass::tiny) {
            if (state != ValueClass::tiny) signs[i] = ValueSign::tiny;
        } else if (kind == ValueClass::large) {
            if (state != ValueClass::large) signs[i] = ValueSign::larger;
        } else if (state == ValueClass::tiny) {
            signs[i] = ValueSign::smaller;
        } else if (state == ValueClass::large) {
            if (!bar || starts[i] + reading(piece, -4) + least_after[i + 1] > *bar) continue;
            signs[i] = ValueSign::smaller;
        }
        state = kind;
    }
    return signs;
}

// --- Pitches ------------------------------------------------------------------------

int step_index(char step) {
    static constexpr std::string_view steps = "CDEFGAB";
    const std::size_t at = steps.find(step);
    return at == std::string_view::npos ? 0 : static_cast<int>(at);
}

int position(const Pitch& pitch) { return pitch.octave * 7 + step_index(pitch.step); }

// The melodic octave rule: a second or third never, a fourth or fifth when the
// octave changes, a sixth or more always.
bool needs_octave_mark(const std::optional<Pitch>& previous, const Pitch& pitch) {
    if (!previous) return true;
    const int distance = std::abs(position(pitch) - position(*previous));
    if (distance <= 2) return false;
    if (distance <= 4) return pitch.octave != previous->octave;
    return true;
}

// The alteration a key signature gives a letter.
double key_alter(const KeySignature& key, char step) {
    if (!key.traditional()) return 0;
    static constexpr std::string_view sharps = "FCGDAEB";
    static constexpr std::string_view flats = "BEADGCF";
    const int count = std::abs(key.fifths);
    const std::string_view order = key.fifths > 0 ? sharps : flats;
    const auto at = static_cast<int>(order.find(step));
    // Beyond seven the letters take a second sign, in the same order.
    const int signs = count / 7 + (at < count % 7 ? 1 : 0);
    return key.fifths > 0 ? signs : -signs;
}

// Tones made from MIDI numbers alone carry no spelling of their own, so they
// take the key's: sharps in sharp keys, flats in flat keys, the raised
// seventh in a minor key.
std::vector<Pitch> spelled_pitches(const Event& event, const KeySignature& key) {
    std::vector<Pitch> pitches = event.pitches();
    const bool bare = event.type.empty() && event.dots == 0 && event.tuplets.empty() && !event.is_grace();
    if (!bare || !key.traditional() || key.fifths == 0) return pitches;
    for (std::size_t i = 0; i < pitches.size(); ++i) {
        const Tone& tone = event.tones[i];
        if (tone.unpitched || !tone.accidental.empty()) continue;
        try {
            const int midi = pitches[i].midi();
            if (pitches[i] == Pitch::from_midi(midi, 0)) pitches[i] = key.spell(midi);
        } catch (const PitchError&) {
            // Out of MIDI's range: the written spelling stays.
        }
    }
    return pitches;
}

bool same_key(const KeySignature& a, const KeySignature& b) {
    return a.fifths == b.fifths && a.alterations == b.alterations;
}

bool tie_starts(const Tone& tone) { return tone.tie && (tone.tie->type == "start" || tone.tie->type == "continue"); }
bool tied_over(const Tone& tone) { return tone.tie && (tone.tie->type == "stop" || tone.tie->type == "continue"); }

std::string dotted_words(int dot_count) {
    switch (dot_count) {
        case 0: return "";
        case 1: return "dotted ";
        case 2: return "double dotted ";
        default: return "triple dotted ";
    }
}

Cells value_cells(char32_t cell, int level, int dot_count) {
    Cells cells(1, cell);
    // The breve is the whole note, ⠘⠉ and the whole note again.
    if (level < 0) cells += Cells{dots("45"), dots("14"), cell};
    cells += Cells(static_cast<std::size_t>(dot_count), dot_cell);
    return cells;
}

// --- One voice's state while it is written ---------------------------------------------

struct VoiceState {
    std::optional<Pitch> previous;
    bool force_octave = true;
    KeySignature key;
    std::map<std::pair<char, int>, double> altered;  // by letter and octave, in this measure
};

// A printed accidental that braille writes (from the tone's alteration) even
// where the key and the measure do not need it: a cautionary one. Others
// (Turkish and Persian signs, arrows) have no braille sign in our sources.
bool printed_accidental(const Tone& tone) {
    static constexpr std::array<std::string_view, 12> written = {
        "sharp",        "flat",         "natural",      "double-sharp",        "sharp-sharp",         "flat-flat",
        "natural-sharp", "natural-flat", "quarter-flat", "quarter-sharp", "three-quarters-flat", "three-quarters-sharp"};
    return std::find(written.begin(), written.end(), tone.accidental) != written.end();
}

// The alteration of an accidental printed with an ornament, by its MusicXML
// name; NaN for a sign braille music has none for.
double accidental_alter(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, double>, 10> alterations = {{
        {"sharp", 1},           {"flat", -1},           {"natural", 0},
        {"double-sharp", 2},    {"sharp-sharp", 2},     {"flat-flat", -2},
        {"quarter-sharp", 0.5}, {"quarter-flat", -0.5}, {"three-quarters-sharp", 1.5},
        {"three-quarters-flat", -1.5},
    }};
    for (const auto& [known, alter] : alterations)
        if (known == name) return alter;
    return std::nan("");
}

// The accidental a tone needs, and what it then leaves in force.
Cells accidental_for(VoiceState& voice, const Pitch& pitch, const Tone& tone) {
    const auto place = std::make_pair(pitch.step, pitch.octave);
    const auto known = voice.altered.find(place);
    const double expected = known != voice.altered.end() ? known->second : key_alter(voice.key, pitch.step);
    const bool printed = printed_accidental(tone);
    if (tied_over(tone) && !printed) return {};
    voice.altered[place] = pitch.alter;
    if (pitch.alter == expected && !printed) return {};
    Cells sign = accidental_sign(pitch.alter, true);
    // A cautionary accidental printed in parentheses keeps them: the music
    // parenthesis ⠠⠄ before and after the sign.
    if (printed && tone.accidental_parentheses && !sign.empty()) {
        const Cells parenthesis{dots("6"), dots("3")};
        sign = parenthesis + sign + parenthesis;
    }
    return sign;
}

std::string pitch_words(const Pitch& pitch, const Cells& accidental) {
    std::string words(1, pitch.step);
    if (!accidental.empty()) words += " " + accidental_words(pitch.alter);
    if (!accidental.empty() && accidental.front() == dots("6")) words += " (in parentheses)";
    return words;
}

// What a note without an accidental of its own is read as, when that is not
// its plain letter: the key signature or an earlier note altered it.
std::string read_as(const Pitch& pitch, const Cells& accidental) {
    if (!accidental.empty() || pitch.alter == 0) return "";
    return " (read as " + std::string(1, pitch.step) + " " + accidental_words(pitch.alter) + ")";
}

// --- The voices (layers) of a measure ---------------------------------------------------

struct Slot {
    std::optional<std::size_t> event;  // none: the rests that end a voice
    Rational offset;
    std::vector<Piece> fill;  // rests before the event, for a silence
    Timing timing;
    bool tuplet_starts = false;
    std::vector<ValueSign> fill_signs;
    std::vector<ValueSign> piece_signs;
    std::vector<Sign> closings;     // hairpin ends: first of all at the note
    std::vector<Sign> sections;     // a bar line inside the measure, before it
    std::vector<Anchored> spaced;   // stand-alone signs before it
    std::vector<Sign> expressions;  // word signs joined to the note
    std::vector<Sign> after;        // pedal marks, after everything of the note
    bool grouped = false;           // written in the eighth-note cell, inside a group of short values
    // What the event's value is when braille cannot write it ("a note lasting
    // 85/256 quarter notes"): a transcriber's note stands in its place.
    std::string unwritable;
};

struct Layer {
    std::vector<Slot> slots;
};

Rational length_of(const Event& event) { return std::max(Rational(), event.duration); }

// Each voice in the order it first appears; a voice whose events overlap is
// split further, each event into the first part of it that is free.
std::vector<std::vector<std::size_t>> layer_events(const Measure& measure, int staff) {
    std::vector<std::string> voices;
    std::map<std::string, std::vector<std::size_t>> by_voice;
    for (std::size_t i = 0; i < measure.events.size(); ++i) {
        const Event& event = measure.events[i];
        if (staff != 0 && event.staff != staff) continue;
        // A note that is not printed (written for playback only) is not part of the print.
        if (event.hidden) continue;
        if (!by_voice.count(event.voice)) voices.push_back(event.voice);
        by_voice[event.voice].push_back(i);
    }
    std::vector<std::vector<std::size_t>> layers;
    for (const std::string& voice : voices) {
        std::vector<std::size_t>& indices = by_voice[voice];
        std::stable_sort(indices.begin(), indices.end(), [&](std::size_t a, std::size_t b) {
            return measure.events[a].offset < measure.events[b].offset;
        });
        std::vector<std::vector<std::size_t>> parts;
        std::vector<Rational> ends;
        for (const std::size_t index : indices) {
            const Event& event = measure.events[index];
            const Rational start = std::max(Rational(), event.offset);
            std::size_t part = 0;
            while (part < parts.size() && ends[part] > start) ++part;
            if (part == parts.size()) {
                parts.emplace_back();
                ends.push_back(Rational());
            }
            parts[part].push_back(index);
            ends[part] = std::max(ends[part], start + length_of(event));
        }
        for (std::vector<std::size_t>& part : parts) layers.push_back(std::move(part));
    }
    return layers;
}

bool is_measure_rest(const Event& event, const std::optional<Rational>& bar) {
    if (!event.is_rest()) return false;
    if (event.measure_rest) return true;
    return bar && event.offset <= Rational() && event.duration == *bar;
}

// A note that can stand in a group of short values: one plain undotted value
// of a 16th or shorter, not a grace note, in no tuplet.
std::optional<int> groupable_level(const Slot& slot, const Event& event) {
    if (event.is_rest() || event.tones.empty() || slot.timing.grace || slot.timing.tuplet_actual != 0) return std::nullopt;
    if (slot.timing.pieces.size() != 1 || !slot.fill.empty()) return std::nullopt;
    const Piece& piece = slot.timing.pieces.front();
    if (piece.dots != 0 || piece.level < 4 || piece.level > 7) return std::nullopt;
    return piece.level;
}

// The end of the beat in which the time `at` falls, or `at` itself when a beat
// ends there.
Rational beat_end_at(Rational at, Rational beat) {
    const Rational beats = at / beat;
    return Rational((beats.numerator() + beats.denominator() - 1) / beats.denominator()) * beat;
}

// A reader takes every eighth-note cell after a group's first note for one
// more note of the group until the beat ends: so the beats the group touches
// may hold no rest after a note (a rest may only come first) and no true
// eighth after the group.
bool beats_allow_group(const Measure& measure, const Layer& layer, std::size_t first, std::size_t end, Rational beat) {
    const Rational group_start = layer.slots[first].offset;
    const Slot& last = layer.slots[end - 1];
    const Rational group_end = last.offset + last.timing.pieces.front().length;
    const Rational beats_end = beat_end_at(group_end, beat);
    const Rational beats_start = beat_end_at(group_start, beat) == group_start
                                     ? group_start
                                     : beat_end_at(group_start, beat) - beat;
    bool note_before = false;  // in the beats, before the place reached
    for (std::size_t i = 0; i < layer.slots.size(); ++i) {
        const Slot& slot = layer.slots[i];
        if (i >= first && i < end) {
            note_before = true;
            continue;
        }
        Rational at = slot.offset;
        for (const Piece& piece : slot.fill) at -= piece.length;
        if (at >= beats_end) break;
        // The rests of a silence that ends inside the beats.
        if (!slot.fill.empty() && slot.offset > beats_start && note_before) return false;
        if (!slot.event || slot.timing.grace || slot.offset < beats_start) continue;
        const Event& event = measure.events[*slot.event];
        if (event.is_rest() || event.tones.empty()) {
            if (note_before) return false;
            continue;
        }
        if (slot.offset >= group_end && !slot.timing.pieces.empty() && slot.timing.pieces.front().level == 3)
            return false;
        note_before = true;
    }
    return true;
}

// Whether `slot` is a rest that may begin the group of `level` whose first
// note starts at `start`: a rest of that plain value, without a value sign,
// that ends where the note starts and lies in the same beat.
bool heads_group(const Measure& measure, const Slot& slot, int level, Rational start, Rational beat) {
    if (!slot.event || !measure.events[*slot.event].is_rest() || !slot.fill.empty()) return false;
    if (slot.timing.pieces.size() != 1 || slot.timing.grace || slot.timing.tuplet_actual != 0) return false;
    const Piece& piece = slot.timing.pieces.front();
    if (piece.measure_rest || piece.level != level || piece.dots != 0) return false;
    if (slot.piece_signs.front() != ValueSign::none || slot.offset + piece.length != start) return false;
    // A note that begins a beat leaves the rest in the beat before.
    if (beat_end_at(start, beat) == start) return false;
    const Rational rest_beat_end =
        beat_end_at(slot.offset, beat) == slot.offset ? slot.offset + beat : beat_end_at(slot.offset, beat);
    return rest_beat_end == beat_end_at(start, beat);
}

// Beamed groups of three or more notes of one short value: the first keeps its
// cell, the others take the eighth-note cells. A group that needs a value sign
// inside it, or holds a rest, another value or a silence, is written out; so
// is one that shares its beat with a rest after its first note or with a true
// eighth after it.
void group_short_values(const Measure& measure, Layer& layer, Rational beat) {
    std::size_t s = 0;
    while (s < layer.slots.size()) {
        const Slot& first = layer.slots[s];
        if (!first.event || measure.events[*first.event].beam != "begin") {
            ++s;
            continue;
        }
        const std::optional<int> level = groupable_level(first, measure.events[*first.event]);
        std::size_t end = s + 1;
        bool closed = false;
        while (level && end < layer.slots.size()) {
            const Slot& slot = layer.slots[end];
            if (!slot.event || groupable_level(slot, measure.events[*slot.event]) != level) break;
            if (slot.piece_signs.front() != ValueSign::none) break;
            const std::string& beam = measure.events[*slot.event].beam;
            if (beam != "continue" && beam != "end") break;
            ++end;
            if (beam == "end") {
                closed = true;
                break;
            }
        }
        if (!closed) {
            s = std::max(end, s + 1);
            continue;
        }
        // A group never runs past its beat: a reader takes the eighth-note
        // cells for the group's value only to the end of the beat, so a beam
        // across beats makes a group for each beat.
        for (std::size_t a = s; a < end;) {
            const Rational start = layer.slots[a].offset;
            const Rational beat_end = beat_end_at(start, beat) == start ? start + beat : beat_end_at(start, beat);
            std::size_t b = a;
            while (b < end && layer.slots[b].offset + layer.slots[b].timing.pieces.front().length <= beat_end) ++b;
            if (b == a) {
                ++a;  // a note across the beat is written out
                continue;
            }
            // A rest of the group's value right before it, in its beat, may
            // begin the group: then every note takes the eighth-note cell.
            const bool rest_first = a == s && a > 0 && heads_group(measure, layer.slots[a - 1], *level, start, beat);
            const std::size_t head = rest_first ? a - 1 : a;
            if (b - head >= 3 && beats_allow_group(measure, layer, head, b, beat))
                for (std::size_t i = head + 1; i < b; ++i) layer.slots[i].grouped = true;
            a = b;
        }
        s = end;
    }
}

Layer build_layer(const Measure& measure, const std::vector<std::size_t>& indices, bool secondary,
                  const std::optional<Rational>& bar, bool group_values, Rational beat) {
    Layer layer;
    Rational cursor;
    for (const std::size_t index : indices) {
        const Event& event = measure.events[index];
        Slot slot;
        slot.event = index;
        slot.offset = std::max(Rational(), event.offset);
        if (slot.offset > cursor) slot.fill = rests_for(slot.offset - cursor);
        if (is_measure_rest(event, bar)) {
            slot.timing.pieces.push_back(Piece{0, 0, event.duration, true});
        } else {
            try {
                slot.timing = timing_of(event);
            } catch (const UnwritableValue& unwritable) {
                // Only this value is left out: the voice still counts its time.
                slot.unwritable = unwritable.what;
            }
        }
        cursor = std::max(cursor, slot.offset + length_of(event));
        layer.slots.push_back(std::move(slot));
    }
    // A secondary voice that stops early is filled to the bar, so that it too
    // counts through the measure.
    if (secondary && bar && !measure.implicit && cursor < *bar) {
        Slot slot;
        slot.offset = cursor;
        slot.fill = rests_for(*bar - cursor);
        if (!slot.fill.empty()) layer.slots.push_back(std::move(slot));
    }
    // Value signs over the voice's pieces in time order.
    std::vector<const Piece*> pieces;
    std::vector<Rational> starts;
    for (const Slot& slot : layer.slots) {
        Rational at = slot.offset;
        for (const Piece& piece : slot.fill) at -= piece.length;
        for (const Piece& piece : slot.fill) {
            pieces.push_back(&piece);
            starts.push_back(at);
            at += piece.length;
        }
        if (slot.timing.grace) continue;
        for (const Piece& piece : slot.timing.pieces) {
            pieces.push_back(&piece);
            starts.push_back(at);
            at += piece.length;
        }
    }
    const std::vector<ValueSign> decided = decide_value_signs(pieces, starts, bar);
    std::size_t next = 0;
    for (Slot& slot : layer.slots) {
        for (std::size_t i = 0; i < slot.fill.size(); ++i) slot.fill_signs.push_back(decided[next++]);
        slot.piece_signs.assign(slot.timing.pieces.size(), ValueSign::none);
        if (slot.timing.grace) continue;
        for (std::size_t i = 0; i < slot.timing.pieces.size(); ++i) slot.piece_signs[i] = decided[next++];
    }
    // Tuplet groups: a sign before the first note of each; a group lasts the
    // time of its normal notes.
    int open_actual = 0, open_normal = 0;
    Rational left;
    for (Slot& slot : layer.slots) {
        if (!slot.fill.empty() || !slot.event) open_actual = 0;
        if (!slot.event || slot.timing.grace) continue;
        if (slot.timing.tuplet_actual == 0) {
            open_actual = 0;
            continue;
        }
        if (open_actual != slot.timing.tuplet_actual || open_normal != slot.timing.tuplet_normal) {
            slot.tuplet_starts = true;
            open_actual = slot.timing.tuplet_actual;
            open_normal = slot.timing.tuplet_normal;
            left = slot.timing.group_length;
        }
        for (const Piece& piece : slot.timing.pieces) left -= piece.length;
        if (left <= Rational()) open_actual = 0;
    }
    if (group_values) group_short_values(measure, layer, beat);
    return layer;
}

// --- Writing one event -------------------------------------------------------------------

Sign tuplet_sign(int actual, int normal) {
    const std::string words = number_words(actual) + " notes in the time of " + number_words(normal);
    if (actual == 3 && normal == 2) return {Cells(1, dots("23")), "triplet: " + words, false, "triplet"};
    if (actual == 3) return {Cells(1, dots("23")), "triplet: " + words};
    return {dots("456") + lower_digits(static_cast<std::uint64_t>(actual)) + dot_cell, "tuplet: " + words};
}

struct Articulation {
    std::string_view name;
    char32_t first;
    std::string_view words;
};
// In the order they stand before the note.
constexpr std::array<Articulation, 6> articulations = {{
    {"staccatissimo", dots("6"), "staccatissimo"},
    {"staccato", 0, "staccato"},
    {"detachedlegato", dots("5"), "mezzo-staccato"},
    {"accent", dots("46"), "accent"},
    {"strongaccent", dots("56"), "marcato"},
    {"tenuto", dots("456"), "tenuto"},
}};

struct OrnamentSign {
    std::string_view name;
    Cells cells;
    std::string_view words;
    bool after_note;  // printed between this note and the next: it follows the note
};
const std::array<OrnamentSign, 7>& ornament_signs() {
    static const std::array<OrnamentSign, 7> signs = {{
        {"trillmark", {dots("235")}, "trill", false},
        {"invertedmordent", {dots("5"), dots("235")}, "short trill (upper mordent)", false},
        {"mordent", {dots("5"), dots("235"), dots("123")}, "mordent", false},
        {"turn", {dots("256")}, "turn", false},
        {"invertedturn", {dots("256"), dots("123")}, "inverted turn", false},
        {"delayedturn", {dots("6"), dots("256")}, "turn after the note", true},
        {"delayedinvertedturn", {dots("6"), dots("256"), dots("123")}, "inverted turn after the note", true},
    }};
    return signs;
}

// The event's ornaments that stand before the note, or those after it, each
// with the accidental printed with it (below the ornament: after ⠠).
void add_ornaments(const Event& event, bool after_note, std::vector<Sign>& signs) {
    for (const Ornament& ornament : event.ornaments) {
        for (const OrnamentSign& known : ornament_signs()) {
            if (known.name != ornament.name || known.after_note != after_note) continue;
            Cells cells;
            std::string words(known.words);
            const double alter = accidental_alter(ornament.accidental);
            if (!ornament.accidental.empty() && !std::isnan(alter)) {
                if (ornament.accidental_below) cells += dots("6");
                cells += accidental_sign(alter, true);
                words += std::string(" with a ") + accidental_words(alter) + (ornament.accidental_below ? " below" : " above");
            }
            cells += known.cells;
            signs.push_back({cells, words});
        }
    }
}

Sign rest_sign(const Piece& piece, const std::string& extra) {
    if (piece.measure_rest) return {Cells(1, dots("134")), "whole-measure rest" + extra};
    return {value_cells(rest_cell(piece.level), piece.level, piece.dots),
            dotted_words(piece.dots) + level_name(piece.level) + " rest" + extra};
}

class EventWriter {
public:
    EventWriter(const Measure& measure, const MeasureContext& context, ChordDirection direction)
        : measure_(measure), context_(context), direction_(direction) {}

    // The signs of one slot, written with `voice` (changed as the notes go by).
    std::vector<Sign> write(const Slot& slot, VoiceState& voice, bool& has_note) const {
        std::vector<Sign> signs;
        for (std::size_t i = 0; i < slot.fill.size(); ++i) {
            if (slot.fill_signs[i] != ValueSign::none) signs.push_back(value_sign(slot.fill_signs[i]));
            signs.push_back(rest_sign(slot.fill[i], " (the voice is silent here)"));
        }
        if (!slot.event) return signs;
        const Event& event = measure_.events[*slot.event];
        const SlurMarks marks = *slot.event < context_.slurs.size() ? context_.slurs[*slot.event] : SlurMarks{};
        // A hairpin that ends before this note closes first; then a section's
        // bar line stands before everything of the note after it. After
        // either the octave context starts again.
        for (const std::vector<Sign>* before : {&slot.closings, &slot.sections}) {
            for (const Sign& sign : *before) {
                signs.push_back(sign);
                voice.force_octave = true;
            }
        }
        // The value sign comes first of all the note's signs.
        if (!slot.piece_signs.empty() && slot.piece_signs.front() != ValueSign::none)
            signs.push_back(value_sign(slot.piece_signs.front()));
        for (const Sign& expression : slot.expressions) {
            signs.push_back(expression);
            voice.force_octave = true;
        }
        if (slot.timing.pieces.empty()) {
            signs.insert(signs.end(), slot.after.begin(), slot.after.end());
            return signs;
        }
        if (marks.bracket_open) signs.push_back({{dots("56"), dots("12")}, "long slur begins"});
        // A long slur that ends where the next begins closes before the note too.
        if (marks.bracket_open && marks.bracket_close)
            signs.push_back({{dots("45"), dots("23")}, "the long slur before ends at this note"});
        if (slot.tuplet_starts) signs.push_back(tuplet_sign(slot.timing.tuplet_actual, slot.timing.tuplet_normal));
        if (slot.timing.grace) {
            // A note of no length that says nothing more is taken as the common short grace note.
            const bool slashed = !event.grace || event.grace->slash;
            signs.push_back(slashed ? Sign{Cells(1, dots("26")), "grace note (acciaccatura)"}
                                    : Sign{{dots("5"), dots("26")}, "grace note (appoggiatura)"});
        }
        const bool sounding = !event.is_rest() && !event.tones.empty();
        // A string player's bowing stands before the articulations.
        for (const auto& [name, second, words] : {std::tuple{"downbow", dots("12"), "down-bow"},
                                                  std::tuple{"upbow", dots("3"), "up-bow"}})
            if (std::find(event.articulations.begin(), event.articulations.end(), name) != event.articulations.end())
                signs.push_back({{dots("126"), second}, words});
        for (const Articulation& articulation : articulations) {
            if (std::find(event.articulations.begin(), event.articulations.end(), articulation.name) ==
                event.articulations.end())
                continue;
            Cells cells;
            if (articulation.first != 0) cells += articulation.first;
            cells += dots("236");
            signs.push_back({cells, std::string(articulation.words), false, articulation.name});
        }
        if (sounding) add_ornaments(event, false, signs);
        // The arpeggio stands right before the chord's notes, and as after a
        // word sign the note takes an octave mark.
        if (sounding && event.arpeggio) {
            const bool down = *event.arpeggio == "down";
            Cells cells{dots("345"), dots("13")};
            if (down) cells += dots("13");
            signs.push_back({cells, down ? "arpeggio, downward" : *event.arpeggio == "up" ? "arpeggio, upward" : "arpeggio", true});
            voice.force_octave = true;
        }
        has_note = has_note || sounding;
        const std::size_t count = slot.timing.pieces.size();
        for (std::size_t p = 0; p < count; ++p) {
            const Piece& piece = slot.timing.pieces[p];
            if (p > 0 && slot.piece_signs[p] != ValueSign::none) signs.push_back(value_sign(slot.piece_signs[p]));
            const bool last = p + 1 == count;
            if (!sounding) {
                signs.push_back(rest_sign(piece, ""));
                // A fermata over a rest, a whole-measure rest too, follows it.
                if (last && event.fermata) signs.push_back({{dots("126"), dots("123")}, "fermata"});
                continue;
            }
            write_sounding(event, piece, p == 0, last, slot.grouped, marks, voice, signs);
        }
        signs.insert(signs.end(), slot.after.begin(), slot.after.end());
        return signs;
    }

private:
    void write_sounding(const Event& event, const Piece& piece, bool first, bool last, bool grouped,
                        const SlurMarks& marks, VoiceState& voice, std::vector<Sign>& signs) const {
        std::vector<Pitch> pitches = spelled_pitches(event, voice.key);
        std::vector<std::size_t> order(pitches.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            if (position(pitches[a]) != position(pitches[b])) return position(pitches[a]) < position(pitches[b]);
            return pitches[a].alter < pitches[b].alter;
        });
        if (direction_ == ChordDirection::downward) std::reverse(order.begin(), order.end());
        const bool chord = order.size() > 1;
        bool every_tone_tied = true;
        for (const Tone& tone : event.tones) every_tone_tied = every_tone_tied && tie_starts(tone);
        const bool chord_tie = chord && every_tone_tied;

        // The written note.
        const std::size_t written_index = order.front();
        const Pitch& written = pitches[written_index];
        const Tone& written_tone = event.tones[written_index];
        Cells cells;
        Cells accidental;
        if (first) accidental = accidental_for(voice, written, written_tone);
        cells += accidental;
        const bool mark = voice.force_octave || needs_octave_mark(voice.previous, written);
        if (mark) cells += octave_mark(written.octave);
        // Inside a group of short values the note takes the eighth-note cell.
        cells += value_cells(note_cell(written.step, grouped ? 3 : piece.level), piece.level, piece.dots);
        std::string meaning = pitch_words(written, accidental) + " " + dotted_words(piece.dots) +
                              level_name(piece.level) + " note" + (grouped ? " of the group" : "") +
                              (mark ? " in " + octave_words(written.octave) : "") + read_as(written, accidental);
        if (chord)
            meaning += direction_ == ChordDirection::downward ? ", the top note of a chord" : ", the bottom note of a chord";
        signs.push_back({cells, meaning});
        // A natural harmonic follows the note and its dots, before the fingering.
        if (first && std::find(event.articulations.begin(), event.articulations.end(), "harmonic") !=
                         event.articulations.end())
            signs.push_back({Cells(1, dots("13")), "natural harmonic"});
        // Fingering follows the note and its dots, once for a tied duration.
        if (first)
            if (std::optional<Sign> fingering = fingering_sign(written_tone.fingerings)) signs.push_back(*fingering);
        voice.previous = written;
        voice.force_octave = false;
        // Between the tied values of one duration the tie follows the note; a
        // tie of its own follows the fermata and the slur's end (below).
        if (!chord && !last) signs.push_back({{dots("4"), dots("14")}, "tie"});
        if (chord && !chord_tie && last && tie_starts(written_tone))
            signs.push_back({{dots("4"), dots("14")}, "tie"});

        // The other notes as intervals from it.
        std::optional<int> previous_interval;
        for (std::size_t k = 1; k < order.size(); ++k) {
            const Pitch& pitch = pitches[order[k]];
            const Tone& tone = event.tones[order[k]];
            const int distance = std::abs(position(pitch) - position(written));
            const int number = distance == 0 ? 1 : (distance % 7 == 0 ? 8 : distance % 7 + 1);
            bool interval_mark = distance == 0 || (!previous_interval && distance > 7);
            if (previous_interval) {
                const int from_previous = std::abs(position(pitch) - *previous_interval);
                interval_mark = interval_mark || from_previous >= 7 || from_previous == 0;
            }
            previous_interval = position(pitch);
            Cells interval;
            Cells interval_accidental;
            if (first) interval_accidental = accidental_for(voice, pitch, tone);
            interval += interval_accidental;
            if (interval_mark) interval += octave_mark(pitch.octave);
            interval += interval_cell(number);
            std::string words = number == 1 ? "unison with the written note"
                                             : "interval of " + std::string(number == 8 ? "an " : "a ") +
                                                   interval_words(number) +
                                                   (direction_ == ChordDirection::downward ? " below" : " above");
            words += ": " + pitch_words(pitch, interval_accidental);
            if (interval_mark) words += ", in " + octave_words(pitch.octave);
            words += read_as(pitch, interval_accidental);
            signs.push_back({interval, words});
            if (first)
                if (std::optional<Sign> fingering = fingering_sign(tone.fingerings)) signs.push_back(*fingering);
            if (!chord_tie && last && tie_starts(tone)) signs.push_back({{dots("4"), dots("14")}, "tie"});
        }
        if (!last) {
            if (chord) signs.push_back({{dots("46"), dots("14")}, "chord tie: every note of the chord is tied"});
            return;
        }
        add_ornaments(event, true, signs);
        if (event.fermata) signs.push_back({{dots("126"), dots("123")}, "fermata"});
        const bool tied = chord_tie || std::any_of(event.tones.begin(), event.tones.end(), tie_starts);
        if (marks.bracket_close && !marks.bracket_open) signs.push_back({{dots("45"), dots("23")}, "long slur ends"});
        if (marks.slur_after && !tied) signs.push_back({Cells(1, dots("14")), "slur to the next note"});
        if (chord_tie) signs.push_back({{dots("46"), dots("14")}, "chord tie: every note of the chord is tied"});
        else if (!chord && tie_starts(written_tone)) signs.push_back({{dots("4"), dots("14")}, "tie"});
    }

    const Measure& measure_;
    const MeasureContext& context_;
    ChordDirection direction_;
};

// Where each anchored sign goes: before the first event at or after its place,
// in the first voice if it has one, else in the voices after; nullopt when no
// event is left in the measure.
std::optional<std::pair<std::size_t, std::size_t>> anchor_of(const std::vector<Layer>& layers, const Measure& measure,
                                                             Rational offset) {
    for (std::size_t l = 0; l < layers.size(); ++l)
        for (std::size_t s = 0; s < layers[l].slots.size(); ++s) {
            const Slot& slot = layers[l].slots[s];
            if (slot.event && std::max(Rational(), measure.events[*slot.event].offset) >= offset)
                return std::make_pair(l, s);
        }
    return std::nullopt;
}

// `after_music`: music of the measure stands right before the first sign, so
// the blank before it is not a bar line (the music hyphen says so).
void add_spaced_units(std::vector<Unit>& units, const Anchored& item, std::optional<std::size_t> event,
                      bool after_music) {
    for (std::size_t i = 0; i < item.signs.size(); ++i) {
        Unit unit;
        unit.signs = {item.signs[i]};
        unit.first_signs = unit.signs;
        unit.event = event;
        unit.lead = 1;  // it stands before its event and is not the event's own
        unit.space_before = true;
        unit.hyphen_before_space = i == 0 && after_music;
        // Words of several words may run over between words, without a hyphen.
        unit.hyphen = i == 0;
        units.push_back(std::move(unit));
    }
}

}  // namespace

std::vector<Sign> bar_line_signs(const Barline& barline) {
    const std::string& style = barline.style;
    if (style == "light-heavy") return {{{dots("126"), dots("13")}, "final bar"}};
    if (style == "light-light" || style == "heavy-heavy" || style == "heavy-light" || style == "heavy")
        return {{{dots("126"), dots("13"), dots("3")}, "double bar"}};
    return {};
}

std::optional<Sign> fingering_sign(const std::vector<Fingering>& fingerings) {
    // Fingers 1 to 5; a change of finger on the held note is ⠉ between them.
    static constexpr std::array<char32_t, 5> fingers = {dots("1"), dots("12"), dots("123"), dots("2"), dots("13")};
    constexpr char32_t change = dots("14");
    // Two sets of fingering stand side by side, the printed one first.
    Cells first, second;
    std::string first_words, second_words;
    for (const Fingering& fingering : fingerings) {
        Cells& cells = fingering.alternate ? second : first;
        std::string& words = fingering.alternate ? second_words : first_words;
        Cells these;
        std::string said;
        bool pending_change = fingering.substitution && !cells.empty();
        for (const char c : fingering.text) {
            if (c >= '1' && c <= '5') {
                if (pending_change && !these.empty()) these += change;
                else if (pending_change) cells += change;
                pending_change = false;
                these += fingers[static_cast<std::size_t>(c - '1')];
                said += (said.empty() ? "" : " ") + std::string(1, c);
            } else if (c == '-' && !these.empty()) {
                pending_change = true;
                said += " changing to";
            }
        }
        if (these.empty()) continue;
        if (fingering.substitution && !words.empty()) words += " changing to";
        cells += these;
        words += (words.empty() ? "" : " ") + said;
    }
    if (first.empty() && second.empty()) return std::nullopt;
    if (second.empty()) return Sign{first, "fingering " + first_words};
    // Where only the second set is printed, dot 6 keeps the first set's place.
    if (first.empty())
        return Sign{dots("6") + second, "fingering: none of the first set, " + second_words + " of the second"};
    return Sign{first + second, "fingering " + first_words + ", or " + second_words};
}

Cells cells_of(const std::vector<Sign>& signs) {
    Cells cells;
    for (const Sign& sign : signs) cells += sign.cells;
    return cells;
}

std::size_t width_of(const std::vector<Sign>& signs) {
    std::size_t width = 0;
    for (const Sign& sign : signs) width += sign.cells.size();
    return width;
}

bool needs_separator(const Sign& before, const Sign& after) {
    if (!before.separate || before.cells.empty() || after.cells.empty()) return false;
    if (before.expression && after.expression) return false;
    return has_lower_dots(after.cells.front()) && before.cells.back() != dot_cell;
}

void apply_separators(std::vector<Sign>& signs) {
    for (std::size_t i = 0; i + 1 < signs.size(); ++i)
        if (needs_separator(signs[i], signs[i + 1])) signs[i].cells += dot_cell;
}

std::vector<Unit> transcriber_note(const std::string& text) {
    const Cells opening{dots("4"), dots("46"), dots("126")};
    const Cells closing{dots("4"), dots("46"), dots("345")};
    std::vector<Cells> words(1);
    for (const char32_t cell : literary_braille_lenient(text)) {
        if (cell == blank_cell) words.emplace_back();
        else words.back() += cell;
    }
    std::vector<Unit> units;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i].empty()) continue;
        Unit unit;
        Cells cells = (units.empty() ? opening : Cells()) + words[i];
        if (i + 1 == words.size()) cells += closing;
        unit.signs = {{cells, units.empty() ? "transcriber's note: " + text : std::string()}};
        unit.first_signs = unit.signs;
        unit.space_before = !units.empty();
        unit.hyphen = false;
        units.push_back(std::move(unit));
    }
    return units;
}

std::vector<Unit> translate_staff_measure(const Measure& measure, const MeasureContext& context, StaffState& state) {
    const std::vector<std::vector<std::size_t>> grouped = layer_events(measure, context.staff);
    std::vector<Layer> layers;
    for (std::size_t l = 0; l < grouped.size(); ++l)
        layers.push_back(build_layer(measure, grouped[l], l > 0, state.bar, context.group_short_values, context.beat));

    // Key changes inside the measure, by place.
    std::vector<std::pair<Rational, KeySignature>> key_changes;
    for (const Anchored& item : context.anchored)
        if (item.key) key_changes.emplace_back(item.offset, *item.key);

    std::vector<Anchored> trailing;
    for (const Anchored& item : context.anchored) {
        const auto anchor = anchor_of(layers, measure, item.offset);
        if (!anchor) {
            trailing.push_back(item);
            continue;
        }
        Slot& slot = layers[anchor->first].slots[anchor->second];
        const auto add = [&](std::vector<Sign>& to) { to.insert(to.end(), item.signs.begin(), item.signs.end()); };
        switch (item.placement) {
            case Placement::joined: add(slot.expressions); break;
            case Placement::spaced: slot.spaced.push_back(item); break;
            case Placement::section: add(slot.sections); break;
            case Placement::closing: add(slot.closings); break;
            case Placement::after: add(slot.after); break;
        }
    }

    const EventWriter writer(measure, context, state.direction);
    std::vector<Unit> units;
    std::optional<Pitch> last_written;
    bool first_voice_forces = state.force_octave;
    for (std::size_t l = 0; l < layers.size(); ++l) {
        VoiceState voice;
        voice.key = state.key;
        if (l == 0) {
            voice.previous = state.previous;
            voice.force_octave = state.force_octave;
        }
        bool after_grace = false;
        bool after_note = false;  // a transcriber's note: a blank sets the music after it apart
        for (std::size_t s = 0; s < layers[l].slots.size(); ++s) {
            const Slot& slot = layers[l].slots[s];
            // A key change inside the measure rules the notes from its place on.
            const Rational at = slot.event ? std::max(Rational(), measure.events[*slot.event].offset) : slot.offset;
            for (const auto& [offset, key] : key_changes) {
                if (offset <= at && !same_key(voice.key, key)) {
                    voice.key = key;
                    voice.altered.clear();
                }
            }
            // What follows the notes before (a hairpin's end, a bar line)
            // stands before signs set off by blanks at this place.
            const Slot* written = &slot;
            Slot without_lead;
            if (!slot.spaced.empty() && (!slot.closings.empty() || !slot.sections.empty())) {
                Unit lead;
                lead.event = slot.event;
                lead.break_before = false;
                lead.layer = l;
                for (const std::vector<Sign>* signs : {&slot.closings, &slot.sections})
                    lead.signs.insert(lead.signs.end(), signs->begin(), signs->end());
                lead.first_signs = lead.signs;
                units.push_back(std::move(lead));
                without_lead = slot;
                without_lead.closings.clear();
                without_lead.sections.clear();
                written = &without_lead;
            }
            bool after_spaced = false;
            for (const Anchored& item : slot.spaced) {
                add_spaced_units(units, item, slot.event, !after_spaced && !units.empty());
                voice.force_octave = true;
                after_spaced = true;
            }
            Unit unit;
            unit.event = slot.event;
            unit.space_before = after_spaced || after_note;
            after_note = false;
            // A line never ends after a grace note or inside a group of short values.
            unit.break_before = !after_grace && !slot.grouped;
            unit.layer = l;
            unit.triplet = slot.timing.tuplet_actual == 3 && slot.timing.tuplet_normal == 2;
            unit.rest = slot.event && measure.events[*slot.event].is_rest();
            if (l > 0 && s == 0) {
                Sign in_accord{{dots("126"), dots("345")}, "in-accord: another voice of the measure follows"};
                unit.signs.push_back(in_accord);
                unit.first_signs.push_back(in_accord);
                unit.lead = 1;
            }
            VoiceState forced = voice;
            forced.force_octave = true;
            bool ignored = false;
            const std::vector<Sign> first = writer.write(*written, forced, ignored);
            const std::vector<Sign> signs = writer.write(*written, voice, unit.has_note);
            unit.signs.insert(unit.signs.end(), signs.begin(), signs.end());
            unit.first_signs.insert(unit.first_signs.end(), first.begin(), first.end());
            after_grace = slot.timing.grace;
            if (!slot.unwritable.empty()) {
                if (context.unwritten != nullptr) context.unwritten->push_back(slot.unwritable);
                std::vector<Unit> note = transcriber_note(slot.unwritable + " cannot be written in braille music.");
                for (std::size_t n = 0; n < note.size(); ++n) {
                    note[n].event = slot.event;
                    note[n].layer = l;
                }
                if (!note.empty()) {
                    unit.signs.insert(unit.signs.end(), note.front().signs.begin(), note.front().signs.end());
                    unit.first_signs.insert(unit.first_signs.end(), note.front().signs.begin(),
                                            note.front().signs.end());
                }
                units.push_back(std::move(unit));
                units.insert(units.end(), std::make_move_iterator(note.begin() + (note.empty() ? 0 : 1)),
                             std::make_move_iterator(note.end()));
                // The note breaks the octave context, as a word sign does.
                voice.force_octave = true;
                after_note = true;
                continue;
            }
            if (!unit.signs.empty()) units.push_back(std::move(unit));
        }
        if (l == 0) {
            last_written = voice.previous;
            first_voice_forces = voice.force_octave;
        }
    }
    bool trailing_forces = false;
    bool after_spaced = false;
    for (const Anchored& item : trailing) {
        // A section's bar line at the very end of the measure is its end bar
        // line; after it, as after words, the next note takes an octave mark.
        if (item.placement != Placement::after) {
            trailing_forces = true;
            state.force_octave = true;
        }
        if (item.placement == Placement::spaced) {
            add_spaced_units(units, item, std::nullopt, !after_spaced && !units.empty());
            after_spaced = true;
            continue;
        }
        after_spaced = false;
        // Signs after the last note stay on its line.
        Unit unit;
        unit.signs = item.signs;
        unit.first_signs = item.signs;
        unit.break_before = false;
        units.push_back(std::move(unit));
    }
    if (units.empty() && context.rest_when_empty && !measure.events.empty()) {
        Unit unit;
        unit.signs = {{Cells(1, dots("134")), "whole-measure rest (nothing on this staff in this measure)"}};
        unit.first_signs = unit.signs;
        units.push_back(std::move(unit));
    }
    if (units.empty() && (!context.start_signs.empty() || !context.end_signs.empty())) units.emplace_back();
    if (!units.empty()) {
        Unit& front = units.front();
        front.lead += context.start_signs.size();
        front.signs.insert(front.signs.begin(), context.start_signs.begin(), context.start_signs.end());
        front.first_signs.insert(front.first_signs.begin(), context.start_signs.begin(), context.start_signs.end());
        Unit& back = units.back();
        back.signs.insert(back.signs.end(), context.end_signs.begin(), context.end_signs.end());
        back.first_signs.insert(back.first_signs.end(), context.end_signs.begin(), context.end_signs.end());
    }
    for (Unit& unit : units) {
        apply_separators(unit.signs);
        apply_separators(unit.first_signs);
    }

    // What the next measure starts from.
    for (const auto& [offset, key] : key_changes) state.key = key;
    if (!layers.empty()) {
        state.previous = last_written;
        // After several voices the next measure's first note takes a mark.
        state.force_octave = layers.size() > 1 || first_voice_forces || trailing_forces;
    }
    return units;
}

}  // namespace notation::braille
