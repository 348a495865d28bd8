#include "notation/musicxml_parser.hpp"
#include "notation/stop_point.hpp"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <map>
#include <new>
#include <numeric>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace notation::musicxml {

namespace {

using pugi::xml_node;

// --- Text -------------------------------------------------------------------

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

// Names and words as one line: runs of blanks and line breaks become one blank.
std::string collapse(std::string_view text) {
    std::string result;
    bool pending_blank = false;
    for (const char c : text) {
        if (is_blank(c)) {
            pending_blank = !result.empty();
            continue;
        }
        if (pending_blank) result += ' ';
        pending_blank = false;
        result += c;
    }
    return result;
}

std::string text_of(xml_node node) { return collapse(node.child_value()); }

std::optional<int> parse_int(std::string_view text) {
    text = trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::optional<double> parse_number(std::string_view text) {
    text = trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The first number written anywhere in the text: "c. 108" gives 108.
std::optional<double> first_number(std::string_view text) {
    const std::size_t digit = text.find_first_of("0123456789");
    if (digit == std::string_view::npos) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data() + digit, text.data() + text.size(), value);
    if (error != std::errc() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::string quoted(std::string_view text) { return "\"" + std::string(trim(text)) + "\""; }

// No instrument has more staves; a larger number is a broken file, and laying
// out that many staves (in braille, bar over bar) would exhaust the memory.
constexpr int max_staves = 100;

std::runtime_error too_many_staves(std::string_view text) {
    return std::runtime_error("the staff number " + quoted(text) + " is more than a part can have (at most " +
                              std::to_string(max_staves) + " staves)");
}

// Sharps or flats in a key signature: real ones stop at seven, theoretical
// ones not far beyond.
constexpr int max_fifths = 1000;

// A staff number where one is optional: absent or unusable gives `fallback`.
int staff_of(std::string_view text, int fallback) {
    const std::optional<int> staff = parse_int(text);
    if (staff && *staff > max_staves) throw too_many_staves(text);
    return staff && *staff >= 1 ? *staff : fallback;
}

bool is_element(xml_node node) { return node.type() == pugi::node_element; }

// --- Metadata and part list ---------------------------------------------------

std::string join_texts(xml_node parent, const char* name, std::string_view separator, const char* type = nullptr) {
    std::string result;
    for (const xml_node node : parent.children(name)) {
        if (type != nullptr && std::string_view(node.attribute("type").as_string()) != type) continue;
        const std::string text = text_of(node);
        if (text.empty()) continue;
        if (!result.empty()) result += separator;
        result += text;
    }
    return result;
}

// The words of a credit, its lines joined by a blank.
std::string credit_text(xml_node credit) { return join_texts(credit, "credit-words", " "); }

bool on_first_page(xml_node credit) {
    const std::string_view page = trim(credit.attribute("page").as_string());
    return page.empty() || parse_int(page) == 1;
}

// The credit of the given <credit-type> on the first page, else "".
std::string typed_credit(xml_node root, std::string_view type) {
    for (const xml_node credit : root.children("credit")) {
        if (!on_first_page(credit)) continue;
        for (const xml_node credit_type : credit.children("credit-type")) {
            if (trim(credit_type.child_value()) != type) continue;
            if (std::string text = credit_text(credit); !text.empty()) return text;
        }
    }
    return "";
}

// A web address: "http://…", "www.…", or a name such as "imslp.org" or
// "musescore.com/user/1" under a common top-level domain ("J.S.Bach" is not one).
bool is_web_address(std::string_view word) {
    std::string lower;
    for (const char c : word) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.starts_with("http://") || lower.starts_with("https://") || lower.starts_with("www.")) return true;
    const std::string host = lower.substr(0, lower.find('/'));
    const std::size_t last_dot = host.rfind('.');
    if (last_dot == std::string::npos || last_dot == 0) return false;
    const bool host_characters = std::all_of(host.begin(), host.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-';
    });
    if (!host_characters || host.find("..") != std::string::npos) return false;
    static constexpr std::string_view domains[] = {"com", "org", "net", "edu", "gov", "info", "io", "de", "fr",
                                                   "uk",  "jp",  "it",  "es",  "nl",  "ca",   "au", "ru", "ch",
                                                   "at",  "be",  "pl",  "se",  "no",  "dk",   "fi", "cz", "br",
                                                   "us",  "eu"};
    return std::find(std::begin(domains), std::end(domains), std::string_view(host).substr(last_dot + 1)) !=
           std::end(domains);
}

// The rights line and the publisher's address print large and centred on
// many first pages; neither is a title.
bool is_rights_or_address(const std::string& text, const std::string& rights) {
    std::string lower;
    for (const char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find("\u00a9") != std::string::npos || lower.find("copyright") != std::string::npos ||
        lower.starts_with("(c)") || lower.find("all rights reserved") != std::string::npos ||
        lower.find("public domain") != std::string::npos || lower.find("creative commons") != std::string::npos)
        return true;
    if (!rights.empty() && text.find(rights) != std::string::npos) return true;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find(' ', start), text.size());
        if (end > start && is_web_address(std::string_view(text).substr(start, end - start))) return true;
        start = end + 1;
    }
    return false;
}

// A file without typed credits prints its title as the largest centred words
// at the top of page 1: among the untyped credits of page 1 whose words are
// centred and are neither the rights line nor a web address, the one of the
// largest font size, and of those the highest on the page (MusicXML measures
// default-y upwards), the first written winning ties.
std::string title_credit(xml_node root, const std::string& rights) {
    std::string best;
    double best_size = 0, best_height = 0;
    for (const xml_node credit : root.children("credit")) {
        if (!on_first_page(credit) || credit.child("credit-type")) continue;
        const xml_node words = credit.child("credit-words");
        if (!words) continue;
        const std::string_view justify = trim(words.attribute("justify").as_string());
        const std::string_view halign = trim(words.attribute("halign").as_string());
        if (justify != "center" && halign != "center") continue;
        const std::string text = credit_text(credit);
        if (text.empty() || is_rights_or_address(text, rights)) continue;
        const double size = parse_number(words.attribute("font-size").as_string()).value_or(0);
        const double height = parse_number(words.attribute("default-y").as_string()).value_or(0);
        if (best.empty() || size > best_size || (size == best_size && height > best_height)) {
            best = text;
            best_size = size;
            best_height = height;
        }
    }
    return best;
}

