#include "brisel/support/broken_pipe.hpp"

#include <pthread.h>

#include <cerrno>
#include <ctime>

namespace brisel {

namespace {
sigset_t only_sigpipe() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    return set;
}
}  // namespace

IgnoreBrokenPipe::IgnoreBrokenPipe() {
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    const sigset_t block = only_sigpipe();
    pthread_sigmask(SIG_BLOCK, &block, &previous_mask_);
}

IgnoreBrokenPipe::~IgnoreBrokenPipe() {
    const int saved_errno = errno;  // the caller may still read the failed write's errno
    // Discard a SIGPIPE that our own writes raised, but never one that was
    // already waiting before (that belongs to someone else).
    if (!was_pending_) {
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        if (sigismember(&pending, SIGPIPE) == 1) {
            const sigset_t set = only_sigpipe();
            const timespec no_wait{0, 0};
            while (sigtimedwait(&set, nullptr, &no_wait) == -1 && errno == EINTR) {
            }
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
    errno = saved_errno;
}

}  // namespace brisel
