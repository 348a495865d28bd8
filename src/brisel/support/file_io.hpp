// Whole-file reading and crash-safe replacement of a file's contents.
#pragma once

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

}  // namespace brisel