Metadata read_metadata(xml_node root) {
    Metadata metadata;
    metadata.work_title = text_of(root.child("work").child("work-title"));
    metadata.work_number = text_of(root.child("work").child("work-number"));
    metadata.movement_title = text_of(root.child("movement-title"));
    metadata.movement_number = text_of(root.child("movement-number"));
    const xml_node identification = root.child("identification");
    metadata.composer = join_texts(identification, "creator", ", ", "composer");
    metadata.lyricist = join_texts(identification, "creator", ", ", "lyricist");
    metadata.arranger = join_texts(identification, "creator", ", ", "arranger");
    metadata.rights = join_texts(identification, "rights", "; ");
    // Some notation programs keep the title and composer only in the words
    // printed on the first page; without them the title would be the file name.
    if (metadata.work_title.empty() && metadata.movement_title.empty()) {
        metadata.credit_title = typed_credit(root, "title");
        if (metadata.credit_title.empty()) metadata.credit_title = title_credit(root, metadata.rights);
        if (metadata.composer.empty()) metadata.composer = typed_credit(root, "composer");
    }
    return metadata;
}

struct ScorePart {
    std::string id;
    std::string name;
    std::string abbreviation;
    std::vector<Instrument> instruments;
    bool midi_unpitched = false;
};

Instrument& instrument_with_id(std::vector<Instrument>& instruments, const std::string& id) {
    for (Instrument& instrument : instruments)
        if (instrument.id == id) return instrument;
    Instrument& added = instruments.emplace_back();
    added.id = id;
    return added;
}

std::vector<ScorePart> read_part_list(xml_node root) {
    std::vector<ScorePart> parts;
    for (const xml_node node : root.child("part-list").children("score-part")) {
        ScorePart part;
        part.id = trim(node.attribute("id").as_string());
        part.name = text_of(node.child("part-name"));
        part.abbreviation = text_of(node.child("part-abbreviation"));
        for (const xml_node instrument : node.children("score-instrument")) {
            Instrument& entry =
                instrument_with_id(part.instruments, std::string(trim(instrument.attribute("id").as_string())));
            entry.name = text_of(instrument.child("instrument-name"));
            entry.sound = text_of(instrument.child("instrument-sound"));
        }
        for (const xml_node midi : node.children("midi-instrument")) {
            Instrument& entry = instrument_with_id(part.instruments, std::string(trim(midi.attribute("id").as_string())));
            // MusicXML counts both from 1; MIDI itself from 0.
            if (const std::optional<int> channel = parse_int(midi.child_value("midi-channel")))
                entry.channel = *channel - 1;
            if (const std::optional<int> program = parse_int(midi.child_value("midi-program")))
                entry.program = *program - 1;
            if (midi.child("midi-unpitched")) part.midi_unpitched = true;
        }
        parts.push_back(std::move(part));
    }
    return parts;
}

// --- One part ------------------------------------------------------------------

// Where the music of one measure of one part is: in partwise files the
// measure element itself, in timewise files the part element inside it.
struct MeasureSource {
    xml_node measure;
    xml_node content;
};

struct PartSource {
    std::string id;
    std::vector<MeasureSource> measures;
};

// The children of a <note> that the reader uses, found in one pass (asking
// for each by name would scan the note's children again every time).
struct NoteElements {
    xml_node pitch, unpitched, rest, grace, chord, cue, duration, voice, staff, type, time_modification, accidental,
        instrument, first_tie, first_notations, beam;
    int dots = 0;

    explicit NoteElements(xml_node note) {
        for (xml_node child = note.first_child(); child; child = child.next_sibling()) {
            if (!is_element(child)) continue;
            const std::string_view name = child.name();
            if (name == "pitch") pitch = child;
            else if (name == "duration") duration = child;
            else if (name == "voice") voice = child;
            else if (name == "type") type = child;
            else if (name == "staff") staff = child;
            else if (name == "notations") first_notations = first_notations ? first_notations : child;
            else if (name == "dot") ++dots;
            else if (name == "rest") rest = child;
            else if (name == "chord") chord = child;
            else if (name == "tie") first_tie = first_tie ? first_tie : child;
            else if (name == "time-modification") time_modification = child;
            else if (name == "grace") grace = child;
            else if (name == "accidental") accidental = child;
            else if (name == "unpitched") unpitched = child;
            else if (name == "cue") cue = child;
            else if (name == "instrument") instrument = child;
            else if (name == "beam") {
                // The first level (number 1, the default) is the one that groups notes.
                const std::string_view number = child.attribute("number").as_string();
                if (!beam && (number.empty() || trim(number) == "1")) beam = child;
            }
        }
    }

    // Each <tie> or <notations>, from the first.
    template <class Visit>
    static void each(xml_node first, const char* name, Visit visit) {
        for (xml_node node = first; node; node = node.next_sibling(name)) visit(node);
    }
};

struct SlurMark {
    bool start = false;
    int number = 1;
};

// Reads the measures of one part in order, carrying what MusicXML carries
// from measure to measure (the divisions), then links the slurs.
class PartReader {
public:
    explicit PartReader(Part& part) : part_(part) {}

    void read_measure(const MeasureSource& source) {
        Measure measure;
        measure.number_text = trim(source.measure.attribute("number").as_string());
        measure.number = leading_number(measure.number_text);
        measure.implicit = std::string_view(source.measure.attribute("implicit").as_string()) == "yes";
        measure.offset = part_.measures.empty() ? Rational()
                                                : part_.measures.back().offset + part_.measures.back().duration;
        measure_ = &measure;
        cursor_ = Rational();
        furthest_ = Rational();
        chord_anchor_.reset();
        slur_marks_.clear();
        mark_order_ = 0;
        for (const xml_node child : source.content.children()) {
            if (!is_element(child)) continue;
            const std::string_view name = child.name();
            if (name == "note") read_note(child);
            else if (name == "attributes") read_attributes(child);
            else if (name == "backup") move_cursor(child, false);
            else if (name == "forward") move_cursor(child, true);
            else if (name == "direction") read_direction(child);
            else if (name == "barline") read_barline(child);
            else if (name == "sound") read_sound(child, 1, nullptr, cursor_);
            else if (name == "harmony") read_harmony(child);
        }
        measure.duration = furthest_;
        bring_marks_within(measure);
        put_in_walk_order(measure);
        measure_ = nullptr;
        part_.measures.push_back(std::move(measure));
    }

