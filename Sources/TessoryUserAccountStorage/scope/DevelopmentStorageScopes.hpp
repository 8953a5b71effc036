#pragma once
// The development channel's storage scopes, one per backend it may talk to:
// a local test backend on the loopback address (named by a fixture identifier
// and the backend's digest) and a staging backend over HTTPS. Each derives a
// 64-digit identifier from what it names, so every backend gets its own
// keychain account, device preference and quarantine folder. Construction
// refuses anything else with ProtectedVaultError(invalidNamespace). Plain
// values; no caller in the shipped application.

#include "TessoryUserAccountStorage/model/AccountModel.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace tessory::useraccounts {

class DEV2LocalFixtureScope {
public:
    static constexpr std::string_view keychainService = "tessory.mac.dev2.user-session.v1";

    // The origin is exactly "http://127.0.0.1:<port>" (port 1 to 65535 in
    // plain decimal); the digest 64 lower-case hexadecimal digits.
    DEV2LocalFixtureScope(const Uuid& fixtureID, const std::string& origin, const std::string& backendSHA256);

    const Uuid& fixtureID() const noexcept { return fixtureID_; }
    const std::string& origin() const noexcept { return origin_; }
    const std::string& backendSHA256() const noexcept { return backendSHA256_; }
    const std::string& identifier() const noexcept { return identifier_; }
    std::string keychainAccount() const { return "QV_USER_ACCOUNT_V1.dev2.fixture." + identifier_; }
    std::string deviceIDPreferenceKey() const { return "userAccountDeviceID.v1.fixture." + identifier_; }
    std::filesystem::path quarantineDirectory(const std::filesystem::path& applicationSupportRoot) const {
        return applicationSupportRoot / "tessory.mac.dev2/UserSession/v1/fixtures" / identifier_;
    }

    friend bool operator==(const DEV2LocalFixtureScope&, const DEV2LocalFixtureScope&) = default;

private:
    Uuid fixtureID_;
    std::string origin_;
    std::string backendSHA256_;
    std::string identifier_;
};

class DEV2StagingScope {
public:
    // The development environment and an "https://<host>" origin of a real
    // lower-case DNS name (no port, path, user or trailing slash; no loopback
    // name; not only digits and dots).
    DEV2StagingScope(const std::string& origin, const AccountEnvironment& environment);

    const std::string& origin() const noexcept { return origin_; }
    const AccountEnvironment& environment() const noexcept { return environment_; }
    const std::string& identifier() const noexcept { return identifier_; }
    std::string keychainAccount() const { return "QV_USER_ACCOUNT_V1.dev2.staging." + identifier_; }
    std::string deviceIDPreferenceKey() const { return "userAccountDeviceID.v1.staging." + identifier_; }
    std::filesystem::path quarantineDirectory(const std::filesystem::path& applicationSupportRoot) const {
        return applicationSupportRoot / "tessory.mac.dev2/UserSession/v1/staging" / identifier_;
    }

    friend bool operator==(const DEV2StagingScope&, const DEV2StagingScope&) = default;

private:
    std::string origin_;
    AccountEnvironment environment_;
    std::string identifier_;
};

} // namespace tessory::useraccounts
