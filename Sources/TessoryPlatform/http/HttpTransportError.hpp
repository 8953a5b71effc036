#pragma once
// The error an HTTP transfer throws when no response could be obtained, or when
// a response had to be abandoned (its body grew past the cap).
//
// The kinds carry the names of the URL-loading error codes that callers
// classify (`timedOut`, `cannotConnectToHost`, ...), so a caller's mapping of
// transport failures reads the same as its description. Callers may throw the
// error themselves for their own response checks (`badServerResponse`,
// `dataLengthExceedsMaximum`, `badURL`, `cannotDecodeContentData`).
//
// The message names the kind and at most the host: never a path, a query, a
// user name or a password of the URL, and never a header or body.

#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <stdexcept>
#include <string>
#include <string_view>

namespace tessory::platform {

enum class HttpTransportErrorKind {
    unknown,
    cancelled, // the caller stopped the transfer
    badURL, // the URL does not parse
    unsupportedURL, // a scheme other than http and https
    timedOut, // the request or the resource time-out ran out
    cannotFindHost, // the host name does not resolve
    cannotConnectToHost, // refused or unreachable host
    notConnectedToInternet, // no route to any network
    networkConnectionLost, // the connection dropped before the response was complete
    secureConnectionFailed, // the TLS handshake failed
    serverCertificateUntrusted, // the server's certificate does not verify against the trusted roots
    badServerResponse, // the reply is not HTTP
    dataLengthExceedsMaximum, // the body (declared or received) is larger than the cap
    httpTooManyRedirects, // more redirects than allowed while following them
    cannotDecodeContentData, // the body cannot be decoded
    redirectRefused, // a redirect to plain http from https, or one that would carry a body to another origin
};

template <>
struct RawValueTable<HttpTransportErrorKind> {
    static constexpr std::array<std::pair<HttpTransportErrorKind, std::string_view>, 16> entries{{
        {HttpTransportErrorKind::unknown, "unknown"},
        {HttpTransportErrorKind::cancelled, "cancelled"},
        {HttpTransportErrorKind::badURL, "badURL"},
        {HttpTransportErrorKind::unsupportedURL, "unsupportedURL"},
        {HttpTransportErrorKind::timedOut, "timedOut"},
        {HttpTransportErrorKind::cannotFindHost, "cannotFindHost"},
        {HttpTransportErrorKind::cannotConnectToHost, "cannotConnectToHost"},
        {HttpTransportErrorKind::notConnectedToInternet, "notConnectedToInternet"},
        {HttpTransportErrorKind::networkConnectionLost, "networkConnectionLost"},
        {HttpTransportErrorKind::secureConnectionFailed, "secureConnectionFailed"},
        {HttpTransportErrorKind::serverCertificateUntrusted, "serverCertificateUntrusted"},
        {HttpTransportErrorKind::badServerResponse, "badServerResponse"},
        {HttpTransportErrorKind::dataLengthExceedsMaximum, "dataLengthExceedsMaximum"},
        {HttpTransportErrorKind::httpTooManyRedirects, "httpTooManyRedirects"},
        {HttpTransportErrorKind::cannotDecodeContentData, "cannotDecodeContentData"},
        {HttpTransportErrorKind::redirectRefused, "redirectRefused"},
    }};
};


class HttpTransportError : public CaseError<HttpTransportErrorKind, std::runtime_error> {
public:
    // `host` may be empty; it is the only part of the URL the message shows.
    explicit HttpTransportError(Case errorCase, std::string_view host = {});
};

} // namespace tessory::platform