    void finish(bool midi_unpitched) {
        link_slurs();
        bool percussion = midi_unpitched;
        for (const Measure& measure : part_.measures) {
            for (const Event& event : measure.events) {
                part_.staff_count = std::max(part_.staff_count, event.staff);
                if (event.is_unpitched()) percussion = true;
            }
            for (const Clef& clef : measure.clefs) {
                part_.staff_count = std::max(part_.staff_count, clef.staff);
                if (clef.sign == "percussion") percussion = true;
            }
        }
        part_.percussion = percussion;
        for (Instrument& instrument : part_.instruments) instrument.kind = instrument_kind(instrument.sound, percussion);
    }

private:
    // "12a" is measure 12; "X1", "" and "-1" have no number (0).
    static int leading_number(std::string_view text) {
        const std::size_t digits = text.find_first_not_of("0123456789");
        const std::string_view lead = text.substr(0, digits);
        int value = 0;
        const auto [end, error] = std::from_chars(lead.data(), lead.data() + lead.size(), value);
        return error == std::errc() && !lead.empty() ? value : 0;
    }

    Rational divisions_value(xml_node node, const char* what) const {
        const std::string_view text = trim(node.child_value());
        Rational value;
        try {
            value = Rational::parse_decimal(text);
        } catch (const std::invalid_argument&) {
            throw std::runtime_error(std::string(what) + " " + quoted(text) + " is not a number");
        }
        if (value < Rational()) throw std::runtime_error(std::string(what) + " " + quoted(text) + " is negative");
        return value / divisions_;
    }

    void move_cursor(xml_node node, bool forward) {
        chord_anchor_.reset();
        if (!node.child("duration")) return;
        const Rational amount = divisions_value(node.child("duration"), forward ? "a forward of" : "a backup of");
        if (forward) {
            cursor_ += amount;
            furthest_ = std::max(furthest_, cursor_);
        } else {
            // A backup past the start of the measure stops at its start.
            cursor_ = std::max(Rational(), cursor_ - amount);
        }
    }

    void read_attributes(xml_node node) {
        for (const xml_node child : node.children()) {
            if (!is_element(child)) continue;
            const std::string_view name = child.name();
            if (name == "divisions") {
                const std::string_view text = trim(child.child_value());
                Rational value;
                try {
                    value = Rational::parse_decimal(text);
                } catch (const std::invalid_argument&) {
                    value = Rational();
                }
                if (value <= Rational())
                    throw std::runtime_error("the divisions value " + quoted(text) + " is not a positive number");
                divisions_ = value;
            } else if (name == "key") {
                read_key(child);
            } else if (name == "time") {
                read_time(child);
            } else if (name == "staves") {
                const std::optional<int> staves = parse_int(child.child_value());
                if (staves && *staves > max_staves) throw too_many_staves(child.child_value());
                if (staves && *staves >= 1) part_.staff_count = std::max(part_.staff_count, *staves);
            } else if (name == "clef") {
                Clef clef;
                clef.staff = staff_of(child.attribute("number").as_string(), 1);
                clef.sign = trim(child.child_value("sign"));
                clef.line = parse_int(child.child_value("line"));
                clef.octave_change = parse_int(child.child_value("clef-octave-change")).value_or(0);
                measure_->insert(cursor_, std::move(clef));
            } else if (name == "transpose") {
                Transposition transposition;
                transposition.staff = staff_of(child.attribute("number").as_string(), 0);
                transposition.chromatic = parse_int(child.child_value("chromatic")).value_or(0);
                transposition.diatonic = parse_int(child.child_value("diatonic")).value_or(0);
                transposition.octave_change = parse_int(child.child_value("octave-change")).value_or(0);
                if (const xml_node doubling = child.child("double"))
                    transposition.doubled = std::string_view(doubling.attribute("above").as_string()) == "yes" ? 1 : -1;
                measure_->insert(cursor_, transposition);
                // In force from here on: for its staff, or for every staff of the part.
                if (transposition.staff == 0) transpositions_in_force_.clear();
                transpositions_in_force_[transposition.staff] = transposition;
            }
        }
    }

    void read_key(xml_node node) {
        KeySignature key;
        key.staff = staff_of(node.attribute("number").as_string(), 0);
        if (const xml_node fifths = node.child("fifths")) {
            const std::optional<int> count = parse_int(fifths.child_value());
            if (!count) {
                throw std::runtime_error("a key signature gives " + quoted(fifths.child_value()) +
                                         " sharps, which is not a whole number");
            }
            // Far beyond any key, a count would overflow what is worked out from it.
            if (*count < -max_fifths || *count > max_fifths) {
                throw std::runtime_error("a key signature gives " + quoted(fifths.child_value()) +
                                         " sharps, more than any key signature has");
            }
            key.fifths = *count;
            if (const std::optional<int> cancel = parse_int(node.child_value("cancel"));
                cancel && *cancel >= -max_fifths && *cancel <= max_fifths)
                key.cancel = *cancel;
            std::string mode(trim(node.child_value("mode")));
            for (char& c : mode)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            key.mode = std::move(mode);
        } else {
            // A non-traditional signature: key-step, key-alter pairs.
            for (const xml_node step : node.children("key-step")) {
                KeyAlteration alteration;
                const std::string_view letter = trim(step.child_value());
                if (letter.size() != 1 || letter[0] < 'A' || letter[0] > 'G') continue;
                alteration.step = letter[0];
                const xml_node alter = step.next_sibling("key-alter");
                alteration.alter = alter ? parse_number(alter.child_value()).value_or(0) : 0;
                if (alteration.alter > 0) ++key.fifths;
                if (alteration.alter < 0) --key.fifths;
                key.alterations.push_back(alteration);
            }
            if (key.alterations.empty()) return;
        }
        measure_->insert(cursor_, std::move(key));
    }

    void read_time(xml_node node) {
        TimeSignature time;
        time.staff = staff_of(node.attribute("number").as_string(), 0);
        time.symbol = trim(node.attribute("symbol").as_string());
        if (node.child("senza-misura")) {
            time.senza_misura = true;
            measure_->insert(cursor_, std::move(time));
            return;
        }
        const auto refuse = [&](std::string_view text) {
            return std::runtime_error("the time signature number " + quoted(text) + " is not valid");
        };
        for (const xml_node child : node.children()) {
            const std::string_view name = child.name();
            if (name == "beats") {
                TimeComponent component;
                std::string_view text = trim(child.child_value());
                // "3+2" beats are kept as their parts.
                while (true) {
                    const std::size_t plus = text.find('+');
                    const std::optional<int> beats = parse_int(text.substr(0, plus));
                    if (!beats || *beats < 1 || *beats > 1000) throw refuse(child.child_value());
                    component.beats.push_back(*beats);
                    if (plus == std::string_view::npos) break;
                    text.remove_prefix(plus + 1);
                }
                time.components.push_back(std::move(component));
            } else if (name == "beat-type" && !time.components.empty()) {
                const std::optional<int> beat_type = parse_int(child.child_value());
                if (!beat_type || *beat_type < 1 || *beat_type > 1024) throw refuse(child.child_value());
                time.components.back().beat_type = *beat_type;
            }
        }
        if (time.components.empty()) return;
        measure_->insert(cursor_, std::move(time));
    }

