#pragma once
// One bounded GET of an offer document through the platform's HTTP client,
// shared by the catalogue reader and the OpenRouter directory: redirects are
// never followed (a 3xx is the answer), the head decides before any body byte
// is read (status, exact MIME type, declared length), and the body is capped
// while it streams. Blocking; runs on the caller's thread with its stop token.

#include "TessoryPlatform/http/HttpClient.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

namespace tessory::app {

struct OfferFetchTimeouts {
    std::chrono::milliseconds request;
    std::chrono::milliseconds resource;
};

struct OfferFetchRequest {
    std::string url;
    std::optional<std::string> ifNoneMatch;
    std::size_t maximumBodyBytes = 0;
    OfferFetchTimeouts timeouts;
    // A 304 is an answer also when no tag went out (the caller holds a
    // previous document); without it a 304 counts only after a sent tag.
    bool notModifiedAccepted = false;
    // Called when the answer's head has arrived, before its body is read.
    std::function<void()> headArrived;
};

struct OfferFetchAnswer {
    bool notModified = false;
    platform::Bytes body;
    std::optional<std::string> etag;
};

// The media type of a Content-Type value: the text before any ";", trimmed
// and lower-cased; empty when there is none.
std::string offerMediaType(const std::optional<std::string>& contentType);

// Performs the request. `refuse` is thrown (by the caller's own exception
// type) for every refusal: another URL, a status other than 200 (or 304 when
// a tag was sent or `notModifiedAccepted`), a MIME type other than application/json, a declared or
// streamed body over the cap. A stop request ends the call with
// platform::CancellationError; other transport errors pass unchanged.
OfferFetchAnswer fetchOfferDocument(platform::HttpClient& http, const OfferFetchRequest& request,
                                    std::stop_token stop, const std::function<void()>& refuse);

} // namespace tessory::app
