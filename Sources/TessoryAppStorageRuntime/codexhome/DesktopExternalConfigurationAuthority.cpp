/*
 * Keeps a counter that moves forward on each revocation or loss of availability, while activating
 * and leasing throw without touching it. Both transitions go through one step, which changes the
 * counter, the active locator and the availability flag under a single lock.
 */
#include "TessoryAppStorageRuntime/codexhome/DesktopExternalConfigurationAuthority.hpp"

#include "TessoryAppStorageRuntime/codexhome/DesktopExternalConfigurationError.hpp"

#include <limits>

namespace tessory::storage {

std::ostream& operator<<(std::ostream& stream, const DesktopExternalConfigurationLease& lease) {
    return stream << lease.description();
}

// The identifier stays fixed for the object's life, so equal epochs of two authorities still give
// different lease identities.
DesktopExternalConfigurationAuthority::DesktopExternalConfigurationAuthority()
    : authorityID_(platform::Uuid::random()) {}

std::uint64_t DesktopExternalConfigurationAuthority::epoch() const {
    std::lock_guard guard(lock_);
    return generation_;
}

void DesktopExternalConfigurationAuthority::activate(const DesktopExternalConfigurationLocator&,
                                                     const std::filesystem::path&, const std::filesystem::path&,
                                                     std::uint64_t) {
    throw DesktopExternalConfigurationError(DesktopExternalConfigurationError::Case::unsupportedLocation);
}

DesktopExternalConfigurationLease DesktopExternalConfigurationAuthority::currentLease() {
    throw DesktopExternalConfigurationError(DesktopExternalConfigurationError::Case::unsupportedLocation);
}

void DesktopExternalConfigurationAuthority::revoke() { advance(false); }

void DesktopExternalConfigurationAuthority::markUnavailable() { advance(true); }

void DesktopExternalConfigurationAuthority::advance(bool unavailable) {
    std::lock_guard guard(lock_);
    // Saturates rather than wraps: returning to 0 would let an identity from an early epoch
    // compare equal again.
    if (generation_ != std::numeric_limits<std::uint64_t>::max()) ++generation_;
    active_.reset();
    unavailable_ = unavailable;
}

} // namespace tessory::storage
