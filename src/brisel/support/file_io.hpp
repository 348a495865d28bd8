// Whole-file reading and crash-safe replacement of a file's contents.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace brisel {

// The file's bytes; throws std::filesystem::filesystem_error when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// Writes `bytes` to `temporary` (replacing anything there) and then renames it
// over `target` in one step, so a crash or a full disk never leaves `target`
// half written. Creates the target's folder first. Throws
// std::filesystem::filesystem_error; on failure `target` is unchanged and the
// temporary file is removed.
void replace_file(const std::filesystem::path& target, std::string_view bytes,
                  const std::filesystem::path& temporary);

// Whether replace_file makes the target's folder when it is missing.
enum class MissingFolder { create, fail };

// As above, with a uniquely named temporary file beside the target. With
// MissingFolder::fail a missing folder is an error (ENOENT) and nothing is
// created, for files the user placed in a folder of their choosing.
void replace_file(const std::filesystem::path& target, std::string_view bytes,
                  MissingFolder missing_folder = MissingFolder::create);

// The name of the file that a temporary file of the form above stands in
// for ("practice.json" for ".practice.json.Ab12Cd"), when `name` has that
// form. A crash between creating and renaming leaves such a file behind.
std::optional<std::string> replaced_file_name(std::string_view name);

// Renames a file that cannot be read as what it should be to
// "<name>.unreadable-<UTC time>" beside it ("-2", "-3" ... added when that
// name is taken), so that a new file can take its place without the old one
// being lost. Returns the new path. Throws std::filesystem::filesystem_error;
// the file then stays where it was.
std::filesystem::path set_aside_unreadable(const std::filesystem::path& file,
                                           std::chrono::system_clock::time_point when);

// An advisory lock on a folder, held while the object lives, so that two
// processes that each read a file in it, merge their own changes in and write
// it back take turns instead of losing each other's work. Waits a few
// seconds at most for another holder; after that, or when the folder cannot
// be opened, it goes on without the lock (each write is still whole).
class FolderLock {
public:
    explicit FolderLock(const std::filesystem::path& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace brisel
