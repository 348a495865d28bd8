// The data folder's housekeeping: measuring it by category, wording its state
// as a few issue lines, removing what the program no longer needs (stale
// temporary files, old logs, surplus crash dumps, empty folders, downloaded
// scores, SoundFonts), compacting its database files, and the automatic tidy-up
// that the main window runs when it starts and when it closes.
//
// Everything runs synchronously on the caller's thread and keeps nothing
// between calls. Time comes from the given clock; listing, modification times
// and every deletion go through `FileOperations`, so a test can make one
// chosen path fail (permission bits do not stop root).
//
// Only what the program made inside the data folder is ever deleted or
// rewritten, and the measurement counts the same way: no walk enters a link
// to a folder, a link is deleted as a link, a managed folder ("downloads",
// "soundfonts", "temp", "logs", "crash") that is a link is neither emptied
// nor measured, and a database file that is a link is neither compacted nor
// counted. A user who keeps scores on another disk through a linked
// "downloads" folder keeps them.
#pragma once

#include "brisel/support/clock.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brisel::housekeeping {

// Suffixes (compared lower-cased) that make a regular file a temporary file
// (besides the leftover copies of REPLACED_DATA_FILES).
inline constexpr std::array<std::string_view, 4> TEMP_SUFFIXES = {".part", ".download", ".partial", ".tmp"};
// Folder names the empty-folder sweep never removes, at any depth (exact names).
inline constexpr std::array<std::string_view, 6> CORE_DIRECTORIES = {"backups",   "crash",     "logs",
                                                                     "soundfonts", "downloads", "temp"};
inline constexpr std::string_view LOGS_FOLDER = "logs";
inline constexpr std::string_view TEMP_FOLDER = "temp";
inline constexpr std::string_view CRASH_FOLDER = "crash";
inline constexpr std::string_view PRACTICE_FILE = "practice.json";
inline constexpr std::string_view SETTINGS_FILE = "preferences.json";
inline constexpr std::string_view STATE_FILE = "housekeeping.json";
inline constexpr std::string_view STATE_KEY = "last_deep_clean";
// The data files written through a temporary copy of their own (file_io.hpp):
// a crash can leave such a copy (".practice.json.Ab12Cd"), a temporary file
// like those with a temporary suffix.
inline constexpr std::array<std::string_view, 3> REPLACED_DATA_FILES = {PRACTICE_FILE, SETTINGS_FILE, STATE_FILE};
// Database files, matched at any depth without regard to letter case.
inline constexpr std::array<std::string_view, 3> DATABASE_PATTERN_SUFFIXES = {".sqlite", ".sqlite3", ".db"};
inline constexpr std::string_view SOUNDFONT_SUFFIX = ".sf2";
inline constexpr std::array<std::string_view, 2> COMPACTION_STATEMENTS = {"PRAGMA optimize", "VACUUM"};
inline constexpr double STALE_AGE_SECONDS = 86400;
inline constexpr double LOG_AGE_LIMIT_SECONDS = 2592000;
inline constexpr std::size_t LOGS_KEPT = 10;
inline constexpr std::size_t CRASH_DUMPS_KEPT = 5;
inline constexpr int DEEP_CLEAN_INTERVAL_DAYS = 7;
// How long opening a database waits for another program's lock.
inline constexpr int DATABASE_BUSY_TIMEOUT_MS = 1000;

// The file-system operations that housekeeping may want to fail in a test.
// Each default is the plain std::filesystem (or POSIX) call.
class FileOperations {
public:
    virtual ~FileOperations() = default;
    // The entries directly in `folder`, with the kinds the listing gave them
    // (so a walk needs no further look-up except for links). Throws
    // std::filesystem::filesystem_error.
    virtual std::vector<std::filesystem::directory_entry> list(const std::filesystem::path& folder) const;
    // Links followed. Throws std::filesystem::filesystem_error.
    virtual std::filesystem::file_time_type modification_time(const std::filesystem::path& path) const;
    // Removes a file or a link itself (never a folder); a path already gone
    // is no error. Throws std::filesystem::filesystem_error.
    virtual void remove_file(const std::filesystem::path& path) const;
    // Removes an empty real folder; a link, a file or a folder with anything
    // in it stays. Throws std::filesystem::filesystem_error.
    virtual void remove_empty_folder(const std::filesystem::path& path) const;
    // Removes a folder with everything in it, never following a link inside.
    // Throws std::filesystem::filesystem_error.
    virtual void remove_tree(const std::filesystem::path& path) const;
};

