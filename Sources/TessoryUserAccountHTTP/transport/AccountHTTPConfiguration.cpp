/*
 * Builds the configuration for an environment from the text of an origin. Both routes go through
 * validOrigin and then isLowerCaseHttpsOrigin, and keep the origin as it was written, not a
 * rebuilt form. They differ in failure: productionAt returns nothing, while dev2HTTPS throws and
 * also demands a listed host.
 */
#include "TessoryUserAccountHTTP/transport/AccountHTTPConfiguration.hpp"

#include "TessoryPlatform/http/UrlComponents.hpp"
#include "TessoryPlatform/text/Text.hpp"

#ifndef TESSORY_ACCOUNT_SERVICE_ORIGIN
#define TESSORY_ACCOUNT_SERVICE_ORIGIN ""
#endif

namespace tessory::accounthttp {

using useraccounts::AccountError;
using useraccounts::AccountErrorCase;

namespace {

// Host present; no user, password, query or fragment; path empty or "/".
std::optional<platform::UrlComponents> validOrigin(std::string_view origin) {
    auto parts = platform::UrlComponents::parse(origin);
    if (!parts || !parts->host || parts->host->empty() || parts->user || parts->password || parts->query ||
        parts->fragment) {
        return std::nullopt;
    }
    // A lone trailing slash is accepted and stays in the stored origin. The port is not examined.
    if (!parts->path.empty() && parts->path != "/") return std::nullopt;
    return parts;
}

bool isLowerCaseHttpsOrigin(const platform::UrlComponents& parts) {
    // Reads the host without testing for it, so validOrigin must have succeeded first.
    return parts.scheme == "https" && *parts.host == platform::lowercased(*parts.host);
}

} // namespace

AccountEnvironment AccountHTTPConfiguration::productionEnvironment() { return AccountEnvironment::production(); }

AccountEnvironment AccountHTTPConfiguration::environment() { return AccountEnvironment::dev2(); }

std::optional<AccountHTTPConfiguration> AccountHTTPConfiguration::production() {
    return productionAt(TESSORY_ACCOUNT_SERVICE_ORIGIN);
}

std::optional<AccountHTTPConfiguration> AccountHTTPConfiguration::productionAt(std::string_view origin) {
    const auto parts = validOrigin(origin);
    if (!parts || !isLowerCaseHttpsOrigin(*parts)) return std::nullopt;
    return AccountHTTPConfiguration{std::string(origin), productionEnvironment()};
}

AccountHTTPConfiguration AccountHTTPConfiguration::dev2HTTPS(std::string_view origin,
                                                             const std::set<std::string>& allowedHosts) {
    const auto parts = validOrigin(origin);
    // The host must match an allowed entry exactly, and loopback names are refused even when
    // listed. The IPv6 loopback is compared with and without brackets, so either form of the
    // parsed host is caught.
    if (!parts || !isLowerCaseHttpsOrigin(*parts) || !allowedHosts.contains(*parts->host) ||
        *parts->host == "localhost" || *parts->host == "127.0.0.1" || *parts->host == "[::1]" ||
        *parts->host == "::1") {
        throw AccountError(AccountErrorCase::unavailable);
    }
    return {std::string(origin), environment()};
}

} // namespace tessory::accounthttp
