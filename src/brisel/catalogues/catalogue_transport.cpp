#include "brisel/catalogues/catalogue_transport.hpp"

#include "brisel/support/number_format.hpp"
#include "brisel/support/text.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <memory>

namespace brisel::catalogues {

namespace {

std::string ascii_lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return lower;
}

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

void ensure_curl_ready() {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)ready;
}

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;

std::optional<std::string> url_part(CURLU* url, CURLUPart part, unsigned flags = 0) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK || text == nullptr) return std::nullopt;
    std::string value(text);
    curl_free(text);
    return value;
}

// Scheme, host and port, lower-cased, the port filled in from the scheme.
struct Origin {
    std::string scheme;
    std::string host;
    std::string port;
    bool operator==(const Origin&) const = default;
};

std::optional<Origin> origin_of(const std::string& address) {
    Url url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) return std::nullopt;
    auto scheme = url_part(url.get(), CURLUPART_SCHEME);
    auto host = url_part(url.get(), CURLUPART_HOST);
    auto port = url_part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || !port) return std::nullopt;
    return Origin{ascii_lower(*scheme), ascii_lower(*host), *port};
}

// The Location of a redirect resolved against the address that gave it.
std::optional<std::string> resolve(const std::string& base, const std::string& location) {
    Url url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return std::nullopt;
    if (curl_url_set(url.get(), CURLUPART_URL, location.c_str(), 0) != CURLUE_OK) return std::nullopt;
    return url_part(url.get(), CURLUPART_URL);
}

bool is_redirect_status(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The state of one request while curl runs it. Exceptions never cross
// curl's C frames: they are kept here and rethrown once curl has returned.
struct Transfer {
    const AnswerHandler* handler = nullptr;
    const std::atomic<bool>* cancelled = nullptr;
    AnswerHead head;
    bool head_complete = false;
    bool stopped = false;  // the handler asked for no more
    std::exception_ptr error;

    bool finish_head() {
        head_complete = true;
        try {
            if (!handler->on_head(head)) stopped = true;
        } catch (...) {
            error = std::current_exception();
        }
        return !stopped && !error;
    }
};

size_t on_header_line(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        // A new status line (after an interim 1xx answer too) starts the head afresh.
        transfer.head = AnswerHead{};
        const std::size_t space = line.find(' ');
        if (space != std::string_view::npos) {
            long status = 0;
            for (std::size_t i = space + 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
                status = status * 10 + (line[i] - '0');
            transfer.head.status = status;
        }
        return line.size();
    }
    if (trim_blanks(line).empty()) {
        if (transfer.head.status >= 100 && transfer.head.status < 200) return line.size();
        return transfer.finish_head() ? line.size() : 0;
    }
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
        transfer.head.headers.emplace_back(std::string(trim_blanks(line.substr(0, colon))),
                                           std::string(trim_blanks(line.substr(colon + 1))));
    }
    return line.size();
}

size_t on_body_data(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    if (transfer.stopped || transfer.error) return 0;
    try {
        if (!transfer.handler->on_body(std::string_view(data, length))) {
            transfer.stopped = true;
            return 0;
        }
    } catch (...) {
        transfer.error = std::current_exception();
        return 0;
    }
    return length;
}

// curl asks at least once a second, also while it waits for a byte; a
// non-zero answer ends the transfer.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto& transfer = *static_cast<Transfer*>(user);
    return transfer.cancelled && transfer.cancelled->load() ? 1 : 0;
}

using Deadline = std::chrono::steady_clock::time_point;

long milliseconds_left(Deadline deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return std::max(1L, static_cast<long>(left.count()));
}

bool is_cancelled(const CatalogueRequest& request) { return request.cancelled && request.cancelled->load(); }

