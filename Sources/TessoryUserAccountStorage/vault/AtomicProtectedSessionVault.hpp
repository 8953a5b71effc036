#pragma once
// The signed-in state of the application's own account: the session, the
// sign-in in progress, the sessions still to be revoked and the cancelled
// sign-ins, in one keychain blob, fenced by a durable quarantine marker.
//
// Every change that replaces or drops the active session raises the marker
// before it writes the blob and lowers it once the blob write succeeded.
// While the marker is raised, whatever the blob holds counts as abandoned:
// reads and most changes first move its active session to the revocation
// queue and cancel (or freeze as revoke-only) its sign-in, and the operations
// that test a stored session refuse. So a session never outlives a logout, a
// replacement or a profile fence that did not finish, unless the vault reports
// durableFenceUnavailable; at worst it is revoked and the user signs in again.
// A session replaced by another one is queued for revocation, never dropped.
//
// Nothing is cached: each operation reads the marker, then the blob. Errors
// are not translated: ProtectedVaultError, AccountError (invalidSession from
// the session checks and the stored records; busy or storageUnavailable from
// the process lease) or a platform file error of the marker's folder.
// resetUnreadableStorage() is the way out of a stored document that can no
// longer be read. No lock: the one caller (the account controller) serialises
// the calls; the production stores keep other processes out by the lease.

#include "TessoryUserAccountStorage/model/AccountModel.hpp"
#include "TessoryUserAccountStorage/scope/DevelopmentStorageScopes.hpp"
#include "TessoryUserAccountStorage/scope/StableUserAccountStorageScope.hpp"
#include "TessoryUserAccountStorage/storage/ProtectedBlobStorage.hpp"
#include "TessoryUserAccountStorage/records/SessionVaultRecords.hpp"

#include "TessoryPlatform/keychain/Keychain.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

namespace tessory::useraccounts {

class AtomicProtectedSessionVault final : public ProfileSessionVault {
public:
    // The development environment: "dev2", "tessory-user-dev2-v1".
    static AccountEnvironment developmentEnvironment() { return AccountEnvironment::dev2(); }

    // The production stores of the scope: its keychain item (reached through
    // `keychain` without ever prompting) and its quarantine folder. Never throws.
    static std::shared_ptr<AtomicProtectedSessionVault> production(const StableUserAccountStorageScope& scope,
                                                                   std::shared_ptr<platform::Keychain> keychain);
    // The development stores with their fixed names; throws what they throw (invalidNamespace).
    static std::shared_ptr<AtomicProtectedSessionVault> dev2(const std::filesystem::path& quarantineDirectory,
                                                             const std::filesystem::path& applicationSupportRoot,
                                                             std::shared_ptr<platform::Keychain> keychain);
    // The stores of a staging or fixture scope (the scope's environment, or the
    // development one for a fixture). Never throw.
    static std::shared_ptr<AtomicProtectedSessionVault> dev2(const DEV2StagingScope& stagingScope,
                                                             const std::filesystem::path& applicationSupportRoot,
                                                             std::shared_ptr<platform::Keychain> keychain);
    static std::shared_ptr<AtomicProtectedSessionVault> dev2(const DEV2LocalFixtureScope& fixtureScope,
                                                             const std::filesystem::path& applicationSupportRoot,
                                                             std::shared_ptr<platform::Keychain> keychain);
    // Any two stores, for the development environment only (invalidEnvironment otherwise).
    AtomicProtectedSessionVault(const AccountEnvironment& environment,
                                std::shared_ptr<AtomicProtectedBlobStorage> blobs,
                                std::shared_ptr<DurableQuarantineStorage> fences);

    const AccountEnvironment& environment() const noexcept { return environment_; }
    const std::optional<DEV2LocalFixtureScope>& fixtureScope() const noexcept { return fixtureScope_; }
    const std::optional<DEV2StagingScope>& stagingScope() const noexcept { return stagingScope_; }

    ProtectedVaultContents read() override;
    void saveSession(const ProtectedSession& session) override;
    ProtectedSession updateSessionActivity(const ProtectedSession& expectedSession,
                                           const SessionActivity& activity) override;
    void saveLogin(const ProtectedLoginContext& login) override;
    void clearLogin() override;
    void fenceLogout(const std::optional<PendingRevocation>& revocation) override;
    void enqueueRevocation(const PendingRevocation& revocation) override;
    void removeRevocation(Uuid id) override;
    Uuid profileSessionInstanceID(const ProtectedSession& expectedSession) override;
    bool fenceProfileSession(Uuid expectedInstanceID) override;

    // The user's way out of stored documents that can no longer be read (a
    // damaged or foreign blob, a damaged marker), which would otherwise refuse
    // every sign-in for good. A damaged marker is replaced by a raised one (so
    // a readable blob's session is still revoked); a damaged blob by the empty
    // one (its sessions cannot be read, so cannot be revoked). Readable
    // documents are left alone; errors of the stores themselves pass through.
    // Returns whether anything was reset.
    bool resetUnreadableStorage();

private:
    struct Unchecked {};
    AtomicProtectedSessionVault(Unchecked, AccountEnvironment environment,
                                std::shared_ptr<AtomicProtectedBlobStorage> blobs,
                                std::shared_ptr<DurableQuarantineStorage> fences);

    records::Marker readMarker();
    records::Blob readBlob();
    // Reads both, merges the cancelled sets, drops a cancelled sign-in and,
    // while the marker is raised, quarantines the blob in memory.
    std::pair<records::Marker, records::Blob> preamble();
    void writeMarker(bool quarantined, const std::set<Uuid>& cancelled);
    void writeBlob(const records::Blob& blob);
    void requireEnvironment(const AccountEnvironment& environment) const;

    AccountEnvironment environment_;
    std::shared_ptr<AtomicProtectedBlobStorage> blobs_;
    std::shared_ptr<DurableQuarantineStorage> fences_;
    std::optional<DEV2LocalFixtureScope> fixtureScope_;
    std::optional<DEV2StagingScope> stagingScope_;
};

} // namespace tessory::useraccounts
