/*
 * Accepts a staging setup only when every part of it passes, and throws the same unavailable error
 * for any fault. The constructor compares the fixed names, looks the origin up in the caller's
 * set, checks the host and the generation text, and only then builds the HTTP configuration. The
 * host rules are stricter than those of dev2HTTPS, which runs last.
 */
#include "TessoryUserAccountHTTP/transport/DEV2StagingConfiguration.hpp"

#include <algorithm>

namespace tessory::accounthttp {
namespace {

[[noreturn]] void refuseStaging() { throw useraccounts::AccountError(useraccounts::AccountErrorCase::unavailable); }

bool isLabelByte(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }
bool isGenerationByte(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
        c == '-';
}

// The host of a bare "https://host" origin, or a refusal: anything a URL would
// read as a port, a path, a query, a fragment or user information leaves the
// host shorter than the rest of the text.
std::string_view bareHost(std::string_view origin) {
    constexpr std::string_view scheme = "https://";
    if (!origin.starts_with(scheme)) refuseStaging();
    const auto host = origin.substr(scheme.size());
    // A colon is among the refused characters, so an origin with a port fails here, as does one
    // with a trailing slash.
    if (host.empty() || host.find_first_of("/?#:@[]\\ \t\r\n") != std::string_view::npos) refuseStaging();
    return host;
}

void checkHost(std::string_view host) {
    if (std::ranges::any_of(host, [](char c) { return c >= 'A' && c <= 'Z'; })) refuseStaging();
    // 253 characters for the name and 63 for a label are the DNS limits.
    if (host.size() > 253) refuseStaging();
    std::size_t labels = 0;
    // Walks the labels between dots: "a.b.c" counts three. A leading, doubled or trailing dot
    // yields an empty label and is refused.
    for (std::size_t start = 0;;) {
        const auto dot = host.find('.', start);
        const auto label = host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        ++labels;
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-' ||
            !std::ranges::all_of(label, isLabelByte)) {
            refuseStaging();
        }
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (labels < 2) refuseStaging();
    // Four numbers joined by dots would pass the label checks, so a host made only of digits and
    // dots is refused separately.
    if (std::ranges::all_of(host, [](char c) { return (c >= '0' && c <= '9') || c == '.'; })) refuseStaging();
}

} // namespace

DEV2StagingConfiguration::DEV2StagingConfiguration(std::string_view origin, std::string_view environment,
                                                   std::string_view audience, std::string_view contractTag,
                                                   std::string_view backendGeneration,
                                                   const std::set<std::string>& reviewedOrigins) {
    const auto development = AccountHTTPConfiguration::environment();
    if (environment != development.name || audience != development.audience || contractTag != contract) {
        refuseStaging();
    }
    // The lookup uses the whole origin text, so a different spelling of the same origin is not
    // found.
    if (!reviewedOrigins.contains(std::string(origin))) refuseStaging();
    const auto host = bareHost(origin);
    checkHost(host);
    if (backendGeneration.empty() || backendGeneration.size() > 80 ||
        !std::ranges::all_of(backendGeneration, isGenerationByte)) {
        refuseStaging();
    }
    // The origin has already been matched against the caller's set, so its own host is the only
    // one allowed here.
    http_ = AccountHTTPConfiguration::dev2HTTPS(origin, {std::string(host)});
    backendGeneration_ = std::string(backendGeneration);
}

} // namespace tessory::accounthttp
