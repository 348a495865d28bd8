// Keeps a write to a daemon that has gone away from ending the program.
// Writing to a closed socket raises SIGPIPE, whose default action kills the
// process; client libraries that write with plain write() (libspeechd does)
// would take the whole program down when their daemon exits.
#pragma once

#include <csignal>

namespace brisel {

// While alive, SIGPIPE is blocked on the calling thread, and one raised by
// this thread's writes is discarded on the way out, so the write fails with
// EPIPE instead. The rest of the process is untouched.
class IgnoreBrokenPipe {
public:
    IgnoreBrokenPipe();
    ~IgnoreBrokenPipe();
    IgnoreBrokenPipe(const IgnoreBrokenPipe&) = delete;
    IgnoreBrokenPipe& operator=(const IgnoreBrokenPipe&) = delete;

private:
    sigset_t previous_mask_;
    bool was_pending_ = false;
};

}  // namespace brisel
