/*
 * Builds a MusicXML file of a wanted size by parsing a few corpus scores with pugixml and printing
 * their measures round after round. The constructor of ScaledScoreFile picks the path and starts
 * the writing; the layout's sources are loaded, stripped and counted before anything is printed.
 * The part list goes out first, with new part ids, and the part elements then take their ids from
 * those same nodes. Printing edits the parsed documents in place, so they are loaded afresh for
 * each file.
 */
#include "scaled_scores.hpp"

#include "notation/mxl_archive.hpp"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace bench_scores {

namespace {

const std::filesystem::path corpus = std::filesystem::path(LIROVEL_CORPUS_DIR) / "tonal-dev";

// One score of the corpus, parsed, with its layout left out.
struct Source {
    // The nodes are handles into the document below, not copies, so they hold only while it lives.
    struct Part {
        pugi::xml_node score_part;
        std::vector<pugi::xml_node> measures;
    };
    pugi::xml_document document;
    std::vector<Part> parts;
    // The events that each measure (by its place) holds in all parts together.
    std::vector<std::size_t> events_per_measure;
    std::size_t events_per_round = 0;
};

std::string score_bytes(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) throw std::runtime_error("cannot read " + path.string());
    std::string bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    if (bytes.rfind("PK\x03\x04", 0) == 0) return notation::mxl::extract_score(bytes, std::uint64_t{64} << 20);
    return bytes;
}

// Print layout, stems, beams and positions say nothing about the music.
void strip_layout(pugi::xml_node node) {
    for (pugi::xml_node child = node.first_child(); child;) {
        // Taken before the removal, because a removed node can no longer lead to its sibling.
        const pugi::xml_node next = child.next_sibling();
        const std::string_view name = child.name();
        if (name == "print" || name == "stem" || name == "beam")
            node.remove_child(child);
        else
            strip_layout(child);
        child = next;
    }
    for (const char* attribute : {"default-x", "default-y", "relative-x", "relative-y", "width", "implicit"})
        node.remove_attribute(attribute);
}

// A note that starts an event: not a further tone of a chord, not an unpitched percussion note.
std::size_t events_in(pugi::xml_node measure) {
    // A rest is also a note element and counts. A chord of three tones counts once, since its
    // second and third notes carry a chord child.
    std::size_t count = 0;
    for (pugi::xml_node note : measure.children("note"))
        if (!note.child("chord") && !note.child("unpitched")) ++count;
    return count;
}

std::unique_ptr<Source> load_source(const std::string& file) {
    auto source = std::make_unique<Source>();
    const std::string text = score_bytes(corpus / file);
    // load_buffer copies the text, so the tree does not depend on the local string. Its default
    // options drop white space between elements.
    if (!source->document.load_buffer(text.data(), text.size()))
        throw std::runtime_error("cannot parse " + file);
    const pugi::xml_node score = source->document.child("score-partwise");
    if (!score) throw std::runtime_error(file + " is not a partwise score");
    strip_layout(score);
    for (pugi::xml_node score_part : score.child("part-list").children("score-part")) {
        const pugi::xml_node part = score.find_child_by_attribute("part", "id", score_part.attribute("id").value());
        // A listed part without a matching part element also stays out of the printed part list,
        // which is made from the entries kept here.
        if (!part) continue;
        Source::Part entry{score_part, {}};
        for (pugi::xml_node measure : part.children("measure")) entry.measures.push_back(measure);
        source->parts.push_back(std::move(entry));
    }
    if (source->parts.empty()) throw std::runtime_error(file + " has no parts");
    const std::size_t measures = source->parts.front().measures.size();
    source->events_per_measure.assign(measures, 0);
    for (const Source::Part& part : source->parts) {
        // The event counts and the wrap-around in write_scaled_score use one measure count for the
        // whole source, so its parts must agree on it.
        if (part.measures.size() != measures) throw std::runtime_error(file + " has parts of different lengths");
        for (std::size_t m = 0; m < measures; ++m) source->events_per_measure[m] += events_in(part.measures[m]);
    }
    for (std::size_t count : source->events_per_measure) source->events_per_round += count;
    // This also catches a source without measures. A positive sum means that every full round adds
    // events, so the counting loop in write_scaled_score comes to an end.
    if (source->events_per_round == 0) throw std::runtime_error(file + " has no events");
    return source;
}

