#include "brisel/model/model_loading.hpp"

#include "brisel/support/text.hpp"
#include "notation/stop_point.hpp"
#include "notation/braille.hpp"
#include "notation/key_finding.hpp"
#include "notation/score_reader.hpp"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>
#include <map>
#include <set>
#include <span>
#include <tuple>
#include <unordered_set>
#include <utility>

namespace brisel {

namespace {

using notation::Event;
using notation::Measure;
using notation::Part;

struct InstrumentData {
    int program = 0;
    int channel = 0;
    bool percussion = false;
};

// Channels given to parts that name no usable one, skipping the percussion channel 9.
constexpr int melodic_channels[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15};

InstrumentData instrument_data(const Part& part, int part_index) {
    const notation::Instrument instrument = part.instrument();
    InstrumentData data;
    if (instrument.program && *instrument.program >= 0 && *instrument.program <= 127) data.program = *instrument.program;
    const std::string kind = to_lower(instrument.kind);
    data.percussion = instrument.channel == 9 || kind.find("percussion") != std::string::npos ||
                      kind.find("drum") != std::string::npos;
    if (data.percussion) {
        data.channel = 9;
    } else if (instrument.channel && *instrument.channel >= 0 && *instrument.channel <= 15) {
        data.channel = *instrument.channel;
    } else {
        data.channel = melodic_channels[part_index % std::size(melodic_channels)];
    }
    return data;
}

std::string part_name_of(const Part& part, int part_index) {
    if (!part.name.empty()) return part.name;
    if (!part.id.empty()) return part.id;
    return "Part " + std::to_string(part_index + 1);
}

std::string staff_label(const std::string& part_name, int staff, bool keyboard_staves) {
    if (keyboard_staves) {
        if (staff == 1) return "right hand";
        if (staff == 2) return "left hand";
    } else if (!part_name.empty()) {
        return part_name;
    }
    return "staff " + std::to_string(staff);
}

// The file numbers the measure 0 ("0", "00", "0a"), as a pickup usually is.
bool numbered_zero(const Measure& measure) {
    const std::string& text = measure.number_text;
    const std::size_t digits = text.find_first_not_of("0123456789");
    return digits != 0 && !text.empty() && text.substr(0, digits).find_first_not_of('0') == std::string::npos;
}

// The number of each measure of a part: its own number; a first measure
// numbered 0 (a pickup) keeps 0, so that it never shares measure 1's number
// with the full bar after it. A measure without a number of its own ("X1",
// the split or unnumbered bar that notation programs write, or none) takes
// its position, counted from 1, unless some other measure of the part has or
// has taken that number: then the first measure (an unnumbered pickup before
// measure 1) takes 0 when that is free, and any other the next number above
// every number of the part, so that "measure 5" never names two bars that the
// file numbered apart (or, when that number would pass the largest whole
// number, the smallest number above its position that no measure has).
// Measures that share a number in the file ("12" and "12a") keep it; their
// order is their position (ScoreEvent::measure_position), not their number.
std::vector<int> measure_numbers(const Part& part) {
    std::vector<int> numbers(part.measures.size(), 0);
    std::vector<bool> numbered(part.measures.size(), false);
    std::set<int> taken;
    for (std::size_t m = 0; m < part.measures.size(); ++m) {
        const Measure& measure = part.measures[m];
        if (measure.number != 0 || (m == 0 && numbered_zero(measure))) {
            numbers[m] = measure.number;
            numbered[m] = true;
            taken.insert(numbers[m]);
        }
    }
    for (std::size_t m = 0; m < part.measures.size(); ++m) {
        if (numbered[m]) continue;
        int number = static_cast<int>(std::min<std::size_t>(m + 1, std::numeric_limits<int>::max()));
        if (taken.count(number) != 0) {
            if (m == 0 && taken.count(0) == 0) {
                number = 0;
            } else if (*taken.rbegin() < std::numeric_limits<int>::max()) {
                number = *taken.rbegin() + 1;
            } else {
                while (taken.count(number) != 0) ++number;  // a part has fewer measures than free numbers
            }
        }
        numbers[m] = number;
        taken.insert(number);
    }
    return numbers;
}

// Keys are named in words and in the mode the file states ("E flat major",
// "A minor"), or, where it states none, in the mode the music of the passage
// shows (notation/key_finding.hpp); a signature no key name fits reads as its
// count of sharps.
std::string key_text(const notation::KeySignature& key, std::span<const notation::SoundingNote> passage) {
    try {
        return notation::key_for_passage(key, passage).name();
    } catch (const std::exception&) {
        return counted(key.fifths, "sharp");
    }
}

// A key signature as one part writes it, and what it sounds.
struct PartSignature {
    notation::KeySignature written;
    // The written signature at concert pitch: a B flat clarinet's two sharps
    // sound C major, no sharps.
    int concert_fifths = 0;
};

// What one part writes of keys, by measure position.
struct PartKeys {
    // Unpitched and percussion parts write signatures that say nothing of the key.
    bool pitched = true;
    std::map<int, PartSignature> signatures;
};

// Collects each part's key signatures as its measures are walked, with the
// transposition in force at each.
class KeyCollector {
public:
    explicit KeyCollector(bool pitched) { keys_.pitched = pitched; }