    Pitch read_pitch(xml_node node, const char* step_name, const char* octave_name, const char* alter_name) const {
        Pitch pitch;
        const std::string_view step = trim(node.child_value(step_name));
        if (step.size() != 1 || step[0] < 'A' || step[0] > 'G')
            throw std::runtime_error("a note's step " + quoted(step) + " is not a letter from A to G");
        pitch.step = step[0];
        const std::optional<int> octave = parse_int(node.child_value(octave_name));
        if (!octave || *octave < -1 || *octave > 10)
            throw std::runtime_error("a note's octave " + quoted(node.child_value(octave_name)) + " is out of range");
        pitch.octave = *octave;
        if (alter_name != nullptr && node.child(alter_name)) {
            const std::optional<double> alter = parse_number(node.child_value(alter_name));
            if (!alter || std::fabs(*alter) > 4) {
                throw std::runtime_error("a note's alteration " + quoted(node.child_value(alter_name)) +
                                         " is not a number of semitones from -4 to 4");
            }
            pitch.alter = *alter;
        }
        return pitch;
    }

    // The pitch as the file writes it: step, alteration and octave ("B#10").
    static std::string pitch_text(xml_node pitch) {
        std::string text(trim(pitch.child_value("step")));
        if (const std::optional<double> alter = parse_number(pitch.child_value("alter"))) {
            if (*alter > 0) text += std::string(static_cast<std::size_t>(std::lround(*alter)), '#');
            if (*alter < 0) text += std::string(static_cast<std::size_t>(std::lround(-*alter)), 'b');
        }
        return text + std::string(trim(pitch.child_value("octave")));
    }

    Tone read_tone(const NoteElements& note, bool& is_rest, bool& measure_rest) const {
        Tone tone;
        if (note.pitch) {
            tone.pitch = read_pitch(note.pitch, "step", "octave", "alter");
            // Nothing after the reader can play, name or write a pitch beyond
            // MIDI's range (a B sharp in octave 10 would be 144).
            if (const int midi = tone.pitch.midi(); midi < 0 || midi > 127) {
                throw std::runtime_error("a note's pitch " + pitch_text(note.pitch) +
                                         " is outside the range that can be played (C-1 to G9)");
            }
        } else if (note.unpitched) {
            tone.unpitched = true;
            // Without a display position it stands on the middle line of a treble staff.
            tone.pitch = note.unpitched.child("display-step")
                             ? read_pitch(note.unpitched, "display-step", "display-octave", nullptr)
                             : Pitch{'B', 0, 4};
        } else if (note.rest) {
            is_rest = true;
            measure_rest = std::string_view(note.rest.attribute("measure").as_string()) == "yes";
            return tone;
        } else {
            throw std::runtime_error("a note has no pitch, rest or unpitched element");
        }
        // <tie> says how the sound is tied; <tied> is only what is printed,
        // so it counts where no <tie> is written.
        bool starts = false, stops = false;
        NoteElements::each(note.first_tie, "tie", [&](xml_node tie) {
            const std::string_view type = trim(tie.attribute("type").as_string());
            starts = starts || type == "start";
            stops = stops || type == "stop";
        });
        std::string type;
        if (starts && stops) type = "continue";
        else if (starts) type = "start";
        else if (stops) type = "stop";
        else {
            NoteElements::each(note.first_notations, "notations", [&](xml_node notations) {
                for (const xml_node tied : notations.children("tied")) {
                    const std::string_view tied_type = trim(tied.attribute("type").as_string());
                    if (tied_type == "start" || tied_type == "stop" || tied_type == "continue" || tied_type == "let-ring") {
                        if (type == "stop" && tied_type == "start") type = "continue";
                        else if (type.empty()) type = tied_type;
                    }
                }
            });
        }
        if (!type.empty()) tone.tie = Tie{type};
        if (note.accidental) {
            tone.accidental = text_of(note.accidental);
            tone.accidental_parentheses =
                std::string_view(note.accidental.attribute("parentheses").as_string()) == "yes";
        }
        if (note.instrument) tone.instrument_id = trim(note.instrument.attribute("id").as_string());
        return tone;
    }

    Rational read_duration(const NoteElements& note, const Event& event) const {
        if (event.is_grace()) return Rational();
        if (note.duration) return divisions_value(note.duration, "a note's duration");
        // No <duration>: the written type, dots and tuplet tell it.
        const std::optional<Rational> written = note_type_duration(event.type, event.dots);
        if (!written) throw std::runtime_error("a note has neither a duration nor a note type");
        Rational length = *written;
        if (!event.tuplets.empty() && event.tuplets.front().actual > 0 && event.tuplets.front().normal > 0)
            length = length * Rational(event.tuplets.front().normal, event.tuplets.front().actual);
        return length;
    }

    void read_notations(const NoteElements& note, Event& event, std::vector<SlurMark>& slurs) {
        NoteElements::each(note.first_notations, "notations", [&](xml_node notations) {
            for (const xml_node child : notations.children()) {
                const std::string_view name = child.name();
                if (name == "slur") {
                    const std::string_view type = trim(child.attribute("type").as_string());
                    if (type != "start" && type != "stop") continue;
                    const SlurMark mark{type == "start", parse_int(child.attribute("number").as_string()).value_or(1)};
                    const bool known = std::any_of(slurs.begin(), slurs.end(), [&](const SlurMark& other) {
                        return other.start == mark.start && other.number == mark.number;
                    });
                    if (!known) slurs.push_back(mark);
                    any_slur_ = true;
                } else if (name == "articulations") {
                    for (const xml_node articulation : child.children()) {
                        if (!is_element(articulation)) continue;
                        std::string kind = articulation.name();
                        kind.erase(std::remove(kind.begin(), kind.end(), '-'), kind.end());
                        if (std::find(event.articulations.begin(), event.articulations.end(), kind) ==
                            event.articulations.end())
                            event.articulations.push_back(std::move(kind));
                    }
                } else if (name == "technical") {
                    // Fingerings belong to the note head just read (the last tone).
                    if (event.tones.empty()) continue;
                    for (const xml_node fingering : child.children("fingering")) {
                        Fingering finger{text_of(fingering),
                                         std::string_view(fingering.attribute("substitution").as_string()) == "yes",
                                         std::string_view(fingering.attribute("alternate").as_string()) == "yes"};
                        if (!finger.text.empty()) event.tones.back().fingerings.push_back(std::move(finger));
                    }
                    read_technical_marks(child, event);
                } else if (name == "fermata") {
                    event.fermata = true;
                } else if (name == "ornaments") {
                    read_ornaments(child, event);
                } else if (name == "arpeggiate") {
                    if (!event.arpeggio) event.arpeggio = std::string(trim(child.attribute("direction").as_string()));
                } else if (name == "dynamics") {
                    add_dynamics(child, event.offset, event.staff);
                }
            }
        });
    }

