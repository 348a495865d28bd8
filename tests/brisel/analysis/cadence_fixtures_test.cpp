// Two four-chord progressions loaded from MusicXML as the program loads them:
// I–IV–V–I in C major and i–iv–V–i in A minor (the key stated as minor in
// the file, a raised leading tone in the dominant).
#include "brisel/analysis/musical_intelligence.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace brisel {
namespace {

ScoreDocument load_fixture(const std::string& name) {
    return load_score(std::filesystem::path(LIROVEL_FIXTURES_DIR) / "analysis" / name);
}

struct Progression {
    const char* file;
    const char* key;
    std::vector<const char*> functions;  // one sentence per measure
};

TEST(CadenceFixtures, EachChordHasItsNumeralAndTheLastClosesWithAnAuthenticCadence) {
    const Progression progressions[] = {
        {"cadence_c_major.musicxml",
         "C major",
         {"Roman numeral I, serving a likely tonic function in C major",
          "Roman numeral IV, serving a likely predominant function in C major",
          "Roman numeral V, serving a likely dominant function in C major",
          "Roman numeral I, serving a likely tonic function in C major"}},
        {"cadence_a_minor.musicxml",
         "A minor",
         {"Roman numeral i, serving a likely tonic function in A minor",
          "Roman numeral iv, serving a likely predominant function in A minor",
          "Roman numeral V, serving a likely dominant function in A minor",
          "Roman numeral i, serving a likely tonic function in A minor"}},
    };
    for (const Progression& progression : progressions) {
        const ScoreDocument document = load_fixture(progression.file);
        ASSERT_EQ(document.events.size(), 8u) << progression.file;
        EXPECT_EQ(document.key_signature_at(1), progression.key);
        const std::vector<const char*> cadences = {
            "", "", "This point may act as a half cadence, pausing on the dominant",
            "This change suggests a strong dominant-to-tonic cadence"};
        for (const ScoreEvent& event : document.events) {
            const auto measure = static_cast<std::size_t>(event.measure_number - 1);
            // Upper chord and bass note alike: both hear the whole chord.
            EXPECT_EQ(harmonic_function(document, event), progression.functions.at(measure))
                << progression.file << " event " << event.index;
            EXPECT_EQ(cadence_description(document, event), cadences.at(measure))
                << progression.file << " event " << event.index;
        }
    }
}

}  // namespace
}  // namespace brisel
