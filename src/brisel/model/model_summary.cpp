// The document's descriptions of itself in words (summary and statistics)
// and the search over the events' descriptive texts. Nothing is cached:
// every call works from the document as it stands (a loaded score's window
// keeps a ScoreSearch instead).
#include "brisel/model/model.hpp"
#include "brisel/model/score_search.hpp"
#include "brisel/model/score_totals.hpp"

#include "brisel/support/number_format.hpp"
#include "brisel/support/ordered_map.hpp"
#include "brisel/support/text.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace brisel {

namespace {

std::string count_text(std::size_t count) { return std::to_string(count); }
std::string count_text(std::size_t count, std::string_view singular, std::string_view plural = {}) {
    return counted(static_cast<long long>(count), singular, plural);
}

// Changes of a mark: every entry after the first.
std::size_t changes(std::size_t entries) { return entries == 0 ? 0 : entries - 1; }

}  // namespace

void TotalsCounter::add(const ScoreEvent& e) {
    const ScoreEvent* previous = previous_;
    ++totals_.events;
    if (!previous || e.measure_number != previous->measure_number) measures_.insert(e.measure_number);
    if (!previous || e.part_name != previous->part_name) parts_.insert(e.part_name);
    if (!previous || e.part_index != previous->part_index || e.staff_number != previous->staff_number)
        staves_.insert(static_cast<std::uint64_t>(static_cast<std::uint32_t>(e.part_index)) << 32 |
                       static_cast<std::uint32_t>(e.staff_number));
    if (e.is_rest) {
        ++totals_.rests;
    } else {
        ++totals_.notes;
        if (e.pitches_midi.size() > 1) ++totals_.chords;
    }
    for (int pitch : e.pitches_midi)
        totals_.midi = totals_.midi ? std::pair{std::min(totals_.midi->first, pitch), std::max(totals_.midi->second, pitch)}
                                    : std::pair{pitch, pitch};
    // Durations compare as numbers, as the map's keys do (a NaN is never equal).
    if (!previous || !(e.duration_quarters == previous->duration_quarters)) duration_count_ = &durations_[e.duration_quarters];
    ++*duration_count_;
    if (!previous || e.voice_id != previous->voice_id) voices_.insert(e.voice_id);
    if (!e.dynamic.empty()) {
        if (!previous || e.dynamic != previous->dynamic) dynamic_count_ = &dynamics_[e.dynamic];
        ++*dynamic_count_;
    }
    previous_ = &e;
}

ScoreTotals TotalsCounter::totals() const {
    ScoreTotals totals = totals_;
    totals.measures = measures_.size();
    totals.part_names.assign(parts_.begin(), parts_.end());
    std::sort(totals.part_names.begin(), totals.part_names.end());
    totals.staves = staves_.size();
    // The first value met wins a tie, so only a strictly higher count replaces it.
    for (const auto& [duration, count] : durations_) {
        if (count > totals.commonest_count) {
            totals.commonest_duration = duration;
            totals.commonest_count = count;
        }
    }
    // Byte order of UTF-8 is character-code order: "10" before "2".
    totals.voices.assign(voices_.begin(), voices_.end());
    std::sort(totals.voices.begin(), totals.voices.end());
    totals.dynamics.assign(dynamics_.begin(), dynamics_.end());
    return totals;
}

ScoreTotals totals_of(const ScoreDocument& document) {
    TotalsCounter counter;
    for (const ScoreEvent& event : document.events) counter.add(event);
    return counter.totals();
}

std::string summary_text(const ScoreDocument& document, const ScoreTotals& totals) {
    if (totals.events == 0) return document.title + ". No notes or rests were found.";
    // The opening is where the score begins, whatever its first bar's number.
    const ScoreEvent& opening = document.events.front();
    return document.title + ". " + count_text(totals.measures, "measure") + ", " +
           count_text(totals.part_names.size(), "part") + ", and " + count_text(totals.staves, "staff", "staves") +
           ". " + count_text(totals.notes, "sounding event") + ", " + count_text(totals.chords, "chord") + ", and " +
           count_text(totals.rests, "rest") + ". Opening key " + document.key_signature_for(opening) + ", time " +
           document.time_signature_for(opening) + ", tempo " +
           counted(general_number(document.tempo_for(opening)), "beat per minute", "beats per minute") + ".";
}

std::string statistics_text(const ScoreDocument& document, const ScoreTotals& totals) {
    if (totals.events == 0) return "No score statistics are available.";
    std::vector<std::string> lines{summary_text(document, totals)};
    if (totals.midi) {
        const auto [lowest, highest] = *totals.midi;
        lines.push_back("Pitch range: MIDI " + std::to_string(lowest) + " through " + std::to_string(highest) +
                        ", spanning " + counted(highest - lowest, "semitone") + ".");
    }
    lines.push_back("Most common duration: " + counted(general_number(totals.commonest_duration), "quarter note") +
                    ", used " + count_text(totals.commonest_count, "time") + ".");
    lines.push_back("Voices found: " + join(totals.voices, ", ") + ".");
    lines.push_back("Key changes: " + count_text(changes(document.key_signatures.size())) +
                    ". Time-signature changes: " + count_text(changes(document.time_signatures.size())) +
                    ". Tempo changes: " + count_text(changes(document.tempos.size())) + ".");
    if (!totals.dynamics.empty()) {
        std::vector<std::pair<std::string, std::size_t>> used = totals.dynamics;
        std::stable_sort(used.begin(), used.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        std::vector<std::string> items;
        for (const auto& [text, count] : used) items.push_back(text + " (" + count_text(count) + ")");
        lines.push_back("Dynamics used: " + join(items, ", ") + ".");
    }
    return join(lines, "\n");
}

std::string ScoreDocument::summary() const { return summary_text(*this, totals_of(*this)); }

std::string ScoreDocument::statistics() const { return statistics_text(*this, totals_of(*this)); }

std::vector<int> ScoreDocument::search_matches(std::string_view query) const {
    return ScoreSearch(*this).matches(query);
}

std::optional<int> ScoreDocument::search(std::string_view query, int start_index) const {
    const std::vector<int> matches = search_matches(query);
    if (matches.empty()) return std::nullopt;
    const auto after = std::upper_bound(matches.begin(), matches.end(), start_index);
    return after == matches.end() ? matches.front() : *after;
}

}  // namespace brisel
