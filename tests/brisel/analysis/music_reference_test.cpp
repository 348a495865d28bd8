// The dictionary file we ship, read the way the program reads it: from the
// built application folder's assets.
#include "brisel/analysis/music_dictionary.hpp"
#include "brisel/foundations/paths.hpp"
#include "support/test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace brisel {
namespace {
namespace fs = std::filesystem;
using ::testing::ElementsAre;

class ShippedDictionary : public ::testing::Test {
protected:
    static void SetUpTestSuite() { paths::set_application_directory_for_testing(test_support::app_dir()); }
    static void TearDownTestSuite() { paths::set_application_directory_for_testing({}); }

    const MusicDictionary& dictionary = music_dictionary::reference();

    std::string term_found(std::string_view name) const {
        const auto entry = dictionary.get_entry(name);
        return entry ? entry->term : "<none>";
    }
};

// Every marking the score loader can give an event: the MusicXML dynamics and
// articulation element names, the latter lower-cased without hyphens.
const std::vector<std::string> LOADER_DYNAMICS = {
    "pppppp", "ppppp", "pppp", "ppp", "pp", "p", "mp", "mf", "f", "ff", "fff", "ffff", "fffff", "ffffff",
    "sf", "sfz", "sffz", "sfp", "sfpp", "sfzp", "fp", "fz", "rf", "rfz", "pf", "n",
};
const std::vector<std::string> LOADER_ARTICULATIONS = {
    "accent", "strongaccent", "staccato", "tenuto", "detachedlegato", "staccatissimo", "spiccato", "scoop",
    "plop", "doit", "falloff", "breathmark", "caesura", "stress", "unstress", "softaccent",
};

TEST_F(ShippedDictionary, LoadsFromTheApplicationAssetsWithNoEntrySkipped) {
    const fs::path file = music_dictionary::reference_path();
    ASSERT_EQ(file, test_support::app_dir() / "assets" / "dictionary" / "music_reference.json");
    const auto raw = nlohmann::json::parse(test_support::read_file(file));
    ASSERT_TRUE(raw.at("entries").is_array());
    EXPECT_GE(raw["entries"].size(), 300u);
    EXPECT_EQ(dictionary.entries().size(), raw["entries"].size())
        << "an element was skipped: no term or definition, or a term repeated after folding";
}

TEST_F(ShippedDictionary, HasItsCategoriesAndNoStrayOnes) {
    // A misspelt category would show the user an extra, nearly empty list.
    EXPECT_THAT(dictionary.categories(),
                ElementsAre("Articulation", "Cadences", "Chords and harmony", "Dynamics", "Expression", "Form",
                            "Instruments", "Intervals", "Notation", "Ornaments", "Performance directions",
                            "Playing techniques", "Rhythm and metre", "Scales, keys and modes", "Tempo", "Texture",
                            "Voices and ensembles"));
}

TEST_F(ShippedDictionary, EveryRelatedTermAndEveryAliasLeadsWhereItShould) {
    for (const ReferenceEntry& entry : dictionary.entries()) {
        SCOPED_TRACE(entry.term);
        for (const std::string& related : entry.see_also) {
            const auto found = dictionary.get_entry(related);
            EXPECT_TRUE(found.has_value()) << "see also \"" << related << "\" names no entry";
            if (found) {
                EXPECT_NE(found->term, entry.term) << "an entry refers to itself";
            }
        }
        // An alias that another entry's term or an earlier alias already
        // holds could never be looked up.
        for (const std::string& alias : entry.aliases)
            EXPECT_EQ(term_found(alias), entry.term) << "alias \"" << alias << "\" is taken";
        EXPECT_TRUE(entry.definition.ends_with('.')) << entry.definition;
    }
}

TEST_F(ShippedDictionary, EveryMarkingTheLoaderGivesHasAnEntry) {
    for (const std::string& dynamic : LOADER_DYNAMICS) {
        SCOPED_TRACE(dynamic);
        const std::vector<std::string> words = contextual_terms(dynamic, {});
        ASSERT_EQ(words.size(), 1u);
        const auto entry = dictionary.get_entry(words.front());
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(entry->category, "Dynamics");
        EXPECT_EQ(dictionary.get_entry(dynamic), entry) << "the marking itself finds the same entry";
    }
    for (const std::string& articulation : LOADER_ARTICULATIONS) {
        SCOPED_TRACE(articulation);
        const auto entry = dictionary.get_entry(contextual_terms("", {articulation}).front());
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(entry->category, "Articulation");
    }
    // The ones that must not be mistaken for a namesake.
    EXPECT_EQ(term_found("p"), "piano");
    EXPECT_EQ(term_found("fp"), "forte-piano");
    EXPECT_EQ(term_found("strongaccent"), "marcato");
    EXPECT_EQ(term_found("detachedlegato"), "portato");
    EXPECT_EQ(term_found("piano (instrument)"), "piano (instrument)");
}

TEST_F(ShippedDictionary, AnEventsMarkingsOpenTheWindowOnAnEntry) {
    // What the music reference window does with the event under the cursor:
    // the first word that the dictionary knows.
    const struct FixtureEvent {
        std::string dynamic;
        std::vector<std::string> articulations;
        std::vector<std::string> words;
        std::string first_entry;
    } events[] = {
        {"mf", {"staccato"}, {"staccato", "mezzo forte"}, "staccato"},
        {"MF", {"detachedlegato", "strongaccent"}, {"detachedlegato", "strongaccent", "mezzo forte"}, "portato"},
        {"sfz", {}, {"sfz"}, "sforzando"},
        {"pp", {"unknown_mark"}, {"unknown mark", "pianissimo"}, "pianissimo"},
    };
    for (const auto& event : events) {
        SCOPED_TRACE(event.first_entry);
        const std::vector<std::string> words = contextual_terms(event.dynamic, event.articulations);
        EXPECT_EQ(words, event.words);
        std::optional<ReferenceEntry> first;
        for (const std::string& word : words)
            if ((first = dictionary.get_entry(word))) break;
        ASSERT_TRUE(first.has_value());
        EXPECT_EQ(first->term, event.first_entry);
        EXPECT_EQ(dictionary.lookup(words.back()), dictionary.get_entry(words.back())->definition);
    }
}

TEST_F(ShippedDictionary, SearchFindsTermsByTheirBeginningFirst) {
    std::vector<std::string> terms;
    for (const auto& entry : dictionary.search_entries("forte", "Dynamics")) terms.push_back(entry.term);
    ASSERT_GE(terms.size(), 3u);
    EXPECT_EQ(terms[0], "forte");
    EXPECT_EQ(terms[1], "forte-piano");
    EXPECT_THAT(terms, ::testing::Contains("mezzo forte"));
    EXPECT_GT(dictionary.search_entries("", "Instruments").size(), 20u);
}

}  // namespace
}  // namespace brisel
