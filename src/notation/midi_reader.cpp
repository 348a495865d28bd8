#include "notation/midi_reader.hpp"

#include "notation/midi_instruments.hpp"
#include "notation/midi_rhythm.hpp"
#include "notation/text_encoding.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace notation::midi {

namespace {

constexpr int percussion_channel = 9;
// Bounds that no real score reaches, so that no file can make the reader
// build a tree larger than memory or work without end.
constexpr std::size_t max_measures = 10000;
constexpr std::size_t max_notes = 1000000;
constexpr std::size_t max_events = 200000;
constexpr std::size_t max_parts = 1000;

constexpr int meta_copyright = 0x02;
constexpr int meta_track_name = 0x03;
constexpr int meta_tempo = 0x51;
constexpr int meta_time_signature = 0x58;
constexpr int meta_key_signature = 0x59;

// --- Texts ------------------------------------------------------------------

// The text meta events (text, copyright, names, lyrics, markers, cue points).
constexpr int first_text_meta = 0x01;
constexpr int last_text_meta = 0x07;

// MIDI files store texts as bytes in no stated encoding: UTF-8 when they
// read as UTF-8; otherwise the charset that ICU's detection finds for all
// the file's texts that are not UTF-8 (Shift-JIS in many Japanese files);
// Latin-1 when nothing fits.
std::optional<std::string> legacy_charset(const File& file) {
    std::vector<std::string> texts;
    for (const Track& track : file.tracks)
        for (const Message& message : track.messages)
            if (message.kind == MessageKind::meta && message.meta_type >= first_text_meta &&
                message.meta_type <= last_text_meta && !text_encoding::is_utf8(message.meta_data))
                texts.push_back(message.meta_data);
    return text_encoding::detect_charset(texts);
}

// Control characters become blanks, runs of blanks one blank, and the ends are trimmed.
std::string readable_text(std::string_view bytes, const std::optional<std::string>& legacy) {
    std::string text;
    if (text_encoding::is_utf8(bytes)) {
        text = bytes;
    } else {
        std::optional<std::string> decoded;
        if (legacy) decoded = text_encoding::decode(bytes, *legacy);
        text = decoded ? *decoded : text_encoding::from_latin1(bytes);
    }
    std::string result;
    bool blank = false;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) {
            blank = !result.empty();
            continue;
        }
        if (blank) result += ' ';
        blank = false;
        result += c;
    }
    return result;
}

std::string first_meta_text(const Track& track, int type, const std::optional<std::string>& legacy) {
    for (const Message& message : track.messages)
        if (message.kind == MessageKind::meta && message.meta_type == type)
            return readable_text(message.meta_data, legacy);
    return "";
}

// --- Keys and spelling ---------------------------------------------------------

// The alteration the key signature gives a letter.
int signature_alter(char step, int fifths) {
    static constexpr std::string_view sharps = "FCGDAEB";
    static constexpr std::string_view flats = "BEADGCF";
    if (fifths > 0) return static_cast<int>(sharps.find(step)) < fifths ? 1 : 0;
    if (fifths < 0) return static_cast<int>(flats.find(step)) < -fifths ? -1 : 0;
    return 0;
}

// Percussion staves have no key: their notes are spelled as in C major.
Pitch spell(int key, const KeySignature* signature) {
    return signature == nullptr ? Pitch::from_midi(key) : signature->spell(key);
}

std::string accidental_name(double alter) {
    if (alter >= 2) return "double-sharp";
    if (alter >= 1) return "sharp";
    if (alter <= -2) return "flat-flat";
    if (alter <= -1) return "flat";
    return "natural";
}

// The key signatures of a part by time, for looking up the key in force.
class KeyTimeline {
public:
    void add(Rational time, const KeySignature& key) { keys_.emplace_back(time, key); }
    // The latest key at or before `time`; nullptr before the first.
    const KeySignature* at(Rational time) const {
        const auto after = std::upper_bound(keys_.begin(), keys_.end(), time,
                                            [](Rational value, const auto& entry) { return value < entry.first; });
        return after == keys_.begin() ? nullptr : &std::prev(after)->second;
    }

private:
    std::vector<std::pair<Rational, KeySignature>> keys_;
};

