#include "brisel/housekeeping/housekeeping.hpp"

#include "brisel/foundations/paths.hpp"
#include "brisel/support/file_io.hpp"
#include "brisel/support/iso_time.hpp"
#include "brisel/support/number_format.hpp"
#include "brisel/support/text.hpp"

#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <set>
#include <system_error>

namespace brisel::housekeeping {
namespace fs = std::filesystem;

// --- The file operations ---

namespace {

[[noreturn]] void fail(const char* what, const fs::path& path, int error_number) {
    throw fs::filesystem_error(what, path, std::error_code(error_number, std::generic_category()));
}

}  // namespace

std::vector<fs::directory_entry> FileOperations::list(const fs::path& folder) const {
    return {fs::directory_iterator(folder), fs::directory_iterator{}};
}

fs::file_time_type FileOperations::modification_time(const fs::path& path) const { return fs::last_write_time(path); }

void FileOperations::remove_file(const fs::path& path) const {
    // unlink removes a link itself and refuses a folder.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) fail("cannot delete", path, errno);
}

void FileOperations::remove_empty_folder(const fs::path& path) const {
    // rmdir refuses a link (std::filesystem::remove would delete the link).
    if (::rmdir(path.c_str()) != 0) fail("cannot remove folder", path, errno);
}

void FileOperations::remove_tree(const fs::path& path) const { fs::remove_all(path); }

const FileOperations& real_file_operations() {
    static const FileOperations operations;
    return operations;
}

// --- Names, sizes and walks ---

namespace {

struct Entry {
    fs::path path;
    bool real_folder = false;  // a folder, not a link to one
    bool regular = false;      // a regular file, links followed
    bool link = false;         // a symbolic link, to anything
};

bool is_real_folder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(fs::symlink_status(path, error));
}

bool path_exists(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::status(path, error));
}

template <std::size_t N>
bool lower_suffix_in(const std::string& lower_suffix, const std::array<std::string_view, N>& suffixes) {
    return std::find(suffixes.begin(), suffixes.end(), lower_suffix) != suffixes.end();
}

// A temporary suffix, or the name of a leftover copy of one of the data files.
bool is_temporary_name(const fs::path& path) {
    if (lower_suffix_in(to_lower(name_suffix(path)), TEMP_SUFFIXES)) return true;
    const std::optional<std::string> replaced = replaced_file_name(path.filename().string());
    return replaced && std::find(REPLACED_DATA_FILES.begin(), REPLACED_DATA_FILES.end(), *replaced) !=
                           REPLACED_DATA_FILES.end();
}

// "*.sqlite", "*.sqlite3" and "*.db", without regard to letter case.
bool is_database_name(const fs::path& path) {
    const std::string name = to_lower(path.filename().string());
    return std::any_of(DATABASE_PATTERN_SUFFIXES.begin(), DATABASE_PATTERN_SUFFIXES.end(),
                       [&](std::string_view suffix) { return ends_with(name, suffix); });
}

bool is_core_name(const fs::path& path) {
    const std::string name = path.filename().string();
    return std::find(CORE_DIRECTORIES.begin(), CORE_DIRECTORIES.end(), name) != CORE_DIRECTORIES.end();
}

// Every entry below `root`, `root` not included. The walk starts in `root`
// even when it is a link, enters only real folders below it, and passes over
// a folder that cannot be listed.
std::vector<Entry> walk(const FileOperations& files, const fs::path& root) {
    std::vector<Entry> found;
    std::vector<fs::path> pending{root};
    while (!pending.empty()) {
        const fs::path folder = std::move(pending.back());
        pending.pop_back();
        std::vector<fs::directory_entry> entries;
        try {
            entries = files.list(folder);
        } catch (const fs::filesystem_error&) {
            continue;
        }
        for (const auto& entry : entries) {
            // The kinds come from the listing; only a link costs a look-up.
            std::error_code error;
            const bool link = entry.is_symlink(error);
            const bool real_folder = !link && entry.is_directory(error);
            const bool regular = entry.is_regular_file(error);
            if (real_folder) pending.push_back(entry.path());
            found.push_back({entry.path(), real_folder, regular, link});
        }
    }
    return found;
}

