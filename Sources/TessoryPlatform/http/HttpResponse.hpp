#pragma once
// The HTTP response to one request: every status (3xx, 4xx and 5xx included)
// comes back as a response; only transport failures are errors.

#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/http/HttpHeaders.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace tessory::platform {

struct HttpResponse {
    int status = 0;
    // Repeated header fields merged (see HttpHeaders); names as the server
    // spelt their first occurrence.
    HttpHeaders headers;
    Bytes body;
    // The URL the response came from: the request's URL exactly as given,
    // unless a redirect was followed.
    std::string url;
    // The caller's `bodyLimitForResponse` declined the body; `body` is empty.
    bool bodyAbandoned = false;

    // The declared Content-Length, or -1 when none (or an unreadable one) was declared.
    std::int64_t expectedContentLength() const;
};

// Reads a Content-Length value: decimal digits only, with optional blanks
// around them; -1 for anything else or a number too large for 63 bits.
std::int64_t parseContentLength(std::string_view value) noexcept;

} // namespace tessory::platform
