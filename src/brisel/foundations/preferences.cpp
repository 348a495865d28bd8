#include "brisel/foundations/preferences.hpp"

#include "brisel/support/file_io.hpp"
#include "brisel/support/lenient_numbers.hpp"
#include "brisel/support/path_text.hpp"

#include <nlohmann/json.hpp>

#include <limits>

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

// One list of the fields in file order, used by both reading and writing.
template <class Record, class Visitor>
void for_each_field(Record& record, Visitor&& visit) {
    visit("playback_speed", record.playback_speed);
    visit("gps_level", record.gps_level);
    visit("window_width", record.window_width);
    visit("window_height", record.window_height);
    visit("splitter_position", record.splitter_position);
    visit("visual_splitter_position", record.visual_splitter_position);
    visit("last_soundfont", record.last_soundfont);
    visit("navigation_verbosity", record.navigation_verbosity);
    visit("midi_input_device", record.midi_input_device);
    visit("midi_speak_notes", record.midi_speak_notes);
    visit("midi_teacher_mode", record.midi_teacher_mode);
    visit("midi_program", record.midi_program);
    visit("practice_scope", record.practice_scope);
    visit("practice_mode", record.practice_mode);
    visit("practice_chunk_size", record.practice_chunk_size);
    visit("practice_start_from_cursor", record.practice_start_from_cursor);
    visit("play_on_navigation", record.play_on_navigation);
    visit("live_braille_enabled", record.live_braille_enabled);
    visit("braille_cell_width", record.braille_cell_width);
    visit("braille_rolling_context", record.braille_rolling_context);
    visit("braille_refresh_interval", record.braille_refresh_interval);
    visit("recent_scores", record.recent_scores);
}

}  // namespace

PreferencesStore::PreferencesStore(fs::path path) : path_(std::move(path)) {}

Preferences PreferencesStore::load() const {
    Preferences loaded;
    try {
        const std::string bytes = read_file(path_);
        // The JSON library skips a byte-order mark by itself; the file format has none.
        if (bytes.starts_with("\xEF\xBB\xBF")) return Preferences{};
        const ordered_json document = ordered_json::parse(bytes);
        if (!document.is_object()) return Preferences{};
        for_each_field(loaded, [&](const char* name, auto& field) {
            if (auto member = document.find(name); member != document.end()) read_member(*member, field);
        });
    } catch (...) {
        return Preferences{};
    }
    // Paths that are not valid UTF-8 are stored in a reversible form (path_text.hpp).
    loaded.last_soundfont = path_from_text(loaded.last_soundfont);
    for (std::string& score : loaded.recent_scores) score = path_from_text(score);
    return loaded;
}

std::string PreferencesStore::serialise(const Preferences& preferences) {
    // A path that is not valid UTF-8 (a file name in another encoding) is
    // written in a reversible form, so that it reads back as the same file.
    Preferences stored = preferences;
    stored.last_soundfont = path_to_text(stored.last_soundfont);
    for (std::string& score : stored.recent_scores) score = path_to_text(score);
    ordered_json document = ordered_json::object();
    for_each_field(stored, [&](const char* name, const auto& field) { document[name] = field; });
    // Any other text that is not valid UTF-8 gets U+FFFD for each bad byte
    // instead of making every save fail.
    return document.dump(2, ' ', true, ordered_json::error_handler_t::replace);
}

void PreferencesStore::save(const Preferences& preferences) const {
    fs::path temporary = path_;
    temporary.replace_extension(".tmp");
    replace_file(path_, serialise(preferences), temporary);
}

}  // namespace brisel