    // A string player's marks: the bowings and a natural harmonic join the
    // articulations, which braille writes beside them; every other mark is
    // kept as printed, so that what braille leaves out is still known.
    static void read_technical_marks(xml_node technical, Event& event) {
        const auto add = [](std::vector<std::string>& list, std::string mark) {
            if (std::find(list.begin(), list.end(), mark) == list.end()) list.push_back(std::move(mark));
        };
        for (const xml_node mark : technical.children()) {
            if (!is_element(mark)) continue;
            const std::string_view name = mark.name();
            if (name == "fingering") continue;
            if (name == "up-bow" || name == "down-bow") {
                add(event.articulations, name == "up-bow" ? "upbow" : "downbow");
            } else if (name == "harmonic" && !mark.child("artificial")) {
                add(event.articulations, "harmonic");
            } else if (name == "harmonic") {
                add(event.technical, "artificial harmonic");
            } else {
                std::string words(name);
                std::replace(words.begin(), words.end(), '-', ' ');
                if (const std::string value = text_of(mark); !value.empty()) words += ": " + value;
                add(event.technical, std::move(words));
            }
        }
    }

    // The ornaments of a note in written order, each name once; an
    // accidental-mark belongs to the ornament before it.
    static void read_ornaments(xml_node ornaments, Event& event) {
        std::optional<std::size_t> last;
        bool trill_here = false;
        bool wavy_line_starts = false;
        for (const xml_node child : ornaments.children()) {
            if (!is_element(child)) continue;
            std::string name = child.name();
            if (name == "accidental-mark") {
                if (last && event.ornaments[*last].accidental.empty()) {
                    event.ornaments[*last].accidental = text_of(child);
                    event.ornaments[*last].accidental_below =
                        trim(child.attribute("placement").as_string()) == "below";
                }
                continue;
            }
            if (name == "wavy-line") {
                wavy_line_starts = wavy_line_starts || trim(child.attribute("type").as_string()) == "start";
                continue;
            }
            name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
            trill_here = trill_here || name == "trillmark";
            last = add_ornament(event, std::move(name));
        }
        // A trill printed as its wavy line alone.
        if (wavy_line_starts && !trill_here) add_ornament(event, "trillmark");
    }

    static std::size_t add_ornament(Event& event, std::string name) {
        const auto known = std::find_if(event.ornaments.begin(), event.ornaments.end(),
                                        [&](const Ornament& ornament) { return ornament.name == name; });
        if (known != event.ornaments.end()) return static_cast<std::size_t>(known - event.ornaments.begin());
        event.ornaments.push_back(Ornament{std::move(name), "", false});
        return event.ornaments.size() - 1;
    }

    void add_dynamics(xml_node dynamics, Rational offset, int staff) {
        for (const xml_node marking : dynamics.children()) {
            if (!is_element(marking)) continue;
            const std::string_view name = marking.name();
            std::string value = name == "other-dynamics" ? text_of(marking) : std::string(name);
            if (value.empty()) continue;
            measure_->insert(offset, Dynamic{Rational(), staff, std::move(value), ++mark_order_});
        }
    }

    // Gives a written tone the transposition in force on its staff, so that
    // what is played and analysed is the concert pitch.
    void apply_transposition(Tone& tone, int staff) const {
        if (tone.unpitched) return;
        auto found = transpositions_in_force_.find(staff);
        if (found == transpositions_in_force_.end()) found = transpositions_in_force_.find(0);
        if (found == transpositions_in_force_.end()) return;
        const Transposition& transposition = found->second;
        // Bounded as the reader bounds every number it takes from a file,
        // so that no arithmetic on them can overflow.
        const auto bounded = [](int value, int limit) { return std::clamp(value, -limit, limit); };
        const int octaves = bounded(transposition.octave_change, 10);
        tone.sounding_semitones = bounded(transposition.chromatic, 127) + 12 * octaves;
        tone.sounding_steps = bounded(transposition.diatonic, 70) + 7 * octaves;
        tone.doubled = transposition.doubled;
        // A concert pitch that no instrument can sound is refused like a written one.
        const int written = tone.pitch.midi();
        const int concert = written + tone.sounding_semitones;
        const int lowest = std::min(concert, concert + 12 * tone.doubled);
        const int highest = std::max(concert, concert + 12 * tone.doubled);
        if (lowest < 0 || highest > 127)
            throw std::runtime_error("a transposed note sounds at MIDI " + std::to_string(lowest < 0 ? lowest : highest) +
                                     ", outside 0 to 127");
    }

