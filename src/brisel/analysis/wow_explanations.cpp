#include "brisel/analysis/wow_explanations.hpp"

#include "brisel/model/event_pitches.hpp"
#include "brisel/support/number_format.hpp"
#include "brisel/support/text.hpp"
#include "brisel/analysis/wow.hpp"

#include <algorithm>
#include <climits>
#include <set>
#include <vector>

namespace brisel {

namespace {

std::string role_word(const ScoreLookup& score, const ScoreEvent& event) {
    return is_estimated_melody(score, event) ? "estimated melody" : "accompaniment or inner voice";
}

std::string number(int value) { return std::to_string(value); }

}  // namespace

bool is_estimated_melody(ScoreLookup score, const ScoreEvent& event) {
    const std::vector<const ScoreEvent*> sounding = score.sounding_at(event);
    if (sounding.empty() || event.is_rest || event.sounding_pitches().empty()) return false;
    int highest = INT_MIN;
    int upper_staff = INT_MAX;
    for (const ScoreEvent* other : sounding) {
        if (!other->sounding_pitches().empty()) highest = std::max(highest, top_pitch(*other));
        upper_staff = std::min(upper_staff, other->staff_number);
    }
    return top_pitch(event) == highest && event.staff_number == upper_staff;
}

std::string musical_gps(ScoreLookup score, const ScoreEvent& event, int level) {
    const ScoreDocument& document = score.document();
    const auto [phrase, phrases, start, end] = phrase_place(score, event);
    const std::string measure = number(event.measure_number);
    const std::string total = std::to_string(score.measure_count());
    const std::string beat = general_number(event.beat_number());

    if (level == 0)
        return "Measure " + measure + " of " + total + ", beat " + beat + ". " + event.event_name() + ". " +
               with_full_stop(event.hand_name());

    std::string text = document.title + ". Measure " + measure + " of " + total + ", beat " + beat + ". " +
                       event.hand_name() + ", voice " + event.voice_id + ". " + event.event_name() + ", " +
                       duration_name(event.duration_quarters) + ". " + role_word(score, event) + ". Estimated " +
                       harmony_name(score, event) + ". Estimated phrase region " + number(phrase) +
                       " of approximately " + number(phrases) + ", measures " + number(start) + " through " +
                       number(end) + ".";
    if (level == 1) return text;

    text += " Key " + document.key_signature_for(event) + ". Time signature " + document.time_signature_for(event) +
            ". Tempo " + counted(general_number(document.tempo_for(event)), "beat per minute", "beats per minute") + ". ";
    std::vector<std::string> markings;
    if (!event.dynamic.empty()) markings.push_back("dynamic " + event.dynamic);
    if (!event.articulations.empty()) markings.push_back("articulation " + join(event.articulations, ", "));
    text += markings.empty() ? "No dynamic or articulation is marked here. " : join(markings, ". ") + ". ";
    return text;
}

std::string explain_event(ScoreLookup score, const ScoreEvent& event) {
    std::vector<std::string> sentences;
    const std::string duration = duration_name(event.duration_quarters);
    if (event.is_rest)
        sentences.push_back(with_full_stop("This " + duration + " rest creates a silence in " + event.hand_name()));
    else
        sentences.push_back("This is " + event.event_name() + ", held for a " + duration + ".");

    if (is_estimated_melody(score, event))
        sentences.emplace_back(
            "It is probably part of the melody because it is the highest sounding material on the upper active staff "
            "here.");
    else
        sentences.emplace_back("It is probably accompaniment or an inner voice rather than the main melody.");

    const HarmonyRecognition harmony = recognise_harmony(score, event);
    const std::string confidence = harmony.confidence == "high" ? "" : " with " + harmony.confidence + " confidence";
    sentences.push_back("The sounding notes are recognised as " + harmony.spoken_name + confidence + ".");

    const auto [start, end] = phrase_bounds(score, event);
    if (event.measure_number == start)
        sentences.push_back("This measure begins an estimated phrase region, which continues through measure " +
                            number(end) + ".");
    else if (event.measure_number == end)
        sentences.emplace_back("This measure ends the estimated phrase region.");
    else
        sentences.push_back("This is inside an estimated phrase region spanning measures " + number(start) +
                            " through " + number(end) + ".");

    if (!event.dynamic.empty()) sentences.push_back("The marked dynamic is " + event.dynamic + ".");
    if (!event.articulations.empty())
        sentences.push_back("The marked articulation is " + join(event.articulations, ", ") + ".");
    return join(sentences, " ");
}

std::string context_description(ScoreLookup score, const ScoreEvent& event) {
    const auto [start, end] = phrase_bounds(score, event);
    const int remaining = std::max(0, end - event.measure_number);

    // Pitched events of the same staff within three places of the event in the whole list.
    const std::vector<const ScoreEvent*> nearby = score.nearby_on_staff(event);
    std::string direction = "mixed";
    if (nearby.size() >= 2) {
        const int delta = top_pitch(*nearby.back()) - top_pitch(*nearby.front());
        direction = delta > 0 ? "ascending" : delta < 0 ? "descending" : "level";
    }
    const std::size_t density = score.sounding_at(event).size();
    return "Context: estimated phrase region, measures " + number(start) + " through " + number(end) + "; " +
           counted(number(remaining), "measure") + (remaining == 1 ? " remains" : " remain") + " after this one. The nearby line is " + direction + ". There " +
           (density == 1 ? "is" : "are") + " " + std::to_string(density) + " sounding musical line" +
           (density == 1 ? "" : "s") + " at this position. Recognised harmony: " + harmony_name(score, event) +
           ". Role: " + role_word(score, event) + ".";
}

}  // namespace brisel
