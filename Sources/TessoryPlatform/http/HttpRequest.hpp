#pragma once
// One HTTP request as a caller hands it to an `HttpClient`.
//
// The defaults are those of an ephemeral URL session: a request time-out of
// 60 seconds and a resource time-out of 7 days; redirects are not followed, so
// a 3xx reply is returned as the response. The body cap defaults to 1 MiB;
// callers set the cap their protocol allows.
//
// Requires: `method` is an HTTP token (e.g. "GET", "POST"); header names are
// tokens and header values hold no CR, LF or NUL; both time-outs are positive.
// A client refuses a request that breaks this with std::invalid_argument
// before anything is sent.

#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/http/HttpHeaders.hpp"

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace tessory::platform {

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    HttpHeaders headers;
    Bytes body;

    // Longest wait for the next bytes (connecting, sending, the reply head,
    // each part of the body); the timer restarts whenever data moves.
    std::chrono::milliseconds requestTimeout{std::chrono::seconds(60)};
    // Longest time for the whole transfer, whatever moves.
    std::chrono::milliseconds resourceTimeout{std::chrono::hours(24 * 7)};

    // Largest accepted body. A declared Content-Length above it, or a body
    // that grows past it, aborts the transfer while downloading with
    // `dataLengthExceedsMaximum`; a body of exactly this many bytes is accepted.
    std::size_t maximumBodyBytes = 1'048'576;

    // Follow 301, 302, 303, 307 and 308 replies that carry a Location, one
    // hop at a time (at most 16 in a row). 303, and 301/302 to a POST, go on
    // as a GET without the body. Never from https to plain http. When the
    // origin (scheme, host, port) changes, only headers safe for any server
    // go on (Accept, Accept-Language, User-Agent, Cache-Control, Pragma);
    // credentials (Authorization, Cookie, ChatGPT-Account-Id, ...) stay
    // behind, and a 307 or 308 that would carry the body there is refused
    // (`redirectRefused`).
    bool followRedirects = false;

    // Optional. Called once the head of the final response has arrived, on
    // the thread that runs the request, with the status and the merged
    // headers. Returns the cap for this body (instead of `maximumBodyBytes`),
    // or nothing to abandon the body unread: the response then comes back with
    // an empty body and `bodyAbandoned` set. An exception it throws ends the
    // transfer and leaves the client unchanged.
    std::function<std::optional<std::size_t>(int status, const HttpHeaders& headers)> bodyLimitForResponse;

    // Optional. Called on the thread that runs the request each time bytes of
    // the final response's body have been taken, with their count (a
    // download's progress). An exception it throws ends the transfer.
    std::function<void(std::size_t bytes)> onBodyBytes;
};

} // namespace tessory::platform
