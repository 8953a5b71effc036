/*
 * Runs an HTTP/1.1 server on a free loopback port, with or without TLS, which answers requests
 * from scripted replies and records what arrived and how far each answer got. One thread accepts
 * connections and starts a thread for each, which reads a single request, picks a reply, sends,
 * holds or stalls it, and ends. Scripts, records, open gates and live connections are shared
 * between these threads and the test under one mutex; a condition variable reports new records and
 * ended connections. A held thread sleeps in poll on its socket and its own eventfd, which is
 * signalled after the shared state has changed. Replies must be scripted before the request that
 * needs them arrives.
 */
#include "TestSupport/TestHttpsServer.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <stdexcept>

namespace tessory::testing {

namespace {

// Tested before each read, not after it, so a head may pass this limit by up to one read buffer
// and still be accepted.
constexpr std::size_t kLargestRequestHead = 64 * 1024;
// Applied to the declared Content-Length, so an oversized body is refused before it is read.
constexpr std::size_t kLargestRequestBody = 64 * 1024 * 1024;
// Also the step in which bodyBytesSent grows, unless a stall point or the end of the body cuts a
// chunk short.
constexpr std::size_t kBodyChunk = 16 * 1024;
// How long the wait methods block before they return false, so a test that waits for something
// that never happens fails instead of hanging.
constexpr auto kSafetyLimit = std::chrono::seconds(30);

// Independent of the locale; a byte outside A to Z comes back unchanged.
char lowerAscii(char character) noexcept {
    return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a') : character;
}

bool sameName(std::string_view left, std::string_view right) noexcept {
    // The sizes must be compared first: std::equal takes no end for the right side and would read
    // past a shorter one.
    return left.size() == right.size() && std::equal(left.begin(), left.end(), right.begin(), [](char a, char b) {
               return lowerAscii(a) == lowerAscii(b);
           });
}

bool hasField(const TestHeaderFields& fields, std::string_view name) {
    return std::any_of(fields.begin(), fields.end(), [&](const auto& field) { return sameName(field.first, name); });
}

// The result points into the caller's text and is valid only as long as that text is.
std::string_view trimBlanks(std::string_view text) noexcept {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::string_view reasonPhrase(int status) noexcept {
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    // Any other status can still be scripted; it goes out with this placeholder phrase.
    default: return "Status";
    }
}

// An eventfd takes exactly eight bytes and adds them to its counter, so several signals before the
// next read merge into one wake-up, and a signal sent before anyone polls is kept.
void signalEvent(int event) noexcept {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(event, &one, sizeof one);
}

void throwSystemError(const char* step) { throw std::runtime_error(std::string("test server: ") + step + " failed"); }

} // namespace

// ---- replies and records ----

TestHttpReply TestHttpReply::text(int status, std::string body) {
    TestHttpReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

TestHttpReply TestHttpReply::redirect(int status, std::string location) {
    TestHttpReply reply;
    reply.status = status;
    reply.headers.emplace_back("Location", std::move(location));
    return reply;
}

TestHttpReply TestHttpReply::closeWithoutResponse() {
    TestHttpReply reply;
    reply.action = Action::closeWithoutResponse;
    return reply;
}

TestHttpReply TestHttpReply::neverRespond() {
    TestHttpReply reply;
    reply.action = Action::neverRespond;
    return reply;
}

// The body is filler made while sending, so its size costs no memory. An endless body has no
// length to declare, so the flag is ignored for it and the client learns of the end only from the
// close.
TestHttpReply TestHttpReply::generated(std::uint64_t bytes, bool declareContentLength) {
    TestHttpReply reply;
    reply.generatedBodyBytes = bytes;
    reply.declareContentLength = declareContentLength && bytes != kEndless;
    return reply;
}

TestHttpReply& TestHttpReply::withHeader(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

// The gate delays the whole answer, status line included, until release is called with the same
// name.
TestHttpReply& TestHttpReply::heldUntil(std::string gateName) {
    gate = std::move(gateName);
    return *this;
}

// The stall comes once exactly this many body bytes are out: 0 stalls right after the head. A
// value equal to or above the body size has no effect, because the sending loop ends first.
TestHttpReply& TestHttpReply::stallingAfter(std::uint64_t bodyBytes) {
    stallAfterBodyBytes = bodyBytes;
    return *this;
}

// Returns a copy of the first field with this name, ignoring case; nullopt means absent, which
// differs from present but empty.
std::optional<std::string> TestHttpRecordedRequest::header(std::string_view name) const {
    for (const auto& [fieldName, value] : headers) {
        if (sameName(fieldName, name)) return value;
    }
    return std::nullopt;
}

// Keeps the order of arrival, so a test can check repeated fields; empty when there is none.
std::vector<std::string> TestHttpRecordedRequest::headerValues(std::string_view name) const {
    std::vector<std::string> values;
    for (const auto& [fieldName, value] : headers) {
        if (sameName(fieldName, name)) values.push_back(value);
    }
    return values;
}

// ---- TLS and connections ----

struct TestHttpsServer::Tls {
    SSL_CTX* context = nullptr;
    ~Tls() { SSL_CTX_free(context); }
};

// Owns both descriptors and the TLS state. The connection list and the serving thread share it, so
// a descriptor can't be closed, and its number reused, while release or the destructor goes
// through the list signalling it.
struct TestHttpsServer::Connection {
    Connection(int socket, int wake) : descriptor(socket), wakeEvent(wake) {}
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() {
        // The TLS state goes first because it still refers to the socket; SSL_set_fd leaves
        // closing the descriptor to its owner.
        if (ssl != nullptr) SSL_free(ssl);
        ::close(descriptor);
        ::close(wakeEvent);
    }

    // Reads what is there (blocking until something is); 0 at the end.
    long readSome(char* buffer, std::size_t capacity) {
        if (ssl != nullptr) {
            // SSL_read takes an int, hence the cap of 1 MiB per call. A failed read is reported as
            // 0, like a regular end, so callers treat both as the peer being gone.
            const int count = SSL_read(ssl, buffer, static_cast<int>(std::min<std::size_t>(capacity, 1 << 20)));
            return count > 0 ? count : 0;
        }
        for (;;) {
            const auto count = ::recv(descriptor, buffer, capacity, 0);
            if (count < 0 && errno == EINTR) continue;
            return count > 0 ? static_cast<long>(count) : 0;
        }
    }

    // Loops because one call may take only part of the data. On false, an unknown part may already
    // have been sent, so the answer can't be started again on this connection.
    bool writeAll(std::string_view data) {
        while (!data.empty()) {
            if (ssl != nullptr) {
                const int count =
                    SSL_write(ssl, data.data(), static_cast<int>(std::min<std::size_t>(data.size(), 1 << 20)));
                if (count <= 0) return false;
                data.remove_prefix(static_cast<std::size_t>(count));
            } else {
                const auto count = ::send(descriptor, data.data(), data.size(), MSG_NOSIGNAL);
                if (count < 0 && errno == EINTR) continue;
                if (count <= 0) return false;
                data.remove_prefix(static_cast<std::size_t>(count));
            }
        }
        return true;
    }

    const int descriptor;
    const int wakeEvent; // written when a gate opens or the server stops
    SSL* ssl = nullptr;
};

// ---- the server ----

TestHttpsServer::TestHttpsServer() : TestHttpsServer(Options{}) {}

// The accept thread starts as the last step, when the TLS context, the listener and the stop event
// it uses are all in place. After the constructor returns, clients can connect at once, since the
// socket is already listening.
TestHttpsServer::TestHttpsServer(Options options)
    : options_(std::move(options)), authority_(std::make_unique<TestCertificateAuthority>()) {
    caCertificatePath_ = directory_ / "ca.pem";
    authority_->writeCertificate(caCertificatePath_);

    if (options_.tls) {
        std::vector<std::string> names{"localhost"};
        names.insert(names.end(), options_.extraDnsNames.begin(), options_.extraDnsNames.end());
        // The address has to be in the certificate as well as the names, because origin() builds
        // its URLs with 127.0.0.1.
        const auto leaf = authority_->issueServerCertificate(names, {"127.0.0.1"});
        tls_ = std::make_unique<Tls>();
        tls_->context = SSL_CTX_new(TLS_server_method());
        if (tls_->context == nullptr) throwSystemError("TLS context");
        SSL_CTX_set_min_proto_version(tls_->context, TLS1_2_VERSION);
        BIO* certificateBio = BIO_new_mem_buf(leaf.certificatePem.data(), static_cast<int>(leaf.certificatePem.size()));
        X509* certificate = PEM_read_bio_X509(certificateBio, nullptr, nullptr, nullptr);
        BIO_free(certificateBio);
        BIO* keyBio = BIO_new_mem_buf(leaf.privateKeyPem.data(), static_cast<int>(leaf.privateKeyPem.size()));
        EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
        BIO_free(keyBio);
        const bool loaded = certificate != nullptr && key != nullptr &&
            SSL_CTX_use_certificate(tls_->context, certificate) == 1 &&
            SSL_CTX_use_PrivateKey(tls_->context, key) == 1 && SSL_CTX_check_private_key(tls_->context) == 1;
        // The context took its own references, so these are dropped whether loading succeeded or
        // not, and before the throw below. Both calls accept null.
        X509_free(certificate);
        EVP_PKEY_free(key);
        if (!loaded) throwSystemError("TLS certificate");
    }

    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) throwSystemError("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free one, so servers in parallel test runs don't collide;
    // getsockname below reads back which it was.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 64) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener_);
        throwSystemError("listen");
    }
    port_ = ntohs(address.sin_port);
    stopEvent_ = ::eventfd(0, EFD_CLOEXEC);
    if (stopEvent_ < 0) {
        ::close(listener_);
        throwSystemError("eventfd");
    }
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

// Sets the flag first, then wakes every thread that may be blocked: the shutdown ends socket reads
// and writes, the wake events end holds, and the stop event ends the accept loop. The joins happen
// outside the lock, because the connection threads need the mutex to finish.
TestHttpsServer::~TestHttpsServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (const auto& connection : connections_) {
            ::shutdown(connection->descriptor, SHUT_RDWR);
            signalEvent(connection->wakeEvent);
        }
    }
    signalEvent(stopEvent_);
    acceptThread_.join();
    // The accept thread has ended, so no thread is added any more.
    for (auto& thread : connectionThreads_) thread.join();
    ::close(listener_);
    ::close(stopEvent_);
}

std::string TestHttpsServer::origin() const {
    return std::string(options_.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::string TestHttpsServer::url(std::string_view pathAndQuery) const { return origin() + std::string(pathAndQuery); }

// Repeated calls for one path queue up: the replies are given in order and the last one repeats.
void TestHttpsServer::on(const std::string& path, TestHttpReply reply) {
    std::lock_guard lock(mutex_);
    scripts_[path].push_back(std::move(reply));
}

// A call with the same path, name and value extends the existing script instead of adding a second
// one, which the lookup would never reach behind the first.
void TestHttpsServer::onHeader(const std::string& path, const std::string& name, const std::string& value,
                               TestHttpReply reply) {
    std::lock_guard lock(mutex_);
    for (auto& keyed : headerScripts_) {
        if (keyed.path == path && keyed.name == name && keyed.value == value) {
            keyed.replies.push_back(std::move(reply));
            return;
        }
    }
    headerScripts_.push_back({path, name, value, {std::move(reply)}});
}

// A gate stays open for good, so a request that reaches it later passes without waiting. All
// connections are woken, since the list doesn't tell who waits for which gate; the others check
// and sleep again.
void TestHttpsServer::release(const std::string& gate) {
    std::lock_guard lock(mutex_);
    openGates_.push_back(gate);
    for (const auto& connection : connections_) signalEvent(connection->wakeEvent);
}

// Returns a snapshot; entries of answers still in progress change later only in the server's own
// list.
std::vector<TestHttpRecordedRequest> TestHttpsServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// A request counts once it is read and its reply chosen, before the answer is sent. To check how
// an answer ended, wait with waitUntilIdle as well.
bool TestHttpsServer::waitForRequests(std::size_t count) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kSafetyLimit, [&] { return requests_.size() >= count; });
}

// Once true, the records of the connections seen so far are final, as a thread leaves the list
// after its last update. It is also true before the first connection has been accepted, so wait
// for the expected requests first.
bool TestHttpsServer::waitUntilIdle() const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kSafetyLimit, [&] { return connections_.empty(); });
}

