/*
 * Works out where sharing rows live and whether a caller may reach them. A scope hashes its label,
 * staging origin, environment, actor and device into an identifier; an address builds the keychain
 * account from that, while a fixed table gives the service and size limits of the domain. A fence
 * stamps each permit with its current epoch and scope, and validate later compares both with its
 * own state, so authorize has to come first and an invalidate in between voids the permit.
 */
#include "TessoryUserAccountStorage/sharing/SharingStorage.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"

#include <ostream>

namespace tessory::useraccounts {
namespace {

// Each component goes in behind its own length, so neighbours can't run together: "ab" then "c"
// and "a" then "bc" give different frames. The 4096 limit also keeps the cast to 32 bits lossless.
void appendComponent(platform::Bytes& frame, std::string_view component) {
    if (component.size() > 4096) throw SharingStorageError(SharingStorageErrorCase::invalidScope);
    const auto length = static_cast<std::uint32_t>(component.size());
    // Most significant byte first: a length of 300 becomes 00 00 01 2C.
    for (int shift = 24; shift >= 0; shift -= 8) frame.push_back(static_cast<std::uint8_t>(length >> shift));
    frame.insert(frame.end(), component.begin(), component.end());
}

} // namespace

SharingStorageDomainLimits limitsOf(SharingStorageDomain domain) noexcept {
    using Domain = SharingStorageDomain;
    constexpr std::string_view grants = "tessory.mac.dev2.sharing-grant.v1";
    switch (domain) {
    case Domain::deviceKeys: return {"tessory.mac.dev2.sharing-device.v1", 1, 16'384, 65'536};
    case Domain::owned: return {"tessory.mac.dev2.chatgpt-owned.v2", 128, 65'536, 8'388'608};
    case Domain::ownedImport: return {"tessory.mac.dev2.chatgpt-owned-import.v2", 32, 262'144, 8'388'608};
    case Domain::ownedDeletion: return {"tessory.mac.dev2.chatgpt-owned-deletion.v2", 32, 524'288, 16'777'216};
    case Domain::sharedGrant: return {grants, 1, 131'072, 262'144};
    case Domain::sharedMetadata: return {grants, 128, 65'536, 8'388'608};
    case Domain::sharingOperations: return {grants, 160, 131'072, 8'388'608};
    case Domain::ownedSharingLinks: return {grants, 512, 32'768, 8'388'608};
    }
    // Reached only by a value outside the enum; its zero limits leave no room for rows or bytes.
    return {grants, 0, 0, 0};
}

SharingStorageScope::SharingStorageScope(DEV2StagingScope staging, Uuid actorUserID, Uuid deviceID)
    : staging_(std::move(staging)), actorUserID_(actorUserID), deviceID_(deviceID) {
    // The label and the order of these appends fix the identifier and so the keychain account;
    // changing either would leave rows already stored under an account that is no longer computed.
    platform::Bytes frame = platform::toBytes(kLabel);
    frame.push_back('\n');
    appendComponent(frame, staging_.origin());
    appendComponent(frame, staging_.environment().name);
    appendComponent(frame, staging_.environment().audience);
    appendComponent(frame, actorUserID_.lowercaseString());
    appendComponent(frame, deviceID_.lowercaseString());
    identifier_ = platform::sha256Hex(frame);
}

SharingStorageAddress::SharingStorageAddress(const SharingStorageScope& scope, SharingStorageDomain domain,
                                             const std::optional<Uuid>& grantPartition)
    : domain(domain), account(scope.keychainAccount()) {
    // These two domains have one account per scope; a grant partition passed for them is ignored.
    if (domain == SharingStorageDomain::sharingOperations) {
        account += ".operations";
    } else if (domain == SharingStorageDomain::ownedSharingLinks) {
        account += ".source-links";
    } else if (grantPartition) {
        account += ".grant." + grantPartition->lowercaseString();
    }
}

std::ostream& operator<<(std::ostream& stream, const SharingStorageRow&) {
    return stream << SharingStorageRow::description();
}
std::ostream& operator<<(std::ostream& stream, const SharingStorageSnapshot&) {
    return stream << SharingStorageSnapshot::description();
}
std::ostream& operator<<(std::ostream& stream, const SharingStorageRawValue&) {
    return stream << SharingStorageRawValue::description();
}
std::ostream& operator<<(std::ostream& stream, const SharingStoragePermit&) {
    return stream << SharingStoragePermit::description();
}

SharingStorageSessionFence::SharingStorageSessionFence(Predicate isCurrent)
    : isCurrent_(std::move(isCurrent)), epoch_(Uuid::random()) {}

std::shared_ptr<SharingStorageSessionFence> SharingStorageSessionFence::make(Predicate isCurrent) {
    return std::shared_ptr<SharingStorageSessionFence>(new SharingStorageSessionFence(std::move(isCurrent)));
}

void SharingStorageSessionFence::invalidate() { epoch_ = Uuid::random(); }

SharingStoragePermit SharingStorageSessionFence::authorize(const SharingStorageScope& scope) const {
    if (!isCurrent_(scope)) throw SharingStorageError(SharingStorageErrorCase::unauthorized);
    return SharingStoragePermit(weak_from_this(), epoch_, scope);
}

void SharingStorageSessionFence::validate(const SharingStoragePermit& permit, const SharingStorageScope& scope) const {
    // Locking gives null once the issuing fence is gone, and null never equals this. The predicate
    // comes last, so it is asked only about a permit that passed the other checks.
    const auto issuer = permit.issuer_.lock();
    if (issuer.get() != this || permit.epoch_ != epoch_ || !(permit.scope_ == scope) || !isCurrent_(scope)) {
        throw SharingStorageError(SharingStorageErrorCase::unauthorized);
    }
}

} // namespace tessory::useraccounts
