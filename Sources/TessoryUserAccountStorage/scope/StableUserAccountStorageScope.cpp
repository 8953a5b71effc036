/*
 * Checks the running build, origin and environment against the placement and the production
 * constants, then derives the storage names and takes the process lease. The public constructor
 * and development() both end in the private constructor and differ only in the bundle and
 * namespace they pass. Every name is set before the lease, whose construction is the first step
 * here that touches the disk. If the lease throws, no scope exists.
 */
#include "TessoryUserAccountStorage/scope/StableUserAccountStorageScope.hpp"

#include "TessoryUserAccountStorage/scope/TrustedFolderChain.hpp"
#include "TessoryUserAccountStorage/records/ProtectedVaultError.hpp"

namespace tessory::useraccounts {

bool isPlainHttpsOrigin(std::string_view origin) noexcept {
    constexpr std::string_view scheme = "https://";
    if (!origin.starts_with(scheme)) return false;
    const auto host = origin.substr(scheme.size());
    return !host.empty() && host.find_first_of("/:?#@[]\\ ") == std::string_view::npos;
}

StableUserAccountStorageScope::StableUserAccountStorageScope(const std::string& origin,
                                                             const AccountEnvironment& environment,
                                                             const UserAccountStoragePlacement& placement)
    : StableUserAccountStorageScope(origin, environment, placement, bundleIdentifier, "production") {}

StableUserAccountStorageScope StableUserAccountStorageScope::development(const std::string& origin,
                                                                         const AccountEnvironment& environment,
                                                                         const UserAccountStoragePlacement& placement) {
    return StableUserAccountStorageScope(origin, environment, placement, "tessory.mac", "development");
}

StableUserAccountStorageScope::StableUserAccountStorageScope(const std::string& origin,
                                                             const AccountEnvironment& environment,
                                                             const UserAccountStoragePlacement& placement,
                                                             std::string_view bundle, std::string_view nameSpace) {
    const auto production = AccountEnvironment::production();
    // An absent running bundle identifier compares unequal to every string and is refused. The
    // development build is held to the production environment as well; only its bundle differs.
    if (placement.runningBundleIdentifier != std::string(bundle) || !isPlainHttpsOrigin(placement.productionOrigin) ||
        origin != placement.productionOrigin || environment.name != production.name ||
        environment.audience != production.audience) {
        throw ProtectedVaultError(ProtectedVaultErrorCase::invalidNamespace);
    }
    environment_ = environment;
    origin_ = origin;
    const std::string space(nameSpace);
    // For the development build these become "QV_USER_ACCOUNT_V1.development.v1",
    // "tessory.mac.user-session.v1" and "QV_USER_ACCOUNT_V1.development". They name stored data,
    // so a changed spelling would no longer find what was saved under the old one.
    identifier_ = "QV_USER_ACCOUNT_V1." + space + ".v1";
    keychainService_ = std::string(bundle) + ".user-session.v1";
    sessionAccount_ = "QV_USER_ACCOUNT_V1." + space;
    deviceIDPreferenceKey_ = "userAccountDeviceID.v1." + space;
    applicationSupportRoot_ = detail::folderPath(placement.applicationSupportRoot);
    privateRoot_ = applicationSupportRoot_ / (std::string(bundle) + ".UserAccounts");
    lease_ = std::make_shared<const UserAccountProcessLease>(privateRoot_, applicationSupportRoot_);
}

} // namespace tessory::useraccounts
