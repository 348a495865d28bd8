// Writes the golden file of the reading commands' texts: for every score of
// the corpus, one line with the digest of each command's texts
// (command_texts.hpp). The check (tests/brisel/analysis/command_texts_test.cpp)
// compares the program's texts with it.
//
// To write the golden file from the code as it stands at any commit (this
// file and command_texts.hpp use only operations that every version has):
//
//   cmake --build build-test -j 5 --target command_texts_golden
//   build-test/tests/command_texts_golden > tests/fixtures/golden/command_texts.tsv
//
// On a commit that does not have these files yet, copy tests/golden/ and the
// few lines of tests/CMakeLists.txt that build command_texts_golden into it
// first. With --dump FOLDER it also writes every text, one file per score and
// command, so that two commits' texts can be compared with diff -r.
//
// Usage: command_texts_golden [--corpus FOLDER] [--dump FOLDER]
#include "command_texts.hpp"

#include <fstream>
#include <iostream>

namespace {

void dump(const std::filesystem::path& folder, const std::string& score, const command_texts::Texts& texts) {
    std::string stem = score;
    std::replace(stem.begin(), stem.end(), '/', '_');
    std::filesystem::create_directories(folder);
    for (std::size_t c = 0; c < texts.size(); ++c) {
        std::ofstream out(folder / (stem + "." + command_texts::command_names()[c] + ".txt"), std::ios::binary);
        for (const std::string& text : texts[c]) out << text << "\n";
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path corpus = LIROVEL_CORPUS_DIR;
    std::optional<std::filesystem::path> dump_folder;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--corpus" && i + 1 < argc) {
            corpus = argv[++i];
        } else if (argument == "--dump" && i + 1 < argc) {
            dump_folder = argv[++i];
        } else {
            std::cerr << "Usage: command_texts_golden [--corpus FOLDER] [--dump FOLDER]\n";
            return 2;
        }
    }
    std::cout << "# Digests of the reading commands' texts on every corpus score: see tests/golden/.\n";
    std::cout << "score";
    for (const std::string& name : command_texts::command_names()) std::cout << '\t' << name;
    std::cout << '\n';
    for (const std::string& score : command_texts::corpus_scores(corpus)) {
        const command_texts::Texts texts = command_texts::texts_of(corpus / score);
        std::cout << score;
        for (const auto& column : texts) std::cout << '\t' << command_texts::digest(column);
        std::cout << '\n' << std::flush;
        if (dump_folder) dump(*dump_folder, score, texts);
    }
    return 0;
}