std::vector<fs::path> regular_files_below(const FileOperations& files, const fs::path& root) {
    std::vector<fs::path> regular;
    for (auto& entry : walk(files, root))
        if (entry.regular) regular.push_back(std::move(entry.path));
    return regular;
}

double seconds_since_epoch(std::chrono::system_clock::time_point when) {
    return std::chrono::duration<double>(when.time_since_epoch()).count();
}

// The file's modification time in seconds since the epoch, links followed.
// Throws std::filesystem::filesystem_error.
double modified_seconds(const FileOperations& files, const fs::path& path) {
    const auto modified = std::chrono::file_clock::to_sys(files.modification_time(path));
    return seconds_since_epoch(std::chrono::time_point_cast<std::chrono::system_clock::duration>(modified));
}

struct DatedFile {
    fs::path path;
    double modified;  // seconds since the epoch
};

// The files with their modification times, newest first (ties by path). A
// file whose time cannot be read (gone meanwhile) is passed over.
std::vector<DatedFile> newest_first(const FileOperations& files, const std::vector<fs::path>& paths) {
    std::vector<DatedFile> dated;
    for (const auto& path : paths) {
        try {
            dated.push_back({path, modified_seconds(files, path)});
        } catch (const fs::filesystem_error&) {
        }
    }
    std::sort(dated.begin(), dated.end(), [](const DatedFile& a, const DatedFile& b) {
        return a.modified != b.modified ? a.modified > b.modified : a.path < b.path;
    });
    return dated;
}

// A limit no file's age reaches.
constexpr double NO_AGE_LIMIT = std::numeric_limits<double>::infinity();

// The regular files below `folder` that do not keep their place: all but the
// `kept` newest, and among those any modified before `cutoff`. A file whose
// time cannot be read (gone meanwhile) is passed over.
std::vector<fs::path> beyond_kept(const FileOperations& files, const fs::path& folder, std::size_t kept,
                                  double cutoff) {
    const auto dated = newest_first(files, regular_files_below(files, folder));
    std::vector<fs::path> selected;
    for (std::size_t position = 0; position < dated.size(); ++position)
        if (position >= kept || dated[position].modified < cutoff) selected.push_back(dated[position].path);
    return selected;
}

std::uint64_t saturating_difference(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

}  // namespace

std::string name_suffix(const fs::path& path) {
    const std::string name = path.filename().string();
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return "";
    return name.substr(dot);
}

std::uint64_t _file_size(const fs::path& path) {
    // One look-up (links followed) for the kind and the size together.
    struct stat about {};
    if (::stat(path.c_str(), &about) != 0 || !S_ISREG(about.st_mode)) return 0;
    return static_cast<std::uint64_t>(about.st_size);
}

std::uint64_t StorageSnapshot::total() const {
    return downloaded_scores + soundfonts + practice + settings + logs + temporary + databases + other;
}

std::string format_size(std::int64_t size) {
    static constexpr std::array<std::string_view, 5> UNITS = {"bytes", "KB", "MB", "GB", "TB"};
    double amount = size < 0 ? 0.0 : static_cast<double>(size);
    for (std::size_t unit = 0;; ++unit) {
        if (amount < 1024 || unit + 1 == UNITS.size()) {
            return fixed_number(amount, unit == 0 ? 0 : 1) + " " + std::string(UNITS[unit]);
        }
        amount /= 1024;
    }
}

std::vector<std::string> health_lines(const StorageSnapshot& info) {
    std::vector<std::string> lines;
    if (info.stale_partial_files) lines.push_back(counted(info.stale_partial_files, "stale partial download file"));
    if (info.old_logs) lines.push_back(counted(info.old_logs, "old log file"));
    if (info.crash_dumps_over_limit) lines.push_back(counted(info.crash_dumps_over_limit, "old crash dump"));
    if (info.temporary) {
        lines.push_back(format_size(static_cast<std::int64_t>(std::min<std::uint64_t>(info.temporary, INT64_MAX))) +
                        " in temporary files");
    }
    if (lines.empty()) lines.push_back("Everything looks tidy.");
    return lines;
}

// --- Measuring ---

