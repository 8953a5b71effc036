/*
 * Maps the import ledger onto keychain calls, keeping no copy of it in memory: the object holds
 * just the keychain handle and a service name, so a call always sees what is stored now. The three
 * listing calls share one loop and differ in the decoder they pass to it. The compared removals
 * end in one routine that reads the item, compares it, lets the caller validate and then deletes,
 * all within one hold of the guard. A keychain status that is not expected at its place becomes
 * the same storage failure, and a missing item is judged by the calling operation.
 */
#include "CodexAccounts/ledger/ZudoRerazImportStore.hpp"

#include "CodexAccounts/ledger/LedgerAccount.hpp"
#include "CodexAccounts/store/TessoryOwnKeychainInteraction.hpp"

#include "TessoryAppBoundary/identity/TessoryIdentityDescriptor.hpp"

#include "TessoryPlatform/base/FaultInjection.hpp"

namespace tessory::app {

namespace {

using platform::KeychainStatus;

struct ListedItem {
    platform::Uuid id;
    std::string data;
};

// Every item of a service with its data, or a failure for the whole list.
template <class Decode>
auto listItems(platform::Keychain& keychain, const std::string& service, std::size_t maximumBytes,
               const Decode& decode) {
    using Record = decltype(decode(platform::Uuid{}, std::string_view{}));
    // The element type follows from what `decode` returns, so the same loop serves pending
    // imports, expected-or-decoded records and deletion intents.
    std::vector<Record> records;
    // One request for every item and its data: a switch reads the ledger at
    // each of its checkpoints, and one request an item made each reading cost
    // as many keyring calls as the ledger has records.
    const auto listed =
        keychain.copyMatching({service, std::nullopt, std::nullopt}, platform::KeychainMatchLimit::all, true);
    // A keychain without items under the service answers itemNotFound, which here means an empty
    // ledger. It has to be told apart before the next line turns other statuses into a failure.
    if (listed.status == KeychainStatus::itemNotFound) return records;
    if (listed.status != KeychainStatus::success) ledger::failSecureStorage();
    // Checked before anything is decoded: 128 items pass, 129 fail. Deletion intents listed
    // through here have the same count limit.
    if (listed.items.size() > ZudoRerazImportStore::kMaximumItems) ledger::failSecureStorage();
    records.reserve(listed.items.size());
    for (const auto& item : listed.items) {
        const auto id = platform::Uuid::parse(item.account);
        // Skipping a bad item would hand callers a shortened list that looks complete, and the
        // inventory comparison relies on the list being the whole ledger.
        if (!id || !item.data) ledger::failSecureStorage();
        const auto text = item.data->view();
        // The limit is inclusive and comes before the decoder, so an oversized text is never
        // parsed: an intent of 65,536 bytes goes on, one of 65,537 fails.
        if (text.size() > maximumBytes) ledger::failSecureStorage();
        records.push_back(decode(*id, text));
    }
    return records;
}

// One stored record as load() reads it: decoded, supported and under its own identifier.
ZudoRerazPendingImport decodeRecord(const platform::Uuid& id, std::string_view text) {
    // Left empty when decoding throws. The failure is raised after the try block, because a throw
    // from inside it would be swallowed by the catch.
    std::optional<ZudoRerazPendingImport> record;
    try {
        record = ZudoRerazPendingImport::decode(text, ZudoRerazImportStore::kMaximumRecordBytes);
    } catch (...) {
        // The decoder's reasons stay inside: one answer for a broken ledger.
    }
    // The empty check must come first, as the other two dereference the record. The identifier has
    // to match the item's name because save and the removals address an item by `record.id`: a
    // record A stored under the name B would be looked up in the wrong place.
    if (!record || !record->supportedVersion() || record->id != id) ledger::failSecureStorage();
    return std::move(*record);
}

} // namespace

ZudoRerazImportStore::ZudoRerazImportStore(std::shared_ptr<platform::Keychain> keychain,
                                           const std::optional<platform::Uuid>& reconnectNamespace)
    : keychain_(std::move(keychain)),
      service_(boundary::TessoryIdentityDescriptor::stable().reservedKeychainService + ".import.v1") {
    // Items are listed, counted and deleted by service, so a namespace gets a ledger of its own,
    // with its own 128-item count. The deletion service is built from this name and is separated
    // along with it.
    if (reconnectNamespace) service_ += ".reconnect." + reconnectNamespace->uuidString();
}

std::vector<ZudoRerazPendingImport> ZudoRerazImportStore::load() {
    return TessoryOwnKeychainInteraction::withoutUserInteraction(*keychain_, [&] {
        return listItems(*keychain_, service_, kMaximumRecordBytes,
                         [](const platform::Uuid& id, std::string_view text) { return decodeRecord(id, text); });
    });
}

std::vector<ZudoRerazStoredRecord> ZudoRerazImportStore::loadExpecting(const ZudoRerazExpectedRecords& expected) {
    return TessoryOwnKeychainInteraction::withoutUserInteraction(*keychain_, [&] {
        return listItems(*keychain_, service_, kMaximumRecordBytes,
                         [&](const platform::Uuid& id, std::string_view text) -> ZudoRerazStoredRecord {
                             // The expected record's own bytes read back to it: the load's checks
                             // on that record (its identifier is the item's, its bytes fit) remain.
                             const auto* entry = expected.find(id);
                             // The comparison is on raw bytes. The same record stored with
                             // different spacing does not match here; it is decoded below and can
                             // still count as equal by its canonical bytes.
                             if (entry && entry->bytes == text) {
                                 // Matching bytes do not excuse an unsupported record:
                                 // decodeRecord would refuse it, and both paths must give the same
                                 // verdict.
                                 if (!expected.supported(*entry)) ledger::failSecureStorage();
                                 // The result points at the entry inside `expected` and holds no
                                 // record of its own, so `expected` must outlive the returned
                                 // list.
                                 return {entry, std::nullopt};
                             }
                             return {nullptr, decodeRecord(id, text)};
                         });
    });
}

void ZudoRerazImportStore::save(const ZudoRerazPendingImport& record) {
    TessoryOwnKeychainInteraction::withoutUserInteraction(*keychain_, [&] {
        const auto data = record.canonicalBytes();
        // Refused before the keychain is touched, so a record stored earlier under this identifier
        // stays as it was.
        if (!record.supportedVersion() || data.size() > kMaximumRecordBytes) ledger::failSecureStorage();
        platform::faultPoint("importStore.update");
        const auto account = record.id.uuidString();
        // Update is tried before add, so replacing needs no count. With 128 records stored, saving
        // one of them again succeeds, while saving a new identifier fails.
        const auto updated =
            keychain_->update({service_, account, std::nullopt}, {platform::KeychainSecretBytes(data), {}, {}});
        if (updated == KeychainStatus::success) return;
        if (updated != KeychainStatus::itemNotFound) ledger::failSecureStorage();
        // A new record may not make the ledger unlistable.
        if (countItems(service_) >= kMaximumItems) ledger::failSecureStorage();
        addItem(service_, record.id, data);
    });
}

void ZudoRerazImportStore::remove(const platform::Uuid& id) {
    TessoryOwnKeychainInteraction::withoutUserInteraction(*keychain_, [&] { deleteItem(service_, id, true); });
}

void ZudoRerazImportStore::remove(const ZudoRerazPendingImport& record, const Validate& validate,
                                  std::stop_token cancellation) {
    // Checked before the guard is requested, so a caller that is already cancelled neither waits
    // for it nor reads an item.
    ledger::checkCancellation(cancellation);
    TessoryOwnKeychainInteraction::withoutUserInteraction(*keychain_,
                                                          [&] { removeGuarded(record, validate, cancellation); });
}

void ZudoRerazImportStore::remove(const ZudoRerazPendingImport& record,
                                  const std::vector<ZudoRerazPendingImport>& expectingInventory,
                                  const Validate& validate, std::stop_token cancellation) {
    // Stored records that are byte for byte the expected ones are neither decoded nor written again.
    ledger::checkCancellation(cancellation);
    // The lookup of expected records is built before the guard is taken, which keeps that work out
    // of the locked section. A caller that already has such a lookup can call removeExpecting
    // directly.
    removeExpecting(record, expectingInventory, ZudoRerazExpectedRecords(expectingInventory), validate,
                    std::move(cancellation));
}

void ZudoRerazImportStore::removeExpecting(const ZudoRerazPendingImport& record,
                                           const std::vector<ZudoRerazPendingImport>& expectingInventory,
                                           const ZudoRerazExpectedRecords& expected, const Validate& validate,
                                           std::stop_token cancellation) {
    ledger::checkCancellation(cancellation);
    // One hold of the guard from the inventory check to the delete.
    TessoryOwnKeychainInteraction::withoutUserInteraction(*keychain_, [&] {
        // loadExpecting, deletionIntents and the removal below enter the guard again on this
        // thread, so the guard must allow nested use.
        const auto stored = loadExpecting(expected);
        // One stored intent is enough to stop the removal, and an intent list that cannot be read
        // stops it as well, through the throw of deletionIntents itself.
        if (!deletionIntents().empty()) ledger::failSecureStorage();
        // The whole ledger is compared, not just the record to be removed: a record added, changed
        // or gone since the caller took its inventory ends the removal here.
        if (!ledger::sameInventory(stored, expectingInventory, expected)) ledger::failSecureStorage();
        ledger::checkCancellation(cancellation);
        TessoryOwnKeychainInteraction::withoutUserInteraction(*keychain_,
                                                              [&] { removeGuarded(record, validate, cancellation); });
    });
}

// Must run with the guard held, as both callers do, since it does not take it itself. The order is
// read, compare, validate, check cancellation, delete; a throw at any step before the delete
// leaves the item in place.
void ZudoRerazImportStore::removeGuarded(const ZudoRerazPendingImport& record, const Validate& validate,
                                         const std::stop_token& cancellation) {
    const auto read = keychain_->copyMatching({service_, record.id.uuidString(), std::nullopt},
                                              platform::KeychainMatchLimit::one, true);
    // A missing item fails here, unlike in the removal by identifier. The count is tested before
    // front() is used, which is undefined on an empty list.
    if (read.status != KeychainStatus::success || read.items.size() != 1 || !read.items.front().data) {
        ledger::failSecureStorage();
    }
    // The record's own bytes decode back to it; other bytes are decoded and
    // compared by their canonical bytes.
    bool equal = false;
    try {
        const auto text = read.items.front().data->view();
        const auto bytes = record.canonicalBytes();
        // Equal bytes end the test without parsing. Otherwise the stored text is decoded with its
        // own length as the limit, so its size is not a ground for refusal here. A decoding error,
        // or a `record` that cannot be written, leaves `equal` false.
        equal = text == bytes || ZudoRerazPendingImport::decode(text, text.size()).canonicalBytes() == bytes;
    } catch (...) {}
    if (!equal) ledger::failSecureStorage();
    // Called outside the try block, so what it throws reaches the caller unchanged. It runs inside
    // the guard and holds up other guarded keychain work until it returns.
    validate();
    ledger::checkCancellation(cancellation);
    // A record that vanished after the read is a failure, so the caller does not take another's
    // removal for its own.
    deleteItem(service_, record.id, false);
}

std::vector<ZudoRerazDeletionIntent> ZudoRerazImportStore::deletionIntents() {
    return TessoryOwnKeychainInteraction::withoutUserInteraction(*keychain_, [&] {
        return listItems(*keychain_, deletionService(), kMaximumIntentBytes,
                         [](const platform::Uuid& id, std::string_view text) {
                             std::optional<ZudoRerazDeletionIntent> intent;
                             try {
                                 const auto document = ledger::parseDocument(text, kMaximumIntentBytes);
                                 intent = ZudoRerazDeletionIntent::fromJson(platform::JsonValueReader(document));
                             } catch (...) {}
                             // The same shape as decodeRecord: parse errors leave the optional
                             // empty, and one failure covers an unreadable, invalid or misnamed
                             // intent.
                             if (!intent || !intent->valid() || intent->id != id) ledger::failSecureStorage();
                             return std::move(*intent);
                         });
    });
}

void ZudoRerazImportStore::beginDeletion(const ZudoRerazDeletionIntent& intent) {
    if (!intent.valid()) ledger::failSecureStorage();
    TessoryOwnKeychainInteraction::withoutUserInteraction(*keychain_, [&] {
        const auto data = intent.canonicalBytes();
        // What is written here must list again.
        if (data.size() > kMaximumIntentBytes) ledger::failSecureStorage();
        if (countItems(deletionService()) >= kMaximumItems) ledger::failSecureStorage();
        // No update is tried first, unlike in save. The keychain refuses to add an item that
        // already exists, so a second intent with the same identifier fails and the stored one is
        // kept.
        addItem(deletionService(), intent.id, data);
    });
}

void ZudoRerazImportStore::finishDeletion(const platform::Uuid& id) {
    TessoryOwnKeychainInteraction::withoutUserInteraction(*keychain_, [&] { deleteItem(deletionService(), id, true); });
}

std::size_t ZudoRerazImportStore::countItems(const std::string& service) {
    // The last argument asks for no item data, so counting does not fetch the records' contents.
    const auto listed =
        keychain_->copyMatching({service, std::nullopt, std::nullopt}, platform::KeychainMatchLimit::all, false);
    if (listed.status == KeychainStatus::itemNotFound) return 0;
    if (listed.status != KeychainStatus::success) ledger::failSecureStorage();
    return listed.items.size();
}

void ZudoRerazImportStore::addItem(const std::string& service, const platform::Uuid& id, std::string_view data) {
    // Placed before the keychain call, so a fault raised here leaves the ledger unchanged.
    platform::faultPoint("importStore.add");
    platform::KeychainNewItem item{service, id.uuidString(), platform::KeychainSecretBytes(data),
                                   platform::KeychainAccessibility::afterFirstUnlockThisDeviceOnly, std::nullopt};
    if (keychain_->add(item) != KeychainStatus::success) ledger::failSecureStorage();
}

// `missingIsSuccess` separates the two kinds of caller: removal by identifier and finishDeletion
// pass true and can be repeated, while removeGuarded passes false and needs the item to be there.
void ZudoRerazImportStore::deleteItem(const std::string& service, const platform::Uuid& id, bool missingIsSuccess) {
    platform::faultPoint("importStore.delete");
    const auto status = keychain_->deleteMatching({service, id.uuidString(), std::nullopt});
    if (status == KeychainStatus::success) return;
    if (missingIsSuccess && status == KeychainStatus::itemNotFound) return;
    ledger::failSecureStorage();
}

} // namespace tessory::app
