// How often the mode finder names a chorale in the mode its file states, when
// the file's modes are taken away, and how long naming the keys takes.
//
// The corpus's keys.tsv gives each chorale's key as its first part states it.
// Every <mode> of every part is removed from the tree before the document is
// made, so the mode of the first signature rests on the music alone. The
// counters report the share of major and of minor chorales named in their
// stated mode, apart: a rule that calls everything major scores well on one
// and badly on the other. Only the mode is compared: where the parts write
// different signatures (one chorale's soprano has a sharp its other parts
// lack), the score's signature is the one most parts write.
#include "brisel/model/model.hpp"
#include "brisel/model/model_loading.hpp"
#include "notation/key.hpp"
#include "notation/score_reader.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const std::filesystem::path tonal_dev = std::filesystem::path(LIROVEL_CORPUS_DIR) / "tonal-dev";

struct Chorale {
    std::filesystem::path path;
    notation::Score tree;      // with every stated mode removed
    notation::Key stated_key;  // as keys.tsv gives it
};

// keys.tsv: file, fifths, stated mode, key; a header line first.
std::vector<Chorale> load_chorales() {
    std::ifstream table(tonal_dev / "keys.tsv");
    if (!table) throw std::runtime_error("cannot read " + (tonal_dev / "keys.tsv").string());
    std::vector<Chorale> chorales;
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::vector<std::string> fields;
        std::stringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
        if (fields.size() < 4) continue;
        Chorale chorale{tonal_dev / fields[0], notation::read_score_file(tonal_dev / fields[0]),
                        notation::Key::parse(fields[3])};
        for (notation::Part& part : chorale.tree.parts)
            for (notation::Measure& measure : part.measures)
                for (notation::KeySignature& signature : measure.key_signatures) signature.mode.clear();
        chorales.push_back(std::move(chorale));
    }
    return chorales;
}

// The key the document names at its first signature.
notation::Key opening_key(const brisel::ScoreDocument& document) {
    if (document.key_signatures.empty()) throw std::runtime_error(document.title + " has no key signature");
    return notation::Key::parse(document.key_signatures.begin()->second);
}

void modes_of_unstated_chorale_keys(benchmark::State& state) {
    static const std::vector<Chorale> chorales = load_chorales();
    std::map<notation::Mode, int> stated;
    std::map<notation::Mode, int> agreed;
    for (auto _ : state) {
        stated.clear();
        agreed.clear();
        for (const Chorale& chorale : chorales) {
            const brisel::ScoreDocument document = brisel::document_from_score(chorale.tree, chorale.path);
            const notation::Key named = opening_key(document);
            ++stated[chorale.stated_key.mode];
            if (named.mode == chorale.stated_key.mode) ++agreed[chorale.stated_key.mode];
            benchmark::DoNotOptimize(named);
        }
    }
    const auto share = [&](notation::Mode mode) {
        return stated[mode] == 0 ? 0.0 : 100.0 * agreed[mode] / stated[mode];
    };
    state.counters["major_pieces"] = stated[notation::Mode::major];
    state.counters["minor_pieces"] = stated[notation::Mode::minor];
    state.counters["major_agreement_percent"] = share(notation::Mode::major);
    state.counters["minor_agreement_percent"] = share(notation::Mode::minor);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(chorales.size()));
}
BENCHMARK(modes_of_unstated_chorale_keys)->Unit(benchmark::kMillisecond);

}  // namespace