Housekeeper::Housekeeper(const Clock& clock, const FileOperations& files) : clock_(clock), files_(files) {}

double Housekeeper::now_seconds() const { return seconds_since_epoch(clock_.now()); }

std::uint64_t Housekeeper::_tree_size(const fs::path& folder) const {
    // A linked folder holds nothing of the data folder's: its files are not
    // the program's to count, nor to clean.
    if (!is_real_folder(folder)) return 0;
    std::uint64_t total = 0;
    for (const auto& entry : walk(files_, folder))
        if (!entry.real_folder) total += _file_size(entry.path);
    return total;
}

StorageSnapshot Housekeeper::snapshot() const {
    const fs::path data = paths::data_directory();
    const fs::path downloads = paths::orvessa_download_directory();
    const fs::path soundfonts = paths::soundfont_directory();
    const fs::path logs = data / LOGS_FOLDER;
    const fs::path temp = data / TEMP_FOLDER;
    const fs::path crash = data / CRASH_FOLDER;
    // Listed first: a data folder that cannot be listed is the caller's failure.
    const std::vector<fs::directory_entry> top_level = files_.list(data);
    const std::vector<Entry> everything = walk(files_, data);
    const double now = now_seconds();

    StorageSnapshot info;
    std::vector<fs::path> temporary_files;
    for (const auto& entry : everything) {
        if (entry.real_folder) continue;
        if (!entry.link && is_database_name(entry.path)) info.databases += _file_size(entry.path);
        if (!entry.regular || !is_temporary_name(entry.path)) continue;
        temporary_files.push_back(entry.path);
        try {
            if (now - modified_seconds(files_, entry.path) > STALE_AGE_SECONDS) ++info.stale_partial_files;
        } catch (const fs::filesystem_error&) {
        }
    }

    if (is_real_folder(logs)) info.old_logs = beyond_kept(files_, logs, LOGS_KEPT, now - LOG_AGE_LIMIT_SECONDS).size();
    if (is_real_folder(crash)) {
        info.crash_dumps_over_limit = beyond_kept(files_, crash, CRASH_DUMPS_KEPT, now - NO_AGE_LIMIT).size();
    }

    std::set<fs::path> known;
    for (const auto& folder : {downloads, soundfonts, logs, temp, crash}) {
        std::error_code error;
        const fs::path resolved = fs::weakly_canonical(folder, error);
        if (!error) known.insert(resolved);
    }
    for (const auto& entry : top_level) {
        std::error_code error;
        const fs::path resolved = fs::weakly_canonical(entry, error);
        if (!error && known.contains(resolved)) continue;
        const std::string name = entry.path().filename().string();
        if (name == PRACTICE_FILE || name == SETTINGS_FILE) continue;
        if (lower_suffix_in(to_lower(name_suffix(entry)), DATABASE_PATTERN_SUFFIXES)) continue;
        if (is_real_folder(entry)) {
            for (const auto& inner : walk(files_, entry))
                if (!inner.real_folder && !is_database_name(inner.path)) info.other += _file_size(inner.path);
        } else {
            info.other += _file_size(entry);
        }
    }

    info.downloaded_scores = _tree_size(downloads);
    info.soundfonts = _tree_size(soundfonts);
    info.practice = _file_size(data / PRACTICE_FILE);
    info.settings = _file_size(data / SETTINGS_FILE);
    info.logs = _tree_size(logs);
    info.temporary = _tree_size(temp);
    for (const auto& path : temporary_files) {
        const auto relative = path.lexically_relative(data);
        if (relative.empty() || *relative.begin() != TEMP_FOLDER) info.temporary += _file_size(path);
    }
    return info;
}

std::vector<std::string> Housekeeper::health_lines() const { return housekeeping::health_lines(snapshot()); }

// --- Cleaning ---

std::optional<std::uint64_t> Housekeeper::_remove_file(const fs::path& path) const {
    const std::uint64_t size = _file_size(path);
    try {
        files_.remove_file(path);
    } catch (const fs::filesystem_error&) {
        return std::nullopt;
    }
    return size;
}

