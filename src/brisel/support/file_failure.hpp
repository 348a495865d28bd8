// A failure of the file system in words a user understands. The system's own
// text ("No space left on device [/home/…/score_1_6a48.part]") names a path
// and a device; the user is told what happened ("the disk is full") and the
// detail goes to the log for whoever helps them.
#pragma once

#include <string>
#include <string_view>
#include <system_error>

namespace brisel {

// What went wrong, as the end of a sentence without its full stop: "the disk
// is full", "the disk is read-only", "permission was denied", …; a failure
// without words of its own says the details are in the log.
std::string file_failure_reason(const std::error_code& code);

// "<what> could not be saved: <reason>." — "The score could not be saved: the disk is full."
std::string saving_failure_message(std::string_view what, const std::error_code& code);

}  // namespace brisel