// Each note whose alteration differs from what the key signature, or an
// earlier note of the same letter and octave in the measure, gives it prints
// its accidental. A note tied over from before prints none.
void print_accidentals(Measure& measure, const KeyTimeline& keys) {
    std::vector<std::size_t> order(measure.events.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return measure.events[a].offset < measure.events[b].offset;
    });
    std::map<std::pair<char, int>, double> altered;
    const KeySignature* key_before = nullptr;
    for (const std::size_t index : order) {
        Event& event = measure.events[index];
        const KeySignature* key = keys.at(measure.offset + event.offset);
        if (key != key_before) altered.clear();
        key_before = key;
        for (Tone& tone : event.tones) {
            if (tone.tie && (tone.tie->type == "stop" || tone.tie->type == "continue")) continue;
            const std::pair<char, int> place{tone.pitch.step, tone.pitch.octave};
            const auto earlier = altered.find(place);
            const double expected = earlier != altered.end() ? earlier->second
                                                             : signature_alter(tone.pitch.step, key ? key->fifths : 0);
            if (tone.pitch.alter != expected) tone.accidental = accidental_name(tone.pitch.alter);
            altered[place] = tone.pitch.alter;
        }
    }
}

// --- What the messages hold ------------------------------------------------------

struct TimedNote {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    int key = 0;
};

// The notes of one channel of one track.
struct PartSource {
    std::size_t track = 0;
    int channel = 0;
    std::vector<TimedNote> notes;
};

// A note-on starts a note of its key on its channel; the next note-off of
// that key ends it. A note-on of a key that still sounds ends the sounding
// note first; a note-off with nothing to end is ignored; notes still
// sounding at the end of the track end there.
std::map<int, std::vector<TimedNote>> notes_by_channel(const Track& track, std::size_t& note_count) {
    std::map<int, std::vector<TimedNote>> notes;
    std::map<std::pair<int, int>, std::uint64_t> sounding;
    const auto finish = [&](int channel, int key, std::uint64_t start, std::uint64_t end) {
        if (++note_count > max_notes)
            throw std::runtime_error("it holds more than " + std::to_string(max_notes) +
                                     " notes, more than a score can reasonably hold");
        notes[channel].push_back(TimedNote{start, end, key});
    };
    for (const Message& message : track.messages) {
        if (message.kind != MessageKind::note_on && message.kind != MessageKind::note_off) continue;
        const auto place = sounding.find({message.channel, message.key});
        if (place != sounding.end()) {
            finish(message.channel, message.key, place->second, message.tick);
            sounding.erase(place);
        }
        if (message.kind == MessageKind::note_on) sounding[{message.channel, message.key}] = message.tick;
    }
    for (const auto& [place, start] : sounding) finish(place.first, place.second, start, track.end_tick);
    return notes;
}

// The first program change of each channel, in each track and in the whole
// group of tracks (earlier tracks first).
struct Programs {
    std::map<std::pair<std::size_t, int>, int> by_track;
    std::map<int, int> by_channel;

    Programs(const File& file, const std::vector<std::size_t>& group) {
        for (const std::size_t track : group)
            for (const Message& message : file.tracks[track].messages)
                if (message.kind == MessageKind::program_change) {
                    by_track.emplace(std::pair{track, message.channel}, message.key);
                    by_channel.emplace(message.channel, message.key);
                }
    }

    // The first program change on the channel in the track, else in any
    // track of the group, else program 0.
    int of(std::size_t track, int channel) const {
        if (const auto own = by_track.find({track, channel}); own != by_track.end()) return own->second;
        if (const auto any = by_channel.find(channel); any != by_channel.end()) return any->second;
        return 0;
    }
};

struct TimedMeta {
    Rational time;
    const Message* message;
};

// The meta events of the group's tracks in time order (at equal times,
// earlier tracks first).
std::vector<TimedMeta> conductor_messages(const File& file, const std::vector<std::size_t>& group) {
    std::vector<TimedMeta> result;
    for (const std::size_t track : group)
        for (const Message& message : file.tracks[track].messages)
            if (message.kind == MessageKind::meta &&
                (message.meta_type == meta_tempo || message.meta_type == meta_time_signature ||
                 message.meta_type == meta_key_signature))
                result.push_back(TimedMeta{Rational(static_cast<std::int64_t>(message.tick), file.division), &message});
    std::stable_sort(result.begin(), result.end(),
                     [](const TimedMeta& a, const TimedMeta& b) { return a.time < b.time; });
    return result;
}

