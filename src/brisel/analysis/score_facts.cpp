#include "brisel/analysis/score_facts.hpp"

#include "brisel/model/event_pitches.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <string_view>
#include <unordered_map>

namespace brisel {

namespace {

// Numbers voice texts and rounded lengths as the gathering meets them;
// neighbouring events mostly share both, so only a change is looked up.
struct Numbering {
    std::unordered_map<std::string_view, std::uint32_t> voice_of_text;
    const std::string* previous_voice = nullptr;
    std::uint32_t previous_voice_number = 0;
    std::unordered_map<double, std::uint32_t> number_of_length;
    std::optional<double> previous_length;
    std::uint32_t previous_length_number = 0;
};

}  // namespace

ScoreFacts::ScoreFacts(const ScoreDocument& document) {
    events.reserve(document.events.size());
    for (const ScoreEvent& event : document.events) events.push_back(&event);
    TotalsCounter counter;
    gather(&counter);
    totals = counter.totals();
}

ScoreFacts::ScoreFacts(const std::vector<const ScoreEvent*>& list) : events(list) { gather(nullptr); }

void ScoreFacts::gather(TotalsCounter* counter) {
    const std::size_t count = events.size();
    index.resize(count);
    onset.resize(count);
    duration.resize(count);
    measure.resize(count);
    staff.resize(count);
    part.resize(count);
    voice.resize(count);
    flags.resize(count);
    top.resize(count);
    bottom.resize(count);
    length.resize(count);
    first_pitch.resize(count + 1);
    pitches.reserve(count);
    Numbering numbering;
    for (std::size_t i = 0; i < count; ++i) {
        const ScoreEvent& event = *events[i];
        if (counter) counter->add(event);
        index[i] = event.index;
        onset[i] = event.absolute_offset;
        duration[i] = event.duration_quarters;
        measure[i] = event.measure_number;
        staff[i] = event.staff_number;
        part[i] = event.part_index;
        if (!numbering.previous_voice || event.voice_id != *numbering.previous_voice) {
            const auto [found, added] =
                numbering.voice_of_text.try_emplace(event.voice_id, static_cast<std::uint32_t>(voice_texts.size()));
            if (added) voice_texts.push_back(event.voice_id);
            numbering.previous_voice_number = found->second;
            numbering.previous_voice = &event.voice_id.str();
        }
        voice[i] = numbering.previous_voice_number;
        const std::span<const int> notes = event.sounding_pitches();
        first_pitch[i] = static_cast<std::uint32_t>(pitches.size());
        flags[i] = static_cast<std::uint8_t>((event.is_rest ? rest : 0) | (notes.empty() ? 0 : has_notes) |
                                             (event.is_pickup_measure ? pickup : 0));
        const double rounded = rounded_length(event);
        if (!numbering.previous_length || !(rounded == *numbering.previous_length)) {
            // 0 and -0 share a number; a NaN is never found, so each gets its own.
            const auto found = numbering.number_of_length.find(rounded);
            if (found != numbering.number_of_length.end()) {
                numbering.previous_length_number = found->second;
            } else {
                numbering.previous_length_number = static_cast<std::uint32_t>(length_of_number.size());
                length_of_number.push_back(rounded);
                if (!std::isnan(rounded)) numbering.number_of_length.emplace(rounded, numbering.previous_length_number);
            }
            numbering.previous_length = rounded;
        }
        length[i] = numbering.previous_length_number;
        if (notes.empty()) continue;
        pitches.insert(pitches.end(), notes.begin(), notes.end());
        const auto [lowest, highest] = std::minmax_element(notes.begin(), notes.end());
        top[i] = *highest;
        bottom[i] = *lowest;
    }
    first_pitch[count] = static_cast<std::uint32_t>(pitches.size());
}

}  // namespace brisel
