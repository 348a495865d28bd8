#include "brisel/analysis/intelligence.hpp"

#include "brisel/model/event_pitches.hpp"
#include "brisel/support/number_format.hpp"
#include "brisel/support/text.hpp"
#include "brisel/base/utf8.hpp"
#include "brisel/analysis/score_facts.hpp"
#include "brisel/analysis/wow.hpp"
#include "brisel/support/key_numbers.hpp"

#include "notation/stop_point.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

namespace brisel {

namespace {

// The first character of `text` in lower case, the rest unchanged.
std::string lower_first_character(const std::string& text) {
    if (text.empty()) return text;
    const std::string first = to_utf8(to_utf32(text).substr(0, 1));
    // A first byte that is not valid UTF-8 decodes to a replacement character: leave it alone.
    if (text.compare(0, first.size(), first) != 0) return text;
    return to_lower(first) + text.substr(first.size());
}

// Appends `sentence` unless an equal one is already there.
void add_once(std::vector<std::string>& sentences, std::string sentence) {
    if (std::find(sentences.begin(), sentences.end(), sentence) == sentences.end())
        sentences.push_back(std::move(sentence));
}

// The figure with the most occurrences (more than one); the first on ties.
template <class Figures>
const typename Figures::value_type* strongest_figure(const Figures& figures) {
    const typename Figures::value_type* strongest = nullptr;
    for (const auto& entry : figures) {
        if (entry.second.size() <= 1) continue;
        if (!strongest || entry.second.size() > strongest->second.size()) strongest = &entry;
    }
    return strongest;
}

template <class Figures>
std::size_t repeated_figure_count(const Figures& figures) {
    return static_cast<std::size_t>(
        std::count_if(figures.begin(), figures.end(), [](const auto& entry) { return entry.second.size() > 1; }));
}

// The first figure with two or more occurrences of which one starts on
// `event`: looked up in the index when there is one (`kind` 0 for melodic
// figures, 1 for rhythmic ones), else sought through every figure.
template <class Figures>
const typename Figures::value_type* figure_starting_at(const Figures& figures, const ScoreEvent& event,
                                                       const ScoreIndex* index, int kind) {
    if (index) {
        const std::optional<std::size_t> place = index->figure_starting_at(kind, event.index);
        return place ? &*(figures.begin() + static_cast<std::ptrdiff_t>(*place)) : nullptr;
    }
    for (const auto& entry : figures) {
        if (entry.second.size() < 2) continue;
        for (const auto& occurrence : entry.second)
            if (occurrence.start_index == event.index) return &entry;
    }
    return nullptr;
}

using detail::Places;

// Every place of `facts`: the detail functions are handed the pitched events only.
Places all_places(const ScoreFacts& facts) {
    Places places(facts.size());
    for (std::size_t i = 0; i < places.size(); ++i) places[i] = i;
    return places;
}

std::optional<int> melody_staff_of(const ScoreFacts& facts, const Places& pitched) {
    struct StaffTops {
        int staff;
        long long sum_of_tops;
        long long count;
    };
    std::vector<StaffTops> staves;  // in the order of their first event
    std::unordered_map<int, std::size_t> position;
    for (std::size_t place : pitched) {
        auto [found, added] = position.try_emplace(facts.staff[place], staves.size());
        if (added) staves.push_back({facts.staff[place], 0, 0});
        staves[found->second].sum_of_tops += facts.top[place];
        staves[found->second].count += 1;
    }
    std::optional<int> melody;
    double best_mean = 0.0;
    long long best_count = 0;
    for (const auto& staff : staves) {
        const double mean = static_cast<double>(staff.sum_of_tops) / static_cast<double>(staff.count);
        if (!melody || mean > best_mean || (mean == best_mean && staff.count > best_count)) {
            melody = staff.staff;
            best_mean = mean;
            best_count = staff.count;
        }
    }
    return melody;
}

struct PairHash {
    std::size_t operator()(const std::pair<int, int>& pair) const noexcept {
        std::size_t seed = std::hash<int>{}(pair.first);
        hash_combine(seed, std::hash<int>{}(pair.second));
        return seed;
    }
};

// The lines (part, staff, voice) of the events at `places`, in the order of
// their first event, each ordered by onset and then by index. Rests and
// events without notes belong to no line.
std::vector<Places> lines_of(const ScoreFacts& facts, const Places& places) {
    std::vector<Places> lines;
    KeyNumbers<std::int32_t> numbers(3);
    for (std::size_t place : places) {
        if (!facts.is_pitched(place)) continue;
        const std::array<std::int32_t, 3> key{facts.part[place], facts.staff[place],
                                              static_cast<std::int32_t>(facts.voice[place])};
        const std::uint32_t line = numbers.number(key.data());
        if (line == lines.size()) lines.emplace_back();
        lines[line].push_back(place);
    }
    const auto earlier = [&](std::size_t a, std::size_t b) {
        return std::pair{facts.onset[a], facts.index[a]} < std::pair{facts.onset[b], facts.index[b]};
    };
    // The events of a document come in that order already.
    for (auto& line : lines)
        if (!std::is_sorted(line.begin(), line.end(), earlier)) std::stable_sort(line.begin(), line.end(), earlier);
    return lines;
}

// Whether no two events share an index: then no two windows share a start,
// and occurrences need no weeding. Events of a document come with rising indexes.
bool distinct_indexes(const ScoreFacts& facts, const Places& places) {
    for (std::size_t i = 1; i < places.size(); ++i)
        if (!(facts.index[places[i - 1]] < facts.index[places[i]])) {
            std::unordered_set<int> seen;
            for (std::size_t place : places)
                if (!seen.insert(facts.index[place]).second) return false;
            return true;
        }
    return true;
}

// Slides a window of `window` events along every line of the events at
// `places`. A melodic key holds the steps between the window's top notes, a
// rhythmic one the numbers of its rounded lengths; empty keys are skipped.
// Keeps only figures with two or more distinct occurrences.
template <class Key>
OrderedMap<Key, std::vector<MotifOccurrence>, SequenceHash> pattern_index(const ScoreFacts& facts, const Places& places,
                                                                          int window) {
    constexpr bool melodic = std::is_same_v<Key, MelodicKey>;
    OrderedMap<Key, std::vector<MotifOccurrence>, SequenceHash> figures;
    if (window < 1) return figures;
    const auto span = static_cast<std::size_t>(window);
    const std::size_t width = melodic ? span - 1 : span;
    if (width == 0) return figures;
    // Each figure once, with the occurrences found for it, in the order first met.
    KeyNumbers<std::int32_t> numbers(width);
    std::vector<std::vector<MotifOccurrence>> occurrences;
    std::vector<std::int32_t> values;
    std::vector<std::int32_t> key(width);
    for (const Places& line : lines_of(facts, places)) {
        if (line.size() < span) continue;
        values.clear();
        for (std::size_t place : line)
            values.push_back(melodic ? facts.top[place] : static_cast<std::int32_t>(facts.length[place]));
        for (std::size_t start = 0; start + span <= line.size(); ++start) {
            for (std::size_t i = 0; i < width; ++i)
                key[i] = melodic ? values[start + i + 1] - values[start + i] : values[start + i];
            const std::uint32_t figure = numbers.number(key.data());
            if (figure == occurrences.size()) occurrences.emplace_back();
            occurrences[figure].push_back({facts.index[line[start]], facts.measure[line[start]]});
        }
    }
    const bool weed = !distinct_indexes(facts, places);
    for (std::uint32_t figure = 0; figure < occurrences.size(); ++figure) {
        std::vector<MotifOccurrence>& found = occurrences[figure];
        if (weed) {
            // A common figure (a run of equal lengths) can start thousands of times: a set, not a scan.
            std::unordered_set<std::pair<int, int>, PairHash> seen;
            std::erase_if(found,
                          [&](const MotifOccurrence& o) { return !seen.emplace(o.start_index, o.measure_number).second; });
        }
        if (found.size() <= 1) continue;
        const std::int32_t* values_of_key = numbers.key(figure);
        Key figure_key;
        for (std::size_t i = 0; i < width; ++i) {
            if constexpr (melodic)
                figure_key.push_back(values_of_key[i]);
            else
                figure_key.push_back(facts.length_of_number[static_cast<std::size_t>(values_of_key[i])]);
        }
        figures.insert_or_assign(figure_key, std::move(found));
    }
    return figures;
}

AnalysisResult texture_of(const ScoreFacts& facts, const Places& pitched) {
    if (pitched.empty()) return {"Texture could not be estimated", 0.3};
    // Onsets rounded to 0.0001: events whose rounded onsets are equal begin together.
    std::vector<double> onsets;
    onsets.reserve(pitched.size());
    std::unordered_set<int> staves;
    bool in_order = true;
    int previous_staff = 0;
    for (std::size_t place : pitched) {
        onsets.push_back(round_half_even(facts.onset[place], 4));
        in_order = in_order && !std::isnan(onsets.back()) &&
                   (onsets.size() == 1 || !(onsets.back() < onsets[onsets.size() - 2]));
        if (onsets.size() == 1 || facts.staff[place] != previous_staff) staves.insert(facts.staff[place]);
        previous_staff = facts.staff[place];
    }
    std::size_t groups = 0, multi = 0, chordal = 0;
    const auto count_group = [&](std::size_t notes) {
        ++groups;
        if (notes >= 2) ++multi;
        if (notes >= 3) ++chordal;
    };
    const auto notes_of = [&](std::size_t place) {
        return std::pair{facts.pitches.begin() + facts.first_pitch[place], facts.pitches.begin() + facts.first_pitch[place + 1]};
    };
    if (in_order) {
        // A document's events come in onset order, so the events that begin together are neighbours.
        std::vector<int> notes;
        for (std::size_t first = 0; first < pitched.size();) {
            std::size_t last = first;
            notes.clear();
            for (; last < pitched.size() && onsets[last] == onsets[first]; ++last) {
                const auto [begin, end] = notes_of(pitched[last]);
                notes.insert(notes.end(), begin, end);
            }
            std::sort(notes.begin(), notes.end());
            count_group(static_cast<std::size_t>(std::unique(notes.begin(), notes.end()) - notes.begin()));
            first = last;
        }
    } else {
        std::unordered_map<double, std::unordered_set<int>> by_time;
        for (std::size_t i = 0; i < pitched.size(); ++i) {
            const auto [begin, end] = notes_of(pitched[i]);
            by_time[onsets[i]].insert(begin, end);
        }
        for (const auto& [onset, notes] : by_time) count_group(notes.size());
    }
    const auto total = static_cast<double>(groups);
    const double multi_ratio = static_cast<double>(multi) / total;
    const double chord_ratio = static_cast<double>(chordal) / total;
    if (staves.size() == 1 && multi_ratio < 0.2) return {"Mostly single-line texture", 0.9};
    if (chord_ratio > 0.55) return {"Mostly chordal texture", 0.8};
    if (staves.size() >= 2 && multi_ratio > 0.45) return {"Mostly melody with accompaniment", 0.78};
    return {"Mixed musical texture", 0.65};
}

AnalysisResult accompaniment_of(const ScoreFacts& facts, const Places& pitched, std::optional<int> melody_staff) {
    if (!melody_staff) return {"", 0.0};
    std::size_t others = 0, chords = 0, short_notes = 0;
    // Counted by the number of the rounded length: equal lengths share it.
    std::vector<std::size_t> repeated_lengths(facts.length_of_number.size(), 0);
    for (std::size_t place : pitched) {
        if (facts.staff[place] == *melody_staff) continue;
        ++others;
        if (facts.note_count(place) >= 3) ++chords;
        if (facts.duration[place] <= 1.0) ++short_notes;
        ++repeated_lengths[facts.length[place]];
    }
    if (others == 0) return {"", 0.0};
    const std::size_t most_repeated = *std::max_element(repeated_lengths.begin(), repeated_lengths.end());
    const auto total = static_cast<double>(others);
    const double chord_share = static_cast<double>(chords) / total;
    const double short_share = static_cast<double>(short_notes) / total;
    const double regularity = static_cast<double>(most_repeated) / total;
    if (chord_share > 0.5) return {"The accompaniment is mainly block chords", 0.8};
    if (short_share > 0.65 && regularity > 0.45)
        return {"The accompaniment is mainly a regular broken-note pattern", 0.68};
    return {"The supporting part uses a varied accompaniment pattern", 0.6};
}

}  // namespace

std::string confidence_prefix(double confidence) {
    if (confidence >= 0.85) return "";
    if (confidence >= 0.6) return "Likely ";
    if (confidence >= 0.3) return "Possibly ";
    return "Unable to classify: ";
}

std::string AnalysisResult::spoken() const {
    const std::string prefix = confidence_prefix(confidence);
    if (prefix.empty() || text.empty()) return text;
    return prefix + lower_first_character(text);
}

namespace detail {

AnalysisResult texture_result(const EventRefs& pitched) {
    const ScoreFacts facts(pitched);
    return texture_of(facts, all_places(facts));
}

AnalysisResult accompaniment_result(const EventRefs& pitched, std::optional<int> melody_staff) {
    const ScoreFacts facts(pitched);
    return accompaniment_of(facts, all_places(facts), melody_staff);
}

std::vector<std::pair<int, int>> phrase_ranges(const std::vector<int>& measure_numbers, bool pickup) {
    std::vector<std::pair<int, int>> ranges;
    const std::size_t origin = pickup && measure_numbers.size() > 1 ? 1 : 0;
    for (std::size_t first = origin; first < measure_numbers.size(); first += 4) {
        const std::size_t last = std::min(first + 3, measure_numbers.size() - 1);
        ranges.emplace_back(measure_numbers[first == origin ? 0 : first], measure_numbers[last]);
    }
    return ranges;
}

MelodicFigures melodic_pattern_index(const EventRefs& events, int window) {
    const ScoreFacts facts(events);
    return pattern_index<MelodicKey>(facts, all_places(facts), window);
}

RhythmicFigures rhythmic_pattern_index(const EventRefs& events, int window) {
    const ScoreFacts facts(events);
    return pattern_index<RhythmicKey>(facts, all_places(facts), window);
}

Places pitched_places(const ScoreFacts& facts) {
    Places places;
    for (std::size_t i = 0; i < facts.size(); ++i)
        if (facts.is_pitched(i)) places.push_back(i);
    return places;
}

AnalysisResult texture_result(const ScoreFacts& facts, const Places& pitched) { return texture_of(facts, pitched); }

AnalysisResult accompaniment_result(const ScoreFacts& facts, const Places& pitched, std::optional<int> melody_staff) {
    return accompaniment_of(facts, pitched, melody_staff);
}

MelodicFigures melodic_pattern_index(const ScoreFacts& facts, const Places& pitched, int window) {
    return pattern_index<MelodicKey>(facts, pitched, window);
}

RhythmicFigures rhythmic_pattern_index(const ScoreFacts& facts, const Places& pitched, int window) {
    return pattern_index<RhythmicKey>(facts, pitched, window);
}

std::string event_extreme_name(const ScoreEvent* event, int midi, Extreme extreme) {
    if (event && !event->sounding_pitches().empty() && !event->sounding_names().empty()) {
        const std::size_t pairs = std::min(event->sounding_pitches().size(), event->sounding_names().size());
        std::size_t chosen = 0;
        for (std::size_t i = 1; i < pairs; ++i) {
            const int candidate = event->sounding_pitches()[i];
            const int best = event->sounding_pitches()[chosen];
            if (extreme == Extreme::highest ? candidate > best : candidate < best) chosen = i;
        }
        if (event->sounding_pitches()[chosen] == midi) return event->sounding_names()[chosen];
    }
    return midi_name(midi);
}

std::string midi_name(int midi) {
    return pitch_name(midi) + std::to_string(floor_div(static_cast<std::int64_t>(midi), 12) - 1);
}

}  // namespace detail

namespace {

// Each measure once, in the score's order (its position), with the number it
// is spoken by: phrase blocks are four bars of that order, whatever the
// numbers ("12" and "12a" are two bars; an unnumbered bar keeps its place).
std::map<int, int> measures_in_order(const ScoreDocument& document) {
    std::map<int, int> numbers;
    for (const auto& event : document.events) numbers.try_emplace(event.measure_order(), event.measure_number);
    return numbers;
}

// The blocks as places in that order.
std::vector<std::pair<int, int>> phrase_blocks(const std::map<int, int>& in_order, bool pickup) {
    std::vector<int> orders;
    for (const auto& [order, number] : in_order) orders.push_back(order);
    return detail::phrase_ranges(orders, pickup);
}

}  // namespace

ScoreAnalysis analyse_score(std::shared_ptr<const ScoreDocument> document) {
    // One pass over the events; every step below reads what it gathered.
    const ScoreFacts facts(*document);
    std::vector<int> measure_numbers = distinct_measure_numbers(facts.measure);
    const Places pitched = detail::pitched_places(facts);

    std::optional<std::pair<int, int>> pitch_range;
    std::optional<std::size_t> highest_place, lowest_place;
    for (std::size_t place : pitched) {
        if (!highest_place || facts.top[place] > facts.top[*highest_place]) highest_place = place;
        if (!lowest_place || facts.bottom[place] < facts.bottom[*lowest_place]) lowest_place = place;
    }
    const ScoreEvent* highest = highest_place ? facts.events[*highest_place] : nullptr;
    const ScoreEvent* lowest = lowest_place ? facts.events[*lowest_place] : nullptr;
    if (highest) pitch_range = std::pair{facts.bottom[*lowest_place], facts.top[*highest_place]};

    notation::stop_point();
    const std::optional<int> melody_staff = melody_staff_of(facts, pitched);
    AnalysisResult texture = texture_of(facts, pitched);
    AnalysisResult accompaniment = accompaniment_of(facts, pitched, melody_staff);
    const std::optional<MeasureSpan> span = measure_span_of(
        facts.size(), [&](std::size_t i) { return facts.measure[i]; },
        [&](std::size_t i) { return (facts.flags[i] & ScoreFacts::pickup) != 0; });
    // Blocks of four bars in the score's order, named by their bars' numbers.
    const std::map<int, int> in_order = measures_in_order(*document);
    std::vector<std::pair<int, int>> phrase_positions = phrase_blocks(in_order, span && span->first_is_pickup && span->next);
    std::vector<std::pair<int, int>> phrase_ranges;
    for (const auto& [first, last] : phrase_positions) phrase_ranges.emplace_back(in_order.at(first), in_order.at(last));
    notation::stop_point();
    RhythmicFigures rhythmic = pattern_index<RhythmicKey>(facts, pitched, 5);
    notation::stop_point();
    MelodicFigures melodic = pattern_index<MelodicKey>(facts, pitched, 5);
    notation::stop_point();

    std::vector<std::string> observations;
    if (highest)
        add_once(observations, "The highest note, " +
                                   detail::event_extreme_name(highest, top_pitch(*highest), detail::Extreme::highest) +
                                   ", occurs in measure " + std::to_string(highest->measure_number) + ".");
    if (lowest)
        add_once(observations, "The lowest note, " +
                                   detail::event_extreme_name(lowest, bottom_pitch(*lowest), detail::Extreme::lowest) +
                                   ", occurs in measure " + std::to_string(lowest->measure_number) + ".");
    OrderedMap<double, std::size_t> duration_counts;
    for (std::size_t place : pitched) ++duration_counts[facts.duration[place]];
    const std::pair<double, std::size_t>* commonest = nullptr;
    for (const auto& entry : duration_counts)
        if (!commonest || entry.second > commonest->second) commonest = &entry;
    if (commonest)
        add_once(observations, "The most common sounding duration is the " + duration_name(commonest->first) +
                                   ", used " + counted(static_cast<long long>(commonest->second), "time") + ".");
    if (const auto* figure = strongest_figure(melodic)) {
        std::vector<std::string> measures;
        for (std::size_t i = 0; i < figure->second.size() && i < 4; ++i)
            measures.push_back(std::to_string(figure->second[i].measure_number));
        add_once(observations, "A recurring melodic figure begins in measures " + join(measures, ", ") + ".");
    }
    if (const auto* figure = strongest_figure(rhythmic))
        add_once(observations,
                 "The most repeated rhythmic figure occurs " +
                     counted(static_cast<long long>(figure->second.size()), "time") + ".");
    add_once(observations, texture.spoken() + ".");
    if (!accompaniment.text.empty()) add_once(observations, accompaniment.spoken() + ".");

    std::optional<int> highest_index, lowest_index;
    if (highest) highest_index = highest->index;
    if (lowest) lowest_index = lowest->index;
    ScoreAnalysis analysis{
        .document = std::move(document),
        .measure_numbers = std::move(measure_numbers),
        .pitch_range = pitch_range,
        .highest_event_index = highest_index,
        .lowest_event_index = lowest_index,
        .melody_staff = melody_staff,
        .texture = std::move(texture),
        .accompaniment = std::move(accompaniment),
        .phrase_ranges = std::move(phrase_ranges),
        .phrase_positions = std::move(phrase_positions),
        .rhythmic_patterns = std::move(rhythmic),
        .melodic_patterns = std::move(melodic),
        .observations = std::move(observations),
    };
    analysis.index = std::make_shared<const ScoreIndex>(analysis.document, facts, analysis.melodic_patterns,
                                                        analysis.rhythmic_patterns);
    return analysis;
}

std::shared_ptr<const ScoreIndex> index_analysis(const ScoreAnalysis& analysis) {
    return std::make_shared<const ScoreIndex>(analysis.document, ScoreFacts(*analysis.document),
                                              analysis.melodic_patterns, analysis.rhythmic_patterns);
}

ScoreLookup ScoreAnalysis::lookup() const {
    if (index) return *index;
    return *document;
}

bool ScoreAnalysis::operator==(const ScoreAnalysis& other) const {
    return std::tie(document, measure_numbers, pitch_range, highest_event_index, lowest_event_index, melody_staff,
                    texture, accompaniment, phrase_ranges, phrase_positions, rhythmic_patterns, melodic_patterns,
                    observations) ==
           std::tie(other.document, other.measure_numbers, other.pitch_range, other.highest_event_index,
                    other.lowest_event_index, other.melody_staff, other.texture, other.accompaniment,
                    other.phrase_ranges, other.phrase_positions, other.rhythmic_patterns, other.melodic_patterns,
                    other.observations);
}

PhraseRegion ScoreAnalysis::phrase_for(const ScoreEvent& event) const {
    // The block that holds the event's measure in the score's order names the range.
    const std::vector<std::pair<int, int>> blocks =
        !phrase_positions.empty() ? phrase_positions : phrase_blocks(measures_in_order(*document), opens_with_pickup(lookup()));
    const int place = event.measure_order();
    for (std::size_t i = 0; i < blocks.size() && i < phrase_ranges.size(); ++i) {
        if (blocks[i].first <= place && place <= blocks[i].second)
            return {static_cast<int>(i + 1), phrase_ranges[i].first, phrase_ranges[i].second};
    }
    const auto [start, end] = phrase_bounds(lookup(), event);
    return {1, start, end};
}

std::string ScoreAnalysis::current_insight(const ScoreEvent& event, InsightOptions options) const {
    std::vector<std::string> pieces;
    if (options.include_phrase) {
        const PhraseRegion region = phrase_for(event);
        add_once(pieces, "Estimated phrase region " + std::to_string(region.number) + ", measures " +
                             std::to_string(region.first_measure) + " through " + std::to_string(region.last_measure));
    }
    if (options.include_harmony) {
        const HarmonyRecognition harmony = recognise_harmony(lookup(), event);
        add_once(pieces, harmony.confidence == "high" ? harmony.spoken_name : "Estimated " + harmony.spoken_name);
    }
    if (highest_event_index == event.index)
        add_once(pieces, "highest point of the score");
    else if (lowest_event_index == event.index)
        add_once(pieces, "lowest point of the score");
    if (std::string repetition = repetition_at(event); !repetition.empty()) add_once(pieces, std::move(repetition));
    if (pieces.empty()) return {};
    return join(pieces, ". ") + ".";
}

std::string ScoreAnalysis::repetition_at(const ScoreEvent& event) const {
    if (const auto* figure = figure_starting_at(melodic_patterns, event, index.get(), 0)) {
        for (const auto& occurrence : figure->second)
            if (occurrence.start_index != event.index)
                return "this melodic figure also appears in measure " + std::to_string(occurrence.measure_number);
    }
    if (const auto* figure = figure_starting_at(rhythmic_patterns, event, index.get(), 1))
        return "this rhythm appears " + counted(static_cast<long long>(figure->second.size()), "time");
    return {};
}

std::string ScoreAnalysis::profile() const {
    if (document->events.empty()) return document->title + ". No musical events were found.";

    std::vector<std::string> parts;  // sorted in byte order, which for UTF-8 is code-point order
    if (index) {
        parts = index->part_names();
    } else {
        std::set<std::string> distinct_parts;
        for (const auto& event : document->events) distinct_parts.insert(event.part_name);
        parts.assign(distinct_parts.begin(), distinct_parts.end());
    }
    const int first_measure = measure_numbers.at(0);  // analyse_score gives measures whenever there are events

    std::vector<std::string> sentences;
    sentences.push_back(document->title + ".");
    if (parts.size() == 1) {
        sentences.push_back("One part: " + parts.front() + ".");
    } else {
        const std::vector<std::string> shown(parts.begin(), parts.begin() + std::min<std::ptrdiff_t>(4, parts.size()));
        sentences.push_back(std::to_string(parts.size()) + " parts: " + join(shown, ", ") +
                            (parts.size() > 4 ? " and others" : "") + ".");
    }
    sentences.push_back(counted(static_cast<long long>(measure_numbers.size()), "measure") + ". Opening key " +
                        document->key_signature_at(first_measure) + ". Time " +
                        document->time_signature_at(first_measure) + ".");
    sentences.push_back(texture.spoken() + ".");
    if (!accompaniment.text.empty()) sentences.push_back(accompaniment.spoken() + ".");
    if (pitch_range) {
        const auto [low, high] = *pitch_range;
        const ScoreEvent* low_event = lowest_event_index ? &document->event(*lowest_event_index) : nullptr;
        const ScoreEvent* high_event = highest_event_index ? &document->event(*highest_event_index) : nullptr;
        sentences.push_back("Pitch range: " + detail::event_extreme_name(low_event, low, detail::Extreme::lowest) +
                            " through " + detail::event_extreme_name(high_event, high, detail::Extreme::highest) + ".");
    }
    const std::size_t melodic = index ? index->repeated_melodic_figures() : repeated_figure_count(melodic_patterns);
    const std::size_t rhythmic = index ? index->repeated_rhythmic_figures() : repeated_figure_count(rhythmic_patterns);
    if (melodic != 0 || rhythmic != 0)
        sentences.push_back("Detected " + counted(static_cast<long long>(melodic), "repeated melodic figure") +
                            " and " + counted(static_cast<long long>(rhythmic), "repeated rhythmic figure") + ".");
    return join(sentences, " ");
}

}  // namespace brisel