    void read_note(xml_node node) {
        const NoteElements note(node);
        Event event;
        bool is_rest = false;
        Tone tone = read_tone(note, is_rest, event.measure_rest);
        event.kind = is_rest ? EventKind::rest : EventKind::note;
        if (note.grace) event.grace = Grace{std::string_view(note.grace.attribute("slash").as_string()) == "yes"};
        event.cue = static_cast<bool>(note.cue);
        if (note.voice) {
            std::string voice = text_of(note.voice);
            if (!voice.empty()) event.voice = std::move(voice);
        }
        if (note.staff) event.staff = staff_of(note.staff.child_value(), 1);
        if (!is_rest) apply_transposition(tone, event.staff);
        if (note.type) event.type = text_of(note.type);
        if (note.beam) event.beam = text_of(note.beam);
        event.hidden = std::string_view(node.attribute("print-object").as_string()) == "no";
        event.dots = note.dots;
        if (note.time_modification) {
            Tuplet tuplet;
            tuplet.actual = parse_int(note.time_modification.child_value("actual-notes")).value_or(0);
            tuplet.normal = parse_int(note.time_modification.child_value("normal-notes")).value_or(0);
            tuplet.normal_type = text_of(note.time_modification.child("normal-type"));
            event.tuplets.push_back(std::move(tuplet));
        }
        event.duration = read_duration(note, event);

        const bool chord = static_cast<bool>(note.chord);
        if (chord && chord_anchor_) {
            Event& anchor = measure_->events[*chord_anchor_];
            // Another tone of the chord the previous note began.
            if (!is_rest && !anchor.is_rest() && anchor.is_grace() == event.is_grace()) {
                anchor.kind = EventKind::chord;
                anchor.tones.push_back(std::move(tone));
                read_notations(note, anchor, slur_marks_[*chord_anchor_]);
                return;
            }
            // A rest or a mismatched note written as a chord tone still
            // starts with the note before it.
            event.offset = anchor.offset;
        } else {
            event.offset = cursor_;
            cursor_ += event.duration;
            furthest_ = std::max(furthest_, cursor_);
        }
        if (!is_rest) event.tones.push_back(std::move(tone));
        measure_->events.push_back(std::move(event));
        slur_marks_.emplace_back();
        const std::size_t index = measure_->events.size() - 1;
        read_notations(note, measure_->events[index], slur_marks_[index]);
        if (!chord || !chord_anchor_) chord_anchor_ = index;
        furthest_ = std::max(furthest_, measure_->events[index].end());
    }

    // Where a direction stands: the current place moved by its <offset>
    // (divisions, either way), which print and sound both follow; never
    // before the measure's start. One that reaches past the measure's end
    // is brought back to it when the measure is done.
    Rational direction_place(xml_node direction) const {
        const xml_node offset = direction.child("offset");
        if (!offset) return cursor_;
        try {
            return std::max(Rational(), cursor_ + Rational::parse_decimal(trim(offset.child_value())) / divisions_);
        } catch (const std::exception&) {
            return cursor_;  // an offset that is no number moves nothing
        }
    }

    void read_direction(xml_node direction) {
        const int staff = staff_of(direction.child_value("staff"), 1);
        const Rational at = direction_place(direction);
        const std::string_view placement = trim(direction.attribute("placement").as_string());
        std::vector<Words> words_read;
        std::vector<TempoMark> tempos;
        for (const xml_node type : direction.children("direction-type")) {
            for (const xml_node child : type.children()) {
                const std::string_view name = child.name();
                if (name == "dynamics") {
                    add_dynamics(child, at, staff);
                } else if (name == "words") {
                    std::string text = text_of(child);
                    if (text.empty()) continue;
                    // Without a placement, a position above the staff's top line says it.
                    const bool above = placement == "above" ||
                                       (placement.empty() && parse_number(child.attribute("default-y").as_string()).value_or(0) > 0);
                    words_read.push_back(Words{Rational(), staff, std::move(text), false, above, ++mark_order_});
                } else if (name == "metronome") {
                    tempos.push_back(read_metronome(child, staff));
                } else if (name == "wedge") {
                    read_wedge(child, staff, at);
                } else if (name == "pedal") {
                    const std::string_view kind = trim(child.attribute("type").as_string());
                    if (kind == "start" || kind == "stop" || kind == "change")
                        measure_->insert(at, Pedal{Rational(), staff, std::string(kind)});
                } else if (name == "segno" || name == "coda") {
                    measure_->insert(at, NavigationMark{Rational(), staff, std::string(name)});
                } else if (name == "rehearsal") {
                    if (std::string text = text_of(child); !text.empty())
                        measure_->insert(at, RehearsalMark{Rational(), staff, std::move(text)});
                }
            }
        }
        const xml_node sound = direction.child("sound");
        if (sound) read_sound(sound, staff, tempos.empty() ? nullptr : &tempos.front(), at);
        const bool with_tempo =
            !tempos.empty() || (sound && parse_number(sound.attribute("tempo").as_string()).value_or(0) > 0);
        for (Words& words : words_read) {
            words.with_tempo = with_tempo;
            measure_->insert(at, std::move(words));
        }
        for (TempoMark& tempo : tempos) measure_->insert(at, std::move(tempo));
    }

    // A chord symbol as the file spells it: root (with its alteration), the
    // kind's printed text or name, and the bass.
    void read_harmony(xml_node harmony) {
        const auto step_text = [](xml_node step, xml_node alter) {
            std::string text(trim(step.child_value()));
            const double by = parse_number(alter.child_value()).value_or(0);
            if (by > 0) text += "#";
            if (by < 0) text += "b";
            return text;
        };
        std::string text;
        if (const xml_node root = harmony.child("root"))
            text = step_text(root.child("root-step"), root.child("root-alter"));
        else if (const xml_node function = harmony.child("function"))
            text = text_of(function);
        if (const xml_node kind = harmony.child("kind")) {
            const std::string_view shown = kind.attribute("text").as_string();
            text += kind.attribute("text") ? std::string(trim(shown)) : text_of(kind);
        }
        if (const xml_node bass = harmony.child("bass"))
            text += "/" + step_text(bass.child("bass-step"), bass.child("bass-alter"));
        if (text.empty()) return;
        measure_->insert(direction_place(harmony), ChordSymbol{Rational(), staff_of(harmony.child_value("staff"), 1), text});
    }

    // A wedge's stop says nothing of its kind: it ends the open wedge of its number.
    void read_wedge(xml_node wedge, int staff, Rational at) {
        const std::string_view type = trim(wedge.attribute("type").as_string());
        const int number = parse_int(wedge.attribute("number").as_string()).value_or(1);
        if (type == "crescendo" || type == "diminuendo") {
            open_wedges_[number] = type == "crescendo";
            measure_->insert(at, Hairpin{Rational(), staff, type == "crescendo", false});
        } else if (type == "stop") {
            const auto open = open_wedges_.find(number);
            if (open == open_wedges_.end()) return;
            measure_->insert(at, Hairpin{Rational(), staff, open->second, true});
            open_wedges_.erase(open);
        }
    }

    static TempoMark read_metronome(xml_node metronome, int staff) {
        TempoMark mark;
        mark.staff = staff;
        int beat_units = 0;
        for (const xml_node child : metronome.children()) {
            const std::string_view name = child.name();
            if (name == "beat-unit") {
                if (++beat_units == 1) mark.beat_unit = trim(child.child_value());
            } else if (name == "beat-unit-dot" && beat_units == 1) {
                ++mark.beat_unit_dots;
            } else if (name == "per-minute") {
                mark.per_minute_text = text_of(child);
                mark.per_minute = first_number(mark.per_minute_text);
            }
        }
        return mark;
    }

