// The music reference dictionary: music terms with a category, a definition,
// other names they are found under and related terms, read once from the
// JSON file shipped in the application folder and only read afterwards.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace brisel {

struct ReferenceEntry {
    std::string term;                   // trimmed, never empty
    std::string category;               // trimmed; "General" when the file gives none
    std::string definition;             // trimmed, never empty
    std::vector<std::string> aliases;   // trimmed, non-empty, file order, repeats kept
    std::vector<std::string> see_also;  // plain names of related terms, not resolved here

    bool operator==(const ReferenceEntry&) const = default;
};

inline constexpr std::string_view GENERAL_CATEGORY = "General";
// The category argument of `search_entries` that selects every entry.
inline constexpr std::string_view ALL_TERMS = "All terms";

// One table of terms. Names are matched caselessly by Unicode full case
// folding, so "STRASSE" finds "Straße".
class MusicDictionary {
public:
    // The empty dictionary.
    MusicDictionary() = default;

    // Never fails and reports nothing: a missing, unreadable, non-UTF-8 or
    // malformed file, or one without a list under "entries", gives the empty
    // dictionary. Elements that are not usable entries are skipped one by one.
    static MusicDictionary load(const std::filesystem::path& file);
    static MusicDictionary parse(std::string_view json_text);

    // Every entry, sorted by folded term (code point by code point).
    const std::vector<ReferenceEntry>& entries() const { return entries_; }

    // The distinct category names, sorted by folded name.
    std::vector<std::string> categories() const;

    // The entry found under a term or alias. The name is trimmed, its
    // underscores become blanks, and it is folded.
    std::optional<ReferenceEntry> get_entry(std::string_view name) const;

    // The definition of the entry `get_entry` finds.
    std::optional<std::string> lookup(std::string_view name) const;

    // Entries of `category` (letter case counts; ALL_TERMS selects all) with a
    // term or alias that begins with the folded query, followed by those where
    // it occurs elsewhere inside a name; each group in table order. An empty
    // or blank query gives the whole selection.
    std::vector<ReferenceEntry> search_entries(std::string_view query = {},
                                               std::string_view category = ALL_TERMS) const;

private:
    std::vector<ReferenceEntry> entries_;
    // Per entry, in the same order: its folded term followed by its folded aliases.
    std::vector<std::vector<std::string>> folded_names_;
    // Folded name -> position in entries_.
    std::unordered_map<std::string, std::size_t> index_;
};

// The dictionary words to look up for an event: its articulation names (an
// underscore becomes a blank), then its dynamic marking lower-cased, with
// the common markings spelt out ("mf" -> "mezzo forte"). Not looked up here:
// the caller takes the first word that `get_entry` finds.
std::vector<std::string> contextual_terms(std::string_view dynamic,
                                          const std::vector<std::string>& articulations);

namespace music_dictionary {

// <application folder>/assets/dictionary/music_reference.json
std::filesystem::path reference_path();

// The shipped dictionary, read from `reference_path()` on the first call and
// kept for the program's lifetime. The main window calls it at start-up, so a
// change to the file takes effect at the next start.
const MusicDictionary& reference();

}  // namespace music_dictionary

}  // namespace brisel
