// The engraver accepts what the MusicXML writer writes: the Verovio toolkit
// staged beside the program, run under Node.js, loads each written file
// without an error and draws every note and rest of the tree. Skipped when
// the build has not staged Verovio or Node.js is missing.
#include "notation/midi_maker.hpp"
#include "notation/musicxml_writer.hpp"
#include "notation/score_reader.hpp"

#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

namespace notation {
namespace {

// Loads each file given after the toolkit's path and prints one line per
// file: loaded (1 or 0), pages, notes and rests drawn on all pages, and the
// number of errors the toolkit logged.
constexpr const char* engrave_script = R"js(
const fs = require('fs');
const verovio = require(process.argv[2]);
verovio.module.onRuntimeInitialized = () => {
  verovio.enableLogToBuffer(1);
  const toolkit = new verovio.toolkit();
  for (const file of process.argv.slice(3)) {
    const loaded = toolkit.loadData(fs.readFileSync(file, 'utf8')) ? 1 : 0;
    const pages = loaded ? toolkit.getPageCount() : 0;
    let notes = 0, rests = 0;
    for (let page = 1; page <= pages; ++page) {
      const svg = toolkit.renderToSVG(page);
      notes += (svg.match(/class="note"/g) || []).length;
      rests += (svg.match(/class="(rest|mRest)"/g) || []).length;
    }
    const errors = (toolkit.getLog().match(/\[Error\]/g) || []).length;
    console.log(`${loaded} ${pages} ${notes} ${rests} ${errors}`);
  }
};
)js";

struct Drawn {
    int loaded = 0, pages = 0, notes = 0, rests = 0, errors = 0;
};

struct Counted {
    int notes = 0, rests = 0;
};

Counted count(const Score& score) {
    Counted counted;
    for (const Part& part : score.parts)
        for (const Measure& measure : part.measures)
            for (const Event& event : measure.events) {
                counted.notes += static_cast<int>(event.tones.size());
                counted.rests += event.is_rest() ? 1 : 0;
            }
    return counted;
}

TEST(MusicXmlEngraver, VerovioDrawsEveryNoteAndRestOfWhatWeWrite) {
    const std::filesystem::path verovio = test_support::app_dir() / "verovio" / "verovio-toolkit-wasm.js";
    if (!std::filesystem::exists(verovio)) GTEST_SKIP() << "Verovio is not staged at " << verovio;

    const test_support::TempDir dir;
    test_support::write_file(dir / "little.mid", testing::little_midi_piece());
    const std::filesystem::path midi = test_support::corpus_dir() / "midi-test-files" / "midi";
    const std::vector<std::filesystem::path> sources = {
        test_support::fixtures_dir() / "notation" / "piano_fixture.musicxml", dir / "little.mid",
        midi / "test-karaoke-kar.mid", midi / "test-all-gm-percussion.mid", midi / "test-multichannel-chords-3.mid"};
    std::vector<std::string> arguments = {"node", (dir / "engrave.js").string(), verovio.string()};
    std::vector<Counted> expected;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const Score score = read_score_file(sources[i]);
        const auto written = dir / ("written-" + std::to_string(i) + ".musicxml");
        write_musicxml_file(score, written);
        arguments.push_back(written.string());
        expected.push_back(count(score));
    }
    test_support::write_file(dir / "engrave.js", engrave_script);

    std::optional<int> status;
    try {
        test_support::ChildProcess node(arguments, {}, dir / "output.txt");
        status = node.wait_for(std::chrono::minutes(3));
    } catch (const std::runtime_error&) {
        GTEST_SKIP() << "Node.js cannot be started";
    }
    ASSERT_TRUE(status.has_value()) << "the engraver did not finish";
    const std::string output = test_support::read_file(dir / "output.txt");
    ASSERT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << output;

    std::istringstream lines(output);
    for (std::size_t i = 0; i < sources.size(); ++i) {
        Drawn drawn;
        ASSERT_TRUE(lines >> drawn.loaded >> drawn.pages >> drawn.notes >> drawn.rests >> drawn.errors) << output;
        const std::string name = sources[i].filename().string();
        EXPECT_EQ(drawn.loaded, 1) << name;
        EXPECT_GE(drawn.pages, 1) << name;
        EXPECT_EQ(drawn.errors, 0) << name;
        EXPECT_EQ(drawn.notes, expected[i].notes) << name;
        EXPECT_EQ(drawn.rests, expected[i].rests) << name;
    }
}

}  // namespace
}  // namespace notation
