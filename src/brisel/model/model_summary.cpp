// The document's descriptions of itself in words (summary and statistics)
// and the search over the events' descriptive texts. Nothing is cached:
// every call works from the document as it stands.
#include "brisel/model/model.hpp"

#include "brisel/support/number_format.hpp"
#include "brisel/support/ordered_map.hpp"
#include "brisel/support/text.hpp"

#include <algorithm>
#include <set>
#include <utility>

namespace brisel {

namespace {

std::string count_text(std::size_t count) { return std::to_string(count); }

// Changes of a mark: every entry after the first.
std::size_t changes(std::size_t entries) { return entries == 0 ? 0 : entries - 1; }

// The text an event is searched by: its name, part, hand, voice, measure,
// beat, dynamic, articulations and the key and time in force, lower-cased.
std::string search_text(const ScoreDocument& document, const ScoreEvent& event) {
    const std::string measure = std::to_string(event.measure_number);
    return to_lower(join({event.event_name(), event.part_name, event.hand_name(), event.voice_id, measure,
                          "measure " + measure, "beat " + general_number(event.beat_number()), event.dynamic,
                          join(event.articulations, " "), document.key_signature_for(event),
                          document.time_signature_for(event)},
                         " "));
}

}  // namespace

std::string ScoreDocument::summary() const {
    if (events.empty()) return title + ". No notes or rests were found.";
    std::set<int> measures;
    std::set<std::string> parts;
    std::set<std::pair<int, int>> staves;
    std::size_t notes = 0;
    std::size_t chords = 0;
    std::size_t rests = 0;
    for (const ScoreEvent& e : events) {
        measures.insert(e.measure_number);
        parts.insert(e.part_name);
        staves.emplace(e.part_index, e.staff_number);
        if (e.is_rest) {
            ++rests;
        } else {
            ++notes;
            if (e.pitches_midi.size() > 1) ++chords;
        }
    }
    // The opening is where the score begins, whatever its first bar's number.
    const ScoreEvent& opening = events.front();
    return title + ". " + count_text(measures.size()) + " measures, " + count_text(parts.size()) + " parts, and " +
           count_text(staves.size()) + " staves. " + count_text(notes) + " sounding events, " + count_text(chords) +
           " chords, and " + count_text(rests) + " rests. Opening key " + key_signature_for(opening) +
           ", time " + time_signature_for(opening) + ", tempo " + general_number(tempo_for(opening)) +
           " beats per minute.";
}

std::string ScoreDocument::statistics() const {
    if (events.empty()) return "No score statistics are available.";
    std::vector<int> midi;
    OrderedMap<double, std::size_t> durations;
    std::set<std::string> voices;  // byte order of UTF-8 is character-code order: "10" before "2"
    OrderedMap<std::string, std::size_t> dynamics;
    for (const ScoreEvent& e : events) {
        midi.insert(midi.end(), e.pitches_midi.begin(), e.pitches_midi.end());
        ++durations[e.duration_quarters];
        voices.insert(e.voice_id);
        if (!e.dynamic.empty()) ++dynamics[e.dynamic];
    }

    std::vector<std::string> lines{summary()};
    if (!midi.empty()) {
        const auto [lowest, highest] = std::minmax_element(midi.begin(), midi.end());
        lines.push_back("Pitch range: MIDI " + std::to_string(*lowest) + " through " + std::to_string(*highest) +
                        ", spanning " + std::to_string(*highest - *lowest) + " semitones.");
    }
    // The first value met wins a tie, so only a strictly higher count replaces it.
    const auto* commonest = &*durations.begin();
    for (const auto& entry : durations)
        if (entry.second > commonest->second) commonest = &entry;
    lines.push_back("Most common duration: " + general_number(commonest->first) + " quarter notes, used " +
                    count_text(commonest->second) + " times.");
    lines.push_back("Voices found: " + join(std::vector<std::string>(voices.begin(), voices.end()), ", ") + ".");
    lines.push_back("Key changes: " + count_text(changes(key_signatures.size())) +
                    ". Time-signature changes: " + count_text(changes(time_signatures.size())) +
                    ". Tempo changes: " + count_text(changes(tempos.size())) + ".");
    if (!dynamics.empty()) {
        std::vector<std::pair<std::string, std::size_t>> used(dynamics.begin(), dynamics.end());
        std::stable_sort(used.begin(), used.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        std::vector<std::string> items;
        for (const auto& [text, count] : used) items.push_back(text + " (" + count_text(count) + ")");
        lines.push_back("Dynamics used: " + join(items, ", ") + ".");
    }
    return join(lines, "\n");
}

std::vector<int> ScoreDocument::search_matches(std::string_view query) const {
    const std::string needle = to_lower(trim(query));
    std::vector<int> matches;
    if (needle.empty()) return matches;
    for (std::size_t position = 0; position < events.size(); ++position)
        if (search_text(*this, events[position]).find(needle) != std::string::npos)
            matches.push_back(static_cast<int>(position));
    return matches;
}

std::optional<int> ScoreDocument::search(std::string_view query, int start_index) const {
    const std::vector<int> matches = search_matches(query);
    if (matches.empty()) return std::nullopt;
    const auto after = std::upper_bound(matches.begin(), matches.end(), start_index);
    return after == matches.end() ? matches.front() : *after;
}

}  // namespace brisel