void Housekeeper::_remove_empty_directories(const fs::path& root) const {
    if (!path_exists(root)) return;
    std::vector<fs::path> folders;
    for (auto& entry : walk(files_, root))
        if (entry.real_folder) folders.push_back(std::move(entry.path));
    const auto depth = [](const fs::path& path) { return std::distance(path.begin(), path.end()); };
    std::stable_sort(folders.begin(), folders.end(),
                     [&](const fs::path& a, const fs::path& b) { return depth(a) > depth(b); });
    for (const auto& folder : folders) {
        if (is_core_name(folder)) continue;
        try {
            files_.remove_empty_folder(folder);
        } catch (const fs::filesystem_error&) {
            // Not empty, in use or gone: it stays.
        }
    }
}

namespace {

// Deletes each file, counting only those that went.
CleanResult remove_all_of(const Housekeeper& keeper, const std::vector<fs::path>& selected) {
    CleanResult result;
    for (const auto& path : selected) {
        if (const auto freed = keeper._remove_file(path)) {
            ++result.files;
            result.bytes += *freed;
        }
    }
    return result;
}

}  // namespace

CleanResult Housekeeper::clean_temporary_files(bool include_recent) const {
    const fs::path data = paths::data_directory();
    const double now = now_seconds();
    std::set<fs::path> candidates;
    const fs::path temp = data / TEMP_FOLDER;
    if (is_real_folder(temp))
        for (auto& path : regular_files_below(files_, temp)) candidates.insert(std::move(path));
    for (auto& path : regular_files_below(files_, data))
        if (is_temporary_name(path)) candidates.insert(std::move(path));

    std::vector<fs::path> selected;
    for (const auto& file : newest_first(files_, std::vector<fs::path>(candidates.begin(), candidates.end())))
        if (include_recent || now - file.modified > STALE_AGE_SECONDS) selected.push_back(file.path);
    const CleanResult result = remove_all_of(*this, selected);
    _remove_empty_directories(data);
    return result;
}

CleanResult Housekeeper::_trim_folder(const fs::path& folder, std::size_t kept, double age_limit) const {
    if (!is_real_folder(folder)) return {};
    const CleanResult result = remove_all_of(*this, beyond_kept(files_, folder, kept, now_seconds() - age_limit));
    _remove_empty_directories(folder);
    return result;
}

CleanResult Housekeeper::clean_logs() const {
    return _trim_folder(paths::data_directory() / LOGS_FOLDER, LOGS_KEPT, LOG_AGE_LIMIT_SECONDS);
}

CleanResult Housekeeper::clean_crash_dumps() const {
    // The newest five stay however old they are.
    return _trim_folder(paths::data_directory() / CRASH_FOLDER, CRASH_DUMPS_KEPT, NO_AGE_LIMIT);
}

CleanResult Housekeeper::clear_downloaded_scores() const {
    const fs::path downloads = paths::orvessa_download_directory();
    if (!is_real_folder(downloads)) return {};
    const auto held = [&] {
        return CleanResult{regular_files_below(files_, downloads).size(), _tree_size(downloads)};
    };
    const CleanResult before = held();
    for (const auto& entry : files_.list(downloads)) {
        try {
            if (is_real_folder(entry)) {
                files_.remove_tree(entry);
            } else {
                files_.remove_file(entry);
            }
        } catch (const fs::filesystem_error&) {
            // Passed over; what could not be deleted stays.
        }
    }
    const CleanResult after = held();
    return {saturating_difference(before.files, after.files), saturating_difference(before.bytes, after.bytes)};
}

CleanResult Housekeeper::clear_managed_soundfonts(const std::string& current_soundfont) const {
    const fs::path folder = paths::soundfont_directory();
    if (!is_real_folder(folder)) return {};
    std::optional<fs::path> current;
    if (!current_soundfont.empty()) current = fs::weakly_canonical(fs::absolute(current_soundfont));
    std::vector<fs::directory_entry> entries;
    try {
        entries = files_.list(folder);
    } catch (const fs::filesystem_error&) {
        return {};
    }
    std::sort(entries.begin(), entries.end());
    std::vector<fs::path> selected;
    for (const auto& entry : entries) {
        if (!ends_with(to_lower(entry.path().filename().string()), SOUNDFONT_SUFFIX)) continue;
        if (current) {
            std::error_code error;
            const fs::path resolved = fs::weakly_canonical(entry, error);
            if (!error && resolved == *current) continue;
        }
        selected.push_back(entry);
    }
    return remove_all_of(*this, selected);
}

