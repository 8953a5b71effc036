#pragma once
// A development ("dev2") account service on a staging host: its HTTP
// configuration and the label of the backend generation running there. Taken
// only for an origin the caller listed as reviewed, and only when that origin
// is a bare "https://" host name of the strict form; every refusal is
// AccountError(unavailable), whichever check failed. A plain value; any thread.
// Nothing in the application builds one.

#include "TessoryUserAccountHTTP/transport/AccountHTTPConfiguration.hpp"

#include <set>
#include <string>
#include <string_view>

namespace tessory::accounthttp {

class DEV2StagingConfiguration {
public:
    static constexpr std::string_view contract = "QV_USER_ACCOUNT_V1";

    DEV2StagingConfiguration(std::string_view origin, std::string_view environment, std::string_view audience,
                             std::string_view contractTag, std::string_view backendGeneration,
                             const std::set<std::string>& reviewedOrigins);

    const AccountHTTPConfiguration& http() const noexcept { return http_; }
    const std::string& backendGeneration() const noexcept { return backendGeneration_; }
    static AccountEnvironment environment() { return AccountHTTPConfiguration::environment(); }

    friend bool operator==(const DEV2StagingConfiguration&, const DEV2StagingConfiguration&) = default;

private:
    AccountHTTPConfiguration http_;
    std::string backendGeneration_;
};

} // namespace tessory::accounthttp
