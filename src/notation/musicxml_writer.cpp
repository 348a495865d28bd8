#include "notation/musicxml_writer.hpp"

#include "notation/note_values.hpp"

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <sstream>

namespace notation {

namespace {

using pugi::xml_node;

// Divisions above this are refused: engravers count them in 32 bits.
constexpr std::int64_t max_divisions = std::int64_t{1} << 30;

std::string number_text(double value) {
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

xml_node add_text(xml_node parent, const char* name, const std::string& text) {
    xml_node node = parent.append_child(name);
    node.text().set(text.c_str());
    return node;
}

xml_node add_text(xml_node parent, const char* name, std::int64_t value) {
    return add_text(parent, name, std::to_string(value));
}

// --- Divisions ------------------------------------------------------------------

class DivisionCounter {
public:
    void add(Rational value) {
        const std::int64_t denominator = value.denominator();
        const std::int64_t common = std::gcd(divisions_, denominator);
        if (divisions_ / common > max_divisions / denominator)
            throw WriteError("the score's note lengths are too finely divided to be written as MusicXML");
        divisions_ = divisions_ / common * denominator;
    }
    std::int64_t divisions() const { return divisions_; }

private:
    std::int64_t divisions_ = 1;
};

// One count of divisions for the whole part: every position and length in it
// is a whole number of them.
std::int64_t divisions_of(const Part& part) {
    DivisionCounter counter;
    const auto add_offsets = [&](const auto& marks) {
        for (const auto& mark : marks) counter.add(mark.offset);
    };
    for (const Measure& measure : part.measures) {
        counter.add(measure.duration);
        for (const Event& event : measure.events) {
            counter.add(event.offset);
            counter.add(event.duration);
        }
        add_offsets(measure.clefs);
        add_offsets(measure.key_signatures);
        add_offsets(measure.time_signatures);
        add_offsets(measure.tempos);
        add_offsets(measure.dynamics);
        add_offsets(measure.words);
        add_offsets(measure.transpositions);
    }
    return counter.divisions();
}

// --- Marks ------------------------------------------------------------------------

// The marks of a measure that stand at one offset.
struct MarksAt {
    std::vector<const KeySignature*> keys;
    std::vector<const TimeSignature*> times;
    std::vector<const Clef*> clefs;
    std::vector<const Transposition*> transpositions;
    std::vector<const TempoMark*> tempos;
    std::vector<const Dynamic*> dynamics;
    std::vector<const Words*> words;

    bool has_attributes() const {
        return !keys.empty() || !times.empty() || !clefs.empty() || !transpositions.empty();
    }
};

std::map<Rational, MarksAt> marks_by_offset(const Measure& measure) {
    std::map<Rational, MarksAt> marks;
    for (const KeySignature& key : measure.key_signatures) marks[key.offset].keys.push_back(&key);
    for (const TimeSignature& time : measure.time_signatures) marks[time.offset].times.push_back(&time);
    for (const Clef& clef : measure.clefs) marks[clef.offset].clefs.push_back(&clef);
    for (const Transposition& transposition : measure.transpositions)
        marks[transposition.offset].transpositions.push_back(&transposition);
    for (const TempoMark& tempo : measure.tempos) marks[tempo.offset].tempos.push_back(&tempo);
    for (const Dynamic& dynamic : measure.dynamics) marks[dynamic.offset].dynamics.push_back(&dynamic);
    for (const Words& words : measure.words) marks[words.offset].words.push_back(&words);
    return marks;
}

void set_number(xml_node node, int staff) {
    if (staff > 0) node.append_attribute("number").set_value(staff);
}

void write_key(xml_node attributes, const KeySignature& key) {
    xml_node node = attributes.append_child("key");
    set_number(node, key.staff);
    if (key.traditional()) {
        if (key.cancel) add_text(node, "cancel", *key.cancel);
        add_text(node, "fifths", key.fifths);
        if (!key.mode.empty()) add_text(node, "mode", key.mode);
        return;
    }
    for (const KeyAlteration& alteration : key.alterations) {
        add_text(node, "key-step", std::string(1, alteration.step));
        add_text(node, "key-alter", number_text(alteration.alter));
    }
}

void write_time(xml_node attributes, const TimeSignature& time) {
    xml_node node = attributes.append_child("time");
    set_number(node, time.staff);
    if (!time.symbol.empty()) node.append_attribute("symbol").set_value(time.symbol.c_str());
    if (time.senza_misura) {
        node.append_child("senza-misura");
        return;
    }
    for (const TimeComponent& component : time.components) {
        std::string beats;
        for (const int beat : component.beats) beats += (beats.empty() ? "" : "+") + std::to_string(beat);
        add_text(node, "beats", beats);
        add_text(node, "beat-type", component.beat_type);
    }
}

void write_clef(xml_node attributes, const Clef& clef, bool numbered) {
    xml_node node = attributes.append_child("clef");
    if (numbered) set_number(node, clef.staff);
    add_text(node, "sign", clef.sign);
    if (clef.line) add_text(node, "line", *clef.line);
    if (clef.octave_change != 0) add_text(node, "clef-octave-change", clef.octave_change);
}

void write_transposition(xml_node attributes, const Transposition& transposition) {
    xml_node node = attributes.append_child("transpose");
    set_number(node, transposition.staff);
    if (transposition.diatonic != 0) add_text(node, "diatonic", transposition.diatonic);
    add_text(node, "chromatic", transposition.chromatic);
    if (transposition.octave_change != 0) add_text(node, "octave-change", transposition.octave_change);
    if (transposition.doubled != 0) {
        xml_node doubling = node.append_child("double");
        if (transposition.doubled > 0) doubling.append_attribute("above") = "yes";
    }
}

// The dynamics MusicXML has an element for; any other marking is written as
// <other-dynamics>.
bool is_dynamic_element(const std::string& value) {
    static const std::set<std::string> names = {"p",   "pp",  "ppp", "pppp", "ppppp", "pppppp", "f",  "ff",
                                                "fff", "ffff", "fffff", "ffffff", "mp", "mf", "sf", "sfp",
                                                "sfpp", "fp",  "rf",  "rfz",  "sfz",  "sffz", "fz", "n",
                                                "pf",  "sfzp"};
    return names.count(value) != 0;
}

xml_node direction_at(xml_node measure, const char* placement) {
    xml_node direction = measure.append_child("direction");
    direction.append_attribute("placement").set_value(placement);
    return direction;
}

void write_tempo(xml_node measure, const TempoMark& tempo) {
    xml_node direction = direction_at(measure, "above");
    xml_node type = direction.append_child("direction-type");
    if (!tempo.beat_unit.empty()) {
        xml_node metronome = type.append_child("metronome");
        add_text(metronome, "beat-unit", tempo.beat_unit);
        for (int dot = 0; dot < tempo.beat_unit_dots; ++dot) metronome.append_child("beat-unit-dot");
        std::string per_minute = tempo.per_minute_text;
        if (per_minute.empty() && tempo.per_minute) per_minute = number_text(*tempo.per_minute);
        add_text(metronome, "per-minute", per_minute);
    } else {
        // A tempo with no written mark: only the <sound> below carries it.
        type.append_child("words");
    }
    add_text(direction, "staff", tempo.staff);
    if (tempo.sound_tempo)
        direction.append_child("sound").append_attribute("tempo").set_value(number_text(*tempo.sound_tempo).c_str());
}

void write_dynamic(xml_node measure, const Dynamic& dynamic) {
    xml_node direction = direction_at(measure, "below");
    xml_node dynamics = direction.append_child("direction-type").append_child("dynamics");
    if (is_dynamic_element(dynamic.value)) dynamics.append_child(dynamic.value.c_str());
    else add_text(dynamics, "other-dynamics", dynamic.value);
    add_text(direction, "staff", dynamic.staff);
}

void write_words(xml_node measure, const Words& words) {
    xml_node direction = direction_at(measure, "above");
    add_text(direction.append_child("direction-type"), "words", words.text);
    add_text(direction, "staff", words.staff);
}

// --- Notes ------------------------------------------------------------------------

// Articulation names in the tree lose MusicXML's hyphens ("strongaccent").
std::string articulation_element(const std::string& name) {
    static const std::map<std::string, std::string> hyphenated = {
        {"strongaccent", "strong-accent"},     {"detachedlegato", "detached-legato"},
        {"breathmark", "breath-mark"},         {"softaccent", "soft-accent"},
        {"otherarticulation", "other-articulation"},
    };
    const auto found = hyphenated.find(name);
    return found == hyphenated.end() ? name : found->second;
}

struct SlurEnds {
    std::vector<int> starts;
    std::vector<int> stops;
};

// Where each slur of the part starts and stops, by event position.
std::map<EventPosition, SlurEnds> slur_ends(const Part& part) {
    std::map<EventPosition, SlurEnds> ends;
    for (const Slur& slur : part.slurs) {
        if (slur.events.empty()) continue;
        ends[slur.events.front()].starts.push_back(slur.number);
        ends[slur.events.back()].stops.push_back(slur.number);
    }
    return ends;
}

// Where tuplet brackets start and stop in one voice of a measure: a run of
// notes of one ratio, closed each time it fills the length of its normal
// notes (three triplet eighths fill two eighths).
std::map<std::size_t, std::pair<bool, bool>> tuplet_brackets(const Measure& measure, const std::string& voice) {
    std::map<std::size_t, std::pair<bool, bool>> brackets;  // event index → start, stop
    // The ratio of the open run (its first note's tuplet), and the run's last note.
    const Tuplet* open = nullptr;
    std::optional<std::size_t> last;
    Rational filled, target;
    const auto close = [&]() {
        if (open && last) brackets[*last].second = true;
        open = nullptr;
    };
    for (std::size_t i = 0; i < measure.events.size(); ++i) {
        const Event& event = measure.events[i];
        if (event.voice != voice || event.is_grace()) continue;
        if (event.tuplets.empty() ||
            (open && !(open->actual == event.tuplets.front().actual && open->normal == event.tuplets.front().normal))) {
            close();
        }
        if (event.tuplets.empty()) continue;
        const Tuplet& tuplet = event.tuplets.front();
        if (!open) {
            open = &tuplet;
            brackets[i].first = true;
            filled = Rational();
            const std::string unit = tuplet.normal_type.empty() ? event.type : tuplet.normal_type;
            target = note_type_duration(unit).value_or(Rational()) * std::max(tuplet.normal, 0);
        }
        last = i;
        filled += event.duration;
        if (target > Rational() && filled >= target) close();
    }
    close();
    return brackets;
}

class PartWriter {
public:
    PartWriter(const Part& part, xml_node node)
        : part_(part), node_(node), divisions_(divisions_of(part)), slurs_(slur_ends(part)),
          staves_numbered_(part.staff_count > 1) {}

    void write() {
        for (std::size_t m = 0; m < part_.measures.size(); ++m) write_measure(m);
    }

private:
    std::int64_t units(Rational length) const { return (length * divisions_).numerator(); }

    void write_measure(std::size_t index) {
        const Measure& measure = part_.measures[index];
        xml_node node = node_.append_child("measure");
        const std::string number = !measure.number_text.empty() ? measure.number_text
                                   : measure.number != 0        ? std::to_string(measure.number)
                                                                : std::to_string(index + 1);
        node.append_attribute("number").set_value(number.c_str());
        if (measure.implicit) node.append_attribute("implicit").set_value("yes");
        measure_ = node;
        cursor_ = Rational();
        furthest_ = Rational();
        if (measure.left_barline) write_barline("left", *measure.left_barline);

        pending_ = marks_by_offset(measure);
        if (index == 0 || pending_.count(Rational())) {
            write_marks_at(Rational(), index == 0);
        }
        for (const std::string& voice : measure.voices()) {
            const auto brackets = tuplet_brackets(measure, voice);
            for (std::size_t e = 0; e < measure.events.size(); ++e) {
                const Event& event = measure.events[e];
                if (event.voice != voice) continue;
                move_to(event.offset, &voice);
                if (pending_.count(cursor_)) write_marks_at(cursor_, false);
                const auto bracket = brackets.find(e);
                write_event(event, EventPosition{index, e},
                            bracket == brackets.end() ? std::pair<bool, bool>{} : bracket->second);
                cursor_ += event.duration;
                furthest_ = std::max(furthest_, cursor_);
            }
        }
        while (!pending_.empty()) {
            const Rational at = pending_.begin()->first;
            move_to(at, nullptr);
            write_marks_at(at, false);
        }
        if (furthest_ < measure.duration) move_to(measure.duration, nullptr);
        if (measure.right_barline) write_barline("right", *measure.right_barline);
    }

    void move_to(Rational target, const std::string* voice) {
        if (target < cursor_) {
            add_text(measure_.append_child("backup"), "duration", units(cursor_ - target));
        } else if (cursor_ < target) {
            xml_node forward = measure_.append_child("forward");
            add_text(forward, "duration", units(target - cursor_));
            if (voice != nullptr) add_text(forward, "voice", *voice);
        }
        cursor_ = target;
        furthest_ = std::max(furthest_, cursor_);
    }

    // Writes (and forgets) the marks at `offset`: attributes, then directions.
    void write_marks_at(Rational offset, bool first_measure) {
        MarksAt marks;
        if (const auto found = pending_.find(offset); found != pending_.end()) {
            marks = found->second;
            pending_.erase(found);
        }
        if (first_measure || marks.has_attributes()) {
            xml_node attributes = measure_.append_child("attributes");
            if (first_measure) add_text(attributes, "divisions", divisions_);
            for (const KeySignature* key : marks.keys) write_key(attributes, *key);
            for (const TimeSignature* time : marks.times) write_time(attributes, *time);
            if (first_measure && part_.staff_count > 1) add_text(attributes, "staves", part_.staff_count);
            for (const Clef* clef : marks.clefs) write_clef(attributes, *clef, staves_numbered_ || clef->staff != 1);
            for (const Transposition* transposition : marks.transpositions)
                write_transposition(attributes, *transposition);
        }
        for (const TempoMark* tempo : marks.tempos) write_tempo(measure_, *tempo);
        // Dynamics and words at one place in their printed order.
        std::size_t next_words = 0;
        for (const Dynamic* dynamic : marks.dynamics) {
            for (; next_words < marks.words.size() && marks.words[next_words]->order < dynamic->order; ++next_words)
                write_words(measure_, *marks.words[next_words]);
            write_dynamic(measure_, *dynamic);
        }
        for (; next_words < marks.words.size(); ++next_words) write_words(measure_, *marks.words[next_words]);
    }

    void write_barline(const char* location, const Barline& barline) {
        xml_node node = measure_.append_child("barline");
        node.append_attribute("location").set_value(location);
        if (!barline.style.empty()) add_text(node, "bar-style", barline.style);
        if (barline.ending) {
            xml_node ending = node.append_child("ending");
            ending.append_attribute("number").set_value(barline.ending->number.c_str());
            ending.append_attribute("type").set_value(barline.ending->type.c_str());
        }
        if (barline.repeat) {
            xml_node repeat = node.append_child("repeat");
            repeat.append_attribute("direction")
                .set_value(*barline.repeat == RepeatDirection::start ? "forward" : "backward");
            if (barline.repeat_times) repeat.append_attribute("times").set_value(*barline.repeat_times);
        }
    }

    // The written type and dots: the tree's, else those of the length (the
    // length the notes would have without their tuplet).
    static std::optional<NoteValue> written_value(const Event& event) {
        if (!event.type.empty()) return NoteValue{event.type, event.dots};
        if (event.measure_rest) return std::nullopt;
        if (event.is_grace()) return NoteValue{"eighth", 0};
        Rational plain = event.duration;
        if (!event.tuplets.empty() && event.tuplets.front().actual > 0 && event.tuplets.front().normal > 0)
            plain = plain * Rational(event.tuplets.front().actual, event.tuplets.front().normal);
        return note_value_of(plain);
    }

    void write_event(const Event& event, EventPosition position, std::pair<bool, bool> bracket) {
        if (event.is_rest()) {
            write_note(event, nullptr, false, position, bracket);
            return;
        }
        for (std::size_t t = 0; t < event.tones.size(); ++t)
            write_note(event, &event.tones[t], t > 0, position, t == 0 ? bracket : std::pair<bool, bool>{});
    }

    void write_note(const Event& event, const Tone* tone, bool chord_tone, EventPosition position,
                    std::pair<bool, bool> bracket) {
        xml_node note = measure_.append_child("note");
        if (event.hidden) note.append_attribute("print-object").set_value("no");
        if (event.grace) {
            xml_node grace = note.append_child("grace");
            if (event.grace->slash) grace.append_attribute("slash").set_value("yes");
        }
        if (event.cue) note.append_child("cue");
        if (chord_tone) note.append_child("chord");
        if (tone == nullptr) {
            xml_node rest = note.append_child("rest");
            if (event.measure_rest) rest.append_attribute("measure").set_value("yes");
        } else if (tone->unpitched) {
            xml_node unpitched = note.append_child("unpitched");
            add_text(unpitched, "display-step", std::string(1, tone->pitch.step));
            add_text(unpitched, "display-octave", tone->pitch.octave);
        } else {
            xml_node pitch = note.append_child("pitch");
            add_text(pitch, "step", std::string(1, tone->pitch.step));
            if (tone->pitch.alter != 0) add_text(pitch, "alter", number_text(tone->pitch.alter));
            add_text(pitch, "octave", tone->pitch.octave);
        }
        if (!event.grace) add_text(note, "duration", units(event.duration));
        const std::string tie = tone != nullptr && tone->tie ? tone->tie->type : "";
        const bool tie_stops = tie == "stop" || tie == "continue" || tie == "continue-let-ring";
        const bool tie_starts = tie == "start" || tie == "continue";
        if (!event.grace || !event.cue) {
            if (tie_stops) note.append_child("tie").append_attribute("type").set_value("stop");
            if (tie_starts) note.append_child("tie").append_attribute("type").set_value("start");
        }
        if (tone != nullptr && !tone->instrument_id.empty())
            note.append_child("instrument").append_attribute("id").set_value(tone->instrument_id.c_str());
        add_text(note, "voice", event.voice);
        if (const std::optional<NoteValue> value = written_value(event)) {
            add_text(note, "type", value->type);
            for (int dot = 0; dot < value->dots; ++dot) note.append_child("dot");
        }
        if (tone != nullptr && !tone->accidental.empty()) {
            add_text(note, "accidental", tone->accidental);
            if (tone->accidental_parentheses)
                note.child("accidental").append_attribute("parentheses").set_value("yes");
        }
        if (!event.tuplets.empty()) {
            const Tuplet& tuplet = event.tuplets.front();
            xml_node modification = note.append_child("time-modification");
            add_text(modification, "actual-notes", tuplet.actual);
            add_text(modification, "normal-notes", tuplet.normal);
            if (!tuplet.normal_type.empty()) add_text(modification, "normal-type", tuplet.normal_type);
        }
        if (staves_numbered_ || event.staff != 1) add_text(note, "staff", event.staff);
        if (!chord_tone && !event.beam.empty()) {
            add_text(note, "beam", event.beam);
            note.last_child().append_attribute("number").set_value(1);
        }
        write_notations(note, event, tone, tie, chord_tone ? std::optional<EventPosition>{} : position, bracket);
    }

    // Ties as printed on every tone; slurs, tuplet brackets, articulations and
    // the fermata once, on the first tone.
    void write_notations(xml_node note, const Event& event, const Tone* tone, const std::string& tie,
                         std::optional<EventPosition> position, std::pair<bool, bool> bracket) {
        xml_node notations;
        const auto container = [&]() {
            if (!notations) notations = note.append_child("notations");
            return notations;
        };
        const auto tied = [&](const char* type) { container().append_child("tied").append_attribute("type").set_value(type); };
        if (tie == "start") tied("start");
        if (tie == "stop") tied("stop");
        if (tie == "continue") {
            tied("stop");
            tied("start");
        }
        if (tie == "let-ring") tied("let-ring");
        if (tie == "continue-let-ring") {
            tied("stop");
            tied("let-ring");
        }
        if (tone != nullptr && !tone->fingerings.empty()) {
            xml_node technical = container().append_child("technical");
            for (const Fingering& fingering : tone->fingerings) {
                xml_node node = technical.append_child("fingering");
                node.text().set(fingering.text.c_str());
                if (fingering.substitution) node.append_attribute("substitution").set_value("yes");
                if (fingering.alternate) node.append_attribute("alternate").set_value("yes");
            }
        }
        if (!position) return;
        if (const auto slur = slurs_.find(*position); slur != slurs_.end()) {
            for (const int number : slur->second.starts) {
                xml_node node = container().append_child("slur");
                node.append_attribute("type").set_value("start");
                node.append_attribute("number").set_value(number);
            }
            for (const int number : slur->second.stops) {
                xml_node node = container().append_child("slur");
                node.append_attribute("type").set_value("stop");
                node.append_attribute("number").set_value(number);
            }
        }
        if (bracket.first) container().append_child("tuplet").append_attribute("type").set_value("start");
        if (bracket.second) container().append_child("tuplet").append_attribute("type").set_value("stop");
        if (!event.articulations.empty()) {
            xml_node articulations = container().append_child("articulations");
            for (const std::string& name : event.articulations)
                articulations.append_child(articulation_element(name).c_str());
        }
        if (event.fermata) container().append_child("fermata");
    }

    const Part& part_;
    xml_node node_;
    std::int64_t divisions_;
    std::map<EventPosition, SlurEnds> slurs_;
    bool staves_numbered_;
    xml_node measure_;
    Rational cursor_;
    Rational furthest_;
    std::map<Rational, MarksAt> pending_;
};

// --- Header and part list -------------------------------------------------------------

void write_header(xml_node score, const Metadata& metadata) {
    if (!metadata.work_number.empty() || !metadata.work_title.empty()) {
        xml_node work = score.append_child("work");
        if (!metadata.work_number.empty()) add_text(work, "work-number", metadata.work_number);
        if (!metadata.work_title.empty()) add_text(work, "work-title", metadata.work_title);
    }
    if (!metadata.movement_number.empty()) add_text(score, "movement-number", metadata.movement_number);
    if (!metadata.movement_title.empty()) add_text(score, "movement-title", metadata.movement_title);
    xml_node identification = score.append_child("identification");
    for (const auto& [type, text] : {std::pair<const char*, const std::string*>{"composer", &metadata.composer},
                                     {"lyricist", &metadata.lyricist},
                                     {"arranger", &metadata.arranger}}) {
        if (text->empty()) continue;
        add_text(identification, "creator", *text).append_attribute("type").set_value(type);
    }
    if (!metadata.rights.empty()) add_text(identification, "rights", metadata.rights);
    add_text(identification.append_child("encoding"), "software", "Lirovel");
}

// Part ids are unique and never empty: the tree's id, else P and the part's number.
std::vector<std::string> part_ids(const Score& score) {
    std::vector<std::string> ids;
    std::set<std::string> used;
    for (std::size_t p = 0; p < score.parts.size(); ++p) {
        std::string id = score.parts[p].id;
        for (int attempt = 0; id.empty() || used.count(id); ++attempt)
            id = "P" + std::to_string(p + 1) + (attempt == 0 ? "" : "-" + std::to_string(attempt));
        used.insert(id);
        ids.push_back(id);
    }
    return ids;
}

void write_score_part(xml_node list, const Part& part, std::size_t position, const std::string& id) {
    xml_node entry = list.append_child("score-part");
    entry.append_attribute("id").set_value(id.c_str());
    // A part with neither name nor id is known as "Part N"; the id written
    // here must not take that name's place.
    std::string name = part.name;
    if (name.empty() && part.id.empty()) name = "Part " + std::to_string(position + 1);
    add_text(entry, "part-name", name);
    if (!part.abbreviation.empty()) add_text(entry, "part-abbreviation", part.abbreviation);
    std::vector<std::string> instrument_ids;
    for (std::size_t i = 0; i < part.instruments.size(); ++i) {
        std::string instrument_id = part.instruments[i].id;
        if (instrument_id.empty() || std::count(instrument_ids.begin(), instrument_ids.end(), instrument_id))
            instrument_id = id + "-I" + std::to_string(i + 1);
        instrument_ids.push_back(instrument_id);
        const Instrument& instrument = part.instruments[i];
        xml_node score_instrument = entry.append_child("score-instrument");
        score_instrument.append_attribute("id").set_value(instrument_id.c_str());
        add_text(score_instrument, "instrument-name", instrument.name.empty() ? name : instrument.name);
        if (!instrument.sound.empty()) add_text(score_instrument, "instrument-sound", instrument.sound);
    }
    for (std::size_t i = 0; i < part.instruments.size(); ++i) {
        const Instrument& instrument = part.instruments[i];
        const bool channel = instrument.channel && *instrument.channel >= 0 && *instrument.channel <= 15;
        const bool program = instrument.program && *instrument.program >= 0 && *instrument.program <= 127;
        if (!channel && !program) continue;
        xml_node midi = entry.append_child("midi-instrument");
        midi.append_attribute("id").set_value(instrument_ids[i].c_str());
        // MusicXML counts channels and programs from 1.
        if (channel) add_text(midi, "midi-channel", *instrument.channel + 1);
        if (program) add_text(midi, "midi-program", *instrument.program + 1);
    }
}

}  // namespace

std::string write_musicxml(const Score& score) {
    pugi::xml_document document;
    xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version").set_value("1.0");
    declaration.append_attribute("encoding").set_value("UTF-8");
    declaration.append_attribute("standalone").set_value("no");
    document.append_child(pugi::node_doctype)
        .set_value("score-partwise PUBLIC \"-//Recordare//DTD MusicXML 4.0 Partwise//EN\" "
                   "\"http://www.musicxml.org/dtds/partwise.dtd\"");
    xml_node root = document.append_child("score-partwise");
    root.append_attribute("version").set_value("4.0");
    write_header(root, score.metadata);

    const std::vector<std::string> ids = part_ids(score);
    xml_node list = root.append_child("part-list");
    for (std::size_t p = 0; p < score.parts.size(); ++p) write_score_part(list, score.parts[p], p, ids[p]);
    for (std::size_t p = 0; p < score.parts.size(); ++p) {
        xml_node part = root.append_child("part");
        part.append_attribute("id").set_value(ids[p].c_str());
        PartWriter(score.parts[p], part).write();
    }
    std::ostringstream text;
    document.save(text, "  ", pugi::format_indent, pugi::encoding_utf8);
    return text.str();
}

std::filesystem::path write_musicxml_file(const Score& score, const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    std::string text;
    try {
        text = write_musicxml(score);
    } catch (const WriteError& error) {
        throw WriteError("Could not write " + name + ": " + error.what() + ".");
    }
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    if (!stream)
        throw WriteError("Could not write " + name + ": the file could not be opened (" + std::strerror(errno) + ").");
    stream.write(text.data(), static_cast<std::streamsize>(text.size()));
    stream.close();
    if (!stream) throw WriteError("Could not write " + name + ": the file could not be written to its end.");
    return path;
}

}  // namespace notation