    // A <sound tempo> completes the mark written with it, or stands for one.
    void read_sound(xml_node sound, int staff, TempoMark* mark, Rational at) {
        const std::optional<double> tempo = parse_number(sound.attribute("tempo").as_string());
        if (!tempo || *tempo <= 0) return;
        if (mark != nullptr) {
            mark->sound_tempo = tempo;
            return;
        }
        TempoMark implied;
        implied.staff = staff;
        implied.sound_tempo = tempo;
        measure_->insert(at, implied);
    }

    void read_barline(xml_node node) {
        const std::string_view location = trim(node.attribute("location").as_string());
        // A segno or coda printed at the bar line.
        for (const char* kind : {"segno", "coda"})
            if (node.child(kind))
                measure_->insert(location == "left" ? Rational() : cursor_, NavigationMark{Rational(), 1, kind});
        if (location == "middle") {
            // A bar line inside the measure, as at a section's end.
            Barline inner;
            if (node.child("bar-style")) inner.style = text_of(node.child("bar-style"));
            measure_->inner_barlines.push_back(InnerBarline{cursor_, std::move(inner)});
            return;
        }
        std::optional<Barline>& slot = location == "left" ? measure_->left_barline : measure_->right_barline;
        Barline barline = slot.value_or(Barline{});
        if (node.child("bar-style")) barline.style = text_of(node.child("bar-style"));
        if (const xml_node repeat = node.child("repeat")) {
            const std::string_view direction = trim(repeat.attribute("direction").as_string());
            if (direction == "forward") barline.repeat = RepeatDirection::start;
            if (direction == "backward") barline.repeat = RepeatDirection::end;
            if (const std::optional<int> times = parse_int(repeat.attribute("times").as_string()))
                barline.repeat_times = *times;
        }
        if (const xml_node ending = node.child("ending"))
            barline.ending = Ending{collapse(ending.attribute("number").as_string()),
                                    std::string(trim(ending.attribute("type").as_string()))};
        slot = std::move(barline);
    }

    // A direction moved past the measure's last note by its offset stands at
    // the measure's end, where the next measure's marks cannot pass it.
    static void bring_marks_within(Measure& measure) {
        const auto within = [&](auto& marks) {
            for (auto& mark : marks) mark.offset = std::min(mark.offset, measure.duration);
        };
        within(measure.tempos);
        within(measure.dynamics);
        within(measure.words);
        within(measure.hairpins);
        within(measure.pedals);
        within(measure.navigation_marks);
        within(measure.rehearsal_marks);
        within(measure.chord_symbols);
    }

    // Events voice by voice in order of first appearance, each voice in time
    // order; marks by offset. Both sorts keep the written order of equals.
    void put_in_walk_order(Measure& measure) {
        std::unordered_map<std::string_view, std::size_t> voice_rank;
        std::vector<std::size_t> rank(measure.events.size());
        for (std::size_t i = 0; i < measure.events.size(); ++i)
            rank[i] = voice_rank.emplace(measure.events[i].voice, voice_rank.size()).first->second;
        const auto before = [&](std::size_t a, std::size_t b) {
            if (rank[a] != rank[b]) return rank[a] < rank[b];
            return measure.events[a].offset < measure.events[b].offset;
        };
        std::vector<std::size_t> order(measure.events.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        // Most measures are written in walk order already.
        if (!std::is_sorted(order.begin(), order.end(), before)) {
            std::stable_sort(order.begin(), order.end(), before);
            std::vector<Event> events;
            std::vector<std::vector<SlurMark>> marks;
            events.reserve(order.size());
            marks.reserve(order.size());
            for (const std::size_t index : order) {
                events.push_back(std::move(measure.events[index]));
                marks.push_back(std::move(slur_marks_[index]));
            }
            measure.events = std::move(events);
            slur_marks_ = std::move(marks);
        }
        measure_slur_marks_.push_back(std::move(slur_marks_));
        slur_marks_.clear();
        std::stable_sort(measure.inner_barlines.begin(), measure.inner_barlines.end(),
                         [](const InnerBarline& a, const InnerBarline& b) { return a.offset < b.offset; });
    }

    // Each slur spans every event of its voice from its start to the stop of
    // the same number. A stop found in no voice's open slurs closes an open
    // slur of the same number in another voice (spanning just the two ends);
    // an end that finds no partner makes a slur of its one event.
    void link_slurs() {
        if (!any_slur_) return;
        struct Loose {
            EventPosition position;
            int number = 1;
            bool used = false;
        };
        std::vector<std::string> voice_order;
        std::map<std::string, std::vector<EventPosition>> by_voice;
        for (std::size_t m = 0; m < part_.measures.size(); ++m) {
            for (std::size_t e = 0; e < part_.measures[m].events.size(); ++e) {
                const std::string& voice = part_.measures[m].events[e].voice;
                if (!by_voice.count(voice)) voice_order.push_back(voice);
                by_voice[voice].push_back(EventPosition{m, e});
            }
        }
        std::vector<Loose> loose_starts, loose_stops;
        for (const std::string& voice : voice_order) {
            const std::vector<EventPosition>& sequence = by_voice[voice];
            std::map<int, std::size_t> open;
            for (std::size_t i = 0; i < sequence.size(); ++i) {
                const std::vector<SlurMark>& marks = measure_slur_marks_[sequence[i].measure][sequence[i].event];
                for (const SlurMark& mark : marks) {
                    if (mark.start) continue;
                    const auto start = open.find(mark.number);
                    if (start == open.end()) {
                        loose_stops.push_back(Loose{sequence[i], mark.number});
                        continue;
                    }
                    part_.slurs.push_back(Slur{mark.number, std::vector<EventPosition>(sequence.begin() + static_cast<std::ptrdiff_t>(start->second),
                                                                                  sequence.begin() + static_cast<std::ptrdiff_t>(i) + 1)});
                    open.erase(start);
                }
                for (const SlurMark& mark : marks) {
                    if (!mark.start) continue;
                    const auto [place, added] = open.emplace(mark.number, i);
                    if (!added) {
                        // Started again without a stop: the earlier start stays loose.
                        loose_starts.push_back(Loose{sequence[place->second], mark.number});
                        place->second = i;
                    }
                }
            }
            for (const auto& [number, index] : open) loose_starts.push_back(Loose{sequence[index], number});
        }
        // Pairing loose ends: each start takes the first unused stop of its
        // number after it. Starts come in order, so a stop passed over once
        // can never serve a later start, and each number needs one cursor.
        const auto by_position = [](const Loose& a, const Loose& b) { return a.position < b.position; };
        std::sort(loose_starts.begin(), loose_starts.end(), by_position);
        std::sort(loose_stops.begin(), loose_stops.end(), by_position);
        std::map<int, std::vector<Loose*>> stops_by_number;
        for (Loose& stop : loose_stops) stops_by_number[stop.number].push_back(&stop);
        std::map<int, std::size_t> next_stop;
        for (Loose& start : loose_starts) {
            std::vector<Loose*>& stops = stops_by_number[start.number];
            std::size_t& next = next_stop[start.number];
            while (next < stops.size() && !(start.position < stops[next]->position)) ++next;
            if (next < stops.size()) {
                stops[next]->used = true;
                ++next;
                part_.slurs.push_back(Slur{start.number, {start.position, stops[next - 1]->position}});
            } else {
                part_.slurs.push_back(Slur{start.number, {start.position}});
            }
        }
        for (const Loose& stop : loose_stops)
            if (!stop.used) part_.slurs.push_back(Slur{stop.number, {stop.position}});
        std::stable_sort(part_.slurs.begin(), part_.slurs.end(),
                         [](const Slur& a, const Slur& b) { return a.events.front() < b.events.front(); });
    }

    Part& part_;
    // MusicXML's default before any <divisions>: one division per quarter note.
    Rational divisions_ = 1;
    Measure* measure_ = nullptr;
    Rational cursor_;
    Rational furthest_;
    std::optional<std::size_t> chord_anchor_;  // the note that a <chord/> note joins
    std::map<int, Transposition> transpositions_in_force_;  // by staff; 0 for every staff of the part
    std::vector<std::vector<SlurMark>> slur_marks_;  // per event of the measure being read, in written order
    std::vector<std::vector<std::vector<SlurMark>>> measure_slur_marks_;  // per measure, per event in walk order
    bool any_slur_ = false;
    int mark_order_ = 0;                // dynamics and words of the measure, in file order
    std::map<int, bool> open_wedges_;   // by number: whether the open one is a crescendo
};

// --- The whole score -------------------------------------------------------------

std::vector<PartSource> part_sources(xml_node root, bool timewise) {
    std::vector<PartSource> sources;
    if (!timewise) {
        for (const xml_node part : root.children("part")) {
            PartSource source{std::string(trim(part.attribute("id").as_string())), {}};
            for (const xml_node measure : part.children("measure")) source.measures.push_back({measure, measure});
            sources.push_back(std::move(source));
        }
        return sources;
    }
    std::map<std::string, std::size_t> index_of;
    for (const xml_node measure : root.children("measure")) {
        for (const xml_node part : measure.children("part")) {
            const std::string id(trim(part.attribute("id").as_string()));
            auto [entry, added] = index_of.emplace(id, sources.size());
            if (added) sources.push_back(PartSource{id, {}});
            sources[entry->second].measures.push_back({measure, part});
        }
    }
    return sources;
}

std::string describe_part(const Part& part, std::size_t position) {
    if (!part.name.empty()) return "part " + part.name;
    if (!part.id.empty()) return "part " + part.id;
    return "part " + std::to_string(position + 1);
}

std::string describe_measure(const xml_node measure, std::size_t position) {
    const std::string_view number = trim(measure.attribute("number").as_string());
    if (!number.empty()) return "measure " + std::string(number);
    return "the measure at position " + std::to_string(position + 1);
}

}  // namespace

