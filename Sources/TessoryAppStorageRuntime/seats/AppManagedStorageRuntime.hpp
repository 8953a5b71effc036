#pragma once
// The application-managed storage root of one build channel:
//
//   <Application Support>/<channel label>/Storage/v1
//
// where the record store and the writer-lease coordinator of the root keep
// their files. The layout derives the paths (touching nothing); preparation
// checks the container and creates or narrows the three managed directories
// (see ManagedPrivateDirectories.hpp); an operation authorization, derived
// from a granted storage consent, serves exactly one purpose on one root until
// its expiry; activation validates it, prepares the layout and opens a session.
//
// Layouts, runtimes, authorizations and sessions are immutable values; copies
// of a session share one store and one coordinator, which are thread-safe.
// Activation writes nothing but the three directories and their modes.
// Descriptions never show a path or an identifier.

#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryAppBoundary/identity/TessoryIdentityChannel.hpp"
#include "TessoryFoundation/store/FileLockStoreCoordinator.hpp"
#include "TessoryFoundation/store/LocalFilePersistenceStore.hpp"
#include "TessoryFoundation/consent/StorageConsentRequest.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

namespace tessory::storage {

enum class AppManagedStorageRuntimeErrorCase {
    ioFailure,
    invalidContainer,
    containerUnavailable,
    pathEscapesContainer,
    symbolicLinkRejected,
    invalidAuthorization,
    expiredAuthorization,
};

} // namespace tessory::storage

template <>
struct tessory::platform::RawValueTable<tessory::storage::AppManagedStorageRuntimeErrorCase> {
    static constexpr std::array<std::pair<storage::AppManagedStorageRuntimeErrorCase, std::string_view>, 7> entries{{
        {storage::AppManagedStorageRuntimeErrorCase::ioFailure, "ioFailure"},
        {storage::AppManagedStorageRuntimeErrorCase::invalidContainer, "invalidContainer"},
        {storage::AppManagedStorageRuntimeErrorCase::containerUnavailable, "containerUnavailable"},
        {storage::AppManagedStorageRuntimeErrorCase::pathEscapesContainer, "pathEscapesContainer"},
        {storage::AppManagedStorageRuntimeErrorCase::symbolicLinkRejected, "symbolicLinkRejected"},
        {storage::AppManagedStorageRuntimeErrorCase::invalidAuthorization, "invalidAuthorization"},
        {storage::AppManagedStorageRuntimeErrorCase::expiredAuthorization, "expiredAuthorization"},
    }};
};

namespace tessory::storage {

class AppManagedStorageRuntimeError : public platform::CaseError<AppManagedStorageRuntimeErrorCase> {
public:
    explicit AppManagedStorageRuntimeError(Case errorCase, std::int32_t code = 0) noexcept
        : CaseError(errorCase), code_(code) {}
    static AppManagedStorageRuntimeError ioFailure(std::int32_t code) noexcept {
        return AppManagedStorageRuntimeError(Case::ioFailure, code);
    }
    // ioFailure: the POSIX error number.
    std::int32_t code() const noexcept { return code_; }
    const char* what() const noexcept override;

    friend bool operator==(const AppManagedStorageRuntimeError& left,
                           const AppManagedStorageRuntimeError& right) noexcept {
        return left.errorCase() == right.errorCase() && left.code_ == right.code_;
    }

private:
    std::int32_t code_;
};

// The channel word as root identifiers and descriptions use it.
std::string storageChannelWord(boundary::TessoryIdentityChannel channel);

class AppManagedStorageLayout {
public:
    // Throws invalidContainer for a relative container, pathEscapesContainer
    // when a derived directory leaves it. Touches no file.
    AppManagedStorageLayout(const std::filesystem::path& applicationSupportContainerURL,
                            boundary::TessoryIdentityChannel channel);

    // Checks the container and creates or validates the product, storage and
    // runtime root directories. Throws AppManagedStorageRuntimeError.
    void prepare() const;

    const foundation::StorageRootReference& rootReference() const noexcept { return rootReference_; }
    boundary::TessoryIdentityChannel channel() const noexcept { return channel_; }
    const std::filesystem::path& applicationSupportContainerURL() const noexcept { return container_; }
    const std::filesystem::path& productDirectoryURL() const noexcept { return productDirectory_; }
    const std::filesystem::path& storageDirectoryURL() const noexcept { return storageDirectory_; }
    const std::filesystem::path& runtimeRootURL() const noexcept { return runtimeRoot_; }

