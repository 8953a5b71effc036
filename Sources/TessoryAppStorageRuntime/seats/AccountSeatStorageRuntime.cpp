#include "TessoryAppStorageRuntime/seats/AccountSeatStorageRuntime.hpp"

#include "TessoryAppStorageRuntime/seats/ManagedPrivateDirectories.hpp"

#include "TessoryAppBoundary/identity/TessoryIdentityDescriptor.hpp"
#include "TessoryFoundation/records/FoundationPersistenceCodec.hpp"

namespace tessory::storage {

namespace {

using Error = AccountSeatStorageRuntimeError;
using foundation::AccountSeatRegistrationState;

constexpr std::string_view kLeafDomain = "tessory.account-seat.physical-root.v1";

// The registered seat of this identifier, or the registry error.
const foundation::AccountSeatRecord&
registeredSeat(const foundation::AccountSeatRegistry& registry,
               const foundation::DomainID<foundation::ExecutionSeatDomain>& seatID) {
    const auto* seat = registry.seat(seatID);
    if (!seat) throw Error(Error::Case::unknownSeat);
    if (seat->registrationState == AccountSeatRegistrationState::retired) throw Error(Error::Case::retiredSeat);
    return *seat;
}

} // namespace

const char* AccountSeatStorageRuntimeError::what() const noexcept {
    return platform::rawText(errorCase(), "AccountSeatStorageRuntimeError");
}

std::string accountSeatDirectoryLeaf(const foundation::DomainID<foundation::StorageRootReferenceDomain>& stateRoot) {
    platform::Bytes bytes(kLeafDomain.begin(), kLeafDomain.end());
    bytes.push_back(0);
    bytes.insert(bytes.end(), stateRoot.rawValue().begin(), stateRoot.rawValue().end());
    return "seat-" + foundation::FoundationIntegrity::digest(bytes).digest();
}

foundation::StorageRootReference accountSeatRootReference(const foundation::AccountSeatRecord& seat) {
    return foundation::StorageRootReference(seat.stateRootReferenceID, foundation::StorageRootOwnership::appManaged,
                                            std::nullopt);
}

AccountSeatStorageLayout::AccountSeatStorageLayout(const std::filesystem::path& applicationSupportContainerURL,
                                                   boundary::TessoryIdentityChannel channel,
                                                   const foundation::AccountSeatRecord& seat)
    : seatID_(seat.seatID), rootReference_(accountSeatRootReference(seat)), channel_(channel) {
    if (!applicationSupportContainerURL.string().starts_with("/")) throw Error(Error::Case::invalidContainer);
    if (seat.registrationState == AccountSeatRegistrationState::retired) throw Error(Error::Case::retiredSeat);
    container_ = manageddirectory::standardized(applicationSupportContainerURL);
    productDirectory_ = manageddirectory::standardized(
        container_ / boundary::TessoryIdentityDescriptor::canonical(channel).applicationSupportLabel);
    seatCollection_ = manageddirectory::standardized(productDirectory_ / "AccountSeats");
    versionDirectory_ = manageddirectory::standardized(seatCollection_ / "v1");
    runtimeRoot_ =
        manageddirectory::standardized(versionDirectory_ / accountSeatDirectoryLeaf(seat.stateRootReferenceID));
    if (!manageddirectory::allInside(container_,
                                     {productDirectory_, seatCollection_, versionDirectory_, runtimeRoot_})) {
        throw Error(Error::Case::pathEscapesContainer);
    }
}

void AccountSeatStorageLayout::prepare() const {
    try {
        manageddirectory::prepare(container_, {productDirectory_, seatCollection_, versionDirectory_, runtimeRoot_});
    } catch (const ManagedDirectoryFailure& failure) {
        throw managedDirectoryError<Error>(failure);
    }
}

std::string AccountSeatStorageLayout::description() const {
    return "AccountSeatStorageLayout(channel: " + storageChannelWord(channel_) + ", seat: opaque, root: opaque)";
}

AccountSeatStorageSession::AccountSeatStorageSession(foundation::DomainID<foundation::ExecutionSeatDomain> seatID,
                                                     foundation::StorageRootReference rootReference,
                                                     const std::filesystem::path& runtimeRoot)
    : seatID_(std::move(seatID)), rootReference_(std::move(rootReference)),
      store_(std::make_shared<foundation::LocalFilePersistenceStore>(runtimeRoot, rootReference_.id())),
      coordinator_(std::make_shared<foundation::FileLockStoreCoordinator>(runtimeRoot, rootReference_.id())),
      runtimeRoot_(runtimeRoot) {}

AccountSeatStorageSession
AccountSeatStorageSession::makeForTesting(foundation::DomainID<foundation::ExecutionSeatDomain> seatID,
                                          foundation::StorageRootReference rootReference,
                                          const std::filesystem::path& runtimeRoot) {
    return AccountSeatStorageSession(std::move(seatID), std::move(rootReference), runtimeRoot);
}

AccountSeatStorageRuntime::AccountSeatStorageRuntime(
    const foundation::AccountSeatRegistry& registry,
    const foundation::DomainID<foundation::ExecutionSeatDomain>& seatID, boundary::TessoryIdentityChannel channel,
    ApplicationSupportContainerResolver resolveApplicationSupportContainer)
    : channel_(channel), seatID_(seatID),
      expectedRootReference_(accountSeatRootReference(registeredSeat(registry, seatID))),
      resolveContainer_(std::move(resolveApplicationSupportContainer)) {}

AccountSeatStorageRuntime
AccountSeatStorageRuntime::system(const foundation::AccountSeatRegistry& registry,
                                  const foundation::DomainID<foundation::ExecutionSeatDomain>& seatID,
                                  boundary::TessoryIdentityChannel channel) {
    return AccountSeatStorageRuntime(
        registry, seatID, channel, systemApplicationSupportContainerResolver(Error(Error::Case::containerUnavailable)));
}

AccountSeatStorageSession
AccountSeatStorageRuntime::activate(const foundation::AccountSeatRegistry& currentRegistry,
                                    const AppManagedStorageOperationAuthorization& authorization,
                                    foundation::FoundationDate at) const {
    const auto& seat = registeredSeat(currentRegistry, seatID_);
    if (seat.stateRootReferenceID != expectedRootReference_.id()) throw Error(Error::Case::rootBindingMismatch);
    authorization.validate(foundation::StorageConsentPurpose::configureRoot, expectedRootReference_.id(), at);
    const auto container = resolveContainer_();
    const AccountSeatStorageLayout layout(container, channel_, seat);
    if (layout.seatID() != seatID_ || layout.rootReference() != expectedRootReference_) {
        throw Error(Error::Case::rootBindingMismatch);
    }
    layout.prepare();
    return AccountSeatStorageSession(layout.seatID(), layout.rootReference(), layout.runtimeRootURL());
}

std::string AccountSeatStorageRuntime::description() const {
    return "AccountSeatStorageRuntime(channel: " + storageChannelWord(channel_) +
        ", seat: opaque, root: opaque, active: false)";
}

} // namespace tessory::storage
