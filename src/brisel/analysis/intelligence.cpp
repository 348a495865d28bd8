#include "brisel/analysis/intelligence.hpp"

#include "brisel/model/event_pitches.hpp"
#include "brisel/support/number_format.hpp"
#include "brisel/support/text.hpp"
#include "brisel/base/utf8.hpp"
#include "brisel/analysis/wow.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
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

// The first figure with two or more occurrences of which one starts on `event`.
template <class Figures>
const typename Figures::value_type* figure_starting_at(const Figures& figures, const ScoreEvent& event) {
    for (const auto& entry : figures) {
        if (entry.second.size() < 2) continue;
        for (const auto& occurrence : entry.second)
            if (occurrence.start_index == event.index) return &entry;
    }
    return nullptr;
}

std::optional<int> melody_staff_of(const detail::EventRefs& pitched) {
    struct StaffTops {
        int staff;
        long long sum_of_tops;
        long long count;
    };
    std::vector<StaffTops> staves;  // in the order of their first event
    std::unordered_map<int, std::size_t> position;
    for (const ScoreEvent* event : pitched) {
        auto [found, added] = position.try_emplace(event->staff_number, staves.size());
        if (added) staves.push_back({event->staff_number, 0, 0});
        staves[found->second].sum_of_tops += top_pitch(*event);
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

// The lines of a set of events (part, staff, voice), in the order of their
// first event, each ordered by onset and then by index. Rests and events
// without notes belong to no line.
std::vector<detail::EventRefs> lines_of(const detail::EventRefs& events) {
    std::vector<detail::EventRefs> lines;
    std::map<std::tuple<int, int, std::string>, std::size_t> position;
    for (const ScoreEvent* event : events) {
        if (!is_pitched(*event)) continue;
        auto [found, added] =
            position.try_emplace(std::tuple{event->part_index, event->staff_number, event->voice_id}, lines.size());
        if (added) lines.emplace_back();
        lines[found->second].push_back(event);
    }
    for (auto& line : lines) {
        std::stable_sort(line.begin(), line.end(), [](const ScoreEvent* a, const ScoreEvent* b) {
            return std::pair{a->absolute_offset, a->index} < std::pair{b->absolute_offset, b->index};
        });
    }
    return lines;
}

// Slides a window of `window` events along every line; `key_of(line, start)`
// gives the figure key of the window starting at `start` (empty keys are
// skipped). Keeps only figures with two or more distinct occurrences.
template <class Key, class KeyOf>
OrderedMap<Key, std::vector<MotifOccurrence>, SequenceHash> pattern_index(const detail::EventRefs& events, int window,
                                                                          KeyOf key_of) {
    OrderedMap<Key, std::vector<MotifOccurrence>, SequenceHash> groups;
    if (window < 1) return groups;
    const auto span = static_cast<std::size_t>(window);
    for (const auto& line : lines_of(events)) {
        for (std::size_t start = 0; start + span <= line.size(); ++start) {
            Key key = key_of(line, start, span);
            if (key.empty()) continue;
            groups[key].push_back({line[start]->index, line[start]->measure_number});
        }
    }
    OrderedMap<Key, std::vector<MotifOccurrence>, SequenceHash> cleaned;
    for (const auto& [key, occurrences] : groups) {
        // A common figure (a run of equal lengths) can start thousands of times: a set, not a scan.
        std::unordered_set<std::pair<int, int>, PairHash> seen;
        std::vector<MotifOccurrence> distinct;
        for (const auto& occurrence : occurrences)
            if (seen.emplace(occurrence.start_index, occurrence.measure_number).second) distinct.push_back(occurrence);
        if (distinct.size() > 1) cleaned.insert_or_assign(key, std::move(distinct));
    }
    return cleaned;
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
    // Distinct notes of the events that begin together, onsets rounded to 0.0001.
    std::unordered_map<double, std::unordered_set<int>> by_time;
    std::unordered_set<int> staves;
    for (const ScoreEvent* event : pitched) {
        by_time[round_half_even(event->absolute_offset, 4)].insert(event->sounding_pitches().begin(),
                                                                   event->sounding_pitches().end());
        staves.insert(event->staff_number);
    }
    if (by_time.empty()) return {"Texture could not be estimated", 0.3};
    std::size_t multi = 0, chordal = 0;
    for (const auto& [onset, notes] : by_time) {
        if (notes.size() >= 2) ++multi;
        if (notes.size() >= 3) ++chordal;
    }
    const auto groups = static_cast<double>(by_time.size());
    const double multi_ratio = static_cast<double>(multi) / groups;
    const double chord_ratio = static_cast<double>(chordal) / groups;
    if (staves.size() == 1 && multi_ratio < 0.2) return {"Mostly single-line texture", 0.9};
    if (chord_ratio > 0.55) return {"Mostly chordal texture", 0.8};
    if (staves.size() >= 2 && multi_ratio > 0.45) return {"Mostly melody with accompaniment", 0.78};
    return {"Mixed musical texture", 0.65};
}

AnalysisResult accompaniment_result(const EventRefs& pitched, std::optional<int> melody_staff) {
    if (!melody_staff) return {"", 0.0};
    std::size_t others = 0, chords = 0, short_notes = 0;
    std::unordered_map<double, std::size_t> repeated_durations;
    for (const ScoreEvent* event : pitched) {
        if (event->staff_number == *melody_staff) continue;
        ++others;
        if (event->sounding_pitches().size() >= 3) ++chords;
        if (event->duration_quarters <= 1.0) ++short_notes;
        ++repeated_durations[rounded_length(*event)];
    }
    if (others == 0) return {"", 0.0};
    std::size_t most_repeated = 0;
    for (const auto& [duration, count] : repeated_durations) most_repeated = std::max(most_repeated, count);
    const auto total = static_cast<double>(others);
    const double chord_share = static_cast<double>(chords) / total;
    const double short_share = static_cast<double>(short_notes) / total;
    const double regularity = static_cast<double>(most_repeated) / total;
    if (chord_share > 0.5) return {"The accompaniment is mainly block chords", 0.8};
    if (short_share > 0.65 && regularity > 0.45)
        return {"The accompaniment is mainly a regular broken-note pattern", 0.68};
    return {"The supporting part uses a varied accompaniment pattern", 0.6};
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
    return pattern_index<MelodicKey>(events, window, [](const EventRefs& line, std::size_t start, std::size_t span) {
        MelodicKey intervals;
        for (std::size_t i = start + 1; i < start + span; ++i)
            intervals.push_back(top_pitch(*line[i]) - top_pitch(*line[i - 1]));
        return intervals;
    });
}

RhythmicFigures rhythmic_pattern_index(const EventRefs& events, int window) {
    // Each event's rounded length is worked out once, not once per window it is in.
    std::unordered_map<const ScoreEvent*, double> rounded;
    for (const ScoreEvent* event : events) rounded.try_emplace(event, rounded_length(*event));
    return pattern_index<RhythmicKey>(events, window, [&](const EventRefs& line, std::size_t start, std::size_t span) {
        RhythmicKey lengths;
        for (std::size_t i = start; i < start + span; ++i) lengths.push_back(rounded.at(line[i]));
        return lengths;
    });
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
    const auto& events = document->events;

    std::set<int> distinct_measures;
    for (const auto& event : events) distinct_measures.insert(event.measure_number);
    std::vector<int> measure_numbers(distinct_measures.begin(), distinct_measures.end());

    detail::EventRefs pitched;
    for (const auto& event : events)
        if (is_pitched(event)) pitched.push_back(&event);

    std::optional<std::pair<int, int>> pitch_range;
    const ScoreEvent* highest = nullptr;
    const ScoreEvent* lowest = nullptr;
    for (const ScoreEvent* event : pitched) {
        const int top = top_pitch(*event);
        const int bottom = bottom_pitch(*event);
        if (!highest || top > top_pitch(*highest)) highest = event;
        if (!lowest || bottom < bottom_pitch(*lowest)) lowest = event;
    }
    if (highest) pitch_range = std::pair{bottom_pitch(*lowest), top_pitch(*highest)};

    const std::optional<int> melody_staff = melody_staff_of(pitched);
    AnalysisResult texture = detail::texture_result(pitched);
    AnalysisResult accompaniment = detail::accompaniment_result(pitched, melody_staff);
    const std::map<int, int> in_order = measures_in_order(*document);
    std::vector<std::pair<int, int>> phrase_ranges;
    for (const auto& [first, last] : phrase_blocks(in_order, opens_with_pickup(*document)))
        phrase_ranges.emplace_back(in_order.at(first), in_order.at(last));
    RhythmicFigures rhythmic = detail::rhythmic_pattern_index(pitched);
    MelodicFigures melodic = detail::melodic_pattern_index(pitched);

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
    for (const ScoreEvent* event : pitched) ++duration_counts[event->duration_quarters];
    const std::pair<double, std::size_t>* commonest = nullptr;
    for (const auto& entry : duration_counts)
        if (!commonest || entry.second > commonest->second) commonest = &entry;
    if (commonest)
        add_once(observations, "The most common sounding duration is the " + duration_name(commonest->first) +
                                   ", used " + std::to_string(commonest->second) + " times.");
    if (const auto* figure = strongest_figure(melodic)) {
        std::vector<std::string> measures;
        for (std::size_t i = 0; i < figure->second.size() && i < 4; ++i)
            measures.push_back(std::to_string(figure->second[i].measure_number));
        add_once(observations, "A recurring melodic figure begins in measures " + join(measures, ", ") + ".");
    }
    if (const auto* figure = strongest_figure(rhythmic))
        add_once(observations,
                 "The most repeated rhythmic figure occurs " + std::to_string(figure->second.size()) + " times.");
    add_once(observations, texture.spoken() + ".");
    if (!accompaniment.text.empty()) add_once(observations, accompaniment.spoken() + ".");

    std::optional<int> highest_index, lowest_index;
    if (highest) highest_index = highest->index;
    if (lowest) lowest_index = lowest->index;
    return ScoreAnalysis{
        .document = std::move(document),
        .measure_numbers = std::move(measure_numbers),
        .pitch_range = pitch_range,
        .highest_event_index = highest_index,
        .lowest_event_index = lowest_index,
        .melody_staff = melody_staff,
        .texture = std::move(texture),
        .accompaniment = std::move(accompaniment),
        .phrase_ranges = std::move(phrase_ranges),
        .rhythmic_patterns = std::move(rhythmic),
        .melodic_patterns = std::move(melodic),
        .observations = std::move(observations),
    };
}

PhraseRegion ScoreAnalysis::phrase_for(const ScoreEvent& event) const {
    // The block that holds the event's measure in the score's order names the range.
    const std::vector<std::pair<int, int>> blocks = phrase_blocks(measures_in_order(*document), opens_with_pickup(*document));
    const int place = event.measure_order();
    for (std::size_t i = 0; i < blocks.size() && i < phrase_ranges.size(); ++i) {
        if (blocks[i].first <= place && place <= blocks[i].second)
            return {static_cast<int>(i + 1), phrase_ranges[i].first, phrase_ranges[i].second};
    }
    const auto [start, end] = phrase_bounds(*document, event);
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
        const HarmonyRecognition harmony = recognise_harmony(*document, event);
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
    if (const auto* figure = figure_starting_at(melodic_patterns, event)) {
        for (const auto& occurrence : figure->second)
            if (occurrence.start_index != event.index)
                return "this melodic figure also appears in measure " + std::to_string(occurrence.measure_number);
    }
    if (const auto* figure = figure_starting_at(rhythmic_patterns, event))
        return "this rhythm appears " + std::to_string(figure->second.size()) + " times";
    return {};
}

std::string ScoreAnalysis::profile() const {
    if (document->events.empty()) return document->title + ". No musical events were found.";

    std::set<std::string> distinct_parts;  // byte order of UTF-8 is code-point order
    for (const auto& event : document->events) distinct_parts.insert(event.part_name);
    const std::vector<std::string> parts(distinct_parts.begin(), distinct_parts.end());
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
    sentences.push_back(std::to_string(measure_numbers.size()) + " measures. Opening key " +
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
    const std::size_t melodic = repeated_figure_count(melodic_patterns);
    const std::size_t rhythmic = repeated_figure_count(rhythmic_patterns);
    if (melodic != 0 || rhythmic != 0)
        sentences.push_back("Detected " + std::to_string(melodic) + " repeated melodic figures and " +
                            std::to_string(rhythmic) + " repeated rhythmic figures.");
    return join(sentences, " ");
}

}  // namespace brisel
