// The texts of the reading commands on every score of the corpus, and the
// digests the golden file keeps of them (tests/fixtures/golden/command_texts.tsv).
// A change meant to leave every text as it is, such as making a command
// faster, is checked against the digests that the generator
// (command_texts_golden.cpp) wrote from the code before the change.
//
// Only the program's public operations are used here, each as the main
// window's command calls it, so that this file builds at any commit and the
// golden file can be written from any of them. Where a later version of the
// program offers a command's text through the Conductor (the similar-passage
// search, the statistics), the Conductor's operation is used when it exists.
#pragma once

#include "brisel/analysis/conductor.hpp"
#include "brisel/analysis/intelligence.hpp"
#include "brisel/analysis/wow_similar.hpp"
#include "brisel/model/model.hpp"
#include "brisel/navigation/reading_texts.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace command_texts {

// The commands, in the order of the golden file's columns. Those that speak
// about the event under the cursor are asked at every event of the score.
inline const std::vector<std::string>& command_names() {
    static const std::vector<std::string> names = {
        "load",      "gps_0",     "gps_1",     "gps_2",           "explain",     "context",
        "harmony_0", "harmony_1", "harmony_2", "similar_passage", "information", "summary",
        "statistics", "curiosity", "find"};
    return names;
}

// What the find command is asked for on every score.
inline const std::vector<std::string>& find_queries() {
    static const std::vector<std::string> queries = {"rest", "measure 1", "c sharp", "chord", "right hand", "beat 2"};
    return queries;
}

// The events at which the per-event commands are asked: every event of a score
// of up to 1,000 events (every chorale and every file of the MusicXML suite);
// on a longer score 1,000 events spread evenly from the first to the last, so
// that the code as it was before a speed-up, whose commands each read the
// whole score, still writes the golden file in minutes.
inline std::vector<std::size_t> asked_events(std::size_t count) {
    constexpr std::size_t most = 1000;
    std::vector<std::size_t> positions;
    if (count <= most) {
        for (std::size_t i = 0; i < count; ++i) positions.push_back(i);
    } else {
        for (std::size_t i = 0; i < most; ++i) positions.push_back(i * (count - 1) / (most - 1));
    }
    return positions;
}

// Every score file of the corpus (MusicXML, compressed MusicXML and MIDI),
// as paths relative to `corpus`, sorted.
inline std::vector<std::string> corpus_scores(const std::filesystem::path& corpus) {
    std::vector<std::string> scores;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
        if (!entry.is_regular_file()) continue;
        const std::string extension = entry.path().extension().string();
        if (extension == ".xml" || extension == ".musicxml" || extension == ".mxl" || extension == ".mid" ||
            extension == ".midi")
            scores.push_back(std::filesystem::relative(entry.path(), corpus).generic_string());
    }
    std::sort(scores.begin(), scores.end());
    return scores;
}

// A name for a test about `score`: its letters and digits, every other character an underscore.
inline std::string test_name(const std::string& score) {
    std::string name;
    for (char c : score) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

// The similar-passage command: through the Conductor where it offers it.
template <class Conductor>
std::optional<brisel::PassageMatch> similar_passage(const Conductor& conductor, const brisel::ScoreDocument& document,
                                                    const brisel::ScoreEvent& event) {
    if constexpr (requires { conductor.similar_passage(event); })
        return conductor.similar_passage(event);
    else
        return brisel::find_similar_passage(document, event);
}

// The statistics command: through the Conductor where it offers it.
template <class Conductor>
std::string statistics(const Conductor& conductor, const brisel::ScoreDocument& document) {
    if constexpr (requires { conductor.statistics(); })
        return conductor.statistics();
    else
        return document.statistics();
}

// Each command's texts on one score, in the order of command_names(). A text
// about an event begins with the event's index.
using Texts = std::vector<std::vector<std::string>>;

inline Texts texts_of(const std::filesystem::path& score) {
    using namespace brisel;
    Texts texts(command_names().size());
    const auto column = [&](const std::string& name) -> std::vector<std::string>& {
        return texts[static_cast<std::size_t>(
            std::find(command_names().begin(), command_names().end(), name) - command_names().begin())];
    };
    std::shared_ptr<const ScoreDocument> document;
    try {
        document = std::make_shared<const ScoreDocument>(load_score(score));
    } catch (const std::exception& error) {
        column("load").push_back(std::string("Could not load: ") + error.what());
        return texts;
    }
    const auto analysis = std::make_shared<const ScoreAnalysis>(analyse_score(document));
    const Conductor conductor(document, analysis);
    column("load").push_back(document->title + ": " + std::to_string(document->events.size()) + " events");

    for (std::size_t position : asked_events(document->events.size())) {
        const ScoreEvent& event = document->events[position];
        const std::string at = std::to_string(event.index) + ": ";
        for (int level : {0, 1, 2}) {
            column("gps_" + std::to_string(level)).push_back(at + conductor.gps(event, level));
            column("harmony_" + std::to_string(level)).push_back(at + conductor.harmony_description(event, level));
        }
        column("explain").push_back(at + conductor.explain(event));
        column("context").push_back(at + conductor.context(event));
        const std::optional<PassageMatch> match = similar_passage(conductor, *document, event);
        column("similar_passage")
            .push_back(at + (match ? "event " + std::to_string(match->start_index) + ". Similar passage at measure " +
                                         std::to_string(match->measure_number) + "; " + match->description + "."
                                   : std::string("No sufficiently similar passage was found.")));
        std::string information = at;
        for (char key : {'m', 'n', 'd', 't', 'k', 'v', 'a'}) information += information_text(*document, event, key).value_or("") + " | ";
        column("information").push_back(information + document->context_for(event));
    }

    column("summary").push_back(analysis->profile());
    column("summary").push_back(document->summary());
    column("statistics").push_back(statistics(conductor, *document));
    for (long long i = 0; i <= static_cast<long long>(analysis->observations.size()); ++i)
        column("curiosity").push_back(conductor.interesting(i));
    for (const std::string& query : find_queries()) {
        std::string found = query + ":";
        for (int position : document->search_matches(query)) found += " " + std::to_string(position);
        column("find").push_back(found);
    }
    return texts;
}

// The first twelve hexadecimal digits of the SHA-256 of the texts, each
// followed by a NUL: enough to tell any change.
inline std::string digest(const std::vector<std::string>& texts) {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (context == nullptr || EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(context);
        throw std::runtime_error("SHA-256 is not available");
    }
    for (const std::string& text : texts) EVP_DigestUpdate(context, text.c_str(), text.size() + 1);
    std::array<unsigned char, EVP_MAX_MD_SIZE> bytes{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(context, bytes.data(), &length);
    EVP_MD_CTX_free(context);
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < 6; ++i) {
        text += hex[bytes[i] >> 4];
        text += hex[bytes[i] & 0xf];
    }
    return text;
}

}  // namespace command_texts
