#pragma once
// The names of the released application's account storage, and the gate that
// refuses to run it against another origin, environment or build.
//
// Built from the account-service origin and environment the HTTP
// configuration uses, checked against the production constants; the
// placement says which build is running, which origin is production (the
// same build setting the HTTP configuration carries; empty when none is set,
// and then every scope is refused) and where the prepared Application
// Support root is ($XDG_DATA_HOME, standing in for the user's Application
// Support folder). A scope that passes takes the process lease in its private
// folder; copies share that one lease, which lives as long as the last copy.
//
// Errors: ProtectedVaultError(invalidNamespace) for every refused name,
// before anything is created on disk; the lease's errors pass through.

#include "TessoryUserAccountStorage/model/AccountModel.hpp"
#include "TessoryUserAccountStorage/scope/UserAccountProcessLease.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tessory::useraccounts {

struct UserAccountStoragePlacement {
    std::optional<std::string> runningBundleIdentifier;
    std::string productionOrigin;
    std::filesystem::path applicationSupportRoot;
};

class StableUserAccountStorageScope {
public:
    static constexpr std::string_view bundleIdentifier = "tessory.mac.stable";

    // The released application: "tessory.mac.stable", namespace "production".
    StableUserAccountStorageScope(const std::string& origin, const AccountEnvironment& environment,
                                  const UserAccountStoragePlacement& placement);
    // The development build of the same application: "tessory.mac", namespace "development".
    static StableUserAccountStorageScope development(const std::string& origin, const AccountEnvironment& environment,
                                                     const UserAccountStoragePlacement& placement);

    const AccountEnvironment& environment() const noexcept { return environment_; }
    const std::string& origin() const noexcept { return origin_; }
    const std::string& identifier() const noexcept { return identifier_; }
    const std::string& keychainService() const noexcept { return keychainService_; }
    const std::string& sessionAccount() const noexcept { return sessionAccount_; }
    const std::string& deviceIDPreferenceKey() const noexcept { return deviceIDPreferenceKey_; }
    const std::filesystem::path& privateRoot() const noexcept { return privateRoot_; }
    const std::filesystem::path& applicationSupportRoot() const noexcept { return applicationSupportRoot_; }
    const UserAccountProcessLease& lease() const noexcept { return *lease_; }

private:
    StableUserAccountStorageScope(const std::string& origin, const AccountEnvironment& environment,
                                  const UserAccountStoragePlacement& placement, std::string_view bundle,
                                  std::string_view nameSpace);

    AccountEnvironment environment_;
    std::string origin_;
    std::string identifier_;
    std::string keychainService_;
    std::string sessionAccount_;
    std::string deviceIDPreferenceKey_;
    std::filesystem::path privateRoot_;
    std::filesystem::path applicationSupportRoot_;
    std::shared_ptr<const UserAccountProcessLease> lease_;
};

// Whether the text is an "https" origin with a host and no port, path, query,
// user or trailing slash (the form the production origin must have).
bool isPlainHttpsOrigin(std::string_view origin) noexcept;

} // namespace tessory::useraccounts
