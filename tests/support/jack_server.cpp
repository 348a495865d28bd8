#include "support/jack_server.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>

namespace test_support {

std::string JackServer::unique_name() {
    static std::atomic<int> counter{0};
    return "lirovel-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

JackServer::JackServer() : name_(unique_name()) {
    const auto log = folder_ / "jackd.log";
    server_ = std::make_unique<ChildProcess>(std::vector<std::string>{"jackd", "-n", name_, "-r", "-d", "dummy"},
                                             std::map<std::string, std::optional<std::string>>{
                                                 {"JACK_NO_START_SERVER", "1"}},
                                             log);
    // Ready once a client can list its ports.
    const bool ready = eventually([&] {
        if (!server_->running()) return true;
        ChildProcess probe({"jack_lsp", "-s", name_}, {{"JACK_NO_START_SERVER", "1"}}, folder_ / "probe.log");
        const auto status = probe.wait_for(std::chrono::seconds(10));
        return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
    });
    if (!ready || !server_->running()) {
        std::string output;
        try {
            output = read_file(log);
        } catch (...) {
        }
        throw std::runtime_error("jackd did not start:\n" + output);
    }
}

JackServer::~JackServer() {
    server_->send_signal(SIGTERM);
    if (!server_->wait_for(std::chrono::seconds(10))) server_->send_signal(SIGKILL);
}

}  // namespace test_support
