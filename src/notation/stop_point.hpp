// Long work (reading a large score) may be asked to stop between its steps:
// the thread that runs it installs a stop token for the time of the work, and
// the work calls stop_point() now and then, which raises Stopped once the
// token asks. Work run without a token never stops.
#pragma once

#include <exception>
#include <stop_token>

namespace notation {

struct Stopped : std::exception {
    const char* what() const noexcept override { return "The work was stopped."; }
};

namespace detail {
inline thread_local const std::stop_token* current_stop_token = nullptr;
}  // namespace detail

// Installs `token` for the calling thread while the scope lasts.
class StopScope {
public:
    explicit StopScope(std::stop_token token) : token_(std::move(token)), previous_(detail::current_stop_token) {
        detail::current_stop_token = &token_;
    }
    ~StopScope() { detail::current_stop_token = previous_; }
    StopScope(const StopScope&) = delete;
    StopScope& operator=(const StopScope&) = delete;

private:
    std::stop_token token_;
    const std::stop_token* previous_;
};

// The token installed for the calling thread (one that never asks to stop
// when none is), for work that hands its steps to threads of its own.
inline std::stop_token current_stop_token() {
    return detail::current_stop_token != nullptr ? *detail::current_stop_token : std::stop_token();
}

inline void stop_point() {
    if (detail::current_stop_token != nullptr && detail::current_stop_token->stop_requested()) throw Stopped();
}

}  // namespace notation
