// A local stand-in for the catalogue service: an HTTPS server on 127.0.0.1
// whose certificate comes from an authority made at run time, so the client
// under test keeps every certificate check on and trusts only that authority.
// Each request is recorded and answered by the next scripted answer.
#pragma once

#include "support/test_support.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace test_support {

using HeaderPairs = std::vector<std::pair<std::string, std::string>>;

// A certificate authority and a certificate for 127.0.0.1 that it signed,
// made afresh; the authority's certificate is written to `ca_file()`.
class TestCertificates {
public:
    TestCertificates();
    ~TestCertificates();
    TestCertificates(const TestCertificates&) = delete;
    TestCertificates& operator=(const TestCertificates&) = delete;

    std::filesystem::path ca_file() const { return folder_ / "ca.pem"; }
    struct Keys;
    const Keys& keys() const { return *keys_; }

private:
    TempDir folder_;
    std::unique_ptr<Keys> keys_;
};

// One authority for the whole test program, made on first use.
inline TestCertificates& test_certificates() {
    static TestCertificates certificates;
    return certificates;
}

struct ScriptedAnswer {
    int status = 200;
    HeaderPairs headers;  // Content-Type defaults to application/json
    std::string body;
    // This many bytes of "x" follow the body (large bodies without holding them).
    std::uint64_t filler = 0;
    // Send the body without a declared length (chunked).
    bool chunked = false;
    // Declare this length instead of the body's; a shorter body is then cut
    // short (the connection closes after it).
    std::optional<std::uint64_t> declared_length;
    // Send this many bytes of the body, then send nothing more until the server stops.
    std::optional<std::size_t> stall_after;
    // Send the body one byte at a time with this pause before each next one:
    // a server that never stalls long enough for a stall rule, yet never ends.
    std::optional<std::chrono::milliseconds> trickle_every;
    // Never answer at all (until the server stops).
    bool never_answer = false;
    // Answer as scripted only once `release_held` is called (or the server stops).
    bool held = false;
};

struct RecordedRequest {
    std::string target;  // path and query, as sent
    HeaderPairs headers;
    std::optional<std::string> header(const std::string& name) const;
};

class CatalogueServer {
public:
    explicit CatalogueServer(const TestCertificates& certificates);
    ~CatalogueServer();
    CatalogueServer(const CatalogueServer&) = delete;
    CatalogueServer& operator=(const CatalogueServer&) = delete;

    int port() const { return port_; }
    // "https://127.0.0.1:PORT" followed by `path`.
    std::string url(const std::string& path = "/products/software/lirovelapi.php") const;

    // Answers are taken in order; the last one keeps answering.
    void script(std::vector<ScriptedAnswer> answers);
    void answer(ScriptedAnswer answer) { script({std::move(answer)}); }
    std::vector<RecordedRequest> requests() const;
    // Lets every held answer go, now and from now on.
    void release_held();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
};

// A TCP port on 127.0.0.1 that takes connections and never says a word, so a
// secure handshake with it never ends.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    int port() const { return port_; }

private:
    int socket_ = -1;
    int port_ = 0;
};

// An HTTPS server that takes requests, keeps the last one's head exactly as it
// came (the order of the headers included, which the server above does not
// keep) and answers each with `answer`, status line and headers included, as
// it is (so it can be malformed).
class RawRequestRecorder {
public:
    RawRequestRecorder(const TestCertificates& certificates, std::string answer);
    // A well-formed answer carrying `body` as JSON.
    static std::string json_answer(const std::string& body);
    ~RawRequestRecorder();
    RawRequestRecorder(const RawRequestRecorder&) = delete;
    RawRequestRecorder& operator=(const RawRequestRecorder&) = delete;
    int port() const { return port_; }
    // The request line and header lines, without the blank line; empty until one came.
    std::string head() const;

private:
    void serve(const TestCertificates& certificates);
    int socket_ = -1;
    int port_ = 0;
    std::string body_;
    mutable std::mutex mutex_;
    std::string head_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// Removes the proxy variables for the scope, so requests go straight to 127.0.0.1.
class NoProxy {
public:
    NoProxy();

private:
    std::vector<std::unique_ptr<ScopedEnv>> cleared_;
};

}  // namespace test_support
