#pragma once
// Shared fixtures of the account storage tests: a prepared Application
// Support root in a temporary folder, the placement of the released build,
// and sessions and sign-ins of the two environments.

#include "TessoryUserAccountStorage/model/AccountModel.hpp"
#include "TessoryUserAccountStorage/scope/StableUserAccountStorageScope.hpp"

#include "TestSupport/TemporaryDirectory.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace tessory::useraccounts::testing {

inline constexpr const char* kProductionOrigin = "https://accounts.tessory.test";

// A root below a temporary folder, made 0700 as the platform prepares it.
class StorageRoot {
public:
    explicit StorageRoot(tessory::testing::Backing backing = tessory::testing::Backing::temporary)
        : directory_("tessory-account-storage", backing) {
        std::filesystem::create_directories(root());
        ::chmod(root().c_str(), 0700);
    }
    std::filesystem::path root() const { return directory_.path() / "home/.local/share"; }
    const std::filesystem::path& base() const { return directory_.path(); }

    UserAccountStoragePlacement placement(std::optional<std::string> bundle = "tessory.mac.stable") const {
        return {.runningBundleIdentifier = std::move(bundle),
                .productionOrigin = kProductionOrigin,
                .applicationSupportRoot = root()};
    }
    StableUserAccountStorageScope scope() const {
        return StableUserAccountStorageScope(kProductionOrigin, AccountEnvironment::production(), placement());
    }

private:
    tessory::testing::TemporaryDirectory directory_;
};

// 2001-01-01 plus the given seconds.
inline SwiftDate at(double seconds) { return SwiftDate{seconds}; }

// A session of `environment` whose expiries lie far in the future.
inline ProtectedSession sessionOf(const std::string& credential,
                                  const AccountEnvironment& environment = AccountEnvironment::dev2(),
                                  double absolute = 900'000'000.0, double idle = 800'000'000.0) {
    return {.credential = OpaqueCredential(credential),
            .environment = environment,
            .absoluteExpiresAt = at(absolute),
            .idleExpiresAt = at(idle)};
}

inline ProtectedLoginContext loginOf(const Uuid& start, std::optional<Uuid> verification = std::nullopt,
                                     const AccountEnvironment& environment = AccountEnvironment::dev2()) {
    return ProtectedLoginContext("someone@example.com", "Desk", environment, Uuid::random(), false, start,
                                 FlowVerifier(), std::nullopt, verification);
}

inline std::string credentialOf(const ProtectedSession& session) {
    return session.credential.withValue([](std::string_view value) { return std::string(value); });
}

inline unsigned modeOf(const std::filesystem::path& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status.st_mode & 07777;
}

} // namespace tessory::useraccounts::testing
