// Background work of a modal dialog: one detached thread per request that
// holds only values (the poster, a weak copy of the dialog's alive token and
// whatever the work captured), never the window. Its outcome comes back to
// the dialog on the main thread and is dropped once the dialog has retired,
// so a late answer touches nothing; a failure becomes `_failed` with its message.
#pragma once

#include "brisel/support/main_thread.hpp"
#include "crash_log.hpp"

#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace brisel {

template <class Dialog>
using DialogOutcome = std::function<void(Dialog&)>;

// `work` with every failure turned into `_failed` with its message.
template <class Dialog>
DialogOutcome<Dialog> guarded_outcome(const std::function<DialogOutcome<Dialog>()>& work,
                                      const std::string& unknown_failure) {
    std::string message;
    try {
        return work();
    } catch (const std::exception& error) {
        message = error.what();
    } catch (...) {
        message = unknown_failure;
    }
    return [message](Dialog& dialog) { dialog._failed(message); };
}

template <class Dialog>
void start_dialog_worker(const char* name, const std::shared_ptr<MainThreadPoster>& poster, const AliveToken& alive,
                         Dialog& dialog, std::function<DialogOutcome<Dialog>()> work, std::string unknown_failure) {
    // Detached: nothing waits for it, and it may finish long after the dialog has gone.
    crash_log::start_thread(name, [work = std::move(work), poster, alive = std::weak_ptr<const bool>(alive),
                                   receiver = &dialog, unknown_failure = std::move(unknown_failure)] {
        DialogOutcome<Dialog> outcome = guarded_outcome<Dialog>(work, unknown_failure);
        post_if_alive(*poster, alive, [receiver, outcome = std::move(outcome)] { outcome(*receiver); });
    }).detach();
}

}  // namespace brisel