    // The channel's root reference: "app-managed-<word>-storage-v1", app-managed, no project.
    static foundation::StorageRootReference rootReference(boundary::TessoryIdentityChannel channel);

    std::string description() const;

private:
    foundation::StorageRootReference rootReference_;
    boundary::TessoryIdentityChannel channel_;
    std::filesystem::path container_;
    std::filesystem::path productDirectory_;
    std::filesystem::path storageDirectory_;
    std::filesystem::path runtimeRoot_;
};

// One purpose on one app-managed root, from a granted consent; no stored form.
class AppManagedStorageOperationAuthorization {
public:
    // Throws invalidAuthorization (another ownership or a project, a receipt
    // of another request or root, not granted, decided before the request or
    // after observedAt), then expiredAuthorization at or after the request's expiry.
    AppManagedStorageOperationAuthorization(const foundation::StorageConsentRequest& request,
                                            const foundation::StorageConsentReceipt& receipt,
                                            foundation::FoundationDate observedAt);

    // Throws invalidAuthorization for another purpose or root, or a decision
    // after `at`; then expiredAuthorization at or after expiresAt.
    void validate(foundation::StorageConsentPurpose purpose,
                  const foundation::DomainID<foundation::StorageRootReferenceDomain>& rootReferenceID,
                  foundation::FoundationDate at) const;

    const foundation::DomainID<foundation::StorageRootReferenceDomain>& rootReferenceID() const noexcept {
        return rootReferenceID_;
    }
    foundation::StorageConsentPurpose purpose() const noexcept { return purpose_; }
    foundation::FoundationDate decidedAt() const noexcept { return decidedAt_; }
    const std::optional<foundation::FoundationDate>& expiresAt() const noexcept { return expiresAt_; }

    friend bool operator==(const AppManagedStorageOperationAuthorization&,
                           const AppManagedStorageOperationAuthorization&) = default;

private:
    foundation::DomainID<foundation::StorageRootReferenceDomain> rootReferenceID_;
    foundation::StorageConsentPurpose purpose_;
    foundation::FoundationDate decidedAt_;
    std::optional<foundation::FoundationDate> expiresAt_;
};

// Takes a writer lease on a root through its coordinator; a read permit in
// answer is refused with StoreCoordinationError::wrongLease.
std::pair<foundation::StoreWriterLease, foundation::StoreWriteAuthorization>
acquireStoreWriter(foundation::FileLockStoreCoordinator& coordinator,
                   const foundation::DomainID<foundation::StorageRootReferenceDomain>& rootReferenceID,
                   const foundation::DomainID<foundation::StoreLeaseDomain>& leaseID,
                   const foundation::DomainID<foundation::StoreOwnerDomain>& ownerID, foundation::FoundationDate at,
                   foundation::FoundationSeconds duration);

class AppManagedStorageSession {
public:
    const foundation::StorageRootReference& rootReference() const noexcept { return rootReference_; }
    foundation::LocalFilePersistenceStore& store() const noexcept { return *store_; }
    foundation::FileLockStoreCoordinator& coordinator() const noexcept { return *coordinator_; }

    // Store and coordinator errors pass unchanged.
    std::pair<foundation::StoreWriterLease, foundation::StoreWriteAuthorization>
    acquireWriter(const foundation::DomainID<foundation::StoreLeaseDomain>& leaseID,
                  const foundation::DomainID<foundation::StoreOwnerDomain>& ownerID, foundation::FoundationDate at,
                  foundation::FoundationSeconds duration) const {
        return acquireStoreWriter(*coordinator_, rootReference_.id(), leaseID, ownerID, at, duration);
    }

    // Each write first validates the operation authorization for its purpose
    // (writeRecords, migrateRecords, recoverBackup) on this root at `at`.
    template <class Payload>
    void save(const foundation::PersistenceEnvelope<Payload>& envelope, std::optional<std::uint64_t> expectedRevision,
              const AppManagedStorageOperationAuthorization& operationAuthorization,
              const foundation::StoreWriteAuthorization& writeAuthorization, foundation::FoundationDate at) const {
        operationAuthorization.validate(foundation::StorageConsentPurpose::writeRecords, rootReference_.id(), at);
        store_->saveAuthorized(envelope, expectedRevision, writeAuthorization, *coordinator_, at);
    }