std::optional<TimeSignature> time_signature_of(std::string_view data) {
    if (data.size() < 2) return std::nullopt;
    const int beats = static_cast<unsigned char>(data[0]);
    const int power = static_cast<unsigned char>(data[1]);
    if (beats < 1 || power > 6) return std::nullopt;
    TimeSignature time;
    time.components = {TimeComponent{{beats}, 1 << power}};
    return time;
}

std::optional<KeySignature> key_signature_of(std::string_view data) {
    if (data.size() < 2) return std::nullopt;
    const int fifths = static_cast<signed char>(data[0]);
    const int mode = static_cast<unsigned char>(data[1]);
    if (fifths < -7 || fifths > 7 || mode > 1) return std::nullopt;
    KeySignature key;
    key.fifths = fifths;
    key.mode = mode == 1 ? "minor" : "major";
    return key;
}

// Quarter notes per minute, to the hundredth.
std::optional<double> tempo_of(std::string_view data) {
    if (data.size() < 3) return std::nullopt;
    const std::uint32_t microseconds = (static_cast<std::uint32_t>(static_cast<unsigned char>(data[0])) << 16) |
                                       (static_cast<std::uint32_t>(static_cast<unsigned char>(data[1])) << 8) |
                                       static_cast<unsigned char>(data[2]);
    if (microseconds == 0) return std::nullopt;
    return std::round(60000000.0 / microseconds * 100.0) / 100.0;
}

