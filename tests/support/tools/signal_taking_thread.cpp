// Loaded into the program with LD_PRELOAD by the Ctrl+C test: while it loads,
// before the program's own code runs, it starts a thread that lets every
// signal in, as threads that some libraries start do. The system may then
// hand the program's Ctrl+C to this thread.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace {

void* wait_for_ever(void*) {
    sigset_t none;
    sigemptyset(&none);
    pthread_sigmask(SIG_SETMASK, &none, nullptr);
    for (;;) pause();
    return nullptr;
}

[[gnu::constructor]] void start_while_loading() {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, wait_for_ever, nullptr) == 0) pthread_detach(thread);
}

}  // namespace