void TestHttpsServer::setRequestHandler(RequestHandler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

// Asks the handler first, then the scripts keyed by a header, then those of the path, and falls
// back to a 404. The path is compared without its query.
TestHttpReply TestHttpsServer::nextReply(const TestHttpRecordedRequest& request) {
    RequestHandler handler;
    {
        std::lock_guard lock(mutex_);
        // The handler is copied and called without the lock, so it can call the server's own
        // methods without a deadlock. Several connection threads may run it at the same time.
        handler = handler_;
    }
    if (handler) {
        // An empty result means the handler passes, and the scripts decide.
        if (auto reply = handler(request)) return std::move(*reply);
    }
    std::lock_guard lock(mutex_);
    const auto next = [](std::vector<TestHttpReply>& script) {
        TestHttpReply reply = script.front();
        // The last reply is never removed: a script of A, B answers A, B, B and so on.
        if (script.size() > 1) script.erase(script.begin());
        return reply;
    };
    for (auto& keyed : headerScripts_) {
        // A request without the field gives nullopt, which equals no value, not even an empty one.
        if (keyed.path == request.path && request.header(keyed.name) == keyed.value) return next(keyed.replies);
    }
    const auto found = scripts_.find(request.path);
    if (found == scripts_.end() || found->second.empty()) return TestHttpReply::text(404, "not found");
    auto& script = found->second;
    TestHttpReply reply = script.front();
    if (script.size() > 1) script.erase(script.begin());
    return reply;
}

void TestHttpsServer::acceptLoop() {
    for (;;) {
        pollfd descriptors[2] = {{listener_, POLLIN, 0}, {stopEvent_, POLLIN, 0}};
        if (::poll(descriptors, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The stop event is looked at before the listener, so waiting connections can't delay the
        // end.
        if (descriptors[1].revents != 0) return;
        const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) continue;
        const int wake = ::eventfd(0, EFD_CLOEXEC);
        if (wake < 0) {
            ::close(socket);
            continue;
        }
        auto connection = std::make_shared<Connection>(socket, wake);
        // Checking the flag and adding the connection happen under one lock. Either the destructor
        // finds the connection in the list and shuts it down, or this loop sees the flag and drops
        // it; no thread can be left blocked and unknown.
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        connections_.push_back(connection);
        connectionThreads_.emplace_back([this, connection] { serve(connection); });
    }
}

// Waits until the gate opens, the client goes or the server stops. With an empty gate name only
// the last two can end it. The state is checked before each poll, and a signal arriving between
// check and poll stays in the eventfd, so no release is missed.
TestHttpsServer::HoldOutcome TestHttpsServer::hold(Connection& connection, const std::string& gate) {
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return HoldOutcome::stopping;
            if (!gate.empty() && std::find(openGates_.begin(), openGates_.end(), gate) != openGates_.end()) {
                return HoldOutcome::go;
            }
        }
        // Only the peer's shutdown is watched, not its data: a TLS client
        // may send a close alert before its FIN.
        pollfd descriptors[2] = {{connection.descriptor, POLLRDHUP, 0}, {connection.wakeEvent, POLLIN, 0}};
        if (::poll(descriptors, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return HoldOutcome::clientLeft;
        }
        // POLLHUP and POLLERR are reported without being asked for. A client that closes only its
        // sending side counts as gone too.
        if ((descriptors[0].revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) return HoldOutcome::clientLeft;
        if ((descriptors[1].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            // Resets the counter to zero; otherwise poll would return at once from then on and the
            // loop would spin.
            [[maybe_unused]] const auto read = ::read(connection.wakeEvent, &count, sizeof count);
        }
    }
}

// Handles one connection from handshake to close, on its own thread. Every return goes through
// finish, directly or by way of clientLeft; a path without it would leave the connection listed
// and waitUntilIdle waiting. Requests that are cut off or malformed end here without a record.
void TestHttpsServer::serve(std::shared_ptr<Connection> connection) {
    // A write to a peer that has gone fails with EPIPE instead of ending the
    // test process (OpenSSL writes without MSG_NOSIGNAL).
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    // Changes the mask of this thread only, so the test's own threads keep their handling of the
    // signal.
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

    const auto finish = [&] {
        // Done before taking the lock, because it may write to the socket. The descriptor itself
        // closes a little later, when the last reference to the connection goes.
        if (connection->ssl != nullptr) SSL_shutdown(connection->ssl);
        std::lock_guard lock(mutex_);
        std::erase(connections_, connection);
        changed_.notify_all();
    };

    if (tls_) {
        connection->ssl = SSL_new(tls_->context);
        if (connection->ssl == nullptr || SSL_set_fd(connection->ssl, connection->descriptor) != 1 ||
            SSL_accept(connection->ssl) != 1) {
            if (connection->ssl != nullptr) {
                SSL_free(connection->ssl);
                // Cleared so that finish doesn't call SSL_shutdown after a failed handshake and
                // the destructor doesn't free it twice.
                connection->ssl = nullptr;
            }
            ERR_clear_error();
            finish();
            return;
        }
    }

    // The request head, then the body its Content-Length announces.
    std::string received;
    std::size_t headEnd = std::string::npos;
    char buffer[16 * 1024];
    // Searches all received bytes each time, so an end marker split over two reads is still found.
    while ((headEnd = received.find("\r\n\r\n")) == std::string::npos) {
        if (received.size() > kLargestRequestHead) return finish();
        const long count = connection->readSome(buffer, sizeof buffer);
        if (count <= 0) return finish();
        received.append(buffer, static_cast<std::size_t>(count));
    }

    TestHttpRecordedRequest request;
    // Leaves out the blank line and the line break before it, so the last field has no line end of
    // its own. The views below point into received, which must not change while they are used.
    std::string_view head(received.data(), headEnd);
    const auto firstLineEnd = head.find("\r\n");
    const std::string_view requestLine = head.substr(0, firstLineEnd);
    const auto firstSpace = requestLine.find(' ');
    // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so the target is the 6 characters from
    // 4 on, "/a?b=1", and the path is "/a".
    const auto secondSpace = requestLine.find(' ', firstSpace == std::string_view::npos ? 0 : firstSpace + 1);
    if (firstSpace == std::string_view::npos || secondSpace == std::string_view::npos) return finish();
    request.method = std::string(requestLine.substr(0, firstSpace));
    request.target = std::string(requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1));
    request.path = request.target.substr(0, request.target.find('?'));
    if (firstLineEnd != std::string_view::npos) {
        std::string_view rest = head.substr(firstLineEnd + 2);
        while (!rest.empty()) {
            const auto lineEnd = rest.find("\r\n");
            const std::string_view line = rest.substr(0, lineEnd);
            const auto colon = line.find(':');
            if (colon != std::string_view::npos) {
                request.headers.emplace_back(std::string(line.substr(0, colon)),
                                             std::string(trimBlanks(line.substr(colon + 1))));
            }
            if (lineEnd == std::string_view::npos) break;
            rest.remove_prefix(lineEnd + 2);
        }
    }
    std::size_t bodyLength = 0;
    if (const auto declared = request.header("Content-Length")) {
        const auto text = trimBlanks(*declared);
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bodyLength);
        // The whole value must be a number: "12x" stops early and is refused, as is one too large
        // for the type. Without the field the length stays 0 and the body is recorded empty.
        if (error != std::errc() || end != text.data() + text.size() || bodyLength > kLargestRequestBody) {
            return finish();
        }
    }
    // Has to go out before the body is read, since such a client may hold the body back until it
    // gets this.
    if (const auto expect = request.header("Expect"); expect && sameName(*expect, "100-continue")) {
        if (!connection->writeAll("HTTP/1.1 100 Continue\r\n\r\n")) return finish();
    }
    // The reads for the head may already have brought part of the body; it starts after the four
    // bytes of the end marker.
    request.body = received.substr(headEnd + 4);
    while (request.body.size() < bodyLength) {
        const long count = connection->readSome(buffer, sizeof buffer);
        if (count <= 0) return finish();
        request.body.append(buffer, static_cast<std::size_t>(count));
    }
    // Drops what came after the declared length: of 8 bytes received with a length of 5, the first
    // 5 stay.
    request.body.resize(bodyLength);

    // Chosen while the request is still whole, as it is moved into the records below. A handler
    // therefore doesn't find the current request in requests() yet.
    const TestHttpReply reply = nextReply(request);
    const bool isHead = request.method == "HEAD";
    std::size_t index = 0;
    {
        std::lock_guard lock(mutex_);
        // Other connections may append and move the vector's storage, so the entry is kept as an
        // index and looked up again under the lock for each update.
        index = requests_.size();
        requests_.push_back(std::move(request));
        changed_.notify_all();
    }
    const auto record = [&](auto&& update) {
        std::lock_guard lock(mutex_);
        update(requests_[index]);
    };
    const auto clientLeft = [&] {
        record([](TestHttpRecordedRequest& entry) { entry.clientLeftEarly = true; });
        finish();
    };

    // Comes before the action is looked at, so a close without a response can be held by a gate as
    // well.
    if (!reply.gate.empty()) {
        const auto outcome = hold(*connection, reply.gate);
        if (outcome == HoldOutcome::clientLeft) return clientLeft();
        if (outcome == HoldOutcome::stopping) return finish();
    }
    if (reply.action == TestHttpReply::Action::closeWithoutResponse) {
        // The close is the scripted answer, so it counts as complete.
        record([](TestHttpRecordedRequest& entry) { entry.answerComplete = true; });
        return finish();
    }
    if (reply.action == TestHttpReply::Action::neverRespond) {
        if (hold(*connection, {}) == HoldOutcome::clientLeft) return clientLeft();
        return finish();
    }

    // A generated size takes precedence over a body text.
    const std::uint64_t bodySize = reply.generatedBodyBytes ? *reply.generatedBodyBytes : reply.body.size();
    std::string responseHead =
        "HTTP/1.1 " + std::to_string(reply.status) + " " + std::string(reasonPhrase(reply.status)) + "\r\n";
    for (const auto& [name, value] : reply.headers) responseHead += name + ": " + value + "\r\n";
    // A length set in the reply's own headers wins, so a test can announce a wrong one. For HEAD
    // the size of the body is declared although none is sent.
    if (reply.declareContentLength && !hasField(reply.headers, "Content-Length")) {
        responseHead += "Content-Length: " + std::to_string(bodySize) + "\r\n";
    }
    // Each connection serves one request, and without a declared length the close is what marks
    // the end of the body.
    if (!hasField(reply.headers, "Connection")) responseHead += "Connection: close\r\n";
    responseHead += "\r\n";
    if (!connection->writeAll(responseHead)) return clientLeft();

    std::uint64_t sent = 0;
    const std::string filler(kBodyChunk, 'x');
    while (!isHead && sent < bodySize) {
        if (reply.stallAfterBodyBytes && sent >= *reply.stallAfterBodyBytes) {
            if (hold(*connection, {}) == HoldOutcome::clientLeft) return clientLeft();
            return finish();
        }
        std::uint64_t chunk = std::min<std::uint64_t>(kBodyChunk, bodySize - sent);
        // Cuts the chunk so that the stall falls on the exact byte: with a body of 40000 and a
        // stall at 20000 the chunks are 16384 and 3616, and the next round holds. The subtraction
        // can't wrap, as the check above has ruled out a larger sent.
        if (reply.stallAfterBodyBytes) chunk = std::min(chunk, *reply.stallAfterBodyBytes - sent);
        const std::string_view piece = reply.generatedBodyBytes ? std::string_view(filler.data(), chunk)
                                                                : std::string_view(reply.body).substr(sent, chunk);
        if (!connection->writeAll(piece)) return clientLeft();
        sent += chunk;
        // Counts bytes handed to the socket or TLS layer, which can be more than the client has
        // read.
        record([&](TestHttpRecordedRequest& entry) { entry.bodyBytesSent = sent; });
    }
    record([](TestHttpRecordedRequest& entry) { entry.answerComplete = true; });
    finish();
}

} // namespace tessory::testing