std::string number_text(double value) {
    char buffer[32];
    const int length = std::snprintf(buffer, sizeof buffer, "%.2f", value);
    std::string text(buffer, static_cast<std::size_t>(std::max(0, length)));
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

// --- One group of tracks read together ---------------------------------------------

// The tracks of a type 0 or 1 file play together and share one conductor
// (time signatures, keys, tempos); each track of a type 2 file is a piece of
// its own.
struct Group {
    std::vector<std::size_t> tracks;
    std::vector<PartSource> sources;
    std::vector<std::pair<Rational, TimeSignature>> times;
    std::vector<std::pair<Rational, KeySignature>> keys;     // performed times
    std::vector<std::pair<Rational, double>> tempos;         // performed times
    std::unique_ptr<MeasureGrid> grid;
    std::vector<std::unique_ptr<Quantiser>> quantisers;      // one per source
    std::vector<std::vector<std::vector<Sound>>> voices;    // per source
    Rational end;                                            // of the last note
};

void read_group(const File& file, Group& group, std::size_t& note_count) {
    for (const std::size_t track : group.tracks) {
        for (auto& [channel, notes] : notes_by_channel(file.tracks[track], note_count))
            group.sources.push_back(PartSource{track, channel, std::move(notes)});
    }
    if (group.sources.empty()) return;
    for (const TimedMeta& meta : conductor_messages(file, group.tracks)) {
        const std::string& data = meta.message->meta_data;
        switch (meta.message->meta_type) {
            case meta_time_signature:
                if (const auto time = time_signature_of(data)) group.times.emplace_back(meta.time, *time);
                break;
            case meta_key_signature:
                if (const auto key = key_signature_of(data)) group.keys.emplace_back(meta.time, *key);
                break;
            case meta_tempo:
                if (const auto tempo = tempo_of(data)) group.tempos.emplace_back(meta.time, *tempo);
                break;
        }
    }

    const auto quarters = [&](std::uint64_t tick) { return Rational(static_cast<std::int64_t>(tick), file.division); };
    Rational reach;
    for (const PartSource& source : group.sources)
        for (const TimedNote& note : source.notes) reach = std::max(reach, quarters(note.end));
    group.grid = std::make_unique<MeasureGrid>(group.times, reach, max_measures);

    for (const PartSource& source : group.sources) {
        auto quantiser = std::make_unique<Quantiser>(*group.grid);
        std::vector<Rational> times;
        times.reserve(source.notes.size() * 2);
        for (const TimedNote& note : source.notes) {
            times.push_back(quarters(note.start));
            times.push_back(quarters(note.end));
        }
        quantiser->choose_grids(times);
        std::vector<QuantisedNote> quantised;
        quantised.reserve(source.notes.size());
        for (const TimedNote& note : source.notes) {
            QuantisedNote q{quantiser->snap(quarters(note.start)), quantiser->snap(quarters(note.end)), note.key};
            // A note too short for the grid keeps one step of it.
            if (q.end <= q.start) q.end = quantiser->next_point(q.start);
            group.end = std::max(group.end, q.end);
            quantised.push_back(q);
        }
        group.voices.push_back(sounds_by_voice(std::move(quantised)));
        group.quantisers.push_back(std::move(quantiser));
    }
}

// Marks placed at performed times snap to the sixteenth; of several at one
// place the last counts, and one that repeats the value in force is dropped.
template <class Value>
std::vector<std::pair<Rational, Value>> placed_marks(const std::vector<std::pair<Rational, Value>>& marks,
                                                     const MeasureGrid& grid, std::size_t measure_count) {
    const Quantiser sixteenths(grid);
    const Rational end = grid[measure_count - 1].start + grid[measure_count - 1].length;
    std::vector<std::pair<Rational, Value>> placed;
    for (const auto& [time, value] : marks) {
        if (time >= end) break;
        const Rational at = sixteenths.snap(time);
        if (at >= end) break;
        if (!placed.empty() && placed.back().first == at) placed.pop_back();
        placed.emplace_back(at, value);
    }
    std::vector<std::pair<Rational, Value>> kept;
    for (auto& mark : placed)
        if (kept.empty() || !(kept.back().second == mark.second)) kept.push_back(std::move(mark));
    return kept;
}

class EventBudget {
public:
    void spend(std::size_t count = 1) {
        if ((count_ += count) > max_events)
            throw std::runtime_error("it would make more than " + std::to_string(max_events) +
                                     " notes and rests, more than a score can reasonably hold");
    }

private:
    std::size_t count_ = 0;
};

// The fewest notes and rests a part can be written with: one event for each
// measure of its first voice and for each measure where another voice
// sounds, and one for each chord.
std::size_t fewest_events(const Group& group, std::size_t source_index, std::size_t measure_count) {
    std::size_t count = measure_count;
    const std::vector<std::vector<Sound>>& voices = group.voices[source_index];
    for (std::size_t v = 0; v < voices.size(); ++v) {
        std::optional<std::size_t> last_counted;
        for (const Sound& sound : voices[v]) {
            ++count;
            if (v == 0) continue;
            std::size_t first = group.grid->measure_at(sound.start);
            const std::size_t last = group.grid->measure_at(sound.end - Rational(1, 1024));
            if (last_counted && first <= *last_counted) first = *last_counted + 1;
            if (first <= last) count += last - first + 1;
            last_counted = std::max(last, last_counted.value_or(0));
        }
    }
    return count;
}

Event written_event(const std::vector<Pitch>& pitches, const Piece& piece) {
    Event event = pitches.empty() ? Event::rest(piece.length)
                  : pitches.size() == 1 ? Event::note(pitches.front(), piece.length)
                                        : Event::chord(pitches, piece.length);
    event.type = piece.value.type;
    event.dots = piece.value.dots;
    if (piece.triplet) event.tuplets.push_back(Tuplet{3, 2, "eighth"});
    return event;
}

// The key and tempo marks of a group where they stand in the score.
struct PlacedMarks {
    std::vector<std::pair<Rational, KeySignature>> keys;
    std::vector<std::pair<Rational, double>> tempos;
};

// The part of one channel of one track, over `measure_count` measures.
Part build_part(const Group& group, const PlacedMarks& marks, std::size_t source_index, std::size_t measure_count,
                bool carries_tempo, EventBudget& budget) {
    const PartSource& source = group.sources[source_index];
    const MeasureGrid& grid = *group.grid;
    const Quantiser& quantiser = *group.quantisers[source_index];
    const bool percussion = source.channel == percussion_channel;

    Part part;
    for (std::size_t m = 0; m < measure_count; ++m) {
        Measure measure(static_cast<int>(m + 1));
        measure.offset = grid[m].start;
        measure.duration = grid[m].length;
        if (m == 0 || !(grid[m].time.components == grid[m - 1].time.components))
            measure.insert(Rational(), grid[m].time);
        part.measures.push_back(std::move(measure));
    }

    // The treble clef, unless the notes lie below middle C on average. Drum
    // notes keep their key numbers, so most drum parts read in the bass clef
    // (a percussion clef would draw them where a treble clef puts them).
    long long total = 0;
    for (const TimedNote& note : source.notes) total += note.key;
    const bool low = total < 60LL * static_cast<long long>(source.notes.size());
    part.measures[0].insert(Rational(), Clef{Rational(), 1, low ? "F" : "G", low ? 4 : 2, 0});

    const auto place = [&](Rational time) {
        const std::size_t m = grid.measure_at(time);
        return std::pair<std::size_t, Rational>{m, time - grid[m].start};
    };
    // Percussion staves carry no key: their notes are spelled as in C major.
    KeyTimeline keys;
    if (!percussion) {
        for (const auto& [time, key] : marks.keys) {
            const auto [m, offset] = place(time);
            part.measures[m].insert(offset, key);
            keys.add(time, key);
        }
    }
    if (carries_tempo) {
        for (const auto& [time, bpm] : marks.tempos) {
            const auto [m, offset] = place(time);
            TempoMark mark;
            mark.beat_unit = "quarter";
            mark.per_minute = bpm;
            mark.per_minute_text = number_text(bpm);
            mark.sound_tempo = bpm;
            part.measures[m].insert(offset, std::move(mark));
        }
    }

    const std::vector<std::vector<Sound>>& voices = group.voices[source_index];
    for (std::size_t v = 0; v < voices.size(); ++v) {
        const std::string voice = std::to_string(v + 1);
        // What the voice covers in each measure it sounds in.
        std::map<std::size_t, std::vector<std::pair<Rational, Rational>>> covered;
        for (const Sound& sound : voices[v]) {
            std::vector<std::pair<std::size_t, Piece>> pieces;
            for (std::size_t m = grid.measure_at(sound.start); m < measure_count && grid[m].start < sound.end; ++m) {
                const Rational from = std::max(sound.start, grid[m].start);
                const Rational to = std::min(sound.end, grid[m].start + grid[m].length);
                covered[m].emplace_back(from, to);
                for (const Piece& piece : quantiser.pieces(from, to)) pieces.emplace_back(m, piece);
            }
            const KeySignature* key = keys.at(sound.start);
            std::vector<Pitch> pitches;
            for (const int midi_key : sound.keys) pitches.push_back(spell(midi_key, key));
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                const auto& [m, piece] = pieces[i];
                Event event = written_event(pitches, piece);
                event.voice = voice;
                if (pieces.size() > 1)
                    event.set_tie(Tie{i == 0 ? "start" : i + 1 == pieces.size() ? "stop" : "continue"});
                budget.spend();
                part.measures[m].insert(piece.start - grid[m].start, std::move(event));
            }
        }
        // Rests fill the voice's gaps in the measures it sounds in; the first
        // voice rests a whole measure where it has nothing.
        for (std::size_t m = 0; m < measure_count; ++m) {
            const auto spans = covered.find(m);
            if (spans == covered.end()) {
                if (v != 0) continue;
                Event rest = Event::rest(grid[m].length);
                rest.measure_rest = true;
                budget.spend();
                part.measures[m].insert(Rational(), std::move(rest));
                continue;
            }
            Rational at = grid[m].start;
            std::vector<std::pair<Rational, Rational>> gaps;
            for (const auto& [from, to] : spans->second) {
                if (at < from) gaps.emplace_back(at, from);
                at = to;
            }
            if (at < grid[m].start + grid[m].length) gaps.emplace_back(at, grid[m].start + grid[m].length);
            for (const auto& [from, to] : gaps) {
                for (const Piece& piece : quantiser.pieces(from, to)) {
                    Event rest = written_event({}, piece);
                    rest.voice = voice;
                    budget.spend();
                    part.measures[m].insert(piece.start - grid[m].start, std::move(rest));
                }
            }
        }
    }
    for (Measure& measure : part.measures) print_accidentals(measure, keys);
    return part;
}

}  // namespace