    template <class Payload>
    void commitMigration(const foundation::PersistenceMigrationResult<Payload>& result,
                         const AppManagedStorageOperationAuthorization& operationAuthorization,
                         const foundation::StoreWriteAuthorization& writeAuthorization,
                         foundation::FoundationDate at) const {
        operationAuthorization.validate(foundation::StorageConsentPurpose::migrateRecords, rootReference_.id(), at);
        store_->commitMigrationAuthorized(result, writeAuthorization, *coordinator_, at);
    }

    template <class Payload>
    foundation::PersistenceEnvelope<Payload>
    recoverFromBackup(const foundation::DomainID<foundation::RecordDomain>& recordID,
                      const AppManagedStorageOperationAuthorization& operationAuthorization,
                      const foundation::StoreWriteAuthorization& writeAuthorization, foundation::FoundationDate at,
                      const std::function<void(const Payload&)>& validatePayload) const {
        operationAuthorization.validate(foundation::StorageConsentPurpose::recoverBackup, rootReference_.id(), at);
        return store_->recoverFromBackupAuthorized<Payload>(recordID, writeAuthorization, *coordinator_, at,
                                                            validatePayload);
    }

    std::string description() const { return "AppManagedStorageSession(root: opaque)"; }

private:
    friend class AppManagedStorageRuntime;
    AppManagedStorageSession(foundation::StorageRootReference rootReference,
                             std::shared_ptr<foundation::LocalFilePersistenceStore> store,
                             std::shared_ptr<foundation::FileLockStoreCoordinator> coordinator)
        : rootReference_(std::move(rootReference)), store_(std::move(store)), coordinator_(std::move(coordinator)) {}

    foundation::StorageRootReference rootReference_;
    std::shared_ptr<foundation::LocalFilePersistenceStore> store_;
    std::shared_ptr<foundation::FileLockStoreCoordinator> coordinator_;
};

// Resolves the Application Support container; may throw. Must be thread-safe.
using ApplicationSupportContainerResolver = std::function<std::filesystem::path()>;

// The user's Application Support container ($XDG_DATA_HOME), not created;
// nothing when it cannot be resolved.
std::optional<std::filesystem::path> systemApplicationSupportContainer();

// Resolves to systemApplicationSupportContainer(), throwing `unavailable`
// (a copy) when it cannot be resolved.
template <class Error>
ApplicationSupportContainerResolver systemApplicationSupportContainerResolver(Error unavailable) {
    return [unavailable] {
        auto container = systemApplicationSupportContainer();
        if (!container) throw unavailable;
        return *container;
    };
}

class AppManagedStorageRuntime {
public:
    AppManagedStorageRuntime(boundary::TessoryIdentityChannel channel,
                             std::optional<foundation::DurableStoreFaultPoint> faultPoint,
                             ApplicationSupportContainerResolver resolveApplicationSupportContainer);

    // No fault point; the user's Application Support container, failing with
    // containerUnavailable.
    static AppManagedStorageRuntime system(boundary::TessoryIdentityChannel channel);

    // Validates the authorization for configureRoot on this channel's root,
    // resolves the container, prepares the layout and opens a session.
    AppManagedStorageSession activate(const AppManagedStorageOperationAuthorization& authorization,
                                      foundation::FoundationDate at) const;

    boundary::TessoryIdentityChannel channel() const noexcept { return channel_; }
    const foundation::StorageRootReference& expectedRootReference() const noexcept { return expectedRootReference_; }
    const std::optional<foundation::DurableStoreFaultPoint>& faultPoint() const noexcept { return faultPoint_; }
    const ApplicationSupportContainerResolver& resolveContainer() const noexcept { return resolveContainer_; }

    std::string description() const;

private:
    boundary::TessoryIdentityChannel channel_;
    foundation::StorageRootReference expectedRootReference_;
    ApplicationSupportContainerResolver resolveContainer_;
    std::optional<foundation::DurableStoreFaultPoint> faultPoint_;
};

} // namespace tessory::storage
