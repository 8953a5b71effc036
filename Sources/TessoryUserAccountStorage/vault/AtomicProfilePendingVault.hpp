#pragma once
// The pending profile change in one keychain item per storage scope and
// device, replaced only by compare-and-swap on a random document revision.
// Every read proves the item's accessibility, the document's binding to
// scope, origin, environment, audience and device, its exact byte form and
// every member; whatever fails is storageUnavailable and the vault neither
// repairs, rewrites nor deletes such an item: what it held may still be the
// only record of a change the service committed, so only its removal outside
// the vault (the keyring's own manager) ends that state.
//
// The production keychain item is the scope's service with the account
// "QV_USER_PROFILE_V1.production.device.<device, lower case>.pending"; every
// keychain call first checks the scope's process lease. Every keychain call is
// made with user interaction off, so a locked keyring is unavailable storage,
// never an unlock prompt. No lock: the profile
// editor serialises its calls; the lease keeps other processes out.

#include "TessoryUserAccountStorage/scope/DevelopmentStorageScopes.hpp"
#include "TessoryUserAccountStorage/scope/StableUserAccountStorageScope.hpp"
#include "TessoryUserAccountStorage/storage/ProtectedBlobStorage.hpp"

#include "TessoryUserAccounts/input/AccountEnvironment.hpp"
#include "TessoryUserAccounts/service/ProfilePendingVault.hpp"

#include "TessoryPlatform/keychain/Keychain.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace tessory::useraccounts {

// The vault's keychain item. Refusals are ProfileServiceError(storageUnavailable);
// the lease's error passes through.
class ProfilePendingKeychainBlob final : public AtomicProtectedBlobStorage {
public:
    static constexpr std::size_t kLimit = 196'608;

    ProfilePendingKeychainBlob(std::shared_ptr<platform::Keychain> keychain, std::string service, std::string account,
                               std::optional<StableUserAccountStorageScope> productionScope);

    std::optional<platform::Bytes> load() override;
    void replace(platform::ByteView bytes) override;

    const std::string& service() const noexcept { return service_; }
    const std::string& account() const noexcept { return account_; }

private:
    void checkLease() const;

    std::shared_ptr<platform::Keychain> keychain_;
    std::string service_;
    std::string account_;
    std::optional<StableUserAccountStorageScope> productionScope_;
};

class AtomicProfilePendingVault final : public ProfilePendingVault {
public:
    static constexpr std::size_t kLimit = 196'608;

    static std::shared_ptr<AtomicProfilePendingVault> production(const StableUserAccountStorageScope& scope,
                                                                 const platform::Uuid& deviceID,
                                                                 std::shared_ptr<platform::Keychain> keychain);
    // The development channel's item: service "tessory.mac.dev2.user-session.v1",
    // account "QV_USER_PROFILE_V1.dev2.staging.<scope>.device.<device>.pending",
    // no lease. Only for the development build: a running bundle identifier
    // other than "tessory.mac.dev2" throws ProfileServiceError(invalidBinding).
    static std::shared_ptr<AtomicProfilePendingVault> dev2(const DEV2StagingScope& stagingScope,
                                                           const platform::Uuid& deviceID,
                                                           std::shared_ptr<platform::Keychain> keychain,
                                                           const std::optional<std::string>& runningBundleIdentifier);
    // The staging binding over storage the caller supplies (no bundle check).
    AtomicProfilePendingVault(const DEV2StagingScope& stagingScope, const platform::Uuid& deviceID,
                              std::shared_ptr<AtomicProtectedBlobStorage> blobs);

    ProfilePendingSnapshot load() override;
    ProfilePendingSnapshot replace(const ProfilePendingRecord* record, const ProfilePendingReceipt* receipt,
                                   std::optional<platform::Uuid> expectedRevision) override;

    // When the stored item fails its checks (storageUnavailable on load), an
    // empty document under a new revision replaces it and true is returned;
    // a readable item, or one that cannot be reached (the lease, the keychain
    // itself), is left alone and false returned or the error thrown.

    const std::string& scopeID() const noexcept { return scopeID_; }
    const std::string& origin() const noexcept { return origin_; }
    const AccountEnvironment& environment() const noexcept { return environment_; }
    const platform::Uuid& deviceID() const noexcept { return deviceID_; }

private:
    AtomicProfilePendingVault(std::string scopeID, std::string origin, AccountEnvironment environment,
                              platform::Uuid deviceID, std::shared_ptr<AtomicProtectedBlobStorage> blobs);
    ProfilePendingSnapshot store(const ProfilePendingRecord* record, const ProfilePendingReceipt* receipt);

    std::string scopeID_;
    std::string origin_;
    AccountEnvironment environment_;
    platform::Uuid deviceID_;
    std::shared_ptr<AtomicProtectedBlobStorage> blobs_;
};

} // namespace tessory::useraccounts