Score read_score(const File& file) {
    Score score;
    const bool independent_tracks = file.format == 2;
    const std::optional<std::string> legacy = legacy_charset(file);
    if (!independent_tracks && !file.tracks.empty()) {
        // The first track's name is the name of the whole sequence.
        score.metadata.work_title = first_meta_text(file.tracks.front(), meta_track_name, legacy);
    }
    for (const Track& track : file.tracks) {
        score.metadata.rights = first_meta_text(track, meta_copyright, legacy);
        if (!score.metadata.rights.empty()) break;
    }

    std::vector<Group> groups;
    if (independent_tracks) {
        for (std::size_t t = 0; t < file.tracks.size(); ++t) {
            Group own;
            own.tracks.push_back(t);
            groups.push_back(std::move(own));
        }
    } else {
        Group all;
        for (std::size_t t = 0; t < file.tracks.size(); ++t) all.tracks.push_back(t);
        groups.push_back(std::move(all));
    }
    std::size_t note_count = 0;
    std::size_t measure_count = 0;
    for (Group& group : groups) {
        read_group(file, group, note_count);
        if (!group.sources.empty()) measure_count = std::max(measure_count, group.grid->measures_needed(group.end));
    }
    if (note_count == 0) throw std::runtime_error("it holds no notes");
    if (measure_count > max_measures) refuse_length(max_measures);
    std::size_t part_count = 0;
    for (const Group& group : groups) part_count += group.sources.size();
    if (part_count > max_parts)
        throw std::runtime_error("it holds more than " + std::to_string(max_parts) +
                                 " parts, more than a score can reasonably hold");
    // Refused before any is written when even the fewest notes and rests the
    // rules can make are too many.
    EventBudget budget;
    for (const Group& group : groups)
        for (std::size_t s = 0; s < group.sources.size(); ++s) budget.spend(fewest_events(group, s, measure_count));
    budget = EventBudget();
    std::vector<std::string> names;
    for (Group& group : groups) {
        if (group.sources.empty()) continue;
        group.grid->extend_to(measure_count);
        const PlacedMarks marks{placed_marks(group.keys, *group.grid, measure_count),
                                placed_marks(group.tempos, *group.grid, measure_count)};
        const Programs programs(file, group.tracks);
        for (std::size_t s = 0; s < group.sources.size(); ++s) {
            const PartSource& source = group.sources[s];
            Part part = build_part(group, marks, s, measure_count, s == 0, budget);
            const int program = programs.of(source.track, source.channel);
            Instrument instrument;
            instrument.name = source.channel == percussion_channel ? "Percussion" : general_midi_program_name(program);
            instrument.program = program;
            instrument.channel = source.channel;
            // A drum kit, as MusicXML names the sound: the kind tells the
            // program that the part is percussion.
            if (source.channel == percussion_channel) {
                instrument.sound = "drum.group.set";
                instrument.kind = instrument_kind(instrument.sound, false);
            }
            // A track names its parts, except the first track of a type 0 or
            // 1 file, whose name is the title.
            std::string name;
            if (independent_tracks || source.track > 0) name = first_meta_text(file.tracks[source.track], meta_track_name, legacy);
            names.push_back(name.empty() ? instrument.name : name);
            part.id = "P" + std::to_string(score.parts.size() + 1);
            instrument.id = part.id + "-I1";
            part.instruments.push_back(std::move(instrument));
            score.parts.push_back(std::move(part));
        }
    }
    // Parts that would share a name are numbered: Acoustic Grand Piano 1, 2.
    std::map<std::string, int> uses, numbered;
    for (const std::string& name : names) ++uses[name];
    for (std::size_t p = 0; p < names.size(); ++p) {
        score.parts[p].name = names[p];
        if (uses[names[p]] > 1) score.parts[p].name += " " + std::to_string(++numbered[names[p]]);
    }
    return score;
}

}  // namespace notation::midi
