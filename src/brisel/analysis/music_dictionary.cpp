#include "brisel/analysis/music_dictionary.hpp"

#include "brisel/foundations/paths.hpp"
#include "brisel/support/file_io.hpp"
#include "brisel/support/text.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <numeric>
#include <unordered_set>
#include <utility>

namespace brisel {
namespace {

using nlohmann::json;

// Scalars of other kinds (a number or true where a text belongs) become their
// JSON spelling; null, lists and objects carry no text.
std::string text_of(const json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number() || value.is_boolean()) return value.dump();
    return {};
}

std::string member_text(const json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? std::string() : trim(text_of(*found));
}

// A single value where a list belongs counts as a list of that one value.
std::vector<std::string> member_texts(const json& object, const char* key) {
    std::vector<std::string> texts;
    const auto found = object.find(key);
    if (found == object.end()) return texts;
    const auto add = [&texts](const json& item) {
        if (std::string text = trim(text_of(item)); !text.empty()) texts.push_back(std::move(text));
    };
    if (found->is_array()) {
        for (const json& item : *found) add(item);
    } else {
        add(*found);
    }
    return texts;
}

std::vector<ReferenceEntry> entries_of(std::string_view json_text) {
    // The parser refuses malformed UTF-8 as well as malformed JSON.
    const json document = json::parse(json_text, nullptr, /*allow_exceptions=*/false);
    std::vector<ReferenceEntry> entries;
    if (!document.is_object()) return entries;
    const auto list = document.find("entries");
    if (list == document.end() || !list->is_array()) return entries;

    std::unordered_set<std::string> folded_terms;
    for (const json& element : *list) {
        if (!element.is_object()) continue;
        ReferenceEntry entry;
        entry.term = member_text(element, "term");
        entry.definition = member_text(element, "definition");
        if (entry.term.empty() || entry.definition.empty()) continue;
        if (!folded_terms.insert(case_fold(entry.term)).second) continue;  // the first of a repeated term wins
        entry.category = member_text(element, "category");
        if (entry.category.empty()) entry.category = GENERAL_CATEGORY;
        entry.aliases = member_texts(element, "aliases");
        entry.see_also = member_texts(element, "see_also");
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::string folded_name_key(std::string_view name) {
    std::string key = trim(name);
    std::replace(key.begin(), key.end(), '_', ' ');
    return case_fold(key);
}

}  // namespace

MusicDictionary MusicDictionary::load(const std::filesystem::path& file) {
    std::string bytes;
    try {
        bytes = read_file(file);
    } catch (const std::exception&) {
        return {};  // no file, or one that cannot be read: no dictionary
    }
    return parse(bytes);
}

MusicDictionary MusicDictionary::parse(std::string_view json_text) {
    std::vector<ReferenceEntry> entries = entries_of(json_text);

    std::vector<std::string> folded_terms(entries.size());
    std::transform(entries.begin(), entries.end(), folded_terms.begin(),
                   [](const ReferenceEntry& entry) { return case_fold(entry.term); });
    std::vector<std::size_t> order(entries.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Folded terms are unique, so the order is total.
    std::sort(order.begin(), order.end(),
              [&folded_terms](std::size_t a, std::size_t b) { return folded_terms[a] < folded_terms[b]; });

    MusicDictionary dictionary;
    for (std::size_t from : order) {
        std::vector<std::string> names{std::move(folded_terms[from])};
        for (const std::string& alias : entries[from].aliases) names.push_back(case_fold(alias));
        dictionary.folded_names_.push_back(std::move(names));
        dictionary.entries_.push_back(std::move(entries[from]));
    }
    // A term always leads to its own entry, even where another entry lists it
    // as an alias; an alias shared by several entries stays with the first.
    for (std::size_t i = 0; i < dictionary.entries_.size(); ++i)
        dictionary.index_[dictionary.folded_names_[i].front()] = i;
    for (std::size_t i = 0; i < dictionary.entries_.size(); ++i) {
        const auto& names = dictionary.folded_names_[i];
        for (auto alias = names.begin() + 1; alias != names.end(); ++alias) dictionary.index_.try_emplace(*alias, i);
    }
    return dictionary;
}

std::vector<std::string> MusicDictionary::categories() const {
    std::vector<std::pair<std::string, std::string>> folded_and_name;
    for (const ReferenceEntry& entry : entries_) {
        const bool seen = std::any_of(folded_and_name.begin(), folded_and_name.end(),
                                      [&entry](const auto& known) { return known.second == entry.category; });
        if (!seen) folded_and_name.emplace_back(case_fold(entry.category), entry.category);
    }
    // Names that differ only in letter case stay apart, ordered by their own
    // code points so that the list is the same on every call.
    std::sort(folded_and_name.begin(), folded_and_name.end());
    std::vector<std::string> names;
    for (auto& pair : folded_and_name) names.push_back(std::move(pair.second));
    return names;
}

std::optional<ReferenceEntry> MusicDictionary::get_entry(std::string_view name) const {
    const auto found = index_.find(folded_name_key(name));
    if (found == index_.end()) return std::nullopt;
    return entries_[found->second];
}

std::optional<std::string> MusicDictionary::lookup(std::string_view name) const {
    if (auto entry = get_entry(name)) return std::move(entry->definition);
    return std::nullopt;
}

std::vector<ReferenceEntry> MusicDictionary::search_entries(std::string_view query, std::string_view category) const {
    const std::string needle = case_fold(trim(query));
    std::vector<ReferenceEntry> beginning, containing;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (category != ALL_TERMS && entries_[i].category != category) continue;
        const auto& names = folded_names_[i];
        if (needle.empty() ||
            std::any_of(names.begin(), names.end(), [&needle](const std::string& name) { return name.starts_with(needle); }))
            beginning.push_back(entries_[i]);
        else if (std::any_of(names.begin(), names.end(),
                             [&needle](const std::string& name) { return name.find(needle) != std::string::npos; }))
            containing.push_back(entries_[i]);
    }
    beginning.insert(beginning.end(), std::make_move_iterator(containing.begin()),
                     std::make_move_iterator(containing.end()));
    return beginning;
}

std::vector<std::string> contextual_terms(std::string_view dynamic, const std::vector<std::string>& articulations) {
    static const std::unordered_map<std::string, std::string> spelt_out{
        {"ff", "fortissimo"}, {"f", "forte"},      {"mf", "mezzo forte"},
        {"mp", "mezzo piano"}, {"p", "piano"},     {"pp", "pianissimo"},
    };
    std::vector<std::string> words;
    for (std::string name : articulations) {
        std::replace(name.begin(), name.end(), '_', ' ');
        words.push_back(std::move(name));
    }
    if (!dynamic.empty()) {
        std::string marking = to_lower(dynamic);
        const auto found = spelt_out.find(marking);
        words.push_back(found == spelt_out.end() ? std::move(marking) : found->second);
    }
    return words;
}

namespace music_dictionary {

std::filesystem::path reference_path() {
    return paths::application_directory() / "assets" / "dictionary" / "music_reference.json";
}

const MusicDictionary& reference() {
    static const MusicDictionary shipped = MusicDictionary::load(reference_path());
    return shipped;
}

}  // namespace music_dictionary

}  // namespace brisel
