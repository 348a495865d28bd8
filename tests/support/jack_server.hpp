// A private JACK server for tests of MIDI input: `jackd -r -d dummy` (no
// real-time scheduling, no sound card) under a name no other test uses, so
// tests run in parallel. Clients reach it through JACK_DEFAULT_SERVER.
#pragma once

#include "support/test_support.hpp"

#include <memory>
#include <string>

namespace test_support {

class JackServer {
public:
    // Starts the server and waits until a client can connect to it; throws
    // std::runtime_error with the server's output when it does not come up.
    JackServer();
    // Stops the server (SIGTERM, then SIGKILL if it lingers).
    ~JackServer();
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    const std::string& name() const { return name_; }

    // A server name that no running test uses (for a server that must not exist, too).
    static std::string unique_name();

private:
    TempDir folder_;
    std::string name_;
    std::unique_ptr<ChildProcess> server_;
};

}  // namespace test_support
