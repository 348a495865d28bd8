// The one door through which the main window reaches the musical
// understanding of the loaded score: a Conductor holds the document and the
// analysis made for it at load, and answers each explanation command about
// the event under the cursor with finished text. It analyses nothing itself:
// it joins what the analysis functions say and hedges the harmony wording by
// its confidence.
//
// The main window builds one after every successful load, from the document
// and the analysis its loading thread made, and replaces it at the next load:
//
//     auto document = std::make_shared<const ScoreDocument>(load_score(path));
//     auto analysis = std::make_shared<const ScoreAnalysis>(analyse_score(document));
//     conductor_ = Conductor(document, analysis);  // on the main thread
#pragma once

#include "brisel/analysis/intelligence.hpp"
#include "brisel/model/model.hpp"
#include "brisel/analysis/wow.hpp"
#include "brisel/analysis/wow_similar.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace brisel {

// A confidence word as a number: "high" 0.9, "medium" 0.7, "low" 0.4, in any
// letter case; any other word 0.4.
double confidence_value(std::string_view word);

// The hedge for a confidence word (confidence_prefix of a number is in
// intelligence.hpp): "HIGH" gives none, "medium" "Likely ", anything else "Possibly ".
std::string confidence_prefix(std::string_view word);

// The hedge followed by the text, whose first letter keeps its case; the
// empty text for an empty text, so no bare hedge is ever spoken.
std::string confidence_text(const std::string& text, double confidence);
std::string confidence_text(const std::string& text, std::string_view word);

class Conductor {
public:
    // Raises std::invalid_argument when either is missing or the analysis
    // was made for another document.
    Conductor(std::shared_ptr<const ScoreDocument> document, std::shared_ptr<const ScoreAnalysis> analysis);

    const ScoreDocument& document() const { return *document_; }
    const ScoreAnalysis& analysis() const { return *analysis_; }

    // The Musical GPS at `level` (0, 1 or 2), with the score's extremes and
    // repeated figures at this event from level 1 on.
    std::string gps(const ScoreEvent& event, int level = 1) const;
    // The explanation, the facts of the analysis, and the rich remarks.
    std::string explain(const ScoreEvent& event) const;
    // The context, then texture, repeated motif, cadence and notation facts.
    std::string context(const ScoreEvent& event) const;
    HarmonyRecognition harmony(const ScoreEvent& event) const;
    // Level 0: the chord's root and quality (or the spoken name); level 1:
    // the spoken name; level 2: that, the sounding pitch classes, the Roman
    // numeral and function, and the cadence. Hedged by the recognition's confidence.
    std::string harmony_description(const ScoreEvent& event, int level = 0) const;
    // The observations in turn: `index` modulo their number (any integer).
    std::string interesting(long long index) const;
    // The run of events most like the one starting at `event` (wow_similar.hpp).
    std::optional<PassageMatch> similar_passage(const ScoreEvent& event) const;
    // The document's statistics (ScoreDocument::statistics), made once with the analysis.
    std::string statistics() const;

    bool operator==(const Conductor&) const = default;

private:
    std::shared_ptr<const ScoreDocument> document_;
    std::shared_ptr<const ScoreAnalysis> analysis_;
};

}  // namespace brisel
