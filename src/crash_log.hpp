// The program's only log: every error that nothing else handled, and the
// native faults that end the process, appended to one text file per user.
// Nothing here is ever shown to the user, and nothing here ever throws,
// except `install` when the log folder cannot be created.
#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace crash_log {

inline constexpr std::string_view APPLICATION_NAME = "Lirovel";
inline constexpr std::string_view LOG_FILENAME = "lirovel.log";
inline constexpr std::string_view DEFAULT_TITLE = "Unhandled exception";

// The folder of the log: $LOCALAPPDATA, else $APPDATA (empty counts as unset),
// then Bexmoor/Lirovel/logs; with neither, ~/.bexmoor/lirovel/logs. Not created here.
std::filesystem::path log_directory();
std::filesystem::path log_path();

// Creates the log folder, installs the terminate handler and the native-fault
// handlers, and appends a "Fault handler enabled" entry. Effective once per
// process; a later call only gives the path. Throws std::filesystem::filesystem_error
// when the folder cannot be created (nothing is installed then).
std::filesystem::path install();

// Appends `text` (and a line feed when it lacks one). Never fails.
void write(std::string_view text);

// The eight-line header block of an entry, and the time text of its fourth line.
std::string header(std::string_view title);
std::string timestamp();

// Logs `error` under `title`: the header and the report are two separate appends.
// The report gives, above the error's "TypeName: message" line, the chain of
// calls that threw it, most recent call first, when that throw was recorded
// (crash_log_stack.hpp).
void log_exception(const std::exception_ptr& error, std::string_view title = DEFAULT_TITLE);

// Logs the exception being handled on the calling thread, or says there was none.
void log_current_exception(std::string_view title = DEFAULT_TITLE);

// "TypeName: message" for an exception; the last line of every error report.
std::string describe(const std::exception_ptr& error);

// What happens to an exception that escaped the body of a named thread: it is
// logged as "Unhandled exception in thread NAME" and then reported on standard
// error, as the default handler of thread errors would. The program runs on.
void thread_exception(std::string_view thread_name, const std::exception_ptr& error);

// Runs `body`, handing anything that escapes it to `thread_exception`.
// Every thread body of the program goes through this.
template <class Body>
void run_guarded(std::string_view thread_name, Body&& body) noexcept {
    try {
        std::forward<Body>(body)();
    } catch (...) {
        thread_exception(thread_name, std::current_exception());
    }
}

// Starts a thread whose body is guarded as above.
template <class Body>
std::thread start_thread(std::string thread_name, Body body) {
    return std::thread([name = std::move(thread_name), body = std::move(body)]() mutable {
        run_guarded(name, body);
    });
}

// Opens the log folder in the desktop's file manager (creating it first).
void open_log_folder();

}  // namespace crash_log
