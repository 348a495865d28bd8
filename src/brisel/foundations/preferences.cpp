#include "brisel/foundations/preferences.hpp"

#include "brisel/support/file_io.hpp"
#include "brisel/support/lenient_numbers.hpp"
#include "brisel/support/path_text.hpp"
#include "crash_log.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <limits>
#include <optional>
#include <system_error>
#include <tuple>

namespace brisel {
namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

// Each reader leaves the field untouched (at its default) when the member's
// value is of another kind, so one hand-edited value never costs the rest.
void read_member(const ordered_json& value, double& field) {
    if (const auto number = json_real(value)) field = *number;
}

void read_member(const ordered_json& value, int& field) {
    // A fraction where a whole number belongs (a sash at 515.7) is cut to
    // its whole part (515), as a hand edit or another tool may write it.
    const auto whole = json_whole(value);
    if (whole && *whole >= std::numeric_limits<int>::min() && *whole <= std::numeric_limits<int>::max())
        field = static_cast<int>(*whole);
}

void read_member(const ordered_json& value, bool& field) {
    if (value.is_boolean()) field = value.get<bool>();
}

void read_member(const ordered_json& value, std::string& field) {
    if (value.is_string()) field = value.get<std::string>();
}

void read_member(const ordered_json& value, std::vector<std::string>& field) {
    if (!value.is_array()) return;  // null and other kinds give the empty list
    for (const auto& item : value)
        if (item.is_string()) field.push_back(item.get<std::string>());
}

// A field of the record: its name in the file and its member.
template <class Value>
struct Field {
    const char* name;
    Value Preferences::*member;
};
template <class Value>
Field(const char*, Value Preferences::*) -> Field<Value>;

// One list of the fields in file order, used by reading, writing and merging.
constexpr auto FIELDS = std::tuple{
    Field{"playback_speed", &Preferences::playback_speed},
    Field{"gps_level", &Preferences::gps_level},
    Field{"window_width", &Preferences::window_width},
    Field{"window_height", &Preferences::window_height},
    Field{"splitter_position", &Preferences::splitter_position},
    Field{"visual_splitter_position", &Preferences::visual_splitter_position},
    Field{"last_soundfont", &Preferences::last_soundfont},
    Field{"navigation_verbosity", &Preferences::navigation_verbosity},
    Field{"midi_input_device", &Preferences::midi_input_device},
    Field{"midi_speak_notes", &Preferences::midi_speak_notes},
    Field{"midi_teacher_mode", &Preferences::midi_teacher_mode},
    Field{"midi_program", &Preferences::midi_program},
    Field{"practice_scope", &Preferences::practice_scope},
    Field{"practice_mode", &Preferences::practice_mode},
    Field{"practice_chunk_size", &Preferences::practice_chunk_size},
    Field{"practice_start_from_cursor", &Preferences::practice_start_from_cursor},
    Field{"play_on_navigation", &Preferences::play_on_navigation},
    Field{"live_braille_enabled", &Preferences::live_braille_enabled},
    Field{"braille_cell_width", &Preferences::braille_cell_width},
    Field{"braille_rolling_context", &Preferences::braille_rolling_context},
    Field{"braille_refresh_interval", &Preferences::braille_refresh_interval},
    Field{"recent_scores", &Preferences::recent_scores},
};

// Calls visit(name, member) for each field in file order.
template <class Visitor>
void for_each_field(Visitor&& visit) {
    std::apply([&](const auto&... field) { (visit(field.name, field.member), ...); }, FIELDS);
}

// The record that a file's bytes hold, or nothing when they hold no
// preferences record at all (not JSON, not an object, a byte-order mark).
std::optional<Preferences> parse_record(const std::string& bytes) {
    // The JSON library skips a byte-order mark by itself; the file format has none.
    if (bytes.starts_with("\xEF\xBB\xBF")) return std::nullopt;
    const ordered_json document = ordered_json::parse(bytes, nullptr, false);
    if (document.is_discarded() || !document.is_object()) return std::nullopt;
    Preferences loaded;
    for_each_field([&](const char* name, auto member) {
        if (auto found = document.find(name); found != document.end()) read_member(*found, loaded.*member);
    });
    // Paths that are not valid UTF-8 are stored in a reversible form (path_text.hpp).
    loaded.last_soundfont = path_from_text(loaded.last_soundfont);
    for (std::string& score : loaded.recent_scores) score = path_from_text(score);
    return loaded;
}

// The file's bytes, or nothing when there is no file. Throws
// std::filesystem::filesystem_error when it is there but cannot be read.
std::optional<std::string> read_if_present(const fs::path& path) {
    try {
        return read_file(path);
    } catch (const fs::filesystem_error& error) {
        if (error.code() == std::errc::no_such_file_or_directory) return std::nullopt;
        throw;
    }
}

}  // namespace

PreferencesStore::PreferencesStore(fs::path path) : path_(std::move(path)) {}

Preferences PreferencesStore::load() {
    Preferences loaded;
    try {
        if (auto record = parse_record(read_file(path_))) loaded = std::move(*record);
    } catch (...) {
        // Missing or unreadable: the defaults.
    }
    known_ = loaded;
    return loaded;
}

std::string PreferencesStore::serialise(const Preferences& preferences) {
    // A path that is not valid UTF-8 (a file name in another encoding) is
    // written in a reversible form, so that it reads back as the same file.
    Preferences stored = preferences;
    stored.last_soundfont = path_to_text(stored.last_soundfont);
    for (std::string& score : stored.recent_scores) score = path_to_text(score);
    ordered_json document = ordered_json::object();
    for_each_field([&](const char* name, auto member) { document[name] = stored.*member; });
    // Any other text that is not valid UTF-8 gets U+FFFD for each bad byte
    // instead of making every save fail.
    return document.dump(2, ' ', true, ordered_json::error_handler_t::replace);
}

void PreferencesStore::save(const Preferences& preferences) {
    if (path_.has_parent_path()) fs::create_directories(path_.parent_path());
    // Another copy of the program saving at the same moment waits for this
    // read, merge and write to end, and then merges with its result.
    const FolderLock lock(path_.parent_path());
    Preferences merged = preferences;
    if (const std::optional<std::string> bytes = read_if_present(path_)) {
        if (const std::optional<Preferences> on_disk = parse_record(*bytes)) {
            if (known_) {
                merged = *on_disk;
                for_each_field([&](const char*, auto member) {
                    if (preferences.*member != known_.value().*member) merged.*member = preferences.*member;
                });
            }
        } else {
            // Kept for the user (or a support request) to look at, never silently overwritten.
            const fs::path aside = set_aside_unreadable(path_, std::chrono::system_clock::now());
            crash_log::write(crash_log::header("Unreadable preferences file kept aside") + path_.string() +
                             " held no readable settings. It was renamed to " + aside.string() +
                             " and the settings were saved anew.\n");
        }
    }
    replace_file(path_, serialise(merged));
    known_ = preferences;
}

}  // namespace brisel