Score parse(std::string_view bytes) {
    if (trim(bytes).empty()) throw std::runtime_error("the file is empty");
    pugi::xml_document document;
    // pugixml never reads a DTD or resolves an external entity: only the five
    // predefined entities and character references are expanded.
    const pugi::xml_parse_result parsed =
        document.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_auto);
    if (!parsed) {
        throw std::runtime_error(std::string("it is not well-formed XML (") + parsed.description() + " at byte " +
                                 std::to_string(parsed.offset) + ")");
    }
    const xml_node root = document.document_element();
    const std::string_view root_name = root.name();
    if (root_name == "opus") throw std::runtime_error("it is a MusicXML opus, a list of scores, not a score itself");
    if (root_name != "score-partwise" && root_name != "score-timewise")
        throw std::runtime_error("it is not a MusicXML score (its content is <" + std::string(root_name) + ">)");

    Score score;
    score.metadata = read_metadata(root);
    const std::vector<ScorePart> list = read_part_list(root);
    const std::vector<PartSource> sources = part_sources(root, root_name == "score-timewise");

    // Each part takes the part-list entry of its id; a part without one takes
    // the entry at its own position when no other part claims that entry.
    std::vector<std::optional<std::size_t>> entry_of(sources.size());
    std::vector<bool> claimed(list.size(), false);
    for (std::size_t s = 0; s < sources.size(); ++s) {
        for (std::size_t l = 0; l < list.size(); ++l) {
            if (!claimed[l] && !sources[s].id.empty() && list[l].id == sources[s].id) {
                entry_of[s] = l;
                claimed[l] = true;
                break;
            }
        }
    }
    for (std::size_t s = 0; s < sources.size(); ++s) {
        if (!entry_of[s] && s < list.size() && !claimed[s]) {
            entry_of[s] = s;
            claimed[s] = true;
        }
    }
    // Score order: the part list's order, then parts it does not list.
    std::vector<std::size_t> order(sources.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return entry_of[a].value_or(list.size()) < entry_of[b].value_or(list.size());
    });

    for (const std::size_t s : order) {
        const PartSource& source = sources[s];
        Part part;
        part.id = source.id;
        bool midi_unpitched = false;
        if (entry_of[s]) {
            const ScorePart& entry = list[*entry_of[s]];
            if (part.id.empty()) part.id = entry.id;
            part.name = entry.name;
            part.abbreviation = entry.abbreviation;
            part.instruments = entry.instruments;
            midi_unpitched = entry.midi_unpitched;
        }
        PartReader reader(part);
        for (std::size_t m = 0; m < source.measures.size(); ++m) {
            stop_point();
            try {
                reader.read_measure(source.measures[m]);
            } catch (const std::bad_alloc&) {
                throw;
            } catch (const std::exception& error) {
                throw std::runtime_error("in " + describe_measure(source.measures[m].measure, m) + " of " +
                                         describe_part(part, score.parts.size()) + ", " + error.what());
            }
        }
        reader.finish(midi_unpitched);
        score.parts.push_back(std::move(part));
    }
    return score;
}

}  // namespace notation::musicxml
