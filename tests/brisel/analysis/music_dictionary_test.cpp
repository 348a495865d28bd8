#include "brisel/analysis/music_dictionary.hpp"
#include "support/test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace brisel {
namespace {
namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::vector<std::string> terms_of(const std::vector<ReferenceEntry>& entries) {
    std::vector<std::string> terms;
    for (const auto& entry : entries) terms.push_back(entry.term);
    return terms;
}

std::string term_found(const MusicDictionary& dictionary, std::string_view name) {
    const auto entry = dictionary.get_entry(name);
    return entry ? entry->term : "<none>";
}

class MusicDictionaryCases : public ::testing::Test {
protected:
    MusicDictionary dictionary = MusicDictionary::load(test_support::fixtures_dir() / "dictionary" / "cases.json");
};

TEST_F(MusicDictionaryCases, LoadsTrimmedEntriesSortedByFoldedTermSkippingUnusableElements) {
    // Repeats by folded term ("forte ", "STRASSE") lose to the first; elements
    // that are not objects or lack a term or definition are skipped; "Étude"
    // sorts by code point, after every unaccented letter.
    EXPECT_THAT(terms_of(dictionary.entries()),
                ElementsAre("440", "Accent", "Forte", "Fortissimo", "Marcato", "Mezzo forte", "Niente", "Odd items",
                            "Sforzando", "sotto_voce", "Straße", "Tempo", "Étude"));

    const ReferenceEntry forte = *dictionary.get_entry("forte");
    EXPECT_EQ(forte, (ReferenceEntry{"Forte", "Dynamics", "Loud.", {"f", "f"}, {"piano", "Fortissimo"}}));
    EXPECT_EQ(dictionary.get_entry("tempo")->category, "General") << "a blank category";

    // Values of other kinds become text where they are scalars and nothing otherwise.
    EXPECT_EQ(*dictionary.get_entry("440"), (ReferenceEntry{"440", "General", "A number as the term.", {"single"}, {}}));
    EXPECT_EQ(*dictionary.get_entry("odd items"),
              (ReferenceEntry{"Odd items", "General", "List items of other kinds.", {"1", "true", "ok"}, {}}));
}

TEST_F(MusicDictionaryCases, CategoriesAreDistinctSortedByFoldedNameAndKeepTheirCase) {
    EXPECT_THAT(dictionary.categories(),
                ElementsAre("Articulation", "Dynamics", "dynamics", "Expression", "Form", "General"));
}

TEST_F(MusicDictionaryCases, GetEntryFindsTermsAndAliasesCaselessly) {
    const struct {
        const char* name;
        const char* term;
    } cases[] = {
        {"FORTE", "Forte"},
        {"f", "Forte"},
        {"FF", "Fortissimo"},
        {"MARCATO", "Marcato"},  // a term beats another entry's alias
        {"shared", "Accent"},    // a shared alias stays with the entry that sorts first
        {"  mezzo_forte\t", "Mezzo forte"},
        {"Mezzo_Forte", "Mezzo forte"},
        {"STRASSE", "Straße"},
        {"strasse", "Straße"},
        {"STRAẞE", "Straße"},  // capital sharp s
        {"étude", "Étude"},
        {"sotto voce", "<none>"},  // a term written with an underscore is only found by searching
        {"sotto_voce", "<none>"},
        {"", "<none>"},
        {"   ", "<none>"},
        {"piano", "<none>"},  // related terms are names, not entries
        {"loud.", "<none>"},  // definitions are not names
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(term_found(dictionary, c.name), c.term);
    }
    EXPECT_EQ(dictionary.lookup(" MF "), "Moderately loud, in an undertone of strength.");
    EXPECT_EQ(dictionary.lookup("nothing like it"), std::nullopt);
}

TEST_F(MusicDictionaryCases, SearchListsNamesBeginningWithTheQueryBeforeNamesContainingIt) {
    const struct {
        const char* query;
        const char* category;
        std::vector<std::string> terms;
    } cases[] = {
        {"for", "All terms", {"Forte", "Fortissimo", "Mezzo forte", "Sforzando"}},
        {"  FOR ", "All terms", {"Forte", "Fortissimo", "Mezzo forte", "Sforzando"}},
        {"cato", "All terms", {"Accent", "Marcato"}},  // an alias counts like the term
        {"mar", "All terms", {"Accent", "Marcato"}},
        {"z", "All terms", {"Mezzo forte", "Sforzando"}},
        {"sf", "All terms", {"Sforzando"}},
        {"sotto_voce", "All terms", {"sotto_voce"}},
        {"ss", "All terms", {"Fortissimo", "Straße"}},
        {"undertone", "All terms", {}},  // words of definitions are not searched
        {"dynamics", "All terms", {}},   // nor categories
        {"piano", "All terms", {}},      // nor related terms
        {"", "Dynamics", {"Forte", "Fortissimo", "Mezzo forte", "Sforzando"}},
        {" \t ", "Dynamics", {"Forte", "Fortissimo", "Mezzo forte", "Sforzando"}},
        {"", "dynamics", {"Niente"}},
        {"", "DYNAMICS", {}},
        {"for", "Dynamics", {"Forte", "Fortissimo", "Mezzo forte", "Sforzando"}},
        {"for", "Articulation", {}},
        {"", "No such category", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("query '") + c.query + "' in " + c.category);
        EXPECT_EQ(terms_of(dictionary.search_entries(c.query, c.category)), c.terms);
    }
    EXPECT_EQ(dictionary.search_entries(), dictionary.entries()) << "a blank query in all terms lists the table";
    EXPECT_EQ(dictionary.search_entries("   "), dictionary.entries());
}

TEST(MusicDictionary, MissingUnreadableOrMalformedFilesGiveAnEmptyDictionaryQuietly) {
    test_support::TempDir folder;
    fs::create_directory(folder / "a folder");
    const std::string valid_entry = R"({"term": "Forte", "definition": "Loud."})";
    const struct {
        const char* what;
        std::optional<std::string> bytes;  // nullopt: no file
        fs::path file;
    } cases[] = {
        {"no file", std::nullopt, folder / "missing.json"},
        {"a folder in its place", std::nullopt, folder / "a folder"},
        {"empty file", "", folder / "x.json"},
        {"not JSON", "entries: forte", folder / "x.json"},
        {"cut short", R"({"entries": [)" + valid_entry, folder / "x.json"},
        {"invalid UTF-8 in a text", "{\"entries\": [{\"term\": \"For\xFFte\", \"definition\": \"Loud.\"}]}", folder / "x.json"},
        {"invalid UTF-8 outside texts", "{\"entries\": [" + valid_entry + "]}\xC3", folder / "x.json"},
        {"top level a list", "[" + valid_entry + "]", folder / "x.json"},
        {"top level null", "null", folder / "x.json"},
        {"entries an object", R"({"entries": {"forte": )" + valid_entry + "}}", folder / "x.json"},
        {"entries a text", R"({"entries": "Forte"})", folder / "x.json"},
        {"no entries key", R"({"terms": [)" + valid_entry + "]}", folder / "x.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.bytes) test_support::write_file(c.file, *c.bytes);
        const MusicDictionary dictionary = MusicDictionary::load(c.file);
        EXPECT_THAT(dictionary.entries(), IsEmpty());
        EXPECT_THAT(dictionary.categories(), IsEmpty());
        EXPECT_THAT(dictionary.search_entries(), IsEmpty());
        EXPECT_THAT(dictionary.search_entries("for", "Dynamics"), IsEmpty());
        EXPECT_EQ(dictionary.get_entry("forte"), std::nullopt);
        EXPECT_EQ(dictionary.lookup("forte"), std::nullopt);
    }
}

TEST(MusicDictionary, AByteOrderMarkBeforeTheJsonIsAccepted) {
    // Editors on Windows add one; losing the whole dictionary for it helps nobody.
    const MusicDictionary dictionary =
        MusicDictionary::parse("\xEF\xBB\xBF{\"entries\": [{\"term\": \"Forte\", \"definition\": \"Loud.\"}]}");
    EXPECT_EQ(dictionary.lookup("forte"), "Loud.");
}

TEST(ContextualTerms, ArticulationsComeFirstThenTheDynamicSpeltOut) {
    const struct {
        const char* dynamic;
        std::vector<std::string> articulations;
        std::vector<std::string> words;
    } cases[] = {
        {"MF", {"staccato", "strong_accent"}, {"staccato", "strong accent", "mezzo forte"}},
        {"sfz", {}, {"sfz"}},
        {"", {}, {}},
        {"", {"Tenuto", "detached_legato_"}, {"Tenuto", "detached legato "}},  // otherwise unchanged
        {"ff", {}, {"fortissimo"}},
        {"F", {}, {"forte"}},
        {"mp", {}, {"mezzo piano"}},
        {"P", {"accent"}, {"accent", "piano"}},
        {"pp", {}, {"pianissimo"}},
        {"ppp", {}, {"ppp"}},
        {"SFFZ", {}, {"sffz"}},
        {"mezzo_forte", {}, {"mezzo_forte"}},  // only articulations lose their underscores
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dynamic);
        EXPECT_EQ(contextual_terms(c.dynamic, c.articulations), c.words);
    }
}

}  // namespace
}  // namespace brisel
