/*
 * Keeps one pending profile change as an encoded document and replaces it only for a caller who
 * names the revision now stored. replace() loads and compares, then store() builds a document
 * under a new revision, writes it, reads the raw bytes back and ends with load(), so the snapshot
 * returned comes from storage and not from the arguments. load() repeats all checks on each call;
 * nothing is cached. The compare and the write are separate steps, which is why calls must not
 * overlap.
 */
#include "TessoryUserAccountStorage/vault/AtomicProfilePendingVault.hpp"

#include "TessoryUserAccountStorage/vault/ProfilePendingRecords.hpp"

#include "TessoryUserAccounts/session/ProfileServiceError.hpp"

#include "TessorySharingWire/wire/SharingWire.hpp"

#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TessoryPlatform/keychain/KeychainWithoutInteraction.hpp"

#include <algorithm>

namespace tessory::useraccounts {
namespace {

[[noreturn]] void pendingUnavailable() { throw ProfileServiceError(ProfileServiceErrorCase::storageUnavailable); }

} // namespace

// --- keychain item ------------------------------------------------------------

ProfilePendingKeychainBlob::ProfilePendingKeychainBlob(std::shared_ptr<platform::Keychain> keychain,
                                                       std::string service, std::string account,
                                                       std::optional<StableUserAccountStorageScope> productionScope)
    // Every call is made with interaction off: a keychain that cannot be read
    // without asking the user fails as unavailable storage instead of prompting.
    : keychain_(std::make_shared<platform::KeychainWithoutInteraction>(std::move(keychain))), service_(std::move(service)), account_(std::move(account)),
      productionScope_(std::move(productionScope)) {}

// Without a production scope there is no lease and this does nothing. With one, the lease's own
// error leaves before the keychain is touched.
void ProfilePendingKeychainBlob::checkLease() const {
    if (productionScope_) productionScope_->lease().check();
}

std::optional<platform::Bytes> ProfilePendingKeychainBlob::load() {
    checkLease();
    auto result = keychain_->copyMatching({.service = service_, .account = account_, .generic = std::nullopt},
                                          platform::KeychainMatchLimit::one, true);
    // Only this status means an empty vault. If another failure were reported as empty too, a
    // caller could go on to write over a change it had merely been unable to read.
    if (result.status == platform::KeychainStatus::itemNotFound) return std::nullopt;
    if (result.status != platform::KeychainStatus::success || result.items.size() != 1 || !result.items[0].data) {
        pendingUnavailable();
    }
    const auto& item = result.items[0];
    if (item.data->size() > kLimit) pendingUnavailable();
    // An item under the right names but with another accessibility is refused, although its data
    // could be read.
    if (item.accessibility != platform::KeychainAccessibility::whenUnlockedThisDeviceOnly) pendingUnavailable();
    const auto bytes = item.data->bytes();
    return platform::Bytes(bytes.begin(), bytes.end());
}

void ProfilePendingKeychainBlob::replace(platform::ByteView bytes) {
    checkLease();
    // Checked before any keychain call, with the same limit as load(): 196,608 bytes pass and
    // 196,609 are refused, so nothing is written that load() would later reject for its size.
    if (bytes.size() > kLimit) pendingUnavailable();
    platform::faultPoint("profilePending.replace");
    const platform::KeychainSecretBytes data(bytes);
    const auto accessible = platform::KeychainAccessibility::whenUnlockedThisDeviceOnly;
    // Updating comes first and sets the accessibility again together with the data. The item is
    // added only when the update finds none; it is never deleted first, so a refused update does
    // not cost the old document.
    const auto updated = keychain_->update({.service = service_, .account = account_, .generic = std::nullopt},
                                           {.data = data, .accessibility = accessible, .generic = std::nullopt});
    if (updated == platform::KeychainStatus::success) return;
    if (updated != platform::KeychainStatus::itemNotFound) pendingUnavailable();
    const auto added = keychain_->add(
        {.service = service_, .account = account_, .data = data, .accessibility = accessible, .generic = std::nullopt});
    if (added != platform::KeychainStatus::success) pendingUnavailable();
}

// --- vault ----------------------------------------------------------------------

AtomicProfilePendingVault::AtomicProfilePendingVault(std::string scopeID, std::string origin,
                                                     AccountEnvironment environment, platform::Uuid deviceID,
                                                     std::shared_ptr<AtomicProtectedBlobStorage> blobs)
    : scopeID_(std::move(scopeID)), origin_(std::move(origin)), environment_(std::move(environment)),
      deviceID_(deviceID), blobs_(std::move(blobs)) {}

AtomicProfilePendingVault::AtomicProfilePendingVault(const DEV2StagingScope& stagingScope,
                                                     const platform::Uuid& deviceID,
                                                     std::shared_ptr<AtomicProtectedBlobStorage> blobs)
    : AtomicProfilePendingVault(stagingScope.identifier(), stagingScope.origin(), stagingScope.environment(), deviceID,
                                std::move(blobs)) {}

std::shared_ptr<AtomicProfilePendingVault>
AtomicProfilePendingVault::production(const StableUserAccountStorageScope& scope, const platform::Uuid& deviceID,
                                      std::shared_ptr<platform::Keychain> keychain) {
    // The blob receives the scope itself besides the names taken from it; that is what makes
    // checkLease() act on each later load and replace.
    auto blobs = std::make_shared<ProfilePendingKeychainBlob>(
        std::move(keychain), scope.keychainService(),
        "QV_USER_PROFILE_V1.production.device." + deviceID.lowercaseString() + ".pending", scope);
    // Uses new because the constructor that takes plain scope values is private, where
    // std::make_shared cannot reach it.
    return std::shared_ptr<AtomicProfilePendingVault>(new AtomicProfilePendingVault(
        scope.identifier(), scope.origin(), scope.environment(), deviceID, std::move(blobs)));
}

std::shared_ptr<AtomicProfilePendingVault>
AtomicProfilePendingVault::dev2(const DEV2StagingScope& stagingScope, const platform::Uuid& deviceID,
                                std::shared_ptr<platform::Keychain> keychain,
                                const std::optional<std::string>& runningBundleIdentifier) {
    // An absent identifier compares unequal to the text, so it is refused like a wrong one.
    if (runningBundleIdentifier != "tessory.mac.dev2") throw ProfileServiceError(ProfileServiceErrorCase::invalidBinding);
    auto blobs = std::make_shared<ProfilePendingKeychainBlob>(
        std::move(keychain), "tessory.mac.dev2.user-session.v1",
        "QV_USER_PROFILE_V1.dev2.staging." + stagingScope.identifier() + ".device." + deviceID.lowercaseString() +
            ".pending",
        std::nullopt);
    return std::make_shared<AtomicProfilePendingVault>(stagingScope, deviceID, std::move(blobs));
}

ProfilePendingSnapshot AtomicProfilePendingVault::load() {
    // Outside the try on purpose of the error: a lease error from the blob reaches the caller
    // unchanged, while whatever fails in the checks below becomes storageUnavailable.
    const auto bytes = blobs_->load();
    if (!bytes) return {};
    try {
        if (bytes->size() > kLimit) pendingUnavailable();
        const auto document = pendingrecords::parse(*bytes);
        // The binding is compared member by member with this vault's own values. A document may
        // hold a record, a receipt or neither, but not both.
        if (document.schema != pendingrecords::kSchema || document.scope != scopeID_ || document.origin != origin_ ||
            document.environment != environment_.name || document.audience != environment_.audience ||
            document.deviceID != deviceID_ || (document.record && document.receipt)) {
            pendingUnavailable();
        }
        // Encoding the parsed document again must give the very bytes that were stored. A document
        // that parses but is written in another form is refused, so what is accepted here has the
        // form store() writes.
        if (pendingrecords::encode(document) != *bytes) pendingUnavailable();
        // Called for its check alone; the result is not used, and an exception from it ends in the
        // handler below.
        sharing::SharingWire::uuid(document.revision.lowercaseString());
        ProfilePendingSnapshot snapshot{.revision = document.revision, .record = std::nullopt, .receipt = std::nullopt};
        if (document.record) snapshot.record = pendingrecords::decodeRecord(*document.record, deviceID_);
        if (document.receipt) snapshot.receipt = pendingrecords::decodeReceipt(*document.receipt);
        return snapshot;
    } catch (const std::exception&) {
        // Whatever refused the stored item, the caller learns only that it is unreadable.
        pendingUnavailable();
    }
}

ProfilePendingSnapshot AtomicProfilePendingVault::replace(const ProfilePendingRecord* record,
                                                          const ProfilePendingReceipt* receipt,
                                                          std::optional<platform::Uuid> expectedRevision) {
    // Both pointers may be null: that stores a document with neither member under a new revision,
    // which is how a pending change is cleared without deleting the item.
    if (record != nullptr && receipt != nullptr) throw ProfileServiceError(ProfileServiceErrorCase::invalidInput);
    const auto current = load();
    // If revision A is stored, a replace expecting A writes B; a second replace still expecting A
    // then finds B and ends in conflict, with B untouched.
    if (current.revision != expectedRevision) throw ProfileServiceError(ProfileServiceErrorCase::conflict);
    return store(record, receipt);
}

ProfilePendingSnapshot AtomicProfilePendingVault::store(const ProfilePendingRecord* record,
                                                        const ProfilePendingReceipt* receipt) {
    pendingrecords::Document document;
    document.scope = scopeID_;
    document.origin = origin_;
    document.environment = environment_.name;
    document.audience = environment_.audience;
    document.deviceID = deviceID_;
    // A new revision is drawn even when the content is the same, so a caller holding an older
    // revision is refused although the document looks unchanged.
    document.revision = platform::Uuid::random();
    // The stored form is decoded once as a trial before anything is written. A record or receipt
    // that load() would refuse fails here, with the old document still in place and the decoder's
    // own error passed on.
    if (record != nullptr) {
        document.record = pendingrecords::storedForm(*record);
        (void)pendingrecords::decodeRecord(*document.record, deviceID_);
    }
    if (receipt != nullptr) {
        document.receipt = pendingrecords::storedForm(*receipt);
        (void)pendingrecords::decodeReceipt(*document.receipt);
    }
    const auto bytes = pendingrecords::encode(document);
    // Unlike in load(), a lease error is also turned into storageUnavailable here.
    try {
        blobs_->replace(bytes);
    } catch (...) {
        pendingUnavailable();
    }
    platform::faultPoint("profilePending.readBack");
    std::optional<platform::Bytes> readBack;
    try {
        readBack = blobs_->load();
    } catch (...) {
        pendingUnavailable();
    }
    // The write counts only when the same bytes come back. On a failure from here on, the new
    // document may already be stored, so the caller has to load again to learn the current
    // revision.
    if (!readBack || *readBack != bytes) pendingUnavailable();
    return load();
}

} // namespace tessory::useraccounts
