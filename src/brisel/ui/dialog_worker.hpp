// Background work of a window or a modal dialog: a thread per request that
// holds only values (the poster, a weak copy of the receiver's alive token and
// whatever the work captured), never the window. Its outcome comes back to
// the receiver on the main thread and is dropped once the receiver has
// retired, so a late answer touches nothing; a failure becomes the receiver's
// failure call with its message.
#pragma once

#include "brisel/support/main_thread.hpp"
#include "brisel/support/worker_threads.hpp"

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <stop_token>

namespace brisel {

template <class Receiver>
using WorkerOutcome = std::function<void(Receiver&)>;

template <class Receiver>
using WorkerFailure = std::function<void(Receiver&, const std::string& message)>;

template <class Dialog>
using DialogOutcome = WorkerOutcome<Dialog>;

// `work` with every failure turned into `failed` with its message.
template <class Receiver>
WorkerOutcome<Receiver> guarded_outcome(const std::function<WorkerOutcome<Receiver>()>& work,
                                        const std::string& unknown_failure, const WorkerFailure<Receiver>& failed) {
    std::string message;
    try {
        return work();
    } catch (const std::exception& error) {
        message = error.what();
    } catch (...) {
        message = unknown_failure;
    }
    return [failed, message](Receiver& receiver) { failed(receiver, message); };
}

// Runs `work` on a thread named `name`, owned by the program's background
// workers, and hands its outcome to `receiver` while `alive` lives. Returns
// what asks the work to stop; work that stopped reports nothing.
template <class Receiver>
std::stop_source start_worker(const char* name, const std::shared_ptr<MainThreadPoster>& poster, const AliveToken& alive,
                              Receiver& receiver, std::function<WorkerOutcome<Receiver>()> work,
                              std::string unknown_failure, WorkerFailure<Receiver> failed) {
    return background_workers().start(name, [work = std::move(work), poster, alive = std::weak_ptr<const bool>(alive),
                                             receiver = &receiver, unknown_failure = std::move(unknown_failure),
                                             failed = std::move(failed)](std::stop_token stop) {
        WorkerOutcome<Receiver> outcome = guarded_outcome<Receiver>(work, unknown_failure, failed);
        if (stop.stop_requested()) return;
        post_if_alive(*poster, alive, [receiver, outcome = std::move(outcome)] { outcome(*receiver); });
    });
}

// A dialog's request: its failure reaches `_failed`.
template <class Dialog>
void start_dialog_worker(const char* name, const std::shared_ptr<MainThreadPoster>& poster, const AliveToken& alive,
                         Dialog& dialog, std::function<DialogOutcome<Dialog>()> work, std::string unknown_failure) {
    // Nothing waits for it here: it may finish after the dialog has gone, and
    // the background workers join it at the latest when the program ends.
    start_worker<Dialog>(name, poster, alive, dialog, std::move(work), std::move(unknown_failure),
                         [](Dialog& failing, const std::string& message) { failing._failed(message); });
}

}  // namespace brisel
