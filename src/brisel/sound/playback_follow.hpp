// The main thread's side of a play that the cursor follows. Each such play,
// and every Stop, raises the generation number; the worker's reports are
// posted to the main thread tagged with the generation of their play, and
// there a report of an older play is dropped, so a play that was stopped or
// replaced can never move the cursor after the fact.
#pragma once

#include "brisel/sound/playback.hpp"
#include "brisel/support/main_thread.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace brisel {

class PlaybackFollower {
public:
    // `receiver` is the alive token of the object whose handlers run and
    // which holds this follower; a report that arrives after it is gone is
    // dropped. The callbacks share what they need with the follower rather
    // than pointing at it, so a worker that reports after the follower went
    // (its owner torn down before the player was closed) touches nothing freed.
    PlaybackFollower(MainThreadPoster& poster, AliveToken receiver);

    // A new play that reports positions, or Stop: the reports of every
    // earlier play are ignored from now on. Returns the new generation.
    std::uint64_t raise();
    std::uint64_t current() const;

    // Callbacks for the player that hand each report of the play numbered
    // `generation` to `handler` on the main thread, while it is current.
    PositionCallback positions(std::uint64_t generation, std::function<void(const ScoreEvent&)> handler);
    CompletionCallback completion(std::uint64_t generation, std::function<void()> handler);

private:
    struct Shared {
        MainThreadPoster& poster;
        std::weak_ptr<const bool> receiver;
        std::atomic<std::uint64_t> generation{0};
    };
    static void _post(const std::shared_ptr<Shared>& shared, std::uint64_t generation, std::function<void()> call);

    const std::shared_ptr<Shared> shared_;
};

}  // namespace brisel
