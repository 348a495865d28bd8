#include "brisel/analysis/conductor.hpp"

#include "brisel/analysis/musical_intelligence.hpp"
#include "brisel/support/number_format.hpp"
#include "brisel/support/text.hpp"
#include "brisel/analysis/wow_explanations.hpp"
#include "brisel/analysis/wow_similar.hpp"

#include <stdexcept>
#include <vector>

namespace brisel {

namespace {

// The facts of the analysis that the GPS and the explanation do not already
// speak: the score's extremes and a repeated figure starting here.
std::string analysis_facts(const ScoreAnalysis& analysis, const ScoreEvent& event) {
    return analysis.current_insight(event, {.include_phrase = false, .include_harmony = false});
}

}  // namespace

double confidence_value(std::string_view word) {
    const std::string lowered = to_lower(word);
    if (lowered == "high") return 0.9;
    if (lowered == "medium") return 0.7;
    return 0.4;
}

std::string confidence_prefix(std::string_view word) { return confidence_prefix(confidence_value(word)); }

std::string confidence_text(const std::string& text, double confidence) {
    if (text.empty()) return text;
    return confidence_prefix(confidence) + text;
}

std::string confidence_text(const std::string& text, std::string_view word) {
    return confidence_text(text, confidence_value(word));
}

Conductor::Conductor(std::shared_ptr<const ScoreDocument> document, std::shared_ptr<const ScoreAnalysis> analysis)
    : document_(std::move(document)), analysis_(std::move(analysis)) {
    if (!document_ || !analysis_) throw std::invalid_argument("a conductor needs a document and its analysis");
    if (analysis_->document != document_) throw std::invalid_argument("the analysis was made for another document");
}

std::string Conductor::gps(const ScoreEvent& event, int level) const {
    const std::string base = musical_gps(analysis_->lookup(), event, level);
    if (level < 1) return base;
    const std::string facts = analysis_facts(*analysis_, event);
    if (facts.empty()) return base;
    // The detailed GPS ends with a blank; one blank, not two, goes before the facts.
    std::string joined = base;
    while (!joined.empty() && joined.back() == ' ') joined.pop_back();
    return joined + " " + facts;
}

std::string Conductor::explain(const ScoreEvent& event) const {
    const std::string base = explain_event(analysis_->lookup(), event);
    const std::string facts = analysis_facts(*analysis_, event);
    const std::string combined = facts.empty() ? base : trim(base + " " + facts);
    return rich_explanation(analysis_->lookup(), event, combined);
}

std::string Conductor::context(const ScoreEvent& event) const {
    const ScoreLookup score = analysis_->lookup();
    std::vector<std::string> remarks{texture_description(score, event), transposed_motif_description(score, event),
                                     cadence_description(score, event)};
    for (std::string& fact : notation_facts(event)) remarks.push_back(std::move(fact));
    return detail::with_remarks(context_description(score, event), remarks);
}

HarmonyRecognition Conductor::harmony(const ScoreEvent& event) const {
    return recognise_harmony(analysis_->lookup(), event);
}

std::string Conductor::harmony_description(const ScoreEvent& event, int level) const {
    const HarmonyRecognition recognised = harmony(event);
    const auto hedged = [&](const std::string& text) { return confidence_text(text, recognised.confidence); };
    if (level <= 0) {
        if (!recognised.root_name.empty() && !recognised.quality.empty())
            return hedged(recognised.root_name + " " + recognised.quality) + ".";
        return hedged(recognised.spoken_name) + ".";
    }
    std::string text = hedged(recognised.spoken_name) + ".";
    if (level == 1) return text;
    if (!recognised.pitch_names.empty()) text += " Sounding pitch classes: " + join(recognised.pitch_names, ", ") + ".";
    if (const std::string function = harmonic_function(analysis_->lookup(), event); !function.empty())
        text += " " + function + ".";
    if (const std::string cadence = cadence_description(analysis_->lookup(), event); !cadence.empty())
        text += " " + cadence + ".";
    return text;
}

std::optional<PassageMatch> Conductor::similar_passage(const ScoreEvent& event) const {
    return find_similar_passage(analysis_->lookup(), event);
}

std::string Conductor::statistics() const {
    return analysis_->index ? analysis_->index->statistics() : document_->statistics();
}

std::string Conductor::interesting(long long index) const {
    const auto& observations = analysis_->observations;
    if (observations.empty()) return "No musical observations are available yet.";
    const auto count = static_cast<std::int64_t>(observations.size());
    return observations[static_cast<std::size_t>(non_negative_mod(static_cast<std::int64_t>(index), count))];
}

}  // namespace brisel
