// Handing work from a background thread back to the main thread.
#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace brisel {

// Queues a call onto the main thread. `post` may be called from any thread.
class MainThreadPoster {
public:
    virtual ~MainThreadPoster() = default;
    virtual void post(std::function<void()> call) = 0;
};

// Held by an object that receives posted results; when the object is gone the
// token has expired and a late result is dropped instead of touching freed memory.
using AliveToken = std::shared_ptr<const bool>;
inline AliveToken make_alive_token() { return std::make_shared<const bool>(true); }

// A thread that must not keep its receiver alive holds only a weak copy of
// the token and passes that: locking it here could let the call run on the
// main thread while the worker's copy still keeps an ended receiver "alive".
inline void post_if_alive(MainThreadPoster& poster, std::weak_ptr<const bool> receiver, std::function<void()> call) {
    poster.post([alive = std::move(receiver), call = std::move(call)] {
        if (!alive.expired()) call();
    });
}

inline void post_if_alive(MainThreadPoster& poster, const AliveToken& receiver, std::function<void()> call) {
    post_if_alive(poster, std::weak_ptr<const bool>(receiver), std::move(call));
}

}  // namespace brisel
