#include "brisel/analysis/musical_intelligence.hpp"

#include "brisel/model/event_pitches.hpp"
#include "brisel/support/text.hpp"
#include "brisel/analysis/wow.hpp"
#include "notation/roman.hpp"

#include <cstdlib>
#include <exception>
#include <map>
#include <optional>
#include <set>

namespace brisel {

namespace {

std::optional<notation::Key> parse_key(const std::string& text) {
    try {
        return notation::Key::parse(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// "C major", "F sharp minor", "D dorian": the tonic in words, as every key
// text of the program is written, so that a listener never hears "B- major".
std::string key_in_words(const notation::Key& key) {
    return key.tonic.name_in_words() + " " + notation::mode_name(key.mode);
}

const char* function_of_degree(int degree) {
    switch (degree) {
        case 1: return "tonic function";
        case 2:
        case 4: return "predominant function";
        case 5:
        case 7: return "dominant function";
        default: return nullptr;
    }
}

// The pitch class of a harmony's root name ("F sharp", "B flat"), as the
// toolkit reads it; nullopt for an empty or unreadable name.
std::optional<int> root_class(const std::string& name) {
    const std::optional<notation::Pitch> pitch = detail::pitch_in_words(name);
    if (!pitch) return std::nullopt;
    return pitch->pitch_class();
}

}  // namespace

namespace detail {

std::optional<notation::Key> key_object(const ScoreDocument& document, const ScoreEvent& event) {
    const std::string text = document.key_signature_for(event);
    if (auto key = parse_key(text)) return key;
    return parse_key(replace_all(replace_all(text, " major", ""), " minor", ""));
}

std::string with_remarks(const std::string& text, const std::vector<std::string>& remarks) {
    std::vector<std::string> pieces{text};
    for (const std::string& remark : remarks)
        if (!remark.empty()) pieces.push_back(remark + ".");
    return trim(join(pieces, " "));
}

}  // namespace detail

std::string harmonic_function(ScoreLookup score, const ScoreEvent& event) {
    const std::vector<const ScoreEvent*> sounding_events = score.sounding_at(event);
    std::set<int> pitches;
    for (const ScoreEvent* sounding : sounding_events)
        pitches.insert(sounding->sounding_pitches().begin(), sounding->sounding_pitches().end());
    const notation::Chord chord({pitches.begin(), pitches.end()});
    if (chord.pitch_classes().size() < 3) return {};
    const std::optional<notation::Key> key = detail::key_object(score.document(), event);
    if (!key) return {};
    try {
        // The root as the score spells it, so that F sharp in B flat major is
        // a raised fifth degree and not a lowered sixth; a root the score
        // does not spell (a MIDI file) is read by its pitch class.
        const std::map<int, notation::Pitch> spellings = detail::written_spellings(sounding_events);
        const std::optional<notation::ChordReading> reading = chord.reading();
        const auto spelled = reading ? spellings.find(reading->root) : spellings.end();
        const notation::RomanNumeral numeral = spelled != spellings.end()
                                                   ? notation::roman_numeral(chord, *key, spelled->second)
                                                   : notation::roman_numeral(chord, *key);
        const char* function = function_of_degree(numeral.scale_degree());
        if (function == nullptr) return "Roman numeral " + numeral.figure + " in " + key_in_words(*key);
        return "Roman numeral " + numeral.figure + ", serving a likely " + function + " in " + key_in_words(*key);
    } catch (const std::exception&) {
        // Notes that form no chord of the table have no numeral, as they have no chord name.
        return {};
    }
}

std::string cadence_description(ScoreLookup score, const ScoreEvent& event) {
    const std::optional<notation::Key> key = detail::key_object(score.document(), event);
    if (!key) return {};
    const HarmonyRecognition present = recognise_harmony(score, event);
    const ScoreEvent* previous = score.latest_note_before(event);
    if (!previous) return {};
    const HarmonyRecognition before = recognise_harmony(score, *previous);

    const int tonic = key->tonic.pitch_class();
    const int dominant = key->scale_degree(5).pitch_class();
    const std::optional<int> previous_root = root_class(before.root_name);
    const std::optional<int> present_root = root_class(present.root_name);

    if (previous_root == dominant && present_root == tonic)
        return "This change suggests a strong dominant-to-tonic cadence";
    if (present_root == dominant) return "This point may act as a half cadence, pausing on the dominant";
    if (previous_root == key->scale_degree(4).pitch_class() && present_root == tonic)
        return "This change suggests a plagal cadence";
    if (previous_root == dominant && present_root && present_root != tonic)
        return "The dominant moves somewhere other than the tonic, suggesting a deceptive resolution";
    return {};
}

std::vector<std::string> notation_facts(const ScoreEvent& event) {
    std::vector<std::string> facts;
    if (event.tie_type == "start")
        facts.emplace_back("A tie begins here, so the note continues into the following tied note");
    else if (event.tie_type == "continue")
        facts.emplace_back("This note continues an existing tie");
    else if (event.tie_type == "stop")
        facts.emplace_back("This note completes a tie from the previous note");
    if (event.is_grace) facts.emplace_back("This is a grace note");
    if (!event.tuplet_description.empty())
        facts.push_back("This note belongs to a tuplet: " + event.tuplet_description);
    if (event.under_slur) facts.emplace_back("This note is under a slur");
    if (event.clef_change && !event.clef_name.empty())
        facts.push_back("The staff changes to " + event.clef_name + " clef here");
    if (!event.repeat_description.empty()) facts.push_back(capitalise(event.repeat_description));
    if (event.is_pickup_measure) facts.emplace_back("This is in a pickup measure before the first complete bar");
    return facts;
}

std::string texture_description(ScoreLookup score, const ScoreEvent& event) {
    const std::vector<const ScoreEvent*> sounding = score.sounding_at(event);
    if (sounding.empty()) return {};
    const auto same_as_first = [&](auto property) {
        return std::all_of(sounding.begin(), sounding.end(),
                           [&](const ScoreEvent* other) { return property(*other) == property(*sounding.front()); });
    };
    if (same_as_first([](const ScoreEvent& e) { return line_of(e); }))
        return "The texture is currently a single musical line";
    if (!same_as_first([](const ScoreEvent& e) { return e.part_index; })) {
        if (same_as_first([](const ScoreEvent& e) { return rounded_length(e); }))
            return "Several parts move together in a mostly homophonic texture";
        return "Several independent parts are active, creating a polyphonic texture";
    }
    // The upper line: the highest top note, then the upper staff, then the earlier event.
    const ScoreEvent* upper = nullptr;
    for (const ScoreEvent* candidate : sounding) {
        if (candidate->sounding_pitches().empty()) continue;
        if (!upper || std::tuple{-top_pitch(*candidate), candidate->staff_number, candidate->index} <
                          std::tuple{-top_pitch(*upper), upper->staff_number, upper->index})
            upper = candidate;
    }
    // Nothing pitched sounds, so there is no line to place the event in.
    if (!upper) return {};
    if (upper->index == event.index)
        return "This event is likely carrying the upper melodic line while other material supports it";
    return "This event is likely accompaniment or an inner line beneath the upper melody";
}

std::string transposed_motif_description(ScoreLookup score, const ScoreEvent& event, int length) {
    const std::optional<MotifRepeat> repeat = score.motif_repeat(event, length);
    if (!repeat) return {};
    const int shift = top_pitch(*repeat->later) - top_pitch(*repeat->earlier);
    const std::string motif = length == 4 ? "This four-event motif" : "This " + std::to_string(length) + "-event motif";
    const std::string measure = std::to_string(repeat->earlier->measure_number);
    if (shift == 0) return motif + " repeats material first heard in measure " + measure;
    return motif + " repeats material from measure " + measure + ", transposed " + counted(std::abs(shift), "semitone") +
           (shift > 0 ? " higher" : " lower");
}

std::string rich_explanation(ScoreLookup score, const ScoreEvent& event, const std::string& base) {
    std::vector<std::string> remarks{harmonic_function(score, event), cadence_description(score, event),
                                     texture_description(score, event), transposed_motif_description(score, event)};
    for (std::string& fact : notation_facts(event)) remarks.push_back(std::move(fact));
    return detail::with_remarks(base, remarks);
}

}  // namespace brisel
