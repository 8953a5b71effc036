#pragma once
// The issuer of external configuration leases, and the lease values it would
// hand out. This system supports no external configuration location, so
// activation and leasing always refuse with unsupportedLocation and change
// nothing; what stays live is the authority's epoch, which advances with every
// revocation or loss of availability, so a lease identity taken before such a
// transition differs from one taken after it. Nothing is stored on disk.
//
// Thread-safety: an authority may be shared between threads; every read and
// transition takes its lock. Leases and identities are plain values; a lease's
// check may be called from any thread.

#include "TessoryAppStorageRuntime/codexhome/DesktopExternalConfigurationLocator.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>

namespace tessory::storage {

struct DesktopExternalConfigurationLeaseIdentity {
    platform::Uuid authorityID;
    std::uint64_t epoch = 0;

    bool operator==(const DesktopExternalConfigurationLeaseIdentity&) const = default;
};

struct DesktopExternalConfigurationLease {
    DesktopExternalConfigurationLocator locator;
    DesktopExternalConfigurationLeaseIdentity identity;
    // Throws when the leased location no longer holds.
    std::function<void()> check;

    std::string description() const { return "DesktopExternalConfigurationLease(redacted)"; }
};

std::ostream& operator<<(std::ostream& stream, const DesktopExternalConfigurationLease& lease);

class DesktopExternalConfigurationProviding {
public:
    virtual ~DesktopExternalConfigurationProviding() = default;
    virtual DesktopExternalConfigurationLease currentLease() = 0;
};

class DesktopExternalConfigurationAuthority final : public DesktopExternalConfigurationProviding {
public:
    DesktopExternalConfigurationAuthority();

    const platform::Uuid& authorityID() const noexcept { return authorityID_; }
    std::uint64_t epoch() const;

    // Always unsupportedLocation; nothing changes and no file is opened.
    void activate(const DesktopExternalConfigurationLocator& locator, const std::filesystem::path& loginRoot,
                  const std::filesystem::path& userHome, std::uint64_t expectingEpoch);
    DesktopExternalConfigurationLease currentLease() override;

    // Advance the epoch (it stays at the largest value once there), drop the
    // active locator, and mark the authorization available or unavailable.
    void revoke();
    void markUnavailable();

private:
    void advance(bool unavailable);

    mutable std::mutex lock_;
    const platform::Uuid authorityID_;
    std::uint64_t generation_ = 0;
    std::optional<DesktopExternalConfigurationLocator> active_;
    bool unavailable_ = false;
};

} // namespace tessory::storage
