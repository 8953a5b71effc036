#pragma once
// The private storage of one registered account seat:
//
//   <Application Support>/<channel label>/AccountSeats/v1/seat-<64 hex>
//
// The leaf is the SHA-256 of "tessory.account-seat.physical-root.v1", a zero
// byte and the seat's state root identifier, so it depends on the state root
// alone (unique across all seats, retired ones included). Paths are checked
// and directories made as for the application-managed root. A runtime pins
// the seat's state root when it is made; every activation re-reads the
// current registry and refuses a seat that is gone, retired or rebound before
// it looks at the authorization, which must be granted for configureRoot on
// the seat's own root.
//
// Immutable values; copies of a session share its store and coordinator.
// Descriptions never show a path or an identifier.

#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryAppStorageRuntime/seats/AppManagedStorageRuntime.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include "TessoryFoundation/seats/AccountSeatRegistrySnapshot.hpp"

namespace tessory::storage {

enum class AccountSeatStorageRuntimeErrorCase {
    ioFailure,
    unknownSeat,
    retiredSeat,
    rootBindingMismatch,
    taskBindingMismatch,
    invalidContainer,
    containerUnavailable,
    pathEscapesContainer,
    symbolicLinkRejected,
};

} // namespace tessory::storage

template <>
struct tessory::platform::RawValueTable<tessory::storage::AccountSeatStorageRuntimeErrorCase> {
    static constexpr std::array<std::pair<storage::AccountSeatStorageRuntimeErrorCase, std::string_view>, 9> entries{{
        {storage::AccountSeatStorageRuntimeErrorCase::ioFailure, "ioFailure"},
        {storage::AccountSeatStorageRuntimeErrorCase::unknownSeat, "unknownSeat"},
        {storage::AccountSeatStorageRuntimeErrorCase::retiredSeat, "retiredSeat"},
        {storage::AccountSeatStorageRuntimeErrorCase::rootBindingMismatch, "rootBindingMismatch"},
        {storage::AccountSeatStorageRuntimeErrorCase::taskBindingMismatch, "taskBindingMismatch"},
        {storage::AccountSeatStorageRuntimeErrorCase::invalidContainer, "invalidContainer"},
        {storage::AccountSeatStorageRuntimeErrorCase::containerUnavailable, "containerUnavailable"},
        {storage::AccountSeatStorageRuntimeErrorCase::pathEscapesContainer, "pathEscapesContainer"},
        {storage::AccountSeatStorageRuntimeErrorCase::symbolicLinkRejected, "symbolicLinkRejected"},
    }};
};

namespace tessory::storage {

class AccountSeatStorageRuntimeError : public platform::CaseError<AccountSeatStorageRuntimeErrorCase> {
public:
    explicit AccountSeatStorageRuntimeError(Case errorCase, std::int32_t code = 0) noexcept
        : CaseError(errorCase), code_(code) {}
    static AccountSeatStorageRuntimeError ioFailure(std::int32_t code) noexcept {
        return AccountSeatStorageRuntimeError(Case::ioFailure, code);
    }
    std::int32_t code() const noexcept { return code_; }
    const char* what() const noexcept override;

    friend bool operator==(const AccountSeatStorageRuntimeError& left,
                           const AccountSeatStorageRuntimeError& right) noexcept {
        return left.errorCase() == right.errorCase() && left.code_ == right.code_;
    }

private:
    std::int32_t code_;
};

// "seat-" and the 64 lower-case hexadecimal digits of the state root's digest.
std::string accountSeatDirectoryLeaf(const foundation::DomainID<foundation::StorageRootReferenceDomain>& stateRoot);

// The app-managed reference of a seat's state root.
foundation::StorageRootReference accountSeatRootReference(const foundation::AccountSeatRecord& seat);

class AccountSeatStorageLayout {
public:
    // Throws invalidContainer, retiredSeat or pathEscapesContainer. Touches no file.
    AccountSeatStorageLayout(const std::filesystem::path& applicationSupportContainerURL,
                             boundary::TessoryIdentityChannel channel, const foundation::AccountSeatRecord& seat);

    // Creates or validates product directory, seat collection, version
    // directory and physical root. Throws AccountSeatStorageRuntimeError.
    void prepare() const;

