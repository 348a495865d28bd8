#include "crash_log.hpp"
#include "crash_log_stack.hpp"

#include "brisel/base/environment.hpp"
#include "brisel/base/utf8.hpp"
#include "brisel/base/version.hpp"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <typeinfo>
#include <vector>

#ifndef LIROVEL_WX_VERSION
#define LIROVEL_WX_VERSION "unknown"
#endif

namespace crash_log {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view RULE =
    "========================================================================";
static_assert(RULE.size() == 72);

std::atomic<bool> installed{false};
int fault_fd = -1;  // kept open from install to the end of the process
std::terminate_handler original_terminate = nullptr;

constexpr std::array FAULT_SIGNALS{SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
struct sigaction original_actions[FAULT_SIGNALS.size()];

// Bytes that are not valid UTF-8 become U+FFFD, so the log stays readable text.
std::string valid_utf8(std::string_view text) { return brisel::to_utf8(brisel::to_utf32(text)); }

std::string platform_text() {
    utsname name{};
    if (uname(&name) != 0) return "unknown";
    return std::string(name.sysname) + " " + name.release + " " + name.version + " " + name.machine;
}

std::string runtime_text() {
    return std::string("C++ runtime: libstdc++ of GCC ") + __VERSION__ + ", wxWidgets " + LIROVEL_WX_VERSION;
}

std::string demangle(const char* name) {
    int status = 0;
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string result = (status == 0 && readable) ? readable : name;
    std::free(readable);
    return result;
}

// The type the program threw: std::throw_with_nested wraps it in a library
// class of its own, whose name says nothing to the reader.
std::string type_name(const std::type_info& type) {
    std::string name = demangle(type.name());
    constexpr std::string_view wrapper = "std::_Nested_exception<";
    if (name.starts_with(wrapper) && name.ends_with('>')) name = name.substr(wrapper.size(), name.size() - wrapper.size() - 1);
    return name;
}

// --- native faults: only async-signal-safe calls below ---

void write_fd(int fd, const char* text) {
    std::size_t length = std::strlen(text);
    while (length > 0) {
        ssize_t written = ::write(fd, text, length);
        if (written <= 0) return;
        text += written;
        length -= static_cast<std::size_t>(written);
    }
}

const char* fault_name(int signal_number) {
    switch (signal_number) {
        case SIGSEGV: return "Segmentation fault";
        case SIGBUS: return "Bus error";
        case SIGILL: return "Illegal instruction";
        case SIGFPE: return "Floating-point exception";
        case SIGABRT: return "Aborted";
        default: return "Fatal signal";
    }
}

void on_fault(int signal_number) {
    const int fd = fault_fd;
    if (fd >= 0) {
        write_fd(fd, "\nFatal error: ");
        write_fd(fd, fault_name(signal_number));
        write_fd(fd, "\n\nCall stack of the faulting thread (most recent call first):\n");
        void* frames[64];
        const int count = backtrace(frames, 64);
        backtrace_symbols_fd(frames, count, fd);
        write_fd(fd, "\n");
    }
    // End the process as it would have ended without us: restore the handler
    // that was in force before and raise the fault again.
    for (std::size_t i = 0; i < FAULT_SIGNALS.size(); ++i) {
        if (FAULT_SIGNALS[i] == signal_number) sigaction(signal_number, &original_actions[i], nullptr);
    }
    raise(signal_number);
}

void enable_fault_handler() {
    // backtrace() loads its unwinder on first use; do that now, not inside a fault.
    void* warm_up[1];
    backtrace(warm_up, 1);

    static std::array<char, 64 * 1024> alternate_stack{};
    stack_t stack{};
    stack.ss_sp = alternate_stack.data();
    stack.ss_size = alternate_stack.size();
    sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_handler = on_fault;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK | SA_NODEFER;
    for (std::size_t i = 0; i < FAULT_SIGNALS.size(); ++i) {
        if (sigaction(FAULT_SIGNALS[i], &action, &original_actions[i]) != 0) throw std::runtime_error("sigaction");
    }
}

[[noreturn]] void on_terminate() {
    if (auto error = std::current_exception()) log_exception(error);
    if (original_terminate) original_terminate();
    std::abort();
}

}  // namespace

fs::path log_directory() {
    std::string base = brisel::environment_value("LOCALAPPDATA");
    if (base.empty()) base = brisel::environment_value("APPDATA");
    if (!base.empty()) return fs::path(base) / "Bexmoor" / "Lirovel" / "logs";
    return brisel::home_directory() / ".bexmoor" / "lirovel" / "logs";
}

fs::path log_path() { return log_directory() / LOG_FILENAME; }

std::string timestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char when[32];
    std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S", &local);
    char offset[8];
    std::strftime(offset, sizeof offset, "%z", &local);  // +0100
    std::string zone(offset);
    if (zone.size() == 5) zone.insert(3, ":");
    return std::string(when) + zone;
}

