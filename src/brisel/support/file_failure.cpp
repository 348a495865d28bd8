#include "brisel/support/file_failure.hpp"

#include <cerrno>

namespace brisel {

std::string file_failure_reason(const std::error_code& code) {
    // Codes of both categories the standard library uses for the file
    // system are errno values.
    if (code.category() == std::generic_category() || code.category() == std::system_category()) {
        switch (code.value()) {
            case ENOSPC:
            case EDQUOT:
                return "the disk is full";
            case EROFS:
                return "the disk is read-only";
            case EACCES:
            case EPERM:
                return "permission was denied";
            case ENOTDIR:
            case EEXIST:
                return "a file stands where its folder should be";
            case EISDIR:
            case ENOTEMPTY:
                return "a folder stands where the file should be";
            case ENOENT:
                return "its folder is missing";
            case EFBIG:
                return "the file is too large for the disk";
            case EMFILE:
            case ENFILE:
                return "too many files are open";
            case EIO:
                return "the disk could not be read or written";
            default:
                break;
        }
    }
    return "the system reported an error; the details are in the log";
}

std::string saving_failure_message(std::string_view what, const std::error_code& code) {
    return std::string(what) + " could not be saved: " + file_failure_reason(code) + ".";
}

}  // namespace brisel