// The program's operations: the plain calls above.
const FileOperations& real_file_operations();

struct StorageSnapshot {
    std::uint64_t downloaded_scores = 0;
    std::uint64_t soundfonts = 0;
    std::uint64_t practice = 0;
    std::uint64_t settings = 0;
    std::uint64_t logs = 0;
    std::uint64_t temporary = 0;
    std::uint64_t databases = 0;
    std::uint64_t other = 0;
    std::uint64_t stale_partial_files = 0;
    std::uint64_t old_logs = 0;
    std::uint64_t crash_dumps_over_limit = 0;

    // The eight byte figures added up; the three counts are not part of it.
    std::uint64_t total() const;
    bool operator==(const StorageSnapshot&) const = default;
};

// Files removed and bytes freed by a cleaning operation.
struct CleanResult {
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
    bool operator==(const CleanResult&) const = default;
};

struct CompactResult {
    std::uint64_t compacted = 0;
    std::vector<std::string> errors;  // "NAME: message", in path order
    bool operator==(const CompactResult&) const = default;
};

// What one automatic run removed: temporary files, crash dumps and logs together.
struct HousekeepingResult {
    std::uint64_t files_removed = 0;
    std::uint64_t bytes_freed = 0;
    bool operator==(const HousekeepingResult&) const = default;
};

// "0 bytes", "1023 bytes", "1.0 KB", "117.7 MB", "1024.0 TB"; a negative size is 0.
std::string format_size(std::int64_t size);

// The issue lines of a measurement, never empty ("Everything looks tidy.").
std::vector<std::string> health_lines(const StorageSnapshot& info);

// A name's suffix from its last dot, unless that dot is its first or last
// character; empty when it has none. Not lower-cased.
std::string name_suffix(const std::filesystem::path& path);

// The byte size of a regular file (links followed); 0 for anything else and
// on any error.
std::uint64_t _file_size(const std::filesystem::path& path);

// The data folder's measurer and cleaner. Holds only references: the clock
// and the file operations must outlive it.
class Housekeeper {
public:
    explicit Housekeeper(const Clock& clock, const FileOperations& files = real_file_operations());

    // --- Measuring ---

    // The data folder at this moment. Creates the data, "downloads" and
    // "soundfonts" folders when missing, nothing else. Throws what creating
    // them or listing the data folder throws.
    StorageSnapshot snapshot() const;
    std::vector<std::string> health_lines() const;
    // Regular files below `folder` (links to folders not entered); 0 when
    // missing or when `folder` is itself a link.
    std::uint64_t _tree_size(const std::filesystem::path& folder) const;

    // --- Cleaning ---

    // Deletes one file (or link). The bytes freed (0 for an empty or vanished
    // file), or nothing when the deletion failed and the file stays.
    std::optional<std::uint64_t> _remove_file(const std::filesystem::path& path) const;
    // Removes every empty real folder below `root`, deepest first, except
    // those named as a core folder. `root` itself always stays.
    void _remove_empty_directories(const std::filesystem::path& root) const;

    // In the counts below a file whose deletion failed is not counted.
    CleanResult clean_temporary_files(bool include_recent = true) const;
    CleanResult clean_logs() const;
    CleanResult clean_crash_dumps() const;
    // Empties "downloads"; returns what it held less what still remains.
    // A failure to list the folder reaches the caller. A linked folder is
    // left alone.
    CleanResult clear_downloaded_scores() const;
    // Removes the "*.sf2" files directly in "soundfonts" except the current
    // one; a linked folder is left alone.
    CleanResult clear_managed_soundfonts(const std::string& current_soundfont = "") const;
    // Compacts every database file below the data folder that is no link.
    CompactResult compact_databases() const;

    // --- Automatic housekeeping ---

    // The light clean (stale temporary files, surplus crash dumps, empty
    // folders) and, more than seven days after the last one, the deep clean
    // (logs) with the state file written. Throws what the cleaning lets
    // through and a state file that cannot be written.
    HousekeepingResult automatic_housekeeping() const;
    // The time stored in the state file, when it is one with a UTC offset.
    std::optional<std::chrono::system_clock::time_point> last_deep_clean() const;

private:
    double now_seconds() const;
    // Removes the files `beyond_kept` of a real folder (a link is left
    // alone), then sweeps it; the age limit is in seconds.
    CleanResult _trim_folder(const std::filesystem::path& folder, std::size_t kept, double age_limit) const;

    const Clock& clock_;
    const FileOperations& files_;
};

}  // namespace brisel::housekeeping
