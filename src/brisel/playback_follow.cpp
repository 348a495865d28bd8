#include "brisel/playback_follow.hpp"

#include <memory>
#include <utility>

namespace brisel {

PlaybackFollower::PlaybackFollower(MainThreadPoster& poster, AliveToken receiver)
    : poster_(poster), receiver_(std::move(receiver)) {}

std::uint64_t PlaybackFollower::raise() { return ++generation_; }

void PlaybackFollower::_post(std::uint64_t generation, std::function<void()> call) {
    const AliveToken receiver = receiver_.lock();
    if (!receiver) return;
    // The generation is compared on the main thread, where it is raised.
    post_if_alive(poster_, receiver, [this, generation, call = std::move(call)] {
        if (generation == current()) call();
    });
}

PositionCallback PlaybackFollower::positions(std::uint64_t generation, std::function<void(const ScoreEvent&)> handler) {
    auto shared_handler = std::make_shared<std::function<void(const ScoreEvent&)>>(std::move(handler));
    return [this, generation, shared_handler](const ScoreEvent& event) {
        _post(generation, [shared_handler, event] { (*shared_handler)(event); });
    };
}

CompletionCallback PlaybackFollower::completion(std::uint64_t generation, std::function<void()> handler) {
    auto shared_handler = std::make_shared<std::function<void()>>(std::move(handler));
    return [this, generation, shared_handler] { _post(generation, [shared_handler] { (*shared_handler)(); }); };
}

}  // namespace brisel
