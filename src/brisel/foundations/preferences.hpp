// The user's settings, one record of 22 fields, and its JSON store.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace brisel {

struct Preferences {
    double playback_speed = 1.0;
    int gps_level = 1;
    int window_width = 1050;
    int window_height = 700;
    int splitter_position = 680;
    int visual_splitter_position = 430;
    std::string last_soundfont;
    std::string navigation_verbosity = "concise";
    std::string midi_input_device;
    bool midi_speak_notes = true;
    bool midi_teacher_mode = false;
    int midi_program = 0;
    std::string practice_scope = "current_staff";
    std::string practice_mode = "teacher";
    std::string practice_chunk_size = "4";  // held as text, as the file has always stored it
    bool practice_start_from_cursor = true;
    bool play_on_navigation = false;
    bool live_braille_enabled = false;
    int braille_cell_width = 20;
    bool braille_rolling_context = true;
    double braille_refresh_interval = 3.0;
    std::vector<std::string> recent_scores;

    bool operator==(const Preferences&) const = default;
};

// Loads and saves "preferences.json". Checks no values: the users of a field
// clamp it where they use it.
//
// Two copies of the program may share the file. A save therefore writes only
// the fields this store's owner changed since its last load or save and keeps
// every other field as the file holds it now, so that what the other copy
// saved meanwhile is not undone.
class PreferencesStore {
public:
    explicit PreferencesStore(std::filesystem::path path);

    const std::filesystem::path& path() const { return path_; }

    // Never throws: a missing, unreadable or malformed file gives the defaults,
    // and a member of the wrong kind gives that one field its default. The
    // record read is what later saves compare with.
    Preferences load();

    // Reads the file again and writes it back with the fields that differ
    // from the record last loaded or saved taken from `preferences` (all of
    // them when this store has loaded nothing), through a temporary file of
    // its own renamed into place. A file that is no longer a preferences
    // record is first renamed to "preferences.json.unreadable-<UTC time>"
    // and the renaming is written to the log. Throws
    // std::filesystem::filesystem_error; the file is then as it was.
    void save(const Preferences& preferences);

    // The file's exact text for a record.
    static std::string serialise(const Preferences& preferences);

private:
    std::filesystem::path path_;
    // The record as last loaded or saved by this store's owner.
    std::optional<Preferences> known_;
};

}  // namespace brisel