    void collect(const Measure& measure, int position) {
        const notation::KeySignature* signature =
            measure.key_signatures.empty() ? nullptr : &measure.key_signatures.front();
        for (const notation::Transposition& transposition : measure.transpositions)
            if (signature == nullptr || transposition.offset <= signature->offset) take(transposition);
        if (signature != nullptr)
            keys_.signatures[position] = {*signature, notation::sounding_fifths(signature->fifths, steps_, semitones_)};
        for (const notation::Transposition& transposition : measure.transpositions)
            if (signature != nullptr && signature->offset < transposition.offset) take(transposition);
    }

    PartKeys keys() && { return std::move(keys_); }

private:
    void take(const notation::Transposition& transposition) {
        steps_ = transposition.diatonic;
        semitones_ = transposition.chromatic;
    }

    PartKeys keys_;
    int steps_ = 0;
    int semitones_ = 0;
};

// The score's signature at concert pitch at one measure, from the pitched
// parts that write one there: the signature most of them sound (between equal
// counts, that of the part first in the score), in the mode that the first of
// those parts that states a mode states.
std::optional<notation::KeySignature> score_signature(const std::vector<PartKeys>& parts, int measure) {
    std::vector<const PartSignature*> written;
    for (const PartKeys& part : parts) {
        if (!part.pitched) continue;
        if (const auto found = part.signatures.find(measure); found != part.signatures.end())
            written.push_back(&found->second);
    }
    if (written.empty()) return std::nullopt;
    const PartSignature* chosen = written.front();
    std::size_t chosen_count = 0;
    for (const PartSignature* candidate : written) {
        const auto agrees = [&](const PartSignature* other) { return other->concert_fifths == candidate->concert_fifths; };
        const auto count = static_cast<std::size_t>(std::count_if(written.begin(), written.end(), agrees));
        if (count > chosen_count) {
            chosen = candidate;
            chosen_count = count;
        }
    }
    notation::KeySignature concert = chosen->written;
    concert.fifths = chosen->concert_fifths;
    concert.mode.clear();
    for (const PartSignature* candidate : written) {
        if (candidate->concert_fifths == chosen->concert_fifths && !candidate->written.mode.empty()) {
            concert.mode = candidate->written.mode;
            break;
        }
    }
    return concert;
}

// A part's own key at one of its signatures: the mode it states; else, when
// it sounds the score's key, the score's mode (a B flat clarinet in C minor
// writes D minor); else as the signature alone names it.
std::string written_key_text(const PartKeys& part, const PartSignature& signature,
                             const std::optional<notation::KeySignature>& score, const std::string& score_text) {
    const notation::KeySignature& written = signature.written;
    if (written.mode.empty() && written.traditional() && part.pitched && score &&
        score->fifths == signature.concert_fifths) {
        try {
            return notation::Key::from_signature(written.fifths, notation::Key::parse(score_text).mode).name();
        } catch (const std::exception&) {
            // The score's key has no name: the part's signature speaks for itself.
        }
    }
    return key_text(written, {});
}

// The number of the measure at each position (the last part's, where parts
// number a position differently).
using NumbersByPosition = std::map<int, int>;

// Names the score's key at every measure where a pitched part writes a
// signature, at concert pitch and for the notes of the passage it governs
// (from its measure to the next such measure in the score's order, every
// pitched part's notes as they sound), and each part's own key as that part
// writes it. Both are kept by position and by number.
void name_keys(const std::vector<PartKeys>& parts, const NumbersByPosition& numbers, ScoreDocument& document) {
    std::set<int> marked;
    for (const PartKeys& part : parts)
        for (const auto& [position, signature] : part.signatures) marked.insert(position);
    std::map<int, notation::KeySignature> score;
    for (const int position : marked)
        if (auto signature = score_signature(parts, position)) score.emplace(position, std::move(*signature));

    // One pass over the events, each to the signature in force at its measure.
    std::map<int, std::vector<notation::SoundingNote>> passages;
    for (const ScoreEvent& event : document.events) {
        auto governing = score.upper_bound(event.measure_order());
        if (event.is_rest || event.is_percussion || governing == score.begin()) continue;
        --governing;
        if (!governing->second.mode.empty()) continue;  // a stated mode needs no notes
        if (static_cast<std::size_t>(event.part_index) >= parts.size() || !parts[event.part_index].pitched) continue;
        auto& passage = passages[governing->first];
        for (int midi : event.sounding_pitches())
            passage.push_back({event.absolute_offset, event.duration_quarters, midi});
    }
    const auto number_at = [&](int position) {
        const auto found = numbers.find(position);
        return found == numbers.end() ? position : found->second;
    };
    for (const auto& [position, signature] : score) {
        const std::string text = key_text(signature, passages[position]);
        document.key_signatures_by_position[position] = text;
        document.key_signatures[number_at(position)] = text;
    }

    for (std::size_t p = 0; p < parts.size(); ++p) {
        const PartKeys& part = parts[p];
        if (part.signatures.empty()) continue;
        // The part's key where it writes a signature, and again where the
        // score's key changes under it.
        std::set<int> positions;
        for (const auto& [position, signature] : part.signatures) positions.insert(position);
        for (const auto& [position, signature] : score)
            if (position > part.signatures.begin()->first) positions.insert(position);
        auto& written = document.written_key_signatures[static_cast<int>(p)];
        auto& written_by_position = document.written_key_signatures_by_position[static_cast<int>(p)];
        for (const int position : positions) {
            const PartSignature& signature = std::prev(part.signatures.upper_bound(position))->second;
            const auto in_force = score.upper_bound(position);
            const std::optional<notation::KeySignature> score_in_force =
                in_force == score.begin() ? std::nullopt : std::optional(std::prev(in_force)->second);
            const auto score_key = document.key_signatures_by_position.upper_bound(position);
            const std::string score_text =
                score_key == document.key_signatures_by_position.begin() ? "unknown" : std::prev(score_key)->second;
            const std::string text = written_key_text(part, signature, score_in_force, score_text);
            written_by_position[position] = text;
            written[number_at(position)] = text;
        }
    }
}

// The first time signature and usable tempo written in the measure,
// overwriting what an earlier part left under the same number (and the same
// position).
void collect_context(const Measure& measure, int number, int position, ScoreDocument& document) {
    if (!measure.time_signatures.empty()) {
        document.time_signatures[number] = measure.time_signatures.front().text();
        document.time_signatures_by_position[position] = document.time_signatures[number];
    }
    for (const notation::TempoMark& tempo : measure.tempos) {
        const std::optional<double> bpm = tempo.quarter_bpm();
        if (bpm && *bpm != 0) {
            document.tempos[number] = *bpm;
            document.tempos_by_position[position] = *bpm;
            break;
        }
    }
}

// The measures without their events, for braille to write their marks.
PartMarks marks_of(const Part& part, const std::set<int>& observed_staves) {
    return PartMarks(part, std::max(part.staff_count, observed_staves.empty() ? 1 : *observed_staves.rbegin()));
}

std::uint8_t slur_signs_of(const notation::braille::SlurMarks& marks) {
    return static_cast<std::uint8_t>((marks.slur_after ? slur_to_next : 0) | (marks.bracket_open ? long_slur_opens : 0) |
                                     (marks.bracket_close ? long_slur_closes : 0));
}

// Unpitched percussion notes have no pitch to speak or play, so they are not events.
bool becomes_event(const Event& event) { return !event.is_unpitched(); }

int staff_number_of(const Event& event) { return event.staff > 0 ? event.staff : 1; }

std::string voice_of(const Event& event) { return event.voice.empty() ? "1" : event.voice; }

std::string tie_type_of(const Event& event) {
    const notation::Tie* tie = event.tie();
    return tie == nullptr ? "" : tie->type;
}

std::string tuplet_text(const Event& event) {
    if (event.tuplets.empty()) return "";
    const notation::Tuplet& tuplet = event.tuplets.front();
    if (tuplet.actual == 0 || tuplet.normal == 0) return "";
    return std::to_string(tuplet.actual) + " in the time of " + std::to_string(tuplet.normal);
}

std::string clef_name_of(const notation::Clef* clef) {
    if (clef == nullptr) return "";
    return to_lower(clef->sign.empty() ? clef->kind() : clef->sign);
}

std::string repeat_text(const Measure& measure) {
    std::vector<std::string> texts;
    for (const std::optional<notation::Barline>* barline : {&measure.left_barline, &measure.right_barline}) {
        if (!*barline || !(*barline)->repeat) continue;
        const std::string text =
            *(*barline)->repeat == notation::RepeatDirection::start ? "repeat starts" : "repeat ends";
        if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(text);
    }
    return join(texts, ", ");
}

// Only a part's first measure can be an upbeat: one shorter than a full bar
// under the time signature in force by at least a thousandth of a quarter.
bool is_upbeat(const Part& part, std::size_t measure_index) {
    if (measure_index != 0) return false;
    const std::optional<notation::Rational> bar = notation::bar_duration(part, 0);
    if (!bar) return false;
    return part.measures[0].duration.to_double() + 0.001 < bar->to_double();
}

std::uint64_t position_key(std::size_t measure, std::size_t event) {
    return (static_cast<std::uint64_t>(measure) << 32) | static_cast<std::uint64_t>(event);
}

// The events that some slur of the part spans, by their place in the part.
std::unordered_set<std::uint64_t> slurred_positions(const Part& part) {
    std::unordered_set<std::uint64_t> positions;
    for (const notation::Slur& slur : part.slurs)
        for (const notation::EventPosition& position : slur.events)
            positions.insert(position_key(position.measure, position.event));
    return positions;
}

// A transposed event's concert pitches, ascending (an octave doubling sounds
// below or above its note), each once, with their names; both empty when it
// sounds as written.
std::pair<CompactVector<int>, TextList> sounding_pitches_of(const Event& source, TextPool& texts) {
    std::map<int, std::string> sounding;
    bool transposed = false;
    for (const notation::Tone& tone : source.tones) {
        transposed = transposed || tone.transposed();
        for (const notation::Pitch& pitch : tone.sounding()) sounding.try_emplace(pitch.midi(), spoken_pitch_name(pitch));
    }
    if (!transposed) return {};
    std::pair<CompactVector<int>, TextList> result;
    result.first.reserve(sounding.size());
    result.second.reserve(sounding.size());
    for (const auto& [midi, name] : sounding) {
        result.first.push_back(midi);
        result.second.push_back(texts(name));
    }
    return result;
}

// Appends the events of one part, in walk order, numbered from `events.size()`.
void walk_part(const Part& part, int part_index, ScoreDocument& document, std::vector<PartKeys>& keys,
               NumbersByPosition& numbers_by_position, std::vector<ScoreEvent>& events, TextPool& texts) {
    const SharedText part_name = texts(part_name_of(part, part_index));
    const InstrumentData instrument = instrument_data(part, part_index);
    const std::unordered_set<std::uint64_t> slurred = slurred_positions(part);

    std::set<int> observed_staves;
    for (const Measure& measure : part.measures)
        for (const Event& event : measure.events)
            if (becomes_event(event)) observed_staves.insert(staff_number_of(event));
    // A part that declares two staves is a keyboard part even where the music
    // stands on one of them only.
    const bool keyboard_staves = observed_staves.size() > 1 || part.staff_count > 1;
    const std::vector<int> numbers = measure_numbers(part);
    const std::vector<std::vector<notation::braille::SlurMarks>> slurs = notation::braille::slur_marks(part);
    document.part_marks.push_back(marks_of(part, observed_staves));
    // One walker for the part, so that finding the clef and dynamic in force
    // grows with the part's length, not its square.
    notation::PartContextWalker context(part);
    KeyCollector part_keys(!part.percussion && !instrument.percussion);

    std::map<int, std::string> previous_clef_by_staff;
    std::map<int, SharedText> label_by_staff;
    const auto label_of = [&](int staff) -> const SharedText& {
        auto found = label_by_staff.find(staff);
        if (found == label_by_staff.end())
            found = label_by_staff.emplace(staff, texts(staff_label(part_name, staff, keyboard_staves))).first;
        return found->second;
    };
    for (std::size_t m = 0; m < part.measures.size(); ++m) {
        notation::stop_point();
        const Measure& measure = part.measures[m];
        const int measure_number = numbers[m];
        const int position = static_cast<int>(std::min<std::size_t>(m + 1, std::numeric_limits<int>::max()));
        collect_context(measure, measure_number, position, document);
        part_keys.collect(measure, position);
        numbers_by_position[position] = measure_number;
        const SharedText repeats = texts(repeat_text(measure));
        const bool upbeat = is_upbeat(part, m);
        for (std::size_t e = 0; e < measure.events.size(); ++e) {
            const Event& source = measure.events[e];
            if (!becomes_event(source)) continue;
            const int staff = staff_number_of(source);

            std::vector<int> midi;
            TextList spoken;
            TextList fingerings;
            std::vector<WrittenTone> written;
            midi.reserve(source.tones.size());
            spoken.reserve(source.tones.size());
            written.reserve(source.tones.size());
            bool fingered = false;
            for (const notation::Tone& tone : source.tones) {
                written.push_back(written_tone_of(tone));
                midi.push_back(tone.pitch.midi());
                spoken.push_back(texts(spoken_pitch_name(tone.pitch)));
                fingerings.push_back(texts(notation::fingering_text(tone.fingerings)));
                fingered = fingered || !fingerings.back().empty();
            }
            if (!fingered) fingerings.clear();
            auto [sounding_midi, sounding_spoken] = sounding_pitches_of(source, texts);

            const SharedText clef = texts(clef_name_of(context.clef(m, source)));
            bool clef_change = false;
            if (!clef.empty()) {
                const auto previous = previous_clef_by_staff.find(staff);
                clef_change = previous != previous_clef_by_staff.end() && previous->second != clef;
                previous_clef_by_staff[staff] = clef;
            }

            TextList articulations;
            for (const std::string& articulation : source.articulations) articulations.push_back(texts(to_lower(articulation)));
            const notation::Dynamic* dynamic = context.dynamic(m, source);

            events.push_back(ScoreEvent{
                .index = static_cast<int>(events.size()),
                .part_index = part_index,
                .part_name = part_name,
                .staff_number = staff,
                .voice_id = texts(voice_of(source)),
                .measure_number = measure_number,
                .offset_in_measure = source.offset.to_double(),
                .absolute_offset = notation::offset_in_part(measure, source).to_double(),
                .duration_quarters = source.duration.to_double(),
                .pitches_midi = std::move(midi),
                .pitches_spoken = std::move(spoken),
                .is_rest = source.is_rest(),
                .dynamic = dynamic == nullptr ? SharedText() : texts(dynamic->value),
                .articulations = std::move(articulations),
                .staff_label = label_of(staff),
                .midi_program = instrument.program,
                .midi_channel = instrument.channel,
                .is_percussion = instrument.percussion,
                .tie_type = texts(tie_type_of(source)),
                .is_grace = source.is_grace(),
                .tuplet_description = texts(tuplet_text(source)),
                .under_slur = slurred.count(position_key(m, e)) != 0,
                .clef_name = clef,
                .clef_change = clef_change,
                .repeat_description = repeats,
                .is_pickup_measure = upbeat,
                .sounding_midi = std::move(sounding_midi),
                .sounding_spoken = std::move(sounding_spoken),
                .fingerings = std::move(fingerings),
                .measure_position = position,
                .place_in_measure = static_cast<int>(e),
                .written_tones = std::move(written),
                .written_value = written_value_of(source),
                .slur_signs = e < slurs[m].size() ? slur_signs_of(slurs[m][e]) : std::uint8_t{0},
                .ornaments = source.ornaments,
            });
        }
    }
    keys.push_back(std::move(part_keys).keys());
}

}  // namespace

std::string spoken_pitch_name(const notation::Pitch& pitch) {
    std::string spoken;
    for (const char sign : pitch.name()) {
        switch (sign) {
            case '#': spoken += " sharp "; break;
            case '-': spoken += " flat "; break;
            case '~': spoken += " half sharp "; break;
            default: spoken += sign;
        }
    }
    return spoken + std::to_string(pitch.octave);
}

ScoreDocument document_from_score(const notation::Score& score, const std::filesystem::path& path) {
    ScoreDocument document;
    document.path = path;
    document.title = score.metadata.title();
    if (document.title.empty()) document.title = path.stem().string();

    std::vector<ScoreEvent> events;
    std::vector<PartKeys> keys;
    NumbersByPosition numbers_by_position;
    TextPool texts;
    for (std::size_t p = 0; p < score.parts.size(); ++p)
        walk_part(score.parts[p], static_cast<int>(p), document, keys, numbers_by_position, events, texts);

    // Walk order breaks every tie, so a grace note stays before the note it leads to.
    std::sort(events.begin(), events.end(), [](const ScoreEvent& a, const ScoreEvent& b) {
        return std::tie(a.absolute_offset, a.part_index, a.staff_number, a.voice_id, a.index) <
               std::tie(b.absolute_offset, b.part_index, b.staff_number, b.voice_id, b.index);
    });
    for (std::size_t i = 0; i < events.size(); ++i) events[i].index = static_cast<int>(i);
    // The list grew by doubling; a large score would keep up to as much again unused.
    events.shrink_to_fit();
    document.events = std::move(events);
    name_keys(keys, numbers_by_position, document);
    return document;
}

ScoreDocument load_score(const std::filesystem::path& path) {
    // The toolkit chooses the reader from the file's first bytes; a Standard
    // MIDI File comes back as the same tree as MusicXML.
    return document_from_score(notation::read_score_file(path), path);
}

}  // namespace brisel
