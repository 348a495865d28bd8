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

// As above, with a uniquely named temporary file beside the target.
void replace_file(const std::filesystem::path& target, std::string_view bytes);

}  // namespace brisel
