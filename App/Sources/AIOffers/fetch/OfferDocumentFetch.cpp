/*
 * Turns one GET into a not-modified answer, a body with its ETag, or an exception. The callback
 * handed to the HTTP client judges the head and leaves its verdict in a local flag; once the call
 * returns, the URL, that flag and the whole response are tested in turn. Refusals go through one
 * helper, so the caller decides which exception type they carry.
 */
#include "AIOffers/fetch/OfferDocumentFetch.hpp"

#include "TessoryPlatform/runtime/Task.hpp"
#include "TessoryPlatform/text/Text.hpp"

namespace tessory::app {

namespace {

constexpr std::string_view kJsonMediaType = "application/json";

// The caller's function chooses the exception. Should it return normally, the logic_error keeps
// control from running on as if the document had been accepted.
[[noreturn]] void refused(const std::function<void()>& refuse) {
    refuse();
    throw std::logic_error("the refusal of an offer fetch must throw");
}

} // namespace

// "Application/JSON; charset=utf-8" becomes "application/json". Without a semicolon find gives
// npos and substr keeps the whole value. Blanks are dropped wherever they stand.
std::string offerMediaType(const std::optional<std::string>& contentType) {
    if (!contentType) return {};
    const auto type = std::string_view(*contentType).substr(0, contentType->find(';'));
    std::string lowered;
    for (const char c : type) {
        if (c == ' ' || c == '\t') continue;
        lowered.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return lowered;
}

OfferFetchAnswer fetchOfferDocument(platform::HttpClient& http, const OfferFetchRequest& request,
                                    std::stop_token stop, const std::function<void()>& refuse) {
    platform::HttpRequest outgoing;
    outgoing.method = "GET";
    outgoing.url = request.url;
    outgoing.headers.set("Accept", std::string(kJsonMediaType));
    if (request.ifNoneMatch) outgoing.headers.set("If-None-Match", *request.ifNoneMatch);
    outgoing.requestTimeout = request.timeouts.request;
    outgoing.resourceTimeout = request.timeouts.resource;
    outgoing.followRedirects = false;
    outgoing.maximumBodyBytes = request.maximumBodyBytes;

    const bool conditional = request.ifNoneMatch.has_value() || request.notModifiedAccepted;
    bool headRefused = false;
    outgoing.bodyLimitForResponse = [&](int status, const platform::HttpHeaders& headers) -> std::optional<std::size_t> {
        if (request.headArrived) request.headArrived();
        if (conditional && status == 304) return std::nullopt;
        // A negative length skips the cap test, and checking the sign first keeps the unsigned
        // cast from turning it into a huge number.
        const auto declared = platform::parseContentLength(headers.value("Content-Length").value_or(""));
        if (status != 200 || offerMediaType(headers.value("Content-Type")) != kJsonMediaType ||
            (declared >= 0 && static_cast<std::uint64_t>(declared) > request.maximumBodyBytes)) {
            // An accepted 304 returns nullopt too, so this flag is what tells a refused head apart
            // after the call.
            headRefused = true;
            return std::nullopt;
        }
        return request.maximumBodyBytes;
    };

    platform::HttpResponse response;
    try {
        response = http.perform(outgoing, stop);
    } catch (const platform::HttpTransportError& error) {
        if (error.errorCase() == platform::HttpTransportErrorKind::cancelled) throw platform::CancellationError();
        if (error.errorCase() == platform::HttpTransportErrorKind::dataLengthExceedsMaximum) refused(refuse);
        throw;
    }
    if (response.url != request.url || headRefused) refused(refuse);
    if (conditional && response.status == 304) return OfferFetchAnswer{true, {}, std::nullopt};
    // The head callback saw the same head; this holds for clients that never call it.
    if (response.status != 200 || response.bodyAbandoned ||
        offerMediaType(response.headers.value("Content-Type")) != kJsonMediaType ||
        response.body.size() > request.maximumBodyBytes) {
        refused(refuse);
    }
    return OfferFetchAnswer{false, std::move(response.body), response.headers.value("ETag")};
}

} // namespace tessory::app
