#include "support/catalogue_server.hpp"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <tuple>

namespace test_support {

// --- Certificates ------------------------------------------------------------

struct TestCertificates::Keys {
    EVP_PKEY* ca_key = nullptr;
    X509* ca = nullptr;
    EVP_PKEY* server_key = nullptr;
    X509* server = nullptr;
    ~Keys() {
        X509_free(server);
        EVP_PKEY_free(server_key);
        X509_free(ca);
        EVP_PKEY_free(ca_key);
    }
};

namespace {

void require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificates: ") + what);
}

void add_extension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    require(extension != nullptr, "extension");
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

X509* make_certificate(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key, bool authority) {
    static std::atomic<long> serial{1000};
    X509* certificate = X509_new();
    require(certificate != nullptr, "X509_new");
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial++);
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 7 * 24 * 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
    X509* signer = issuer ? issuer : certificate;
    X509_set_issuer_name(certificate, X509_get_subject_name(signer));
    if (authority) {
        add_extension(certificate, signer, NID_basic_constraints, "critical,CA:TRUE");
        add_extension(certificate, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        add_extension(certificate, signer, NID_subject_key_identifier, "hash");
    } else {
        add_extension(certificate, signer, NID_basic_constraints, "critical,CA:FALSE");
        add_extension(certificate, signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        add_extension(certificate, signer, NID_ext_key_usage, "serverAuth");
        add_extension(certificate, signer, NID_subject_alt_name, "IP:127.0.0.1");
        add_extension(certificate, signer, NID_authority_key_identifier, "keyid:always");
    }
    require(X509_sign(certificate, issuer_key, EVP_sha256()) > 0, "X509_sign");
    return certificate;
}

}  // namespace

TestCertificates::TestCertificates() : keys_(std::make_unique<Keys>()) {
    keys_->ca_key = EVP_EC_gen("P-256");
    keys_->server_key = EVP_EC_gen("P-256");
    require(keys_->ca_key && keys_->server_key, "EVP_EC_gen");
    keys_->ca = make_certificate(keys_->ca_key, "Lirovel test authority", nullptr, keys_->ca_key, true);
    keys_->server = make_certificate(keys_->server_key, "127.0.0.1", keys_->ca, keys_->ca_key, false);
    FILE* file = std::fopen(ca_file().c_str(), "w");
    require(file != nullptr, "ca file");
    PEM_write_X509(file, keys_->ca);
    std::fclose(file);
}

TestCertificates::~TestCertificates() = default;

// --- Server --------------------------------------------------------------------

namespace {

bool same_name(const std::string& left, const std::string& right) {
    return std::equal(left.begin(), left.end(), right.begin(), right.end(),
                      [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); });
}

}  // namespace

std::optional<std::string> RecordedRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (same_name(key, name)) return value;
    }
    return std::nullopt;
}

struct CatalogueServer::Impl {
    explicit Impl(const TestCertificates& certificates)
        : server(certificates.keys().server, certificates.keys().server_key) {}

    httplib::SSLServer server;
    std::thread thread;
    mutable std::mutex mutex;
    std::condition_variable released_changed;
    bool released = false;
    bool held_released = false;
    std::vector<ScriptedAnswer> answers;
    std::size_t next_answer = 0;
    std::vector<RecordedRequest> requests;

    void wait_for_release() {
        std::unique_lock lock(mutex);
        released_changed.wait(lock, [&] { return released; });
    }
    // False once the server stops.
    bool pause(std::chrono::milliseconds interval) {
        std::unique_lock lock(mutex);
        return !released_changed.wait_for(lock, interval, [&] { return released; });
    }

    void handle(const httplib::Request& request, httplib::Response& response) {
        ScriptedAnswer answer;
        {
            std::lock_guard lock(mutex);
            RecordedRequest record{request.target, {}};
            for (const auto& header : request.headers) record.headers.push_back(header);
            requests.push_back(std::move(record));
            if (!answers.empty()) {
                answer = answers[std::min(next_answer, answers.size() - 1)];
                ++next_answer;
            }
        }
        if (answer.held) {
            std::unique_lock lock(mutex);
            released_changed.wait(lock, [&] { return held_released || released; });
        }
        if (answer.never_answer) {
            wait_for_release();
            response.status = 503;
            return;
        }
        response.status = answer.status;
        std::string content_type = "application/json";
        for (const auto& [name, value] : answer.headers) {
            if (same_name(name, "Content-Type")) {
                content_type = value;
            } else {
                response.set_header(name, value);
            }
        }
        auto body = std::make_shared<std::string>(std::move(answer.body));
        const std::uint64_t total = body->size() + answer.filler;
        const std::uint64_t cut_at = std::min<std::uint64_t>(answer.stall_after.value_or(total), total);
        const auto send_from = [this, body, cut_at, stalls = answer.stall_after.has_value(),
                                trickle = answer.trickle_every](std::size_t offset, httplib::DataSink& sink) {
            if (offset >= cut_at) {
                if (stalls) wait_for_release();
                return false;  // cut short: the connection closes
            }
            if (trickle && offset > 0 && !pause(*trickle)) return false;
            const std::size_t length =
                trickle ? 1 : static_cast<std::size_t>(std::min<std::uint64_t>(cut_at - offset, 65536));
            std::string piece;
            if (offset < body->size()) piece = body->substr(offset, length);
            piece.resize(length, 'x');
            if (!sink.write(piece.data(), piece.size())) return false;
            return true;
        };
        if (answer.chunked) {
            response.set_chunked_content_provider(content_type, [send_from, cut_at, stalls = answer.stall_after.has_value()](
                                                                    std::size_t offset, httplib::DataSink& sink) {
                if (offset >= cut_at && !stalls) {
                    sink.done();
                    return true;
                }
                return send_from(offset, sink);
            });
            return;
        }
        const std::uint64_t declared = answer.declared_length.value_or(total);
        if (declared == 0 && !answer.stall_after) {
            response.set_content("", content_type);
            return;
        }
        response.set_content_provider(static_cast<std::size_t>(declared), content_type,
                                      [send_from](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                          return send_from(offset, sink);
                                      });
    }
};