std::vector<std::string> source_files(Layout layout) {
    if (layout == Layout::one_long_part) return {"bwv846.mxl"};
    return {"bwv149.7.mxl", "bwv120.8-a.mxl", "bwv128.5.mxl"};
}

// Gives the score part and everything in it that carries an id the new part's id.
void rename_part(pugi::xml_node score_part, const std::string& id) {
    const std::string old_id = score_part.attribute("id").value();
    // When P1 becomes P9, an inner id P1-I1 turns into P9-I1 and X2 into P9-X2. The search covers
    // descendants only, so the part's own id is set separately below.
    for (pugi::xpath_node found : score_part.select_nodes("descendant::*[@id]")) {
        pugi::xml_attribute attribute = found.node().attribute("id");
        const std::string value = attribute.value();
        attribute.set_value((value.rfind(old_id, 0) == 0 ? id + value.substr(old_id.size()) : id + "-" + value).c_str());
    }
    score_part.attribute("id").set_value(id.c_str());
}

void write_scaled_score(std::ostream& out, Layout layout, std::size_t events) {
    std::vector<std::unique_ptr<Source>> sources;
    std::size_t events_per_round = 0;
    for (const std::string& file : source_files(layout)) {
        sources.push_back(load_source(file));
        events_per_round += sources.back()->events_per_round;
    }

    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><score-partwise version=\"3.1\"><movement-title>"
        << "Scaled score, " << layout_name(layout) << ", " << events << " events</movement-title><part-list>";
    // The ids run on across the sources, so that two scores that both use P1 do not clash.
    int next_id = 1;
    for (const auto& source : sources) {
        for (Source::Part& part : source->parts) {
            rename_part(part.score_part, "P" + std::to_string(next_id++));
            part.score_part.print(out, "", pugi::format_raw);
        }
    }
    out << "</part-list>";

    for (const auto& source : sources) {
        // Each stacked score gets its share of the events, in whole measures.
        const double share = static_cast<double>(events) * static_cast<double>(source->events_per_round) /
                             static_cast<double>(events_per_round);
        const std::size_t measures_in_source = source->events_per_measure.size();
        std::size_t measures = 0;
        // With 8 events in each measure and a share of 20, the sum goes 8, 16, 24, and three
        // measures are written. Past the last source measure the index wraps to the first.
        for (std::size_t written = 0; static_cast<double>(written) < share; ++measures)
            written += source->events_per_measure[measures % measures_in_source];
        for (Source::Part& part : source->parts) {
            out << "<part id=\"" << part.score_part.attribute("id").value() << "\">";
            for (std::size_t m = 0; m < measures; ++m) {
                pugi::xml_node measure = part.measures[m % measures_in_source];
                pugi::xml_attribute number = measure.attribute("number");
                // The same node is renumbered and printed again in each round, so a number
                // attribute added here is found the next time.
                if (!number) number = measure.prepend_attribute("number");
                number.set_value(static_cast<unsigned long long>(m + 1));
                measure.print(out, "", pugi::format_raw);
            }
            out << "</part>";
        }
    }
    out << "</score-partwise>";
}

}  // namespace

std::string layout_name(Layout layout) { return layout == Layout::one_long_part ? "one part" : "22 parts"; }

// The process id in the name keeps benchmark programs that run side by side from writing to the
// same file.
ScaledScoreFile::ScaledScoreFile(Layout layout, std::size_t events)
    : path_(std::filesystem::temp_directory_path() /
            ("lirovel-scaled-" + std::to_string(getpid()) + "-" + std::to_string(static_cast<int>(layout)) + "-" +
             std::to_string(events) + ".musicxml")) {
    std::ofstream out(path_, std::ios::binary);
    write_scaled_score(out, layout, events);
    // A constructor that throws leaves no object to destroy, so the destructor will not run and
    // the file is removed here.
    if (!out) {
        out.close();
        std::filesystem::remove(path_);
        throw std::runtime_error("cannot write " + path_.string());
    }
}

ScaledScoreFile::~ScaledScoreFile() {
    // The overload with an error code reports a failed removal without throwing, which a
    // destructor must not do.
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

}  // namespace bench_scores
