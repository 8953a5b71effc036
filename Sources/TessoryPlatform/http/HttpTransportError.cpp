#include "TessoryPlatform/http/HttpTransportError.hpp"

namespace tessory::platform {

std::string_view toRaw(HttpTransportErrorKind kind) noexcept {
    switch (kind) {
    case HttpTransportErrorKind::unknown: return "unknown";
    case HttpTransportErrorKind::cancelled: return "cancelled";
    case HttpTransportErrorKind::badURL: return "badURL";
    case HttpTransportErrorKind::unsupportedURL: return "unsupportedURL";
    case HttpTransportErrorKind::timedOut: return "timedOut";
    case HttpTransportErrorKind::cannotFindHost: return "cannotFindHost";
    case HttpTransportErrorKind::cannotConnectToHost: return "cannotConnectToHost";
    case HttpTransportErrorKind::notConnectedToInternet: return "notConnectedToInternet";
    case HttpTransportErrorKind::networkConnectionLost: return "networkConnectionLost";
    case HttpTransportErrorKind::secureConnectionFailed: return "secureConnectionFailed";
    case HttpTransportErrorKind::serverCertificateUntrusted: return "serverCertificateUntrusted";
    case HttpTransportErrorKind::badServerResponse: return "badServerResponse";
    case HttpTransportErrorKind::dataLengthExceedsMaximum: return "dataLengthExceedsMaximum";
    case HttpTransportErrorKind::httpTooManyRedirects: return "httpTooManyRedirects";
    case HttpTransportErrorKind::cannotDecodeContentData: return "cannotDecodeContentData";
    case HttpTransportErrorKind::redirectRefused: return "redirectRefused";
    }
    return "unknown";
}

namespace {

std::string describe(HttpTransportErrorKind kind, std::string_view host) {
    std::string text = "HTTP transfer failed: ";
    text += toRaw(kind);
    if (!host.empty()) {
        text += " (host ";
        text += host;
        text += ')';
    }
    return text;
}

} // namespace

HttpTransportError::HttpTransportError(HttpTransportErrorKind kind, std::string_view host)
    : std::runtime_error(describe(kind, host)), kind_(kind) {}

} // namespace tessory::platform