CatalogueServer::CatalogueServer(const TestCertificates& certificates) : impl_(std::make_unique<Impl>(certificates)) {
    auto& server = impl_->server;
    if (!server.is_valid()) throw std::runtime_error("the test HTTPS server could not start");
    server.set_keep_alive_max_count(1);
    server.set_read_timeout(2, 0);
    server.set_write_timeout(30, 0);
    server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        impl_->handle(request, response);
    });
    port_ = server.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("the test HTTPS server could not bind");
    impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
    // stop() does nothing to a server whose loop has not started yet.
    if (!eventually([this] { return impl_->server.is_running(); }))
        throw std::runtime_error("the test HTTPS server did not start");
}

void CatalogueServer::release_held() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->held_released = true;
    }
    impl_->released_changed.notify_all();
}

CatalogueServer::~CatalogueServer() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->released = true;
    }
    impl_->released_changed.notify_all();
    impl_->server.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

std::string CatalogueServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

void CatalogueServer::script(std::vector<ScriptedAnswer> answers) {
    std::lock_guard lock(impl_->mutex);
    impl_->answers = std::move(answers);
    impl_->next_answer = 0;
}

std::vector<RecordedRequest> CatalogueServer::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}


// --- The silent listener and the proxy variables ---------------------------------

namespace {

// A listening socket on 127.0.0.1 and its port.
std::pair<int, int> listen_on_loopback() {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) throw std::runtime_error("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 16) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener);
        throw std::runtime_error("listening socket");
    }
    return {listener, ntohs(address.sin_port)};
}

}  // namespace

// Connections wait in the backlog, never accepted: the TCP handshake
// completes and the secure one never starts.
SilentListener::SilentListener() { std::tie(socket_, port_) = listen_on_loopback(); }

SilentListener::~SilentListener() {
    if (socket_ >= 0) ::close(socket_);
}

std::string RawRequestRecorder::json_answer(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

RawRequestRecorder::RawRequestRecorder(const TestCertificates& certificates, std::string answer) : body_(std::move(answer)) {
    std::tie(socket_, port_) = listen_on_loopback();
    thread_ = std::thread([this, &certificates] { serve(certificates); });
}

RawRequestRecorder::~RawRequestRecorder() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(socket_);
}

std::string RawRequestRecorder::head() const {
    std::lock_guard lock(mutex_);
    return head_;
}

void RawRequestRecorder::serve(const TestCertificates& certificates) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(context, certificates.keys().server);
    SSL_CTX_use_PrivateKey(context, certificates.keys().server_key);
    while (!stopping_) {
        pollfd waiting{socket_, POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0) continue;
        const int connection = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        SSL* ssl = SSL_new(context);
        SSL_set_fd(ssl, connection);
        if (SSL_accept(ssl) == 1) {
            std::string received;
            char buffer[4096];
            while (received.find("\r\n\r\n") == std::string::npos) {
                const int count = SSL_read(ssl, buffer, sizeof buffer);
                if (count <= 0) break;
                received.append(buffer, static_cast<std::size_t>(count));
            }
            const std::size_t end = received.find("\r\n\r\n");
            if (end != std::string::npos) {
                {
                    std::lock_guard lock(mutex_);
                    head_ = received.substr(0, end);
                }
                SSL_write(ssl, body_.data(), static_cast<int>(body_.size()));
                SSL_shutdown(ssl);
            }
        }
        SSL_free(ssl);
        ::close(connection);
    }
    SSL_CTX_free(context);
}

NoProxy::NoProxy() {
    for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY",
                             "no_proxy", "NO_PROXY"})
        cleared_.push_back(std::make_unique<ScopedEnv>(name, std::nullopt));
}

}  // namespace test_support
