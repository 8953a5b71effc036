/*
 * Builds the error's message from the raw name of its kind and, when one is given, the host, as in
 * "HTTP transfer failed: timedOut (host example.org)".
 */
#include "TessoryPlatform/http/HttpTransportError.hpp"

namespace tessory::platform {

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

HttpTransportError::HttpTransportError(Case errorCase, std::string_view host)
    : CaseError(errorCase, describe(errorCase, host)) {}

} // namespace tessory::platform