void perform_once(const std::string& url, const HeaderList& headers, const CatalogueRequest& request,
                  const AnswerHandler& handler, Deadline deadline, double deadline_seconds) {
    ensure_curl_ready();
    if (is_cancelled(request)) throw TransferCancelled();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) throw CatalogueTransportError(CatalogueTransportError::Stage::contacting, CatalogueTransportError::Cause::other,
                                      "curl could not start");
    std::unique_ptr<curl_slist, ListDeleter> header_list;
    for (const auto& [name, value] : headers) {
        const std::string line = name + ": " + value;
        curl_slist* extended = curl_slist_append(header_list.get(), line.c_str());
        if (extended == nullptr) {
            throw CatalogueTransportError(CatalogueTransportError::Stage::contacting, CatalogueTransportError::Cause::other,
                                          "out of memory");
        }
        (void)header_list.release();
        header_list.reset(extended);
    }
    const double seconds = std::max(request.timeout_seconds, 0.001);
    Transfer transfer;
    transfer.handler = &handler;
    transfer.cancelled = request.cancelled.get();
    char error_words[CURL_ERROR_SIZE] = {};
    CURL* easy = curl.get();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, header_list.get());
    // The time-out bounds making the connection (TLS included) and, through
    // the low-speed limit, every stall afterwards; never the whole transfer.
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::ceil(seconds * 1000.0)));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(std::ceil(seconds))));
    // The stall rule alone lets a trickle of bytes run for ever; the
    // deadline bounds the whole exchange, what the redirects used included.
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, milliseconds_left(deadline));
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.ca_file.empty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, request.ca_file.c_str());
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_words);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header_line);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body_data);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);

    const CURLcode code = curl_easy_perform(easy);
    if (transfer.error) std::rethrow_exception(transfer.error);
    if (code == CURLE_ABORTED_BY_CALLBACK) throw TransferCancelled();
    if (code == CURLE_OK || (transfer.stopped && code == CURLE_WRITE_ERROR)) {
        // A body-less answer still has a head.
        if (code == CURLE_OK && !transfer.head_complete) {
            if (!transfer.finish_head() && transfer.error) std::rethrow_exception(transfer.error);
        }
        return;
    }
    long request_size = 0;
    curl_easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &request_size);
    using Stage = CatalogueTransportError::Stage;
    Stage stage = Stage::reading_body;
    if (code == CURLE_SEND_ERROR || request_size <= 0) {
        stage = Stage::contacting;
    } else if (!transfer.head_complete) {
        stage = Stage::awaiting_answer;
    }
    std::string words = error_words[0] != '\0' ? std::string(error_words) : std::string(curl_easy_strerror(code));
    // curl may give up a moment before the deadline it was handed.
    if (code == CURLE_OPERATION_TIMEDOUT && std::chrono::steady_clock::now() + std::chrono::milliseconds(100) >= deadline)
        words = "The transfer did not finish within " + counted(general_number(deadline_seconds), "second") + ".";
    using Cause = CatalogueTransportError::Cause;
    const Cause cause = code == CURLE_OPERATION_TIMEDOUT    ? Cause::timed_out
                        : code == CURLE_WEIRD_SERVER_REPLY ? Cause::malformed_answer
                                                           : Cause::other;
    throw CatalogueTransportError(stage, cause, words);
}

}  // namespace

std::optional<std::string> AnswerHead::header(std::string_view name) const {
    const std::string wanted = ascii_lower(name);
    for (const auto& [key, value] : headers) {
        if (ascii_lower(key) == wanted) return value;
    }
    return std::nullopt;
}

bool is_credential_header(std::string_view name) {
    const std::string lower = ascii_lower(name);
    return lower == "authorization" || lower == "x-api-key";
}

bool is_web_address(std::string_view address) {
    const std::optional<Origin> origin = origin_of(std::string(address));
    return origin && (origin->scheme == "http" || origin->scheme == "https") && !origin->host.empty();
}

void fetch(const CatalogueRequest& request, const AnswerHandler& handler) {
    const double deadline_seconds = request.deadline_seconds > 0 ? request.deadline_seconds : request.timeout_seconds;
    const Deadline deadline =
        std::chrono::steady_clock::now() +
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(std::max(deadline_seconds, 0.001)));
    const std::optional<Origin> home = origin_of(request.url);
    std::string url = request.url;
    for (int redirects = 0;; ++redirects) {
        // curl would carry custom headers to any host; the key goes only home.
        const bool at_home = home && origin_of(url) == home;
        HeaderList headers;
        for (const auto& header : request.headers) {
            if (at_home || !is_credential_header(header.first)) headers.push_back(header);
        }
        std::optional<std::string> next;
        const AnswerHandler step{
            [&](const AnswerHead& head) {
                if (is_redirect_status(head.status) && redirects < MAX_REDIRECTS) {
                    if (const auto location = head.header("Location")) {
                        const auto target = resolve(url, *location);
                        const auto target_origin = target ? origin_of(*target) : std::nullopt;
                        if (target_origin && target_origin->scheme == "https") {
                            next = *target;
                            return false;
                        }
                    }
                }
                return handler.on_head(head);
            },
            handler.on_body,
        };
        perform_once(url, headers, request, step, deadline, deadline_seconds);
        if (!next) return;
        url = *next;
    }
}

}  // namespace brisel::catalogues
