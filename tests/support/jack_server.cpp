#include "support/jack_server.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace test_support {
namespace {

// JACK keeps at most eight servers in one registry shared by every process of
// the machine, and a server that died without cleaning up keeps its entry
// until a server of the same name starts. So test servers take their names
// from a small pool, each name held by one test at a time through a lock
// file that the system releases even when the test crashes.
constexpr int NAME_POOL = 6;

std::string pool_name(int slot) { return "lirovel-test-" + std::to_string(slot); }

// An exclusive lock on the file, taken at once or not at all; -1 when taken elsewhere.
int try_lock(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int lock_slot(int slot) { return try_lock("/tmp/lirovel-jack-test-" + std::to_string(slot) + ".lock"); }

}  // namespace

std::string JackServer::unused_name() { return "lirovel-test-absent-" + std::to_string(::getpid()); }

JackServer::JackServer() {
    std::string failures;
    // A slot whose server will not start (one left running by a killed test) is passed over.
    const bool started = eventually(
        [&] {
            for (int slot = 0; slot < NAME_POOL; ++slot) {
                const int lock = lock_slot(slot);
                if (lock < 0) continue;
                if (start(pool_name(slot))) {
                    slot_lock_ = lock;
                    return true;
                }
                ::close(lock);
                try {
                    failures += pool_name(slot) + ":\n" + read_file(folder_ / "jackd.log") + "\n";
                } catch (...) {
                }
            }
            return false;
        },
        std::chrono::seconds(60));
    if (!started) throw std::runtime_error("no JACK server could be started:\n" + failures);
}

bool JackServer::start(const std::string& name) {
    const auto log = folder_ / "jackd.log";
    std::filesystem::remove(log);
    // A generous client time-out (-t, in ms): under a loaded test run a slow
    // client must not be thrown out of the graph.
    server_ = std::make_unique<ChildProcess>(std::vector<std::string>{"jackd", "-n", name, "-r", "-t", "10000", "-d", "dummy"},
                                             std::map<std::string, std::optional<std::string>>{
                                                 {"JACK_NO_START_SERVER", "1"}},
                                             log);
    // Ready once a client can list its ports; failed if it ended.
    const bool ready = eventually([&] {
        if (!server_->running()) return true;
        ChildProcess probe({"jack_lsp", "-s", name}, {{"JACK_NO_START_SERVER", "1"}}, folder_ / "probe.log");
        const auto status = probe.wait_for(std::chrono::seconds(10));
        return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
    });
    if (ready && server_->running()) {
        name_ = name;
        return true;
    }
    server_.reset();
    return false;
}

ProgramJackClientLock::ProgramJackClientLock() {
    // The other tests holding it run for a minute or two each at most.
    const bool taken = eventually(
        [&] {
            lock_ = try_lock("/tmp/lirovel-jack-program-client.lock");
            return lock_ >= 0;
        },
        std::chrono::minutes(6));
    if (!taken) throw std::runtime_error("another test kept the program's JACK client name for six minutes");
}

ProgramJackClientLock::~ProgramJackClientLock() { ::close(lock_); }

std::string JackServer::log() const {
    try {
        return read_file(folder_ / "jackd.log");
    } catch (...) {
        return "<no server log>";
    }
}

JackServer::~JackServer() {
    server_->send_signal(SIGTERM);
    if (!server_->wait_for(std::chrono::seconds(10))) server_->send_signal(SIGKILL);
    server_.reset();
    ::close(slot_lock_);
}

}  // namespace test_support
