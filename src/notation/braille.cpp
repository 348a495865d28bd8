#include "notation/braille.hpp"

#include "notation/braille_cells.hpp"
#include "notation/braille_layout.hpp"
#include "notation/braille_literary.hpp"
#include "notation/braille_measure.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <limits>
#include <map>
#include <utility>

namespace notation::braille {

namespace {

void check(const Options& options) {
    if (options.max_line_length < minimum_line_length) {
        throw BrailleError("A braille line must be at least " + std::to_string(minimum_line_length) +
                           " cells long; " + std::to_string(options.max_line_length) + " was asked for.");
    }
}

bool same_key(const KeySignature& a, const KeySignature& b) {
    return a.fifths == b.fifths && a.alterations == b.alterations;
}

bool same_time(const TimeSignature& a, const TimeSignature& b) {
    return a.text() == b.text() && a.symbol == b.symbol;
}

// --- What stands at a measure's start --------------------------------------------

const KeySignature* key_at_start(const Measure& measure, int staff) {
    const KeySignature* found = nullptr;
    for (const KeySignature& key : measure.key_signatures)
        if (key.offset <= Rational() && (key.staff == 0 || key.staff == staff)) found = &key;
    return found;
}

const TimeSignature* time_at_start(const Measure& measure) {
    for (const TimeSignature& time : measure.time_signatures)
        if (time.offset <= Rational()) return &time;
    return nullptr;
}

const Clef* clef_at_start(const Measure& measure, int staff) {
    const Clef* found = nullptr;
    for (const Clef& clef : measure.clefs)
        if (clef.offset <= Rational() && clef.staff == staff) found = &clef;
    return found;
}

// Whether words begin with a tempo term ("Andante maestoso", "Tempo di valse").
// Words at the first note that are not a tempo indication ("dolce", "legato")
// belong to the music, not the heading.
// The words of a text in lower case (ASCII letters), split at blanks and punctuation.
std::vector<std::string> lower_words(const std::string& text) {
    std::vector<std::string> words(1);
    for (const char c : text) {
        if (c == ' ' || c == ',' || c == '.' || c == '(' || c == ')' || c == '-') {
            if (!words.back().empty()) words.emplace_back();
            continue;
        }
        words.back() += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    if (words.back().empty()) words.pop_back();
    return words;
}

bool is_tempo_term(const std::string& text) {
    static const std::vector<std::string_view> terms = {
        "adagietto", "adagio", "allegretto", "allegro", "andante", "andantino", "animato", "grave", "larghetto",
        "largo", "lento", "moderato", "prestissimo", "presto", "tempo", "vivace", "vivacissimo", "vivo",
        "langsam", "lebhaft", "massig", "mässig", "schnell", "ruhig", "bewegt", "lent", "modéré", "modere", "vif",
        "anime", "animé", "lively", "slowly", "slow", "moderately", "fast", "quickly", "briskly", "gently",
        "brightly"};
    const std::vector<std::string> words = lower_words(text);
    return !words.empty() && std::find(terms.begin(), terms.end(), words.front()) != terms.end();
}

// Whether words tell the player how to play ("pizz.", "con sordino", "solo"):
// printed above the first note too, they belong to the music, not to the
// heading's tempo.
bool is_playing_instruction(const std::string& text) {
    static const std::vector<std::string_view> terms = {
        "pizz", "pizzicato", "arco", "solo", "soli", "tutti", "div", "divisi", "unis", "sord", "sordino",
        "sordini", "sourdine", "dämpfer", "mute", "muted", "open", "legno", "sul", "loco", "trem", "tremolo",
        "gliss", "harm", "simile", "sim", "8va", "8vb", "15ma", "a2", "ped", "corda", "corde"};
    for (const std::string& word : lower_words(text))
        if (std::find(terms.begin(), terms.end(), word) != terms.end()) return true;
    return false;
}

bool is_tempo_indication(const Words& words) { return words.with_tempo || is_tempo_term(words.text); }

// Print capitalises a tempo or character heading ("Con brio", "Grazioso");
// words of expression ("dolce", "legato", "rush!") are in small letters.
bool starts_with_capital(const std::string& text) {
    const Cells characters = from_utf8(text);
    return !characters.empty() && u_isupper(static_cast<UChar32>(characters.front())) != 0;
}

// The words already end with punctuation of their own ("Andante (con moto)").
bool ends_with_punctuation(const std::string& text) {
    Cells characters = from_utf8(text);
    while (!characters.empty() && u_isUWhiteSpace(static_cast<UChar32>(characters.back())) != 0) characters.pop_back();
    return !characters.empty() && u_ispunct(static_cast<UChar32>(characters.back())) != 0;
}

// What the heading shows, so that the music does not say it again.
struct Heading {
    std::optional<KeySignature> key;
    std::optional<TimeSignature> time;
    const Words* words = nullptr;       // the tempo words
    const TempoMark* tempo = nullptr;   // the metronome mark
};

Heading heading_of(const Part& part) {
    Heading heading;
    if (part.measures.empty()) return heading;
    const Measure& first = part.measures.front();
    if (const KeySignature* key = key_at_start(first, 1)) heading.key = *key;
    if (const TimeSignature* time = time_at_start(first)) heading.time = *time;
    for (const Words& words : first.words) {
        if (words.offset <= Rational() && is_tempo_indication(words)) {
            heading.words = &words;
            break;
        }
    }
    // Without a tempo term or mark, the capitalised words printed above the
    // first staff at the first note ("Con brio", "Grazioso") are the piece's
    // tempo or character, as a transcriber's heading shows them. Words of
    // expression ("dolce", "(marc.)", "rush!") stay at their note.
    for (const Words& words : first.words) {
        if (heading.words != nullptr) break;
        if (words.offset <= Rational() && words.above && words.staff <= 1 && !is_playing_instruction(words.text) &&
            starts_with_capital(words.text) && !expression_text(words.text).punctuated)
            heading.words = &words;
    }
    for (const TempoMark& tempo : first.tempos) {
        if (tempo.offset <= Rational() && !metronome_sign(tempo).empty()) {
            heading.tempo = &tempo;
            break;
        }
    }
    return heading;
}

std::vector<Line> musical_heading(const Heading& heading, std::size_t width) {
    Cells text;
    std::string meaning;
    const auto add = [&](const Cells& cells, const std::string& words) {
        if (cells.empty()) return;
        if (!text.empty()) text += blank_cell;
        text += cells;
        meaning += (meaning.empty() ? "" : "; ") + words;
    };
    if (heading.words != nullptr) {
        // The tempo words end with a full stop, as transcribers write them,
        // unless they end with punctuation of their own.
        Cells words = literary_braille(heading.words->text, "tempo words");
        if (!words.empty() && !ends_with_punctuation(heading.words->text)) words += dots("256");
        add(words, "tempo: " + heading.words->text);
    }
    if (heading.tempo != nullptr) add(metronome_sign(*heading.tempo), metronome_words(*heading.tempo));
    Cells signatures;
    std::string signature_words;
    if (heading.key) {
        signatures += key_signature_sign(*heading.key, nullptr);
        if (!signatures.empty()) signature_words = key_signature_words(*heading.key, nullptr);
    }
    if (heading.time) {
        const Cells time = time_signature_sign(*heading.time);
        if (!time.empty()) {
            signatures += time;
            signature_words += (signature_words.empty() ? "" : "; ") + time_signature_words(*heading.time);
        }
    }
    add(signatures, signature_words);
    if (text.empty()) return {};
    return centred_lines(text, meaning, width);
}

// --- Signs of the part that the measure translator places ------------------------

std::string dynamic_words(const std::string& value) {
    static const std::map<std::string, std::string> names = {
        {"ppp", "pianississimo"}, {"pp", "pianissimo"}, {"p", "piano"},      {"mp", "mezzo-piano"},
        {"mf", "mezzo-forte"},    {"f", "forte"},       {"ff", "fortissimo"}, {"fff", "fortississimo"},
        {"sf", "sforzando"},      {"sfz", "sforzando"}, {"sffz", "sforzando"}, {"fz", "forzando"},
        {"fp", "forte-piano"},    {"sfp", "sforzando-piano"}, {"rf", "rinforzando"}, {"rfz", "rinforzando"},
        {"n", "niente"},          {"pf", "poco forte"}};
    const auto found = names.find(value);
    return "dynamic: " + value + (found != names.end() ? " (" + found->second + ")" : "");
}

std::optional<Anchored> word_sign(Rational offset, const std::string& text, const std::string& meaning, int order) {
    const ExpressionText expression = expression_text(text);
    if (expression.cells.empty()) return std::nullopt;
    constexpr char32_t word_sign_cell = dots("345");
    std::vector<Cells> words;
    Cells word;
    for (const char32_t cell : expression.cells) {
        if (cell == blank_cell) {
            words.push_back(std::move(word));
            word.clear();
        } else {
            word += cell;
        }
    }
    words.push_back(std::move(word));
    Anchored item;
    item.offset = offset;
    item.order = order;
    if (words.size() == 1 && !expression.punctuated) {
        Sign sign{word_sign_cell + words.front(), meaning, true};
        sign.expression = true;
        item.signs.push_back(std::move(sign));
        return item;
    }
    // Several words, or words with punctuation that could be read as music,
    // are enclosed in word signs and stand between blanks.
    item.placement = Placement::spaced;
    for (std::size_t i = 0; i < words.size(); ++i) {
        Cells cells = i == 0 ? word_sign_cell + words[i] : words[i];
        if (i + 1 == words.size()) cells += word_sign_cell;
        item.signs.push_back({cells, i == 0 ? meaning : std::string(), i + 1 == words.size()});
    }
    return item;
}

// A hairpin's start (joined to the note it begins at) or end (after the last
// note under it).
Anchored hairpin_sign(const Hairpin& hairpin) {
    Anchored item;
    item.offset = hairpin.offset;
    const char32_t kind = hairpin.end ? (hairpin.crescendo ? dots("25") : dots("256"))
                                      : (hairpin.crescendo ? dots("14") : dots("145"));
    const std::string words = std::string(hairpin.crescendo ? "crescendo" : "diminuendo") +
                              (hairpin.end ? " hairpin ends" : " hairpin begins");
    Sign sign{{dots("345"), kind}, words, true};
    sign.expression = true;
    item.signs.push_back(std::move(sign));
    item.placement = hairpin.end ? Placement::closing : Placement::joined;
    // It starts after the dynamic or words printed at its first note ("p <").
    if (!hairpin.end) item.order = std::numeric_limits<int>::max();
    return item;
}

// Pedal marks follow the note at which print shows them; a change releases
// and presses again.
std::optional<Anchored> pedal_sign(const Pedal& pedal) {
    const Cells down{dots("126"), dots("14")};
    const Cells up = dots("456") + down;
    Anchored item;
    item.offset = pedal.offset;
    item.placement = Placement::after;
    if (pedal.type == "start") item.signs.push_back({down, "pedal down"});
    else if (pedal.type == "stop") item.signs.push_back({up, "pedal up"});
    else if (pedal.type == "change") item.signs.push_back({up + down, "pedal up and down again (pedal change)"});
    else return std::nullopt;
    return item;
}

// Segno and coda stand alone between blanks before the note where print shows them.
Anchored navigation_sign(const NavigationMark& mark) {
    Anchored item;
    item.offset = mark.offset;
    item.placement = Placement::spaced;
    if (mark.kind == "coda") item.signs.push_back({{dots("5"), dots("346")}, "coda sign"});
    else item.signs.push_back({Cells(1, dots("346")), "segno (the sign D.S. returns to)"});
    return item;
}

// A rehearsal mark: its letters or numbers in literary braille, enclosed in
// word signs and alone between blanks before the note where print shows it.
std::optional<Anchored> rehearsal_sign(const RehearsalMark& mark) {
    const Cells text = literary_braille_lenient(mark.text);
    if (text.empty()) return std::nullopt;
    constexpr char32_t word_sign_cell = dots("345");
    Anchored item;
    item.offset = mark.offset;
    item.placement = Placement::spaced;
    item.signs.push_back({word_sign_cell + text + word_sign_cell, "rehearsal mark " + mark.text, true});
    return item;
}

// The expressions and marks of a measure that stand at its notes, on the
// staves `on_staff` accepts; `skip` is words the heading shows.
template <class OnStaff, class Skip>
void add_marks(const Measure& measure, OnStaff on_staff, Skip skip, std::vector<Anchored>& anchored) {
    for (const Dynamic& dynamic : measure.dynamics) {
        if (!on_staff(dynamic.staff)) continue;
        if (std::optional<Anchored> item = word_sign(dynamic.offset, dynamic.value, dynamic_words(dynamic.value), dynamic.order))
            anchored.push_back(std::move(*item));
    }
    for (const Words& words : measure.words) {
        if (!on_staff(words.staff) || skip(words)) continue;
        if (std::optional<Anchored> item = word_sign(words.offset, words.text, "words: " + words.text, words.order))
            anchored.push_back(std::move(*item));
    }
    for (const Hairpin& hairpin : measure.hairpins)
        if (on_staff(hairpin.staff)) anchored.push_back(hairpin_sign(hairpin));
    for (const Pedal& pedal : measure.pedals)
        if (on_staff(pedal.staff))
            if (std::optional<Anchored> item = pedal_sign(pedal)) anchored.push_back(std::move(*item));
    for (const NavigationMark& mark : measure.navigation_marks)
        if (on_staff(mark.staff)) anchored.push_back(navigation_sign(mark));
    for (const RehearsalMark& mark : measure.rehearsal_marks)
        if (on_staff(mark.staff))
            if (std::optional<Anchored> item = rehearsal_sign(mark)) anchored.push_back(std::move(*item));
}

// What the print shows in a measure on `staff` (0: every staff) that braille
// does not write here: two measures that differ only in it are still two
// different measures, never a measure repeat.
std::string unwritten_print(const Measure& measure, int staff) {
    std::string text;
    for (std::size_t e = 0; e < measure.events.size(); ++e) {
        if (staff != 0 && measure.events[e].staff != staff) continue;
        for (const std::string& mark : measure.events[e].technical) text += std::to_string(e) + " " + mark + ";";
    }
    for (const ChordSymbol& symbol : measure.chord_symbols)
        if (staff == 0 || symbol.staff == staff)
            text += std::to_string(symbol.offset.numerator()) + "/" + std::to_string(symbol.offset.denominator()) +
                    " " + symbol.text + ";";
    return text;
}

// The kinds of print marks the score uses that braille does not write here,
// in the order they first appear: "string numbers", "bend marks", "chord
// symbols", …
std::vector<std::string> unwritten_kinds(const Score& score) {
    std::vector<std::string> kinds;
    const auto add = [&](std::string kind) {
        if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.push_back(std::move(kind));
    };
    for (const Part& part : score.parts) {
        for (const Measure& measure : part.measures) {
            for (const Event& event : measure.events) {
                for (const std::string& mark : event.technical) {
                    // The kind without the printed text: "string: 2" is a string number.
                    const std::string kind = mark.substr(0, mark.find(':'));
                    add(kind + (kind == "string" || kind == "fret" ? " numbers" : " marks"));
                }
            }
            if (!measure.chord_symbols.empty()) add("chord symbols");
        }
    }
    return kinds;
}

// A transcriber's note at the head of the music, wrapped into lines of
// `width` cells; its run-over lines begin in the third cell.
std::vector<Line> note_lines(const std::string& text, std::size_t width) {
    std::vector<Line> lines(1);
    std::size_t used = 0;
    for (const Unit& unit : transcriber_note(text)) {
        Cells cells = cells_of(unit.signs);
        std::string meaning = unit.signs.empty() ? std::string() : unit.signs.front().meaning;
        if (used > 0 && used + 1 + cells.size() > width) {
            lines.push_back({blank_sign(2)});
            used = 2;
        } else if (used > 0) {
            lines.back().push_back(blank_sign());
            ++used;
        }
        // A word longer than a line (on a very narrow line) runs over.
        while (used + cells.size() > width && used < width) {
            lines.back().push_back({cells.substr(0, width - used), meaning});
            cells.erase(0, width - used);
            meaning.clear();
            lines.push_back({blank_sign(2)});
            used = 2;
        }
        lines.back().push_back({cells, meaning});
        used += cells.size();
    }
    return lines;
}

// The transcriber's note that names what the print shows and this braille
// leaves out; none when the score shows nothing of the kind.
std::vector<Line> unwritten_note(const Score& score, std::size_t width) {
    const std::vector<std::string> kinds = unwritten_kinds(score);
    if (kinds.empty()) return {};
    std::string list;
    for (std::size_t i = 0; i < kinds.size(); ++i)
        list += (i == 0 ? "" : i + 1 == kinds.size() ? " and " : ", ") + kinds[i];
    return note_lines("The print's " + list + " are not written in this braille.", width);
}

// In place order; dynamics and words at one place in their printed order.
void sort_anchored(std::vector<Anchored>& anchored) {
    std::stable_sort(anchored.begin(), anchored.end(), [](const Anchored& a, const Anchored& b) {
        if (a.offset != b.offset) return a.offset < b.offset;
        return a.order < b.order;
    });
}

std::vector<Sign> start_signs(const Measure& measure) {
    std::vector<Sign> signs;
    if (!measure.left_barline) return signs;
    const Barline& barline = *measure.left_barline;
    if (barline.repeat == RepeatDirection::start) signs.push_back({{dots("126"), dots("2356")}, "start repeat"});
    if (barline.ending && barline.ending->type == "start") {
        Cells cells;
        std::string numbers;
        std::string digits;
        for (const char c : barline.ending->number + ",") {
            if (c >= '0' && c <= '9') {
                digits += c;
                continue;
            }
            if (digits.empty() || digits.size() > 6) {
                digits.clear();
                continue;
            }
            cells += number_sign + lower_digits(std::stoull(digits));
            numbers += (numbers.empty() ? "" : " and ") + digits;
            digits.clear();
        }
        if (!cells.empty()) signs.push_back({cells, "ending " + numbers, true});
    }
    return signs;
}

std::vector<Sign> end_signs(const Measure& measure) {
    if (!measure.right_barline) return {};
    const Barline& barline = *measure.right_barline;
    if (barline.repeat == RepeatDirection::end) return {{{dots("126"), dots("23")}, "end repeat"}};
    return bar_line_signs(barline);
}

// The double and final bars inside the measure, as section signs before the
// note that follows each.
void add_inner_barlines(const Measure& measure, std::vector<Anchored>& anchored) {
    for (const InnerBarline& inner : measure.inner_barlines) {
        std::vector<Sign> signs = bar_line_signs(inner.barline);
        if (signs.empty()) continue;
        anchored.push_back(Anchored{inner.offset, std::move(signs), Placement::section, std::nullopt});
    }
}

// The changes of key (on `staff` or every staff) and time inside the measure,
// each alone between blanks before the note where it takes effect; each key
// change cancels what the key before it had, from `key` at the measure's start.
void add_signature_changes(const Measure& measure, int staff, KeySignature key, std::vector<Anchored>& anchored) {
    for (const KeySignature& change : measure.key_signatures) {
        if (change.offset <= Rational() || !(change.staff == 0 || change.staff == staff)) continue;
        Anchored item{change.offset, {}, Placement::spaced, change};
        const Cells cells = key_signature_sign(change, &key);
        if (!cells.empty()) item.signs.push_back({cells, key_signature_words(change, &key)});
        anchored.push_back(std::move(item));
        key = change;
    }
    for (const TimeSignature& change : measure.time_signatures) {
        if (change.offset <= Rational()) continue;
        const Cells cells = time_signature_sign(change);
        if (!cells.empty())
            anchored.push_back({change.offset, {{cells, time_signature_words(change)}}, Placement::spaced, std::nullopt});
    }
}

constexpr char32_t measure_repeat_cell = dots("2356");

// The cells of a measure's units as they stand at the start of a line: two
// measures with the same cells read the same wherever they stand.
Cells line_start_cells(const std::vector<Unit>& units) {
    Cells cells;
    bool pending = true;
    for (const Unit& unit : units) {
        cells += cells_of(space_signs(unit));
        cells += cells_of(pending ? unit.first_signs : unit.signs);
        if (unit.has_note) pending = false;
    }
    return cells;
}

// Doubles the signs of runs of four or more: the first of the run doubled,
// the last written once, the ones between left out. `units` are the units of
// one staff in order; a unit that holds no note, or belongs to a second voice,
// ends every run, except that a run of articulations goes on across rests.
void double_runs(const std::vector<Unit*>& units) {
    const auto find = [](std::vector<Sign>& signs, std::string_view key) {
        return std::find_if(signs.begin(), signs.end(), [&](const Sign& sign) { return sign.doubling == key; });
    };
    const auto close = [&](std::vector<Unit*>& run, std::string_view key) {
        if (run.size() >= 4) {
            for (std::vector<Sign>* signs : {&run.front()->signs, &run.front()->first_signs}) {
                const auto sign = find(*signs, key);
                if (sign == signs->end()) continue;
                sign->cells += sign->cells;
                sign->meaning += " (doubled: for every note until it is written once more)";
            }
            for (std::size_t i = 1; i + 1 < run.size(); ++i)
                for (std::vector<Sign>* signs : {&run[i]->signs, &run[i]->first_signs})
                    if (const auto sign = find(*signs, key); sign != signs->end()) signs->erase(sign);
        }
        run.clear();
    };
    std::map<std::string_view, std::vector<Unit*>> runs;  // by articulation, and "triplet" for triplet groups
    for (Unit* unit : units) {
        const bool breaks = !unit->event || unit->layer > 0;
        std::vector<std::string_view> keys;
        for (const Sign& sign : unit->signs)
            if (!sign.doubling.empty()) keys.push_back(sign.doubling);
        for (auto& [key, run] : runs) {
            const bool present = std::find(keys.begin(), keys.end(), key) != keys.end();
            if (key == "triplet") {
                // A group's later notes carry no sign but keep the run going.
                if (breaks || !unit->triplet) close(run, key);
                continue;
            }
            // A rest neither ends a run of articulations nor counts in it.
            if (unit->rest && !breaks) continue;
            if (breaks || !unit->has_note || !present) close(run, key);
        }
        if (breaks) continue;
        for (const std::string_view key : keys) {
            if (key != "triplet" && !unit->has_note) continue;
            runs[key].push_back(unit);
        }
    }
    for (auto& [key, run] : runs) close(run, key);
}

Sign clef_sign(const Clef* clef) {
    const std::string sign = clef != nullptr ? clef->sign : "G";
    const int line = clef != nullptr && clef->line ? *clef->line : (sign == "F" ? 4 : sign == "C" ? 3 : 2);
    constexpr char32_t word = dots("345");
    std::string name = clef != nullptr ? clef->kind() + " clef" : "treble clef";
    if (sign == "F") {
        Cells cells{word, dots("3456")};
        if (line != 4) cells += octave_mark(line);
        cells += dots("123");
        return {cells, name, true};
    }
    if (sign == "C") {
        Cells cells{word, dots("346")};
        if (line != 3) cells += octave_mark(line);
        cells += dots("123");
        return {cells, name, true};
    }
    Cells cells{word, dots("34")};
    if (sign == "G" && line != 2) cells += octave_mark(line);
    cells += dots("123");
    return {cells, sign == "G" ? name : "treble clef", true};
}

ChordDirection direction_of_clef(const Clef* clef) {
    return clef != nullptr && clef->sign == "F" ? ChordDirection::upward : ChordDirection::downward;
}

// One direction for a whole staff, so that a clef change never turns the
// intervals round without a sign: that of the clef most of the staff's notes
// stand in (of the first clef when as many stand in each kind).
ChordDirection direction_of_staff(const Part& part, int staff) {
    const Clef* clef = nullptr;
    const Clef* first = nullptr;
    long upward = 0;
    long downward = 0;
    for (const Measure& measure : part.measures) {
        const Clef* at_start = clef;
        for (const Event& event : measure.events) {
            if (event.tones.empty() || event.staff != staff) continue;
            const Clef* in_force = at_start;
            for (const Clef& change : measure.clefs)
                if (change.staff == staff && change.offset <= event.offset) in_force = &change;
            if (first == nullptr) first = in_force;
            ++(direction_of_clef(in_force) == ChordDirection::upward ? upward : downward);
        }
        for (const Clef& change : measure.clefs)
            if (change.staff == staff) clef = &change;
    }
    if (upward != downward) return upward > downward ? ChordDirection::upward : ChordDirection::downward;
    return direction_of_clef(first);
}

// The beat a group of short values may not share with a true eighth or a
// rest after a note: three of the lower value in compound time (6/8, 9/8,
// 12/8, 3/8, 6/4), else the lower value; a quarter note when no single
// signature says.
Rational beat_of(const std::optional<TimeSignature>& time) {
    if (!time || time->components.size() != 1) return Rational(1);
    const TimeComponent& component = time->components.front();
    if (component.beat_type <= 0 || component.beats.empty()) return Rational(1);
    const Rational unit(4, component.beat_type);
    const int beats = component.beats.front();
    const bool compound = component.beats.size() == 1 && beats % 3 == 0 && (beats > 3 || component.beat_type >= 8);
    return compound ? unit * 3 : unit;
}

std::string place_of(const Part& part, const Measure& measure) {
    std::string place = "Measure " + (measure.number_text.empty() ? std::to_string(measure.number) : measure.number_text);
    if (!part.name.empty()) place += " of the part " + part.name;
    return place;
}

int staff_count_of(const Part& part) {
    int count = std::max(1, part.staff_count);
    for (const Measure& measure : part.measures)
        for (const Event& event : measure.events) count = std::max(count, event.staff);
    return count;
}

// The part's music laid out, after a heading that showed `shown`.
std::vector<Line> part_lines(const Part& part, const Options& options, const Heading& shown,
                             std::vector<std::string>& unwritten) {
    const int staves = staff_count_of(part);
    const bool single = staves == 1;
    const std::vector<std::vector<SlurMarks>> slurs = slur_marks(part);
    std::vector<StaffState> states(static_cast<std::size_t>(staves));
    for (int staff = 1; staff <= staves; ++staff)
        states[static_cast<std::size_t>(staff - 1)].direction = staff_chord_direction(part, staff);
    std::optional<TimeSignature> time;
    std::vector<std::vector<MeasureBlock>> columns;
    // Per staff: the cells of the last measure written out, which a measure
    // repeat may stand for; empty where none may.
    std::vector<Cells> repeatable(static_cast<std::size_t>(staves));
    // Per staff: what the print of that measure shows that braille leaves out.
    std::vector<std::string> repeatable_print(static_cast<std::size_t>(staves));
    // Per column: which staves write a measure repeat there.
    std::vector<std::vector<bool>> repeats;
    for (std::size_t m = 0; m < part.measures.size(); ++m) {
        const Measure& measure = part.measures[m];
        const TimeSignature* new_time = time_at_start(measure);
        const bool time_written = new_time != nullptr && (m == 0 ? !(shown.time && same_time(*shown.time, *new_time))
                                                                 : !(time && same_time(*time, *new_time)));
        if (new_time != nullptr) time = *new_time;
        std::vector<MeasureBlock> blocks;
        for (int staff = 1; staff <= staves; ++staff) {
            StaffState& state = states[static_cast<std::size_t>(staff - 1)];
            if (new_time != nullptr) state.bar = new_time->bar_duration();

            // Signs that stand alone before the measure.
            std::vector<Unit> prelude;
            Unit signatures;
            if (const KeySignature* key = key_at_start(measure, staff)) {
                const bool written = m == 0 ? !(shown.key && same_key(*shown.key, *key)) : !same_key(state.key, *key);
                if (written) {
                    const KeySignature* previous = m == 0 ? nullptr : &state.key;
                    const Cells cells = key_signature_sign(*key, previous);
                    if (!cells.empty()) signatures.signs.push_back({cells, key_signature_words(*key, previous)});
                }
                state.key = *key;
            }
            if (time_written) {
                const Cells cells = time_signature_sign(*new_time);
                if (!cells.empty()) signatures.signs.push_back({cells, time_signature_words(*new_time)});
            }
            if (!signatures.signs.empty()) prelude.push_back(std::move(signatures));
            // The first measure's signatures open the piece (the heading's
            // place); they do not keep the next measure from repeating it.
            const std::size_t opening_signatures = m == 0 ? prelude.size() : 0;
            MeasureContext context;
            context.staff = single ? 0 : staff;
            context.slurs = slurs[m];
            context.start_signs = start_signs(measure);
            context.end_signs = end_signs(measure);
            context.rest_when_empty = !single;
            context.group_short_values = options.group_short_values;
            context.beat = beat_of(time);
            std::vector<std::string> unwritable;
            context.unwritten = &unwritable;
            add_inner_barlines(measure, context.anchored);
            const auto on_staff = [&](int mark_staff) { return single || mark_staff == staff || mark_staff == 0; };
            // The heading's tempo words and metronome mark are not said again,
            // in this part or in the others that repeat them.
            const auto in_heading = [&](Rational offset) { return m == 0 && offset <= Rational(); };
            for (const TempoMark& tempo : measure.tempos) {
                if (!on_staff(tempo.staff)) continue;
                if (shown.tempo != nullptr && in_heading(tempo.offset) &&
                    metronome_sign(tempo) == metronome_sign(*shown.tempo))
                    continue;
                const Cells cells = metronome_sign(tempo);
                if (cells.empty()) continue;
                if (tempo.offset <= Rational()) {
                    Unit unit;
                    unit.signs = {{cells, metronome_words(tempo)}};
                    prelude.push_back(std::move(unit));
                } else {
                    context.anchored.push_back(
                        {tempo.offset, {{cells, metronome_words(tempo)}}, Placement::spaced, std::nullopt});
                }
            }
            add_signature_changes(measure, staff, state.key, context.anchored);
            add_marks(measure, on_staff, [&](const Words& words) {
                return shown.words != nullptr && in_heading(words.offset) && words.text == shown.words->text;
            }, context.anchored);
            sort_anchored(context.anchored);
            for (Unit& unit : prelude) {
                unit.first_signs = unit.signs;
                unit.space_before = true;
            }
            // Bar over bar, every measure's first note takes an octave mark;
            // so does the first note after a signature or a repeat or ending sign.
            if (!single || !prelude.empty() || !context.start_signs.empty()) state.force_octave = true;
            std::vector<Unit> units;
            // A measure whose times overflow is a transcriber's note in its
            // place; the rest of the part is still written. (A value braille
            // cannot write is a note in that value's place alone.)
            try {
                units = translate_staff_measure(measure, context, state);
            } catch (const RationalOverflow& overflow) {
                unwritten.push_back(place_of(part, measure) + " cannot be written in braille music: " + overflow.what());
                units = transcriber_note("this measure cannot be written in braille music.");
                state.force_octave = true;
                for (const KeySignature& key : measure.key_signatures)
                    if (key.staff == 0 || key.staff == staff) state.key = key;
            }
            for (const std::string& what : unwritable)
                unwritten.push_back(place_of(part, measure) + " has " + what + ", which braille music cannot write.");
            if (!context.end_signs.empty()) state.force_octave = true;
            // A measure the same as the one before it, in the same key and
            // time and without bar-line signs of its own, is the measure repeat.
            bool repeat = false;
            if (options.measure_repeats) {
                Cells& last = repeatable[static_cast<std::size_t>(staff - 1)];
                const auto inside = [](const auto& mark) { return mark.offset > Rational(); };
                const bool changes_inside =
                    std::any_of(measure.key_signatures.begin(), measure.key_signatures.end(), inside) ||
                    std::any_of(measure.time_signatures.begin(), measure.time_signatures.end(), inside);
                const bool plain =
                    prelude.size() == opening_signatures && !changes_inside && context.start_signs.empty() &&
                    context.end_signs.empty() &&
                    std::any_of(units.begin(), units.end(), [](const Unit& unit) { return unit.has_note; });
                const Cells cells = plain ? line_start_cells(units) : Cells();
                std::string print = unwritten_print(measure, context.staff);
                std::string& last_print = repeatable_print[static_cast<std::size_t>(staff - 1)];
                repeat = plain && !last.empty() && cells == last && print == last_print;
                last = cells;
                last_print = std::move(print);
                if (repeats.size() <= m) repeats.resize(m + 1, std::vector<bool>(static_cast<std::size_t>(staves)));
                repeats[m][static_cast<std::size_t>(staff - 1)] = repeat;
            }
            if (repeat) {
                Unit unit;
                unit.signs = {{Cells(1, measure_repeat_cell), "measure repeat: the measure before is played again"}};
                unit.first_signs = unit.signs;
                units = {std::move(unit)};
                // The repeat stands for the measure, so the note after it
                // counts its octave from the repeated measure's last note, as
                // the manual writes it: no mark of its own.
            }
            if (!prelude.empty() && !units.empty()) units.front().space_before = true;
            MeasureBlock block;
            block.number = measure.number;
            block.units = std::move(prelude);
            block.units.insert(block.units.end(), units.begin(), units.end());
            blocks.push_back(std::move(block));
        }
        // A time change inside the measure rules the measures after it.
        for (const TimeSignature& change : measure.time_signatures) {
            if (change.offset <= Rational()) continue;
            time = change;
            for (StaffState& state : states) state.bar = change.bar_duration();
        }
        columns.push_back(std::move(blocks));
    }
    if (options.double_signs) {
        for (int staff = 0; staff < staves; ++staff) {
            std::vector<Unit*> units;
            for (std::vector<MeasureBlock>& column : columns)
                for (Unit& unit : column[static_cast<std::size_t>(staff)].units) units.push_back(&unit);
            double_runs(units);
        }
    }
    const LayoutOptions layout{static_cast<std::size_t>(options.max_line_length), options.show_first_measure_number};
    if (single) {
        std::vector<MeasureBlock> blocks;
        std::uint64_t repeated = 0;  // measure repeats in a row so far
        for (std::size_t m = 0; m < columns.size(); ++m) {
            repeated = m < repeats.size() && repeats[m][0] ? repeated + 1 : 0;
            // Three or more repeats in a row are one sign with their count.
            if (repeated >= 3) {
                if (repeated == 3) blocks.pop_back();
                Unit& unit = blocks.back().units.front();
                unit.signs = {{Cells(1, measure_repeat_cell) + numeral(repeated),
                               "measure repeat: the measure before is played " +
                                   number_words(static_cast<int>(repeated)) + " times more"}};
                unit.first_signs = unit.signs;
                continue;
            }
            blocks.push_back(std::move(columns[m].front()));
        }
        return lay_out_line_by_line(blocks, layout);
    }
    std::vector<Sign> openings;
    for (int staff = 1; staff <= staves; ++staff) {
        if (staves == 2) {
            openings.push_back(staff == 1 ? Sign{{dots("46"), dots("345")}, "right hand", true}
                                          : Sign{{dots("456"), dots("345")}, "left hand", true});
            continue;
        }
        const Clef* clef = nullptr;
        for (const Measure& measure : part.measures)
            if ((clef = clef_at_start(measure, staff)) != nullptr) break;
        openings.push_back(clef_sign(clef));
    }
    // Columns where no staff has anything are left out.
    std::vector<std::vector<MeasureBlock>> kept;
    for (std::vector<MeasureBlock>& column : columns) {
        const bool any = std::any_of(column.begin(), column.end(),
                                     [](const MeasureBlock& block) { return !block.units.empty(); });
        if (any) kept.push_back(std::move(column));
    }
    return lay_out_bar_over_bar(kept, openings, layout);
}

std::string part_name(const Part& part, std::size_t index) {
    if (!part.name.empty()) return part.name;
    if (!part.abbreviation.empty()) return part.abbreviation;
    return "Part " + std::to_string(index + 1);
}

}  // namespace

// Where each slur writes its signs, by measure and event.
std::vector<std::vector<SlurMarks>> slur_marks(const Part& part) {
    std::vector<std::vector<SlurMarks>> marks(part.measures.size());
    for (std::size_t m = 0; m < part.measures.size(); ++m) marks[m].resize(part.measures[m].events.size());
    const auto valid = [&](const EventPosition& at) {
        return at.measure < part.measures.size() && at.event < part.measures[at.measure].events.size();
    };
    for (const Slur& slur : part.slurs) {
        std::vector<EventPosition> notes;
        for (const EventPosition& at : slur.events)
            if (valid(at) && !part.measures[at.measure].events[at.event].is_rest()) notes.push_back(at);
        if (notes.size() < 2) continue;
        if (notes.size() <= 4) {
            for (std::size_t i = 0; i + 1 < notes.size(); ++i) marks[notes[i].measure][notes[i].event].slur_after = true;
        } else {
            marks[notes.front().measure][notes.front().event].bracket_open = true;
            marks[notes.back().measure][notes.back().event].bracket_close = true;
        }
    }
    return marks;
}

ChordDirection staff_chord_direction(const Part& part, int staff) {
    if (staff_count_of(part) == 2) return staff == 1 ? ChordDirection::downward : ChordDirection::upward;
    return direction_of_staff(part, staff);
}

std::vector<MeasureOptions> staff_measure_options(const Part& part, int staff) {
    const std::vector<std::vector<SlurMarks>> slurs = slur_marks(part);
    std::vector<MeasureOptions> options(part.measures.size());
    std::optional<KeySignature> key;
    std::optional<TimeSignature> time;
    const ChordDirection direction = staff_chord_direction(part, staff);
    for (std::size_t m = 0; m < part.measures.size(); ++m) {
        const Measure& measure = part.measures[m];
        MeasureOptions& these = options[m];
        // A new key or time that the part's translation writes before the measure.
        if (const KeySignature* changed = key_at_start(measure, staff)) {
            if (m > 0 && !same_key(key.value_or(KeySignature{}), *changed)) {
                these.new_key = *changed;
                these.key_before = key.value_or(KeySignature{});
            }
            key = *changed;
        }
        if (const TimeSignature* changed = time_at_start(measure)) {
            if (m > 0 && !(time && same_time(*time, *changed))) these.new_time = *changed;
            time = *changed;
        }
        these.key = key;
        these.time = time;
        these.chord_direction = direction;
        these.slurs = slurs[m];
        // A change inside the measure rules the next measure's start.
        for (const KeySignature& change : measure.key_signatures)
            if (change.offset > Rational() && (change.staff == 0 || change.staff == staff)) key = change;
        for (const TimeSignature& change : measure.time_signatures)
            if (change.offset > Rational()) time = change;
    }
    return options;
}

Options transcriber_options(int max_line_length) {
    Options options;
    options.max_line_length = max_line_length;
    options.double_signs = true;
    options.measure_repeats = true;
    options.group_short_values = true;
    return options;
}

std::string translate_part(const Part& part, const Options& options) { return translate_part_noting(part, options).braille; }

std::string translate_score(const Score& score, const Options& options) {
    return translate_score_noting(score, options).braille;
}

Translation translate_part_noting(const Part& part, const Options& options) {
    check(options);
    Translation result;
    const std::size_t width = static_cast<std::size_t>(options.max_line_length);
    std::vector<Line> lines;
    Heading shown;
    if (options.show_heading) {
        shown = heading_of(part);
        lines = musical_heading(shown, width);
    }
    const std::vector<Line> music = part_lines(part, options, shown, result.unwritten);
    lines.insert(lines.end(), music.begin(), music.end());
    result.braille = render_lines(lines, options.explanation);
    return result;
}

Translation translate_score_noting(const Score& score, const Options& options) {
    check(options);
    Translation result;
    const std::size_t width = static_cast<std::size_t>(options.max_line_length);
    std::vector<Line> lines;
    Heading shown;
    if (options.show_heading) {
        const Metadata& metadata = score.metadata;
        const auto add_text = [&](const std::string& text, const std::string& what) {
            if (text.empty()) return;
            const std::vector<Line> centred = centred_lines(literary_braille(text, what), what + ": " + text, width);
            lines.insert(lines.end(), centred.begin(), centred.end());
        };
        add_text(metadata.title(), "title");
        std::string movement;
        if (!metadata.work_title.empty() && !metadata.movement_title.empty() &&
            metadata.movement_title != metadata.work_title)
            movement = metadata.movement_title;
        if (!metadata.movement_number.empty())
            movement = movement.empty() ? "Movement " + metadata.movement_number
                                        : metadata.movement_number + ". " + movement;
        add_text(movement, "movement");
        add_text(metadata.composer, "composer");
        if (!score.parts.empty()) {
            shown = heading_of(score.parts.front());
            const std::vector<Line> heading = musical_heading(shown, width);
            lines.insert(lines.end(), heading.begin(), heading.end());
        }
    }
    const std::vector<Line> note = unwritten_note(score, width);
    lines.insert(lines.end(), note.begin(), note.end());
    for (std::size_t p = 0; p < score.parts.size(); ++p) {
        const Part& part = score.parts[p];
        if (score.parts.size() > 1) {
            if (p > 0) lines.emplace_back();
            const std::string name = part_name(part, p);
            Cells cells = literary_braille_lenient(name);
            if (cells.empty()) cells = literary_braille_lenient(part_name(Part{}, p));
            const std::vector<Line> centred = centred_lines(cells, "part: " + name, width);
            lines.insert(lines.end(), centred.begin(), centred.end());
        }
        const std::vector<Line> music = part_lines(part, options, shown, result.unwritten);
        lines.insert(lines.end(), music.begin(), music.end());
    }
    result.braille = render_lines(lines, options.explanation);
    return result;
}

MeasureBraille translate_measure(const Measure& measure, const MeasureOptions& options) {
    StaffState state;
    if (options.key) state.key = *options.key;
    if (const KeySignature* key = key_at_start(measure, 1)) state.key = *key;
    const TimeSignature* time = time_at_start(measure);
    if (time == nullptr && options.time) time = &*options.time;
    if (time != nullptr) state.bar = time->bar_duration();
    state.direction = options.chord_direction;
    MeasureContext context;
    context.slurs = options.slurs;
    context.start_signs = start_signs(measure);
    context.end_signs = end_signs(measure);
    add_inner_barlines(measure, context.anchored);
    add_signature_changes(measure, 1, state.key, context.anchored);
    add_marks(measure, [](int) { return true; }, [](const Words&) { return false; }, context.anchored);
    sort_anchored(context.anchored);
    std::vector<Unit> units;
    try {
        units = translate_staff_measure(measure, context, state);
    } catch (const RationalOverflow& overflow) {
        throw BrailleError("Measure " + std::to_string(measure.number) + " cannot be written in braille music: " +
                           overflow.what());
    }
    // A new key or time stands alone before the measure, as in the part.
    Unit signatures;
    if (options.new_key) {
        const Cells cells = key_signature_sign(*options.new_key, options.key_before ? &*options.key_before : nullptr);
        if (!cells.empty())
            signatures.signs.push_back(
                {cells, key_signature_words(*options.new_key, options.key_before ? &*options.key_before : nullptr)});
    }
    if (options.new_time) {
        const Cells cells = time_signature_sign(*options.new_time);
        if (!cells.empty()) signatures.signs.push_back({cells, time_signature_words(*options.new_time)});
    }
    if (!signatures.signs.empty()) {
        signatures.first_signs = signatures.signs;
        if (!units.empty()) units.front().space_before = true;
        units.insert(units.begin(), std::move(signatures));
    }
    // As the first measure of a line: the first note takes its octave mark.
    MeasureBraille result;
    Cells text;
    bool pending = true;
    std::map<std::size_t, std::size_t> entry_of;
    for (std::size_t u = 0; u < units.size(); ++u) {
        const Unit& unit = units[u];
        if (u > 0 && unit.break_before) result.breaks.push_back(text.size());
        if (u > 0) text += cells_of(space_signs(unit));
        const std::vector<Sign>& signs = pending ? unit.first_signs : unit.signs;
        // The event's own cells begin after the signs that open the measure or its voice.
        std::size_t start = text.size();
        for (std::size_t s = 0; s < unit.lead && s < signs.size(); ++s) start += signs[s].cells.size();
        text += cells_of(signs);
        if (unit.has_note) pending = false;
        // Signs that stand alone before an event (words, a metronome mark) are not its own.
        if (!unit.event || unit.lead >= signs.size()) continue;
        const auto [entry, added] = entry_of.emplace(*unit.event, result.events.size());
        if (added) result.events.push_back(EventCells{*unit.event, start, text.size()});
        else result.events[entry->second].end = text.size();
    }
    // Events that wrote nothing stand where the next event starts.
    for (std::size_t i = 0; i < measure.events.size(); ++i) {
        if (entry_of.count(i)) continue;
        std::size_t at = text.size();
        for (const EventCells& cells : result.events)
            if (cells.event > i) at = std::min(at, cells.start);
        result.events.push_back(EventCells{i, at, at});
    }
    // By place; an event without cells comes before the event that starts where it stands.
    std::stable_sort(result.events.begin(), result.events.end(), [](const EventCells& a, const EventCells& b) {
        if (a.start != b.start) return a.start < b.start;
        return (a.start == a.end) > (b.start == b.end);
    });
    result.text = to_utf8(text);
    return result;
}

}  // namespace notation::braille
