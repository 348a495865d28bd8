// A private JACK server for tests of MIDI input: `jackd -r -d dummy` (no
// real-time scheduling, no sound card) under a name no other running test
// uses, so tests run in parallel. Clients reach it through JACK_DEFAULT_SERVER.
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
    // What the server has written so far, for a failure message.
    std::string log() const;

    // A name for a server that must not exist.
    static std::string unused_name();

private:
    bool start(const std::string& name);

    TempDir folder_;
    int slot_lock_ = -1;
    std::string name_;
    std::unique_ptr<ChildProcess> server_;
};

// JACK names a client's socket after the client and the user only, never the
// server, so two programs with one client name take each other's socket even
// on servers of their own, and JACK then refuses one of them. The program's
// client name is fixed: a test that connects the program to JACK holds this
// lock, one such test at a time on the machine, until the program has ended.
class ProgramJackClientLock {
public:
    // Waits for the test holding it to end; throws std::runtime_error when
    // it is not free within the time a test may run.
    ProgramJackClientLock();
    ~ProgramJackClientLock();
    ProgramJackClientLock(const ProgramJackClientLock&) = delete;
    ProgramJackClientLock& operator=(const ProgramJackClientLock&) = delete;

private:
    int lock_ = -1;
};

}  // namespace test_support
