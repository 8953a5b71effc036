#pragma once
// Where the account service lives and for which environment the client
// speaks. Plain values; any thread.
//
// The production origin is a setting of the build (TESSORY_ACCOUNT_SERVICE_ORIGIN);
// a build that names none has no production configuration, and the account
// page says the service is not configured. A plain-HTTP origin exists only for
// a server on the loopback address, and only in builds that define
// TESSORY_ACCOUNT_HTTP_OWNED_LOOPBACK (the tests).

#include "TessoryUserAccounts/errors/AccountError.hpp"
#include "TessoryUserAccounts/input/AccountEnvironment.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tessory::accounthttp {

using useraccounts::AccountEnvironment;

struct AccountHTTPConfiguration {
    // Scheme, host and optional port; request paths are set on it.
    std::string origin;
    AccountEnvironment accountEnvironment;

    friend bool operator==(const AccountHTTPConfiguration&, const AccountHTTPConfiguration&) = default;

    // "production" with "tessory-user-production-v1".
    static AccountEnvironment productionEnvironment();
    // The development environment: "dev2" with "tessory-user-dev2-v1".
    static AccountEnvironment environment();

    // The build's origin with the production environment; nothing when the
    // build names no origin, or one that is not an "https" origin with a
    // lower-case host and no path, query, fragment or user.
    static std::optional<AccountHTTPConfiguration> production();
    // For a build setting's text: the same checks as production().
    static std::optional<AccountHTTPConfiguration> productionAt(std::string_view origin);

    // The development environment at an HTTPS origin the caller reviewed.
    // Throws AccountError unavailable.
    static AccountHTTPConfiguration dev2HTTPS(std::string_view origin, const std::set<std::string>& allowedHosts);

#if defined(TESSORY_ACCOUNT_HTTP_OWNED_LOOPBACK)
    // A development server at http://127.0.0.1:<port>. Throws AccountError unavailable for port 0.
    static AccountHTTPConfiguration ownedLoopback(std::uint16_t port) {
        if (port == 0) throw useraccounts::AccountError(useraccounts::AccountErrorCase::unavailable);
        return {"http://127.0.0.1:" + std::to_string(port), environment()};
    }
#endif
};

} // namespace tessory::accounthttp
