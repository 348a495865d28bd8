// One HTTPS GET to the catalogue service over libcurl, shared by the score
// library and the SoundFont catalogue. The answer is handed over as it
// arrives: first its status and headers, then its body piece by piece, so a
// caller can stop early (an answer that is too large) or stream to a file.
//
// Certificate and host-name checks are always on. Redirects are followed
// here, not by curl: at most MAX_REDIRECTS of them, to https addresses only,
// and the credential headers (Authorization, X-API-Key) go only to the host
// and port of the first address. A redirect that is not followed reaches the
// caller as the answer it is (a 3xx status).
//
// Every exchange has two limits: a stall rule (no byte for its time-out) and
// an overall deadline for the whole exchange, so a server that trickles a few
// bytes a second cannot hold a request without end. A caller that gives up
// (its window closed) cancels the exchange through its CancelFlag.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brisel::catalogues {

inline constexpr int MAX_REDIRECTS = 5;

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Where requests go and which certificates are trusted. The program always
// uses the service's fixed endpoint and the system's certificate store; tests
// point it at a local server and make their own authority the only one.
// Set by whoever gives up on a request, from any thread; the exchange ends
// within about a second and throws TransferCancelled.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;
inline CancelFlag make_cancel_flag() { return std::make_shared<std::atomic<bool>>(false); }

// Its numbers are the time-outs of the requests, each both the stall rule and
// the deadline of the whole exchange; tests make them short.
struct CatalogueConnection {
    std::string endpoint;
    std::string ca_file;  // empty: the system's store
    // The least time-out of a score download.
    double download_floor_seconds = 120.0;
    // The same for a SoundFont file, which is larger.
    double soundfont_download_floor_seconds = 180.0;
    // The time-out the program's clients are made with.
    double request_timeout_seconds = 45.0;
    // Every request made through the connection stops once it is set (a
    // window that closes sets it); null: none can be cancelled.
    CancelFlag cancelled;
};

// The exchange was given up by its caller. Nobody is left to be told, so it
// is no catalogue failure: the message only names what happened.
class TransferCancelled : public std::runtime_error {
public:
    TransferCancelled() : std::runtime_error("The transfer was cancelled.") {}
};

// A failure of the exchange itself, in curl's words. `stage` tells how far it
// got, since callers word a failure to reach the service apart from one
// after the request went out.
class CatalogueTransportError : public std::runtime_error {
public:
    enum class Stage {
        contacting,       // no connection, no secure channel, or the request not sent
        awaiting_answer,  // the request went out; no complete status and headers came
        reading_body,     // the status and headers came; the body broke off
    };
    enum class Cause {
        other,
        timed_out,
        malformed_answer,  // curl refused the answer's head (a length that is no number, a broken status line)
    };
    CatalogueTransportError(Stage stage, Cause cause, const std::string& words)
        : std::runtime_error(words), stage_(stage), cause_(cause) {}
    Stage stage() const { return stage_; }
    bool timed_out() const { return cause_ == Cause::timed_out; }
    bool malformed_answer() const { return cause_ == Cause::malformed_answer; }

private:
    Stage stage_;
    Cause cause_;
};

struct AnswerHead {
    long status = 0;
    HeaderList headers;  // in the order they came
    // The first header of that name, compared without regard to case.
    std::optional<std::string> header(std::string_view name) const;
};

struct CatalogueRequest {
    std::string url;
    HeaderList headers;  // sent in this order
    // Bounds the connection and every wait for data (no byte for this long).
    double timeout_seconds = 45.0;
    std::string ca_file;
    // Bounds the whole exchange, redirects included; 0 takes `timeout_seconds`.
    double deadline_seconds = 0.0;
    // Null: the request cannot be cancelled.
    CancelFlag cancelled;
};

// What to do with the answer. `on_head` returning false reads no body;
// `on_body` returning false reads no further. Either may throw: the exchange
// is then abandoned and the exception passes on unchanged.
struct AnswerHandler {
    std::function<bool(const AnswerHead&)> on_head;
    std::function<bool(std::string_view)> on_body;
};

// Blocks for the whole exchange. Throws CatalogueTransportError, or
// TransferCancelled once `request.cancelled` is set.
void fetch(const CatalogueRequest& request, const AnswerHandler& handler);

// A final status of 200 to 299; every other answer is an error answer.
inline bool is_success_status(long status) { return status >= 200 && status <= 299; }

// The names of the headers that carry the access key.
bool is_credential_header(std::string_view name);

// An http or https address with a host: the only kind handed to the
// browser, so a catalogue's "file:" or "javascript:" link opens nothing.
bool is_web_address(std::string_view address);

}  // namespace brisel::catalogues
