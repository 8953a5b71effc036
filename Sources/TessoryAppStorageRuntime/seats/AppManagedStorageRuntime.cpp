/*
 * Turns a granted storage consent into an open session on the channel's managed root. Consent is
 * checked twice: against its receipt when the authorization is built, and again at activation,
 * because time has passed and the purpose and root must match the work at hand. Activation then
 * resolves the container, derives the paths, prepares the directories and lastly builds the store
 * and coordinator over the same root and identifier. The writer-lease helper and the system
 * container lookup stand apart from the classes so that other kinds of root can use them too.
 */
#include "TessoryAppStorageRuntime/seats/AppManagedStorageRuntime.hpp"

#include "TessoryAppStorageRuntime/seats/ManagedPrivateDirectories.hpp"

#include "TessoryAppBoundary/identity/TessoryIdentityDescriptor.hpp"
#include "TessoryFoundation/store/StoreCoordinationError.hpp"
#include "TessoryPlatform/files/ApplicationSupportRoot.hpp"

namespace tessory::storage {

namespace {

using AppManagedStorageRuntimeError = AppManagedStorageRuntimeError;
using foundation::FoundationDate;

} // namespace

const char* AppManagedStorageRuntimeError::what() const noexcept {
    return platform::rawText(errorCase(), "AppManagedStorageRuntimeError");
}

// The raw value becomes part of the root identifier, so changing it gives the channel a different
// root, and authorizations made for the old identifier no longer validate.
std::string storageChannelWord(boundary::TessoryIdentityChannel channel) {
    return std::string(boundary::toRaw(channel));
}

// Needs no container, which lets a runtime pin its reference when it is made, before any path is
// known. A channel with the raw value "x" gives "app-managed-x-storage-v1".
foundation::StorageRootReference AppManagedStorageLayout::rootReference(boundary::TessoryIdentityChannel channel) {
    return foundation::StorageRootReference(foundation::DomainID<foundation::StorageRootReferenceDomain>(
                                                "app-managed-" + storageChannelWord(channel) + "-storage-v1"),
                                            foundation::StorageRootOwnership::appManaged, std::nullopt);
}

AppManagedStorageLayout::AppManagedStorageLayout(const std::filesystem::path& applicationSupportContainerURL,
                                                 boundary::TessoryIdentityChannel channel)
    : rootReference_(rootReference(channel)), channel_(channel) {
    // Tests the path as given, before it is standardized. An empty path has no leading slash and
    // is refused as well.
    if (!applicationSupportContainerURL.string().starts_with("/")) throw AppManagedStorageRuntimeError(AppManagedStorageRuntimeError::Case::invalidContainer);
    container_ = manageddirectory::standardized(applicationSupportContainerURL);
    // Each directory is built on the one before. With container /data and label L the result is
    // /data/L, /data/L/Storage and /data/L/Storage/v1.
    productDirectory_ = manageddirectory::standardized(
        container_ / boundary::TessoryIdentityDescriptor::canonical(channel).applicationSupportLabel);
    storageDirectory_ = manageddirectory::standardized(productDirectory_ / "Storage");
    runtimeRoot_ = manageddirectory::standardized(storageDirectory_ / "v1");
    // The label is the one part that is not fixed here. An absolute label would replace the
    // container when joined, and ".." parts would climb out of it.
    if (!manageddirectory::allInside(container_, {productDirectory_, storageDirectory_, runtimeRoot_})) {
        throw AppManagedStorageRuntimeError(AppManagedStorageRuntimeError::Case::pathEscapesContainer);
    }
}

void AppManagedStorageLayout::prepare() const {
    try {
        // Listed from parent to child, since each directory lies inside the previous one.
        manageddirectory::prepare(container_, {productDirectory_, storageDirectory_, runtimeRoot_});
    } catch (const ManagedDirectoryFailure& failure) {
        throw managedDirectoryError<AppManagedStorageRuntimeError>(failure);
    }
}

std::string AppManagedStorageLayout::description() const {
    return "AppManagedStorageLayout(channel: " + storageChannelWord(channel_) + ", root: opaque)";
}

// The members are copied before anything is checked, but a throw from the body means that no
// object with unchecked values ever exists. Purpose and expiry come from the request, the decision
// time from the receipt.
AppManagedStorageOperationAuthorization::AppManagedStorageOperationAuthorization(
    const foundation::StorageConsentRequest& request, const foundation::StorageConsentReceipt& receipt,
    FoundationDate observedAt)
    : rootReferenceID_(request.rootReference().id()), purpose_(request.purpose()), decidedAt_(receipt.decidedAt()),
      expiresAt_(request.expiresAt()) {
    const auto& root = request.rootReference();
    // Both time bounds are inclusive: with a request issued at 100 and observed at 120, decisions
    // at 100 and 120 pass, while 99 and 121 are refused.
    const bool covers = root.ownership() == foundation::StorageRootOwnership::appManaged && !root.projectID() &&
        receipt.requestID() == request.requestID() && receipt.rootReferenceID() == root.id() &&
        receipt.state() == foundation::StorageConsentState::granted && request.issuedAt() <= receipt.decidedAt() &&
        receipt.decidedAt() <= observedAt;
    if (!covers) throw AppManagedStorageRuntimeError(AppManagedStorageRuntimeError::Case::invalidAuthorization);
    // The expiry instant itself is already too late: with an expiry of 200, 199 passes and 200
    // throws. Without an expiry this check is skipped.
    if (expiresAt_ && !(observedAt < *expiresAt_)) throw AppManagedStorageRuntimeError(AppManagedStorageRuntimeError::Case::expiredAuthorization);
}

void AppManagedStorageOperationAuthorization::validate(
    foundation::StorageConsentPurpose purpose,
    const foundation::DomainID<foundation::StorageRootReferenceDomain>& rootReferenceID, FoundationDate at) const {
    // Checked ahead of the expiry, so an expired authorization used for the wrong purpose reports
    // invalidAuthorization.
    if (purpose != purpose_ || rootReferenceID != rootReferenceID_ || !(decidedAt_ <= at)) {
        throw AppManagedStorageRuntimeError(AppManagedStorageRuntimeError::Case::invalidAuthorization);
    }
    if (expiresAt_ && !(at < *expiresAt_)) throw AppManagedStorageRuntimeError(AppManagedStorageRuntimeError::Case::expiredAuthorization);
}

std::pair<foundation::StoreWriterLease, foundation::StoreWriteAuthorization>
acquireStoreWriter(foundation::FileLockStoreCoordinator& coordinator,
                   const foundation::DomainID<foundation::StorageRootReferenceDomain>& rootReferenceID,
                   const foundation::DomainID<foundation::StoreLeaseDomain>& leaseID,
                   const foundation::DomainID<foundation::StoreOwnerDomain>& ownerID, FoundationDate at,
                   foundation::FoundationSeconds duration) {
    const foundation::StoreLeaseRequest request(leaseID, ownerID, rootReferenceID, foundation::StoreAccessMode::writer,
                                                at, duration);
    auto outcome = coordinator.acquire(request);
    // get_if gives null for any other alternative instead of throwing std::bad_variant_access, so
    // the caller gets a coordination error. The outcome is not const because lease and
    // authorization are moved out of it below.
    auto* writer = std::get_if<foundation::StoreLeaseOutcome::Writer>(&outcome.value);
    if (!writer) throw foundation::StoreCoordinationError(foundation::StoreCoordinationError::Case::wrongLease);
    return {std::move(writer->lease), std::move(writer->authorization)};
}

std::optional<std::filesystem::path> systemApplicationSupportContainer() {
    try {
        // The environment is read anew on each call. Just ApplicationSupportError becomes an empty
        // result; other exceptions pass through.
        return platform::applicationSupportRoot(platform::UserFolderEnvironment::current());
    } catch (const platform::ApplicationSupportError&) {
        return std::nullopt;
    }
}

// The resolver is stored, not called, so a container problem shows up in activate and not here.
AppManagedStorageRuntime::AppManagedStorageRuntime(
    boundary::TessoryIdentityChannel channel, std::optional<foundation::DurableStoreFaultPoint> faultPoint,
    ApplicationSupportContainerResolver resolveApplicationSupportContainer)
    : channel_(channel), expectedRootReference_(AppManagedStorageLayout::rootReference(channel)),
      resolveContainer_(std::move(resolveApplicationSupportContainer)), faultPoint_(faultPoint) {}

AppManagedStorageRuntime AppManagedStorageRuntime::system(boundary::TessoryIdentityChannel channel) {
    return AppManagedStorageRuntime(
        channel, std::nullopt, systemApplicationSupportContainerResolver(AppManagedStorageRuntimeError(AppManagedStorageRuntimeError::Case::containerUnavailable)));
}

AppManagedStorageSession
AppManagedStorageRuntime::activate(const AppManagedStorageOperationAuthorization& authorization,
                                   FoundationDate at) const {
    // Comes first so that a refused authorization neither resolves the container nor creates a
    // directory.
    authorization.validate(foundation::StorageConsentPurpose::configureRoot, expectedRootReference_.id(), at);
    const auto container = resolveContainer_();
    const AppManagedStorageLayout layout(container, channel_);
    // Ties the layout about to be prepared to the reference that the authorization was checked
    // against.
    if (layout.rootReference() != expectedRootReference_) throw AppManagedStorageRuntimeError(AppManagedStorageRuntimeError::Case::invalidAuthorization);
    layout.prepare();
    // Built after prepare, so the runtime root has been checked by then. Each activation makes a
    // new store and coordinator; two activations of one root share the directory but not these
    // objects, unlike copies of one session.
    auto store = std::make_shared<foundation::LocalFilePersistenceStore>(layout.runtimeRootURL(),
                                                                         layout.rootReference().id(), faultPoint_);
    auto coordinator =
        std::make_shared<foundation::FileLockStoreCoordinator>(layout.runtimeRootURL(), layout.rootReference().id());
    return AppManagedStorageSession(layout.rootReference(), std::move(store), std::move(coordinator));
}

// "active: false" is fixed text: the runtime keeps no record of the sessions it has opened.
std::string AppManagedStorageRuntime::description() const {
    return "AppManagedStorageRuntime(channel: " + storageChannelWord(channel_) + ", root: opaque, active: false)";
}

} // namespace tessory::storage
