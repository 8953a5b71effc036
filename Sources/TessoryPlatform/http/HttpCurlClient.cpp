/*
 * Performs an HTTP exchange on libcurl handles that live for that exchange alone, and follows
 * redirects hop by hop. `perform` checks the request, parses its URL and loops over `performOnce`,
 * carrying the rewritten request and one overall deadline from hop to hop. While `performOnce`
 * drives the multi handle, libcurl calls back into `Transfer`, which collects head and body and
 * may end the exchange early by noting a `Halt`. That note and any exception kept from a callback
 * must be read before libcurl's own result code, because a deliberate stop shows up there as an
 * error too.
 */
#include "TessoryPlatform/http/HttpCurlClient.hpp"

#include "TessoryPlatform/base/SecretMemory.hpp"
#include "TessoryPlatform/http/CurlLibrary.hpp"
#include "TessoryPlatform/http/HttpResponseHead.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <utility>

namespace tessory::platform {

namespace {

using SteadyClock = std::chrono::steady_clock;
using Kind = HttpTransportErrorKind;

// Sixteen redirects are followed, so at most 17 exchanges run; a 17th reply that asks for another
// hop throws `httpTooManyRedirects`.
constexpr long kMaximumRedirects = 16;
// Upper bound of one wait for socket activity; the loop re-checks the idle
// time-out at least this often even when libcurl has no timer of its own.
constexpr std::chrono::milliseconds kLongestPoll{1000};

// Compares ASCII ranges directly, so the answer does not depend on the locale and a byte above 127
// is refused whether `char` is signed or not.
bool isTokenCharacter(char character) noexcept {
    if ((character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
        (character >= '0' && character <= '9')) {
        return true;
    }
    return std::string_view("!#$%&'*+-.^_`|~").find(character) != std::string_view::npos;
}

// The empty check is needed because `all_of` is true for an empty range.
bool isToken(std::string_view text) noexcept {
    return !text.empty() && std::all_of(text.begin(), text.end(), isTokenCharacter);
}

// The explicit length 3 keeps the NUL in the search set; built from the bare literal, the view
// would end before it. A CR or LF would start a new header line, and a NUL would cut the value
// short once it is handed on as a C string.
bool isSafeHeaderValue(std::string_view text) noexcept {
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

void validate(const HttpRequest& request) {
    if (!isToken(request.method)) throw std::invalid_argument("HTTP request method is not a token");
    for (const auto& field : request.headers.fields()) {
        if (!isToken(field.name)) throw std::invalid_argument("HTTP header name is not a token");
        if (!isSafeHeaderValue(field.value)) throw std::invalid_argument("HTTP header value holds CR, LF or NUL");
    }
    // Zero must not reach libcurl, which reads a zero `CURLOPT_TIMEOUT_MS` as no limit at all and
    // a zero connect time-out as its own default.
    if (request.requestTimeout <= std::chrono::milliseconds::zero() ||
        request.resourceTimeout <= std::chrono::milliseconds::zero()) {
        throw std::invalid_argument("HTTP time-outs must be positive");
    }
}

// The parts of a URL that a request needs before libcurl sees it. Parsing
// first refuses what libcurl would otherwise guess (a URL without a scheme).
struct ParsedUrl {
    std::string scheme;
    std::string host;
    std::string port; // the scheme's default when the URL names none
    std::string url; // the URL as libcurl normalised it

    // Ports compare as text after the default is filled in, so an https URL without a port matches
    // the same host with `:443`, while http and https on one host remain different origins.
    bool sameOrigin(const ParsedUrl& other) const noexcept {
        return scheme == other.scheme && equalsIgnoringAsciiCase(host, other.host) && port == other.port;
    }
};

// Parses `url`, resolved against `base` when one is given (a Location may be
// relative).
std::optional<ParsedUrl> parseUrl(const CurlLibrary& curl, const std::string& url, const std::string* base = nullptr) {
    CURLU* handle = curl.url();
    if (handle == nullptr) throw std::bad_alloc();
    std::optional<ParsedUrl> parsed;
    // The base goes into the handle first: a URL set on a handle that already holds one is
    // resolved against it, so `/login` takes over the scheme, host and port of the base.
    const bool baseSet = base == nullptr || curl.url_set(handle, CURLUPART_URL, base->c_str(), 0) == CURLUE_OK;
    // `CURLU_NON_SUPPORT_SCHEME` lets a URL with a foreign scheme parse, so `perform` can tell
    // `unsupportedURL` from `badURL`.
    if (baseSet && curl.url_set(handle, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        char* port = nullptr;
        char* full = nullptr;
        if (curl.url_get(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK) {
            // A URL without a host (file:///...) parses; its scheme refuses it.
            parsed = ParsedUrl{scheme, curl.url_get(handle, CURLUPART_HOST, &host, 0) == CURLUE_OK ? host : "",
                               curl.url_get(handle, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK ? port : "",
                               curl.url_get(handle, CURLUPART_URL, &full, 0) == CURLUE_OK ? full : url};
        }
        // libcurl allocated these strings and `ParsedUrl` holds copies, so they are released here;
        // a part that was not found is still null, which `curl_free` accepts.
        curl.free(scheme);
        curl.free(host);
        curl.free(port);
        curl.free(full);
    }
    curl.url_cleanup(handle);
    return parsed;
}

// Other 3xx codes, such as 300 and 304, are handed to the caller as ordinary replies even when
// redirects are followed.
bool isFollowedRedirect(int status) noexcept {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Headers that say nothing about who asks; only these cross to another origin.
bool isSafeForAnyOrigin(std::string_view name) noexcept {
    // An allow list, so a header not named here, be it `Authorization`, `Cookie` or a custom key,
    // is dropped when the origin changes.
    for (const std::string_view safe : {"Accept", "Accept-Language", "User-Agent", "Cache-Control", "Pragma"}) {
        if (equalsIgnoringAsciiCase(name, safe)) return true;
    }
    return false;
}

// The request for the next hop of a redirect from `from` to `to`; throws
// `redirectRefused` for a hop that must not be made.
HttpRequest nextHop(const HttpRequest& current, int status, const ParsedUrl& from, const ParsedUrl& to) {
    // Only the step down from https is refused here; http to https may go on, but counts as a
    // change of origin below.
    if (from.scheme == "https" && to.scheme != "https") throw HttpTransportError(Kind::redirectRefused, from.host);
    HttpRequest next = current;
    next.url = to.url;
    // A POST answered by 301, 302 or 303 goes on as GET, and 303 also turns PUT or DELETE into
    // GET. A PUT answered by 302, and any method answered by 307 or 308, keeps its method and
    // body.
    const bool becomesGet =
        (status == 303 && current.method != "HEAD") || ((status == 301 || status == 302) && current.method == "POST");
    if (becomesGet) {
        next.method = "GET";
        next.body.clear();
        // These describe the body just dropped; a leftover `Content-Length` would announce bytes
        // that never follow.
        for (const char* name : {"Content-Type", "Content-Length", "Content-Encoding", "Content-Language"}) {
            next.headers.remove(name);
        }
    }
    // Must come after the change to GET: a POST answered by 303 may then cross to another origin
    // without its body, while one answered by 307 still carries it and is refused. A DELETE is
    // refused even with an empty body.
    if (!from.sameOrigin(to)) {
        const bool carriesBody = !next.body.empty() || (next.method != "GET" && next.method != "HEAD");
        if (carriesBody) throw HttpTransportError(Kind::redirectRefused, from.host);
        HttpHeaders kept;
        for (const auto& field : next.headers.fields()) {
            if (isSafeForAnyOrigin(field.name)) kept.add(field.name, field.value);
        }
        next.headers = std::move(kept);
    }
    return next;
}

// Where one request stands; touched only by the thread that runs it (libcurl
// calls back on that thread from curl_multi_perform).
class Transfer {
public:
    // Keeps a reference to the request, which must therefore outlive the transfer. The body limit
    // starts at the request's own cap and may be replaced once the head is complete.
    Transfer(const HttpRequest& request, std::stop_token stop)
        : request_(request), stop_(std::move(stop)), bodyLimit_(request.maximumBodyBytes) {}

    // Records why a callback ended the exchange; libcurl itself would report just a failed write.
    // `none` together with an error result means the failure was libcurl's own.
    enum class Halt { none, headTooLarge, bodyTooLarge, bodyAbandoned, redirectAhead };

    // Any return value other than `length` makes libcurl abort the transfer. An exception must not
    // unwind through libcurl's C frames, so it is stored here and rethrown by `performOnce`.
    static std::size_t onHeaderLine(char* data, std::size_t size, std::size_t count, void* user) {
        auto& transfer = *static_cast<Transfer*>(user);
        const std::size_t length = size * count;
        transfer.lastActivity = SteadyClock::now();
        try {
            return transfer.takeHeaderLine(std::string_view(data, length)) ? length : 0;
        } catch (...) {
            transfer.callbackFailure = std::current_exception();
            return 0;
        }
    }

    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
        auto& transfer = *static_cast<Transfer*>(user);
        const std::size_t length = size * count;
        transfer.lastActivity = SteadyClock::now();
        // Compares with the room left instead of adding sizes, which could overflow: with a limit
        // of 100 and 90 bytes stored, a chunk of 20 exceeds the remaining 10 and stops the
        // transfer. The `min` keeps the subtraction from wrapping below zero.
        if (length > transfer.bodyLimit_ - std::min(transfer.bodyLimit_, transfer.body.size())) {
            transfer.halt = Halt::bodyTooLarge;
            return 0;
        }
        try {
            transfer.body.insert(transfer.body.end(), data, data + length);
            // The observer is told the size of this chunk, not the running total, and only after
            // the bytes are stored; if it throws, the transfer ends.
            if (transfer.request_.onBodyBytes) transfer.request_.onBodyBytes(length);
        } catch (...) {
            transfer.callbackFailure = std::current_exception();
            return 0;
        }
        return length;
    }

    static int onProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
        auto& transfer = *static_cast<Transfer*>(user);
        // A non-zero return ends the transfer with `CURLE_ABORTED_BY_CALLBACK`, which
        // `kindForResult` maps to `cancelled`.
        if (transfer.stop_.stop_requested()) return 1;
        // libcurl also calls this while nothing moves, so only changed counters count as activity;
        // refreshing the time on each call would keep the idle time-out from ever expiring.
        // Counting uploads keeps a long upload alive while the server is silent.
        if (downloaded != transfer.lastDownloaded_ || uploaded != transfer.lastUploaded_) {
            transfer.lastDownloaded_ = downloaded;
            transfer.lastUploaded_ = uploaded;
            transfer.lastActivity = SteadyClock::now();
        }
        return 0;
    }

    SteadyClock::time_point lastActivity = SteadyClock::now();
    HttpResponseHead head;
    Bytes body;
    Halt halt = Halt::none;
    std::exception_ptr callbackFailure;

private:
    bool takeHeaderLine(std::string_view line) {
        switch (head.take(line)) {
        case HttpResponseHead::Line::endsHead: return decideOnHead();
        case HttpResponseHead::Line::tooLarge: halt = Halt::headTooLarge; return false;
        default: return true;
        }
    }

    // Decides, before a body byte is stored, whether the exchange goes on. The redirect test comes
    // first, so `bodyLimitForResponse` is not consulted about a reply that will be followed.
    bool decideOnHead() {
        const int status = head.status();
        const HttpHeaders& headers = head.headers();
        if (status < 200) return true; // interim reply; the real one follows
        if (request_.followRedirects && isFollowedRedirect(status) && headers.contains("Location")) {
            halt = Halt::redirectAhead; // its body is never read
            return false;
        }
        std::optional<std::size_t> limit = request_.maximumBodyBytes;
        if (request_.bodyLimitForResponse) limit = request_.bodyLimitForResponse(status, headers);
        // No limit means the caller does not want this body: the transfer stops, yet status and
        // headers are still returned, with `bodyAbandoned` set.
        if (!limit) {
            halt = Halt::bodyAbandoned;
            return false;
        }
        bodyLimit_ = *limit;
        // A reply to HEAD may declare the length of a body it does not send, so that length must
        // neither trip the cap nor reserve memory.
        const bool bodyless = request_.method == "HEAD" || status == 204 || status == 304;
        const auto declared = parseContentLength(headers.value("Content-Length").value_or(""));
        // Without a usable length the cap is left to `onBody`, which counts the bytes as they
        // arrive. With one, an oversized body is refused early, and the reservation below never
        // exceeds the limit, whatever the server claims.
        if (!bodyless && declared >= 0) {
            if (static_cast<std::uint64_t>(declared) > bodyLimit_) {
                halt = Halt::bodyTooLarge;
                return false;
            }
            body.reserve(static_cast<std::size_t>(declared));
        }
        return true;
    }

    const HttpRequest& request_;
    std::stop_token stop_;
    std::size_t bodyLimit_;
    curl_off_t lastDownloaded_ = 0;
    curl_off_t lastUploaded_ = 0;
};

Kind kindForConnectFailure(long osErrno) noexcept {
    return osErrno == ENETUNREACH || osErrno == ENETDOWN ? Kind::notConnectedToInternet : Kind::cannotConnectToHost;
}

// Reached only after stored exceptions and halts have been dealt with, so the write error caused
// by a callback's early stop needs no case here. `osErrno` matters for a failed connect alone,
// where it separates a missing network from an unreachable host.
Kind kindForResult(CURLcode result, long osErrno) noexcept {
    switch (result) {
    case CURLE_ABORTED_BY_CALLBACK: return Kind::cancelled;
    case CURLE_UNSUPPORTED_PROTOCOL: return Kind::unsupportedURL;
    case CURLE_URL_MALFORMAT: return Kind::badURL;
    case CURLE_OPERATION_TIMEDOUT: return Kind::timedOut;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return Kind::cannotFindHost;
    case CURLE_COULDNT_CONNECT: return kindForConnectFailure(osErrno);
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2_STREAM: return Kind::networkConnectionLost;
    case CURLE_PEER_FAILED_VERIFICATION: return Kind::serverCertificateUntrusted;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED: return Kind::secureConnectionFailed;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP_RETURNED_ERROR: return Kind::badServerResponse;
    case CURLE_FILESIZE_EXCEEDED: return Kind::dataLengthExceedsMaximum;
    case CURLE_TOO_MANY_REDIRECTS: return Kind::httpTooManyRedirects;
    case CURLE_BAD_CONTENT_ENCODING: return Kind::cannotDecodeContentData;
    default: return Kind::unknown;
    }
}

// Owns the libcurl handles of one request and releases them in the order
// libcurl requires (the easy handle leaves the multi handle first).
struct CurlHandles {
    // Must stay the first member: the initialisers of `easy` and `multi` call through it, and
    // members are initialised in declaration order.
    const CurlLibrary& curl;
    CURL* easy = curl.easy_init();
    CURLM* multi = curl.multi_init();
    curl_slist* headerList = nullptr;
    curl_slist* resolveList = nullptr;
    bool added = false;

    explicit CurlHandles(const CurlLibrary& library) : curl(library) {
        if (easy == nullptr || multi == nullptr) {
            // The destructor does not run for an object whose constructor throws, so whichever
            // handle was created is released by hand.
            release();
            throw std::bad_alloc();
        }
    }
    CurlHandles(const CurlHandles&) = delete;
    CurlHandles& operator=(const CurlHandles&) = delete;
    ~CurlHandles() { release(); }

    // The lists go after the easy handle because libcurl keeps pointers to them, not copies.
    // Nulling everything makes a second call harmless.
    void release() noexcept {
        if (added) curl.multi_remove_handle(multi, easy);
        added = false;
        if (easy != nullptr) curl.easy_cleanup(easy);
        if (multi != nullptr) curl.multi_cleanup(multi);
        curl.slist_free_all(headerList);
        curl.slist_free_all(resolveList);
        easy = nullptr;
        multi = nullptr;
        headerList = nullptr;
        resolveList = nullptr;
    }

    void append(curl_slist*& list, const std::string& entry) {
        // A failed append returns null and leaves the old list intact; assigning the result
        // straight to `list` would lose the only pointer to it.
        curl_slist* extended = curl.slist_append(list, entry.c_str());
        if (extended == nullptr) throw std::bad_alloc();
        list = extended;
    }
};

// Turns a refused option into an exception, so no request runs with a setting silently missing.
// `host_` is only a view; the string behind it must outlive this object.
class Options {
public:
    Options(const CurlLibrary& curl, CURL* easy, std::string_view host) : curl_(curl), easy_(easy), host_(host) {}

    // libcurl's setopt is variadic and reads the argument by the option's type, so callers must
    // pass exactly `long`, `curl_off_t` or a pointer, hence `1L` and not `1`.
    template <typename Value>
    void set(CURLoption option, Value value) {
        if (curl_.easy_setopt(easy_, option, value) != CURLE_OK) throw HttpTransportError(Kind::unknown, host_);
    }

private:
    const CurlLibrary& curl_;
    CURL* easy_;
    std::string_view host_;
};

std::string headerLine(const HttpHeaders::Field& field) {
    // libcurl sends "Name;" as a header with an empty value ("Name:" would remove it).
    return field.value.empty() ? field.name + ";" : field.name + ": " + field.value;
}

} // namespace

// Loads nothing: libcurl comes with the first request (CurlLibrary).
HttpCurlClient::HttpCurlClient(HttpCurlClientOptions options) : options_(std::move(options)) {
    // Builds the `host:port:address` strings that `CURLOPT_RESOLVE` expects. Colons and commas are
    // separators there, so a host may hold neither and an address no comma. The list is not
    // changed after construction, which lets concurrent requests read it without a lock.
    for (const auto& entry : options_.resolveOverrides) {
        const bool hostUsable = !entry.host.empty() && entry.host.find_first_of(":, \t") == std::string::npos;
        const bool addressUsable = !entry.address.empty() && entry.address.find_first_of(", \t") == std::string::npos;
        if (!hostUsable || !addressUsable || entry.port == 0) {
            throw std::invalid_argument("HTTP resolve override needs a host, a port and an address");
        }
        // The colons of an IPv6 address need brackets to stand apart from the separators:
        // `localhost`, 8443 and `::1` become `localhost:8443:[::1]`.
        const bool bareIpv6 = entry.address.find(':') != std::string::npos && entry.address.front() != '[';
        resolveEntries_.push_back(entry.host + ":" + std::to_string(entry.port) + ":" +
                                  (bareIpv6 ? "[" + entry.address + "]" : entry.address));
    }
}

HttpResponse HttpCurlClient::perform(const HttpRequest& request, std::stop_token stop) {
    validate(request);
    const auto& curl = curlLibrary();
    auto parsed = parseUrl(curl, request.url);
    if (!parsed) throw HttpTransportError(Kind::badURL);
    if (parsed->scheme != "http" && parsed->scheme != "https") {
        throw HttpTransportError(Kind::unsupportedURL, parsed->host);
    }
    // One deadline covers all hops together; `requestTimeout`, by contrast, applies afresh to each
    // exchange.
    const auto resourceDeadline = SteadyClock::now() + request.resourceTimeout;
    HttpRequest hop = request;
    for (long redirects = 0;; ++redirects) {
        bool redirectAhead = false;
        auto response = performOnce(curl, hop, parsed->host, stop, redirectAhead);
        if (!redirectAhead) {
            // Without a redirect the caller gets back the URL exactly as given; after one,
            // `performOnce` has already filled in the final hop's normalised URL.
            if (redirects == 0) response.url = request.url;
            return response;
        }
        if (redirects == kMaximumRedirects) throw HttpTransportError(Kind::httpTooManyRedirects, parsed->host);
        const auto location = parseUrl(curl, response.headers.value("Location").value_or(""), &parsed->url);
        if (!location) throw HttpTransportError(Kind::badURL, parsed->host);
        if (location->scheme != "http" && location->scheme != "https") {
            throw HttpTransportError(Kind::unsupportedURL, parsed->host);
        }
        // Built from the previous hop, not from the original request, so headers dropped on a
        // change of origin stay dropped even if a later redirect leads back to the first one.
        hop = nextHop(hop, response.status, *parsed, *location);
        // With a `resourceTimeout` of 60 s and 45 s spent, the next hop gets 15 s. Rounding up
        // turns a remainder of 0.3 ms into 1 ms, so a positive remainder never becomes zero.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(resourceDeadline - SteadyClock::now());
        if (left <= std::chrono::milliseconds::zero()) throw HttpTransportError(Kind::timedOut, location->host);
        hop.resourceTimeout = left;
        parsed = location;
    }
}

HttpResponse HttpCurlClient::performOnce(const CurlLibrary& curl, const HttpRequest& request, const std::string& host,
                                         std::stop_token stop, bool& redirectAhead) {
    if (stop.stop_requested()) throw HttpTransportError(Kind::cancelled, host);

    CurlHandles handles(curl);
    Transfer transfer(request, stop);
    Options options(curl, handles.easy, host);

    options.set(CURLOPT_URL, request.url.c_str());
    options.set(CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for its time-outs, which would not be safe with requests on
    // several threads.
    options.set(CURLOPT_NOSIGNAL, 1L);
    // Redirects are followed by perform(), which decides what may go on.
    options.set(CURLOPT_FOLLOWLOCATION, 0L);
    options.set(CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    if (!options_.useEnvironmentProxy) options.set(CURLOPT_PROXY, ""); // "" overrides http_proxy and friends
    // Otherwise the head of a proxy's reply to CONNECT would reach `onHeaderLine` and be taken for
    // the server's.
    options.set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    options.set(CURLOPT_SSL_VERIFYPEER, 1L);
    options.set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (options_.caBundlePath) {
        options.set(CURLOPT_CAINFO, options_.caBundlePath->c_str());
        // Clears the default certificate directory, which could otherwise add authorities beyond
        // those in the bundle.
        options.set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    }
    for (const auto& entry : resolveEntries_) handles.append(handles.resolveList, entry);
    if (handles.resolveList != nullptr) options.set(CURLOPT_RESOLVE, handles.resolveList);

    for (const auto& field : request.headers.fields()) {
        // libcurl keeps its own copy (wiped when it frees it); this one goes now.
        std::string line = headerLine(field);
        handles.append(handles.headerList, line);
        cleanse(line);
    }
    // Without a body and without a type of the caller's, nothing is typed:
    // libcurl would otherwise call an empty POST a form.
    if (request.body.empty() && !request.headers.contains("Content-Type")) {
        handles.append(handles.headerList, "Content-Type:");
    }
    // A body goes at once, not after a 100 Continue that some servers never send.
    if (!request.headers.contains("Expect")) handles.append(handles.headerList, "Expect:");
    options.set(CURLOPT_HTTPHEADER, handles.headerList);

    if (request.method == "HEAD") {
        // Sending HEAD as a mere custom method would leave libcurl waiting for the body that
        // `Content-Length` announces.
        options.set(CURLOPT_NOBODY, 1L);
    } else if (request.method == "GET" && request.body.empty()) {
        options.set(CURLOPT_HTTPGET, 1L);
    } else {
        // An empty POST still goes through here and so declares a length of zero, while a DELETE
        // without a body only changes the method name. A PUT with a body uses the POST machinery
        // under its own name.
        if (request.method == "POST" || !request.body.empty()) {
            // The size is given explicitly because the body may hold NUL bytes, at which libcurl
            // would otherwise stop counting. The bytes are not copied, so `request` must stay
            // alive and unchanged until the transfer ends.
            options.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            options.set(CURLOPT_POSTFIELDS, reinterpret_cast<const char*>(request.body.data()));
        }
        if (request.method != "POST") options.set(CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    // `requestTimeout` serves twice: as the limit for connecting here and as the longest silence
    // allowed in the loop below.
    options.set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.requestTimeout.count()));
    options.set(CURLOPT_TIMEOUT_MS, static_cast<long>(request.resourceTimeout.count()));
    options.set(CURLOPT_HEADERFUNCTION, &Transfer::onHeaderLine);
    options.set(CURLOPT_HEADERDATA, static_cast<void*>(&transfer));
    options.set(CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    options.set(CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
    options.set(CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
    options.set(CURLOPT_XFERINFODATA, static_cast<void*>(&transfer));
    // Progress calls are off by default; without this, `onProgress` would never run.
    options.set(CURLOPT_NOPROGRESS, 0L);

    if (curl.multi_add_handle(handles.multi, handles.easy) != CURLM_OK) throw HttpTransportError(Kind::unknown, host);
    handles.added = true;
    // Declared after the handles, so it is gone before they are released.
    std::stop_callback wakeOnStop(stop, [&curl, multi = handles.multi] { curl.multi_wakeup(multi); });

    transfer.lastActivity = SteadyClock::now();
    for (;;) {
        int running = 0;
        if (curl.multi_perform(handles.multi, &running) != CURLM_OK) throw HttpTransportError(Kind::unknown, host);
        // Checked before `running`, so a stop request wins even over a transfer that has just
        // completed.
        if (stop.stop_requested()) throw HttpTransportError(Kind::cancelled, host);
        if (running == 0) break;
        const auto idleDeadline = transfer.lastActivity + request.requestTimeout;
        const auto now = SteadyClock::now();
        if (now >= idleDeadline) throw HttpTransportError(Kind::timedOut, host);
        // With a 30 s time-out and 29.7 s of silence, the poll lasts up to 300 ms; after 5 s of
        // silence it is held to 1000 ms. Rounding up avoids zero-length polls that would spin just
        // before the deadline.
        const auto untilDeadline = std::chrono::ceil<std::chrono::milliseconds>(idleDeadline - now);
        const auto wait = std::min(untilDeadline, kLongestPoll);
        if (curl.multi_poll(handles.multi, nullptr, 0, static_cast<int>(wait.count()), nullptr) != CURLM_OK) {
            throw HttpTransportError(Kind::unknown, host);
        }
    }

    CURLcode result = CURLE_OK;
    bool finished = false;
    int queued = 0;
    while (CURLMsg* message = curl.multi_info_read(handles.multi, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == handles.easy) {
            // Copied out at once, since the message is not guaranteed to survive the next libcurl
            // call on these handles.
            result = message->data.result;
            finished = true;
        }
    }
    if (!finished) throw HttpTransportError(Kind::unknown, host);
    // Comes first so that an exception thrown by the caller's own hooks arrives with its original
    // type, not as a transport error.
    if (transfer.callbackFailure) std::rethrow_exception(transfer.callbackFailure);
    if (transfer.halt == Transfer::Halt::headTooLarge) throw HttpTransportError(Kind::badServerResponse, host);
    if (transfer.halt == Transfer::Halt::bodyTooLarge) throw HttpTransportError(Kind::dataLengthExceedsMaximum, host);
    // These two stops are intended and still yield a response, so the error they cause in `result`
    // is ignored: a 302 that is followed ends here as a success with an empty body.
    const bool bodyUnread =
        transfer.halt == Transfer::Halt::bodyAbandoned || transfer.halt == Transfer::Halt::redirectAhead;
    if (!bodyUnread && result != CURLE_OK) {
        long osErrno = 0;
        curl.easy_getinfo(handles.easy, CURLINFO_OS_ERRNO, &osErrno);
        throw HttpTransportError(kindForResult(result, osErrno), host);
    }
    // Catches a transfer that ended without a usable status line.
    if (transfer.head.status() < 100) throw HttpTransportError(Kind::badServerResponse, host);

    HttpResponse response;
    response.status = transfer.head.status();
    response.headers = transfer.head.takeHeaders();
    response.bodyAbandoned = transfer.halt == Transfer::Halt::bodyAbandoned;
    if (!bodyUnread) response.body = std::move(transfer.body);
    redirectAhead = transfer.halt == Transfer::Halt::redirectAhead;
    response.url = request.url;
    return response;
}

} // namespace tessory::platform
