/*
 * Carries a worker's reports to the main thread and discards stale ones. A caller takes a number
 * from raise() and passes it to positions() and completion(), whose callbacks send each report
 * through _post.
 */
#include "brisel/sound/playback_follow.hpp"

#include <memory>
#include <utility>

namespace brisel {

PlaybackFollower::PlaybackFollower(MainThreadPoster& poster, AliveToken receiver)
    : shared_(std::make_shared<Shared>(poster, std::move(receiver))) {}

std::uint64_t PlaybackFollower::raise() { return ++shared_->generation; }

std::uint64_t PlaybackFollower::current() const { return shared_->generation.load(); }

void PlaybackFollower::_post(const std::shared_ptr<Shared>& shared, std::uint64_t generation,
                             std::function<void()> call) {
    // The weak token is locked first, so nothing is posted for a receiver that has already gone.
    const AliveToken receiver = shared->receiver.lock();
    if (!receiver) return;
    // The generation is compared on the main thread, where it is raised.
    post_if_alive(shared->poster, receiver, [shared, generation, call = std::move(call)] {
        // A report tagged 4 that runs after raise() has moved the number to 5 is dropped here,
        // even though it was posted while 4 was current.
        if (generation == shared->generation.load()) call();
    });
}

PositionCallback PlaybackFollower::positions(std::uint64_t generation, std::function<void(const ScoreEvent&)> handler) {
    auto shared_handler = std::make_shared<std::function<void(const ScoreEvent&)>>(std::move(handler));
    return [shared = shared_, generation, shared_handler](const ScoreEvent& event) {
        // The event is captured by copy because the worker's reference may no longer be valid when
        // the posted call runs. The handler is shared, so reports do not copy it.
        _post(shared, generation, [shared_handler, event] { (*shared_handler)(event); });
    };
}

CompletionCallback PlaybackFollower::completion(std::uint64_t generation, std::function<void()> handler) {
    auto shared_handler = std::make_shared<std::function<void()>>(std::move(handler));
    return [shared = shared_, generation, shared_handler] {
        _post(shared, generation, [shared_handler] { (*shared_handler)(); });
    };
}

}  // namespace brisel
