#pragma once
// The two real stores of the session vault.
//
// DEV2KeychainBlobStorage keeps the blob as the data of one generic-password
// item (service, account), accessible when unlocked on this device only and
// never synchronised. load() copies it (nothing when the item does not exist);
// replace() updates it in place, or adds it when it does not exist yet; the
// item is never deleted. Any other keychain status is one error line in the
// system log (the status number only) and ProtectedVaultError(storageUnavailable).
//
// DEV2FileQuarantineStorage keeps the marker in "logout-quarantine.json" in a
// private folder: every access first proves the folder chain (real folders
// from the Application Support root down; from the private root down owned by
// the user and closed to group and others), creates what is missing 0700 and
// proves the marker a private regular file. replace() writes a new private
// temporary file ".quarantine-<UUID>", flushes it, renames it over the marker
// and flushes the folder; a failure before the rename leaves the old marker.
//
// The production naming checks the scope's process lease before every access
// (its AccountError passes through) and keeps the scope, and so the lease,
// alive. The development namings (fixed names, a staging or a fixture scope)
// have no lease.
// Neither store holds a lock; the vault serialises its calls.

#include "TessoryUserAccountStorage/scope/DevelopmentStorageScopes.hpp"
#include "TessoryUserAccountStorage/scope/StableUserAccountStorageScope.hpp"
#include "TessoryUserAccountStorage/storage/ProtectedBlobStorage.hpp"

#include "TessoryPlatform/keychain/Keychain.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tessory::useraccounts {

class DEV2KeychainBlobStorage final : public AtomicProtectedBlobStorage {
public:
    static constexpr std::string_view service = "tessory.mac.dev2.user-session.v1";
    static constexpr std::string_view account = "QV_USER_ACCOUNT_V1.dev2";

    // The development naming: the two names above and nothing else (invalidNamespace).
    DEV2KeychainBlobStorage(std::shared_ptr<platform::Keychain> keychain, std::string_view serviceName,
                            std::string_view accountName);
    // The development service with the scope's own account.
    DEV2KeychainBlobStorage(std::shared_ptr<platform::Keychain> keychain, const DEV2StagingScope& stagingScope);
    DEV2KeychainBlobStorage(std::shared_ptr<platform::Keychain> keychain, const DEV2LocalFixtureScope& fixtureScope);
    // The production naming: the scope's keychain service and session account.
    static std::shared_ptr<DEV2KeychainBlobStorage> production(const StableUserAccountStorageScope& scope,
                                                               std::shared_ptr<platform::Keychain> keychain);

    std::optional<platform::Bytes> load() override;
    void replace(platform::ByteView bytes) override;

    const std::string& keychainAccount() const noexcept { return keychainAccount_; }
    const std::optional<DEV2StagingScope>& stagingScope() const noexcept { return stagingScope_; }
    const std::optional<DEV2LocalFixtureScope>& fixtureScope() const noexcept { return fixtureScope_; }

private:
    DEV2KeychainBlobStorage(std::shared_ptr<platform::Keychain> keychain, std::string serviceName,
                            std::string accountName, std::optional<StableUserAccountStorageScope> scope);
    platform::KeychainQuery query() const;

    std::shared_ptr<platform::Keychain> keychain_;
    std::optional<DEV2LocalFixtureScope> fixtureScope_;
    std::optional<DEV2StagingScope> stagingScope_;
    std::string keychainAccount_;
    std::string keychainService_;
    std::optional<StableUserAccountStorageScope> productionScope_;
};

class DEV2FileQuarantineStorage final : public DurableQuarantineStorage {
public:
    static constexpr std::string_view fileName = "logout-quarantine.json";

    // The development naming: `directory` must be (in standardised form) the
    // root's "tessory.mac.dev2/UserSession/v1" (invalidNamespace otherwise).
    DEV2FileQuarantineStorage(const std::filesystem::path& directory,
                              const std::filesystem::path& applicationSupportRoot);
    // The scope's own folder below the root's "tessory.mac.dev2/UserSession/v1".
    DEV2FileQuarantineStorage(const DEV2StagingScope& stagingScope,
                              const std::filesystem::path& applicationSupportRoot);
    DEV2FileQuarantineStorage(const DEV2LocalFixtureScope& fixtureScope,
                              const std::filesystem::path& applicationSupportRoot);
    // The production naming: the scope's private root + "Session/v1".
    static std::shared_ptr<DEV2FileQuarantineStorage> production(const StableUserAccountStorageScope& scope);

    std::optional<platform::Bytes> load() override;
    void replace(platform::ByteView bytes) override;

    const std::filesystem::path& quarantineDirectory() const noexcept { return directory_; }
    const std::optional<DEV2StagingScope>& stagingScope() const noexcept { return stagingScope_; }
    const std::optional<DEV2LocalFixtureScope>& fixtureScope() const noexcept { return fixtureScope_; }

private:
    DEV2FileQuarantineStorage(std::filesystem::path directory, std::filesystem::path privateRoot,
                              std::filesystem::path applicationSupportRoot,
                              std::optional<StableUserAccountStorageScope> scope);
    void prepare() const;

    std::optional<DEV2LocalFixtureScope> fixtureScope_;
    std::optional<DEV2StagingScope> stagingScope_;
    std::filesystem::path directory_;
    std::filesystem::path file_;
    std::filesystem::path privateRoot_;
    std::filesystem::path applicationSupportRoot_;
    std::optional<StableUserAccountStorageScope> productionScope_;
};

} // namespace tessory::useraccounts