    const foundation::DomainID<foundation::ExecutionSeatDomain>& seatID() const noexcept { return seatID_; }
    const foundation::StorageRootReference& rootReference() const noexcept { return rootReference_; }
    boundary::TessoryIdentityChannel channel() const noexcept { return channel_; }
    const std::filesystem::path& applicationSupportContainerURL() const noexcept { return container_; }
    const std::filesystem::path& productDirectoryURL() const noexcept { return productDirectory_; }
    const std::filesystem::path& seatCollectionURL() const noexcept { return seatCollection_; }
    const std::filesystem::path& versionDirectoryURL() const noexcept { return versionDirectory_; }
    const std::filesystem::path& runtimeRootURL() const noexcept { return runtimeRoot_; }

    std::string description() const;

private:
    foundation::DomainID<foundation::ExecutionSeatDomain> seatID_;
    foundation::StorageRootReference rootReference_;
    boundary::TessoryIdentityChannel channel_;
    std::filesystem::path container_;
    std::filesystem::path productDirectory_;
    std::filesystem::path seatCollection_;
    std::filesystem::path versionDirectory_;
    std::filesystem::path runtimeRoot_;
};

class AccountSeatStorageSession {
public:
    const foundation::DomainID<foundation::ExecutionSeatDomain>& seatID() const noexcept { return seatID_; }
    const foundation::StorageRootReference& rootReference() const noexcept { return rootReference_; }
    foundation::LocalFilePersistenceStore& store() const noexcept { return *store_; }
    foundation::FileLockStoreCoordinator& coordinator() const noexcept { return *coordinator_; }
    const std::filesystem::path& runtimeRootURL() const noexcept { return runtimeRoot_; }

    std::pair<foundation::StoreWriterLease, foundation::StoreWriteAuthorization>
    acquireWriter(const foundation::DomainID<foundation::StoreLeaseDomain>& leaseID,
                  const foundation::DomainID<foundation::StoreOwnerDomain>& ownerID, foundation::FoundationDate at,
                  foundation::FoundationSeconds duration) const {
        return acquireStoreWriter(*coordinator_, rootReference_.id(), leaseID, ownerID, at, duration);
    }

    std::string description() const { return "AccountSeatStorageSession(seat: opaque, root: opaque)"; }

    // Opens a session over an existing seat root without any check; for
    // fixtures that stand in for an activated seat.
    static AccountSeatStorageSession makeForTesting(foundation::DomainID<foundation::ExecutionSeatDomain> seatID,
                                                    foundation::StorageRootReference rootReference,
                                                    const std::filesystem::path& runtimeRoot);

private:
    friend class AccountSeatStorageRuntime;
    AccountSeatStorageSession(foundation::DomainID<foundation::ExecutionSeatDomain> seatID,
                              foundation::StorageRootReference rootReference, const std::filesystem::path& runtimeRoot);

    foundation::DomainID<foundation::ExecutionSeatDomain> seatID_;
    foundation::StorageRootReference rootReference_;
    std::shared_ptr<foundation::LocalFilePersistenceStore> store_;
    std::shared_ptr<foundation::FileLockStoreCoordinator> coordinator_;
    std::filesystem::path runtimeRoot_;
};

class AccountSeatStorageRuntime {
public:
    // Throws unknownSeat or retiredSeat.
    AccountSeatStorageRuntime(const foundation::AccountSeatRegistry& registry,
                              const foundation::DomainID<foundation::ExecutionSeatDomain>& seatID,
                              boundary::TessoryIdentityChannel channel,
                              ApplicationSupportContainerResolver resolveApplicationSupportContainer);

    // The user's Application Support container, failing with containerUnavailable.
    static AccountSeatStorageRuntime system(const foundation::AccountSeatRegistry& registry,
                                            const foundation::DomainID<foundation::ExecutionSeatDomain>& seatID,
                                            boundary::TessoryIdentityChannel channel);

    // Registry checks (unknownSeat, retiredSeat, rootBindingMismatch), then the
    // authorization, the container, the layout and the directories.
    AccountSeatStorageSession activate(const foundation::AccountSeatRegistry& currentRegistry,
                                       const AppManagedStorageOperationAuthorization& authorization,
                                       foundation::FoundationDate at) const;

    boundary::TessoryIdentityChannel channel() const noexcept { return channel_; }
    const foundation::DomainID<foundation::ExecutionSeatDomain>& seatID() const noexcept { return seatID_; }
    const foundation::StorageRootReference& expectedRootReference() const noexcept { return expectedRootReference_; }

    std::string description() const;

private:
    boundary::TessoryIdentityChannel channel_;
    foundation::DomainID<foundation::ExecutionSeatDomain> seatID_;
    foundation::StorageRootReference expectedRootReference_;
    ApplicationSupportContainerResolver resolveContainer_;
};

} // namespace tessory::storage
