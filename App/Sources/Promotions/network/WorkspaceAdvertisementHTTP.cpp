/*
 * Fetches one named file from a fixed https origin into memory and turns every unexpected address
 * or answer into an HttpTransportError. The constructor validates the origin once and keeps its
 * host, which fetch then uses both to compare addresses and to label errors. In fetch, the path is
 * checked first, the reply's headers are judged in a callback during the transfer, and the
 * finished response is checked again before its body is handed over.
 */
#include "Promotions/network/WorkspaceAdvertisementHTTP.hpp"

#include "TessoryPlatform/http/UrlComponents.hpp"

#include <stdexcept>
#include <string_view>

#ifndef TESSORY_ADVERTISEMENT_ORIGIN
#define TESSORY_ADVERTISEMENT_ORIGIN ""
#endif

namespace tessory::app {

namespace {

using platform::HttpTransportError;
using platform::HttpTransportErrorKind;

// Compares whole segments, so "/a/../b" is caught while "/a/..b" passes.
bool hasDotSegment(std::string_view path) {
    std::size_t start = 0;
    // The bound is inclusive so that a final segment is still examined; after it, start is size +
    // 1 and the loop ends.
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view segment = path.substr(start, end - start);
        if (segment == "." || segment == "..") return true;
        start = end + 1;
    }
    return false;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

} // namespace

const std::string& WorkspaceAdvertisementHTTP::defaultOrigin() {
    static const std::string origin = TESSORY_ADVERTISEMENT_ORIGIN;
    return origin;
}

WorkspaceAdvertisementHTTP::WorkspaceAdvertisementHTTP(std::shared_ptr<platform::HttpClient> client, std::string origin)
    : client_(std::move(client)), origin_(std::move(origin)) {
    const auto parts = platform::UrlComponents::parse(origin_);
    // The origin may have no path because fetch appends its own path directly and then requires
    // the parsed path to equal it.
    if (!client_ || !parts || parts->scheme != "https" || !parts->host || parts->host->empty() ||
        !parts->path.empty() || parts->query || parts->fragment || parts->user) {
        throw std::invalid_argument("the advertisement origin must be an https root");
    }
    host_ = *parts->host;
}

platform::Bytes WorkspaceAdvertisementHTTP::fetch(const std::string& path, const std::string& type,
                                                  std::int64_t limit, std::stop_token stop) const {
    // A path the URL would resolve elsewhere or rewrite is refused before any
    // network activity: another authority ("//"), dot segments, escapes.
    const bool pathRefused = !path.starts_with('/') || path.starts_with("//") ||
                             path.find_first_of("%?#") != std::string::npos || hasDotSegment(path);
    const std::string url = origin_ + path;
    // A refused path is never parsed; it joins the other failures as an empty result.
    const auto parts = pathRefused ? std::nullopt : platform::UrlComponents::parse(url);
    // Parsing the joined URL again shows that the path did not alter the host. A negative limit is
    // refused here because the cast to std::size_t below would turn it into a huge allowance.
    if (!parts || parts->scheme != "https" || parts->host != host_ || parts->path != path || parts->query ||
        parts->fragment || limit < 0) {
        throw HttpTransportError(HttpTransportErrorKind::badURL);
    }

    platform::HttpRequest request;
    request.method = "GET";
    request.url = url;
    request.headers.set("Accept", type);
    request.requestTimeout = std::chrono::seconds(8);
    request.resourceTimeout = std::chrono::seconds(20);
    request.maximumBodyBytes = static_cast<std::size_t>(limit);
    request.followRedirects = false;
    // Captures locals by reference, so it is valid only while this call of fetch is running.
    request.bodyLimitForResponse = [&](int status, const platform::HttpHeaders& headers) -> std::optional<std::size_t> {
        if (status != 200) throw HttpTransportError(HttpTransportErrorKind::badServerResponse, host_);
        const auto contentType = headers.value("Content-Type");
        if (!contentType) throw HttpTransportError(HttpTransportErrorKind::badServerResponse, host_);
        // Without a ";" find gives npos and the whole value is kept; "image/jpeg ; a=b" becomes
        // "image/jpeg".
        const std::string_view mime = trimmed(std::string_view(*contentType).substr(0, contentType->find(';')));
        if (mime != type) throw HttpTransportError(HttpTransportErrorKind::badServerResponse, host_);
        const auto declared = headers.value("Content-Length");
        // A reply that declares no length is allowed through and is bounded by the returned limit
        // instead.
        if (declared && platform::parseContentLength(*declared) > limit) {
            throw HttpTransportError(HttpTransportErrorKind::badServerResponse, host_);
        }
        return static_cast<std::size_t>(limit);
    };
    auto response = client_->perform(request, stop);
    if (response.status != 200 || response.url != url || response.bodyAbandoned) {
        throw HttpTransportError(HttpTransportErrorKind::badServerResponse, host_);
    }
    return std::move(response.body);
}

} // namespace tessory::app
