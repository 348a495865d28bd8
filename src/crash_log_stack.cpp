#include "crash_log_stack.hpp"

#include <boost/stacktrace.hpp>

#include <dlfcn.h>

#include <array>
#include <cstddef>
#include <mutex>
#include <typeinfo>

// The C++ runtime calls __cxa_throw for every `throw` of the program and of the
// libraries it uses. Defining it here puts this program's version in front of
// the runtime's: it records the chain of calls and then hands the exception to
// the runtime's own __cxa_throw (or to the next one in front of it, such as
// the address sanitizer's), which throws it as usual. `throw;` and
// std::rethrow_exception go through other entries and keep the first record.

namespace crash_log {
namespace {

// The calls recorded for the latest throws, whatever thread threw them. An
// exception is found again by the address of its object and its type.
struct Thrown {
    const void* object = nullptr;
    const std::type_info* type = nullptr;
    boost::stacktrace::stacktrace calls;
};

constexpr std::size_t kept_throws = 64;
constexpr std::size_t deepest_chain = 64;

struct Record {
    std::mutex mutex;
    std::array<Thrown, kept_throws> throws;
    std::size_t next = 0;
};

Record& record() {
    static Record* const instance = new Record;  // never destroyed: throws happen until the very end
    return *instance;
}

[[gnu::noinline]] void remember(void* object, std::type_info* type) noexcept {
    try {
        boost::stacktrace::stacktrace calls(2, deepest_chain);  // less this function and __cxa_throw
        Record& kept = record();
        const std::lock_guard lock(kept.mutex);
        kept.throws[kept.next] = Thrown{object, type, std::move(calls)};
        kept.next = (kept.next + 1) % kept_throws;
    } catch (...) {
        // Out of memory while recording: the exception goes on without its calls.
    }
}

using ThrowFunction = void (*)(void*, std::type_info*, void (*)(void*));

ThrowFunction next_throw() {
    static const ThrowFunction next = reinterpret_cast<ThrowFunction>(dlsym(RTLD_NEXT, "__cxa_throw"));
    return next;
}

}  // namespace

std::string thrown_from(const std::exception_ptr& error) {
    if (!error) return "";
    const void* object = nullptr;
    const std::type_info* type = nullptr;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        object = dynamic_cast<const void*>(&e);  // the thrown object, whatever base caught it
        type = &typeid(e);
    } catch (...) {
        return "";
    }
    boost::stacktrace::stacktrace calls;
    {
        Record& kept = record();
        const std::lock_guard lock(kept.mutex);
        for (std::size_t i = 0; i < kept_throws; ++i) {
            // The latest throw first: an address can be used again by a later exception.
            const Thrown& thrown = kept.throws[(kept.next + kept_throws - 1 - i) % kept_throws];
            if (thrown.object == object && thrown.type != nullptr && *thrown.type == *type) {
                calls = thrown.calls;
                break;
            }
        }
    }
    std::string text;
    for (const boost::stacktrace::frame& frame : calls) {
        std::string name = frame.name();
        if (name.empty()) name = "(unknown function)";
        text += "  " + name;
        const std::string file = frame.source_file();
        if (!file.empty()) text += " at " + file + ":" + std::to_string(frame.source_line());
        text += "\n";
    }
    return text;
}

}  // namespace crash_log

// Declared as the compiler itself declares it (the type as an untyped pointer).
extern "C" [[noreturn]] void __cxa_throw(void* object, void* type, void (*destroy)(void*)) {
    std::type_info* const thrown_type = static_cast<std::type_info*>(type);
    crash_log::remember(object, thrown_type);
    crash_log::next_throw()(object, thrown_type, destroy);
    __builtin_unreachable();
}