namespace {

// Compacts one database file; its error text in SQLite's own words, if any.
std::optional<std::string> compact_database(const fs::path& path) {
    sqlite3* db = nullptr;
    // An existing file only: read-write, never created, never read as a URI.
    const int opened = sqlite3_open_v2(fs::absolute(path).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    std::optional<std::string> error;
    if (opened != SQLITE_OK) {
        error = db ? sqlite3_errmsg(db) : sqlite3_errstr(opened);
    } else {
        sqlite3_busy_timeout(db, DATABASE_BUSY_TIMEOUT_MS);
        for (const auto statement : COMPACTION_STATEMENTS) {
            char* message = nullptr;
            if (sqlite3_exec(db, std::string(statement).c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
                error = message ? message : sqlite3_errmsg(db);
                sqlite3_free(message);
                break;
            }
        }
    }
    if (sqlite3_close(db) != SQLITE_OK && !error) error = sqlite3_errmsg(db);
    return error;
}

}  // namespace

CompactResult Housekeeper::compact_databases() const {
    std::vector<fs::path> databases;
    for (auto& entry : walk(files_, paths::data_directory()))
        if (!entry.link && is_database_name(entry.path)) databases.push_back(std::move(entry.path));
    std::sort(databases.begin(), databases.end());
    CompactResult result;
    for (const auto& path : databases) {
        if (auto error = compact_database(path)) {
            result.errors.push_back(path.filename().string() + ": " + *error);
        } else {
            ++result.compacted;
        }
    }
    return result;
}

// --- Automatic housekeeping ---

namespace {

// Whether ISO text names its UTC offset ("Z", "+02:00", "-0500"); a time
// without one is no usable last deep clean.
bool has_utc_offset(std::string_view text) {
    const auto time = text.find_first_of("Tt ");
    if (time == std::string_view::npos) return false;
    const std::string_view clock_part = text.substr(time + 1);
    return clock_part.ends_with('Z') || clock_part.ends_with('z') ||
           clock_part.find_first_of("+-") != std::string_view::npos;
}

}  // namespace

std::optional<std::chrono::system_clock::time_point> Housekeeper::last_deep_clean() const {
    std::string bytes;
    try {
        bytes = read_file(paths::data_directory() / STATE_FILE);
    } catch (const fs::filesystem_error&) {
        return std::nullopt;
    }
    // The JSON reader would skip a byte-order mark silently; a marked file is
    // not the file we write.
    if (bytes.starts_with("\xEF\xBB\xBF")) return std::nullopt;
    const auto state = nlohmann::json::parse(bytes, nullptr, false);
    if (state.is_discarded() || !state.is_object()) return std::nullopt;
    const auto member = state.find(STATE_KEY);
    if (member == state.end() || !member->is_string()) return std::nullopt;
    const auto& text = member->get_ref<const std::string&>();
    if (!has_utc_offset(text)) return std::nullopt;
    return parse_iso_time(text);
}

HousekeepingResult Housekeeper::automatic_housekeeping() const {
    const fs::path data = paths::data_directory();
    const auto now = clock_.now();
    const auto last = last_deep_clean();

    const CleanResult temporary = clean_temporary_files(false);
    const CleanResult crash = clean_crash_dumps();
    CleanResult logs;
    if (!last || now - *last > std::chrono::days(DEEP_CLEAN_INTERVAL_DAYS)) {
        logs = clean_logs();
        nlohmann::ordered_json state;
        state[std::string(STATE_KEY)] = iso_utc(now);
        // Written beside, under a name of its own so that two copies of the
        // program never share it, and renamed into place; a copy left by a
        // crash is a temporary file that a later light clean removes.
        replace_file(data / STATE_FILE, state.dump(2, ' ', true));
    }
    _remove_empty_directories(data);
    return {temporary.files + crash.files + logs.files, temporary.bytes + crash.bytes + logs.bytes};
}

}  // namespace brisel::housekeeping