std::string header(std::string_view title) {
    std::string version;
    try {
        version = std::string(brisel::VERSION);
    } catch (...) {
        version = "unknown";
    }
    std::string text;
    text += "\n";
    text += RULE;
    text += "\n";
    text += title;
    text += "\nTime: " + timestamp() + "\n";
    text += "Lirovel version: " + version + "\n";
    text += runtime_text() + "\n";
    text += "Windows: " + platform_text() + "\n";
    text += RULE;
    text += "\n";
    return text;
}

void write(std::string_view text) {
    try {
        std::error_code ignored;
        fs::create_directories(log_directory(), ignored);
        std::ofstream file(log_path(), std::ios::app | std::ios::binary);
        if (!file) return;
        file << valid_utf8(text);
        if (!text.empty() && text.back() != '\n') file << '\n';
    } catch (...) {
        // The log never fails its caller; the entry is lost.
    }
}

std::string describe(const std::exception_ptr& error) {
    try {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            return type_name(typeid(e)) + ": " + e.what();
        } catch (...) {
            const std::type_info* type = abi::__cxa_current_exception_type();
            return (type ? type_name(*type) : std::string("unknown exception")) + ": (no description)";
        }
    } catch (...) {
        return "unknown exception: (no description)";
    }
}

namespace {

// One error of a report: the chain of calls that threw it, most recent call
// first, when it was recorded, then its `describe` line.
std::string report_of(const std::exception_ptr& error) {
    std::string calls;
    try {
        calls = thrown_from(error);
    } catch (...) {
        // Without its calls the error is still reported.
    }
    if (calls.empty()) return describe(error);
    return "Chain of calls (most recent call first):\n" + calls + describe(error);
}

// The body of an error's entry: its chained causes (std::nested_exception)
// first, innermost first, and the error itself last.
std::string error_report(const std::exception_ptr& error) {
    std::vector<std::string> chain{report_of(error)};  // the error, then its causes
    std::exception_ptr cause = error;
    for (int depth = 0; depth < 16 && cause; ++depth) {
        std::exception_ptr next;
        try {
            std::rethrow_exception(cause);
        } catch (const std::nested_exception& nested) {
            next = nested.nested_ptr();
        } catch (...) {
        }
        if (next) chain.push_back(report_of(next));
        cause = next;
    }
    std::string report;
    for (auto line = chain.rbegin(); line != chain.rend(); ++line) {
        if (!report.empty()) report += "\n\nThe above exception was the direct cause of the following exception:\n\n";
        report += *line;
    }
    return report;
}

}  // namespace

void log_exception(const std::exception_ptr& error, std::string_view title) {
    try {
        write(header(title));
        std::string report;
        try {
            report = error_report(error);
        } catch (...) {
            report = describe(error);
        }
        write(report);
    } catch (...) {
    }
}

void log_current_exception(std::string_view title) {
    if (auto error = std::current_exception()) {
        log_exception(error, title);
        return;
    }
    write(header(title) + "No active exception was available.");
}

void thread_exception(std::string_view thread_name, const std::exception_ptr& error) {
    log_exception(error, std::string("Unhandled exception in thread ") + std::string(thread_name));
    try {
        std::cerr << "Exception in thread " << thread_name << ": " << describe(error) << std::endl;
    } catch (...) {
    }
}

fs::path install() {
    if (installed.load()) return log_path();
    fs::create_directories(log_directory());  // a failure goes to the caller

    original_terminate = std::set_terminate(on_terminate);
    try {
        const fs::path path = log_path();
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) throw std::runtime_error("open");
        const std::string first = header("Fault handler enabled");
        write_fd(fd, first.c_str());
        fault_fd = fd;
        enable_fault_handler();
    } catch (...) {
        // Only this run's fault dump is lost.
    }
    installed.store(true);
    return log_path();
}

void open_log_folder() {
    const fs::path folder = log_directory();
    fs::create_directories(folder);
    const pid_t child = fork();
    if (child == 0) {
        execlp("xdg-open", "xdg-open", folder.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
}

}  // namespace crash_log
