#pragma once
// The import ledger in the keychain: one generic-password item per pending
// import under `service`, and one per deletion intent under `service` followed
// by ".deletion", each named by the record's identifier in its 36-character
// upper-case text. Items are added with after-first-unlock, this-device-only
// accessibility and hold the record's canonical JSON.
//
// Guarantees:
// - Every keychain access runs under the process-wide keychain lock with user
//   interaction switched off (the same guard as the saved-account store), so it
//   is serialised with every other guarded keychain operation of the process
//   and never shows a prompt.
// - A stored ledger can always be listed: save refuses a record that would be
//   the 129th or whose JSON exceeds 3 MiB, and beginDeletion refuses an intent
//   that would be the 129th or whose JSON exceeds 64 KiB, so load() and
//   deletionIntents() never meet more than they accept from this store.
// - load() and deletionIntents() answer the whole list or fail: an item that
//   is not a UUID, unreadable, oversized, undecodable, unsupported or invalid,
//   or that names another identifier, fails the list with secureStorage.
// - The inventory removal holds the guard from the inventory check to the
//   delete, so no guarded operation of this process can change the ledger in
//   between.
// Not guaranteed: isolation from another process between a removal's compare
// and its delete (two removers of one record still end with exactly one
// success: the second delete finds nothing and fails). The keychain status
// numbers are never carried in errors.
// Thread-safe: all state lives in the keychain; the guard serialises callers.

#include "CodexAccounts/ledger/ZudoRerazExpectedRecords.hpp"
#include "CodexAccounts/ledger/ZudoRerazImportStoring.hpp"

#include "TessoryPlatform/keychain/Keychain.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace tessory::app {

class ZudoRerazImportStore final : public ZudoRerazImportStoring, public ZudoRerazExpectingLoader {
public:
    static constexpr std::size_t kMaximumItems = 128;
    static constexpr std::size_t kMaximumRecordBytes = 3'145'728;
    static constexpr std::size_t kMaximumIntentBytes = 65'536;

    // The service is the stable channel's reserved keychain service followed by
    // ".import.v1", and ".reconnect." with the namespace's upper-case text when
    // one is given. Touches no item.
    explicit ZudoRerazImportStore(std::shared_ptr<platform::Keychain> keychain,
                                  const std::optional<platform::Uuid>& reconnectNamespace = std::nullopt);

    const std::string& service() const noexcept { return service_; }
    std::string deletionService() const { return service_ + ".deletion"; }

    std::vector<ZudoRerazPendingImport> load() override;
    // An item whose data are exactly its expected bytes is answered with a copy
    // of the expected record (still required to be supported); the others are
    // decoded as load() decodes them. The expected records' verdicts come from
    // the verdicts they were given, if any.
    std::vector<ZudoRerazStoredRecord> loadExpecting(const ZudoRerazExpectedRecords& expected) override;
    void save(const ZudoRerazPendingImport& record) override;
    void remove(const platform::Uuid& id) override;
    void remove(const ZudoRerazPendingImport& record, const Validate& validate,
                std::stop_token cancellation = {}) override;
    void remove(const ZudoRerazPendingImport& record, const std::vector<ZudoRerazPendingImport>& expectingInventory,
                const Validate& validate, std::stop_token cancellation = {}) override;
    void removeExpecting(const ZudoRerazPendingImport& record,
                         const std::vector<ZudoRerazPendingImport>& expectingInventory,
                         const ZudoRerazExpectedRecords& expected, const Validate& validate,
                         std::stop_token cancellation) override;
    std::vector<ZudoRerazDeletionIntent> deletionIntents() override;
    void beginDeletion(const ZudoRerazDeletionIntent& intent) override;
    void finishDeletion(const platform::Uuid& id) override;

private:
    void removeGuarded(const ZudoRerazPendingImport& record, const Validate& validate,
                       const std::stop_token& cancellation);
    // The number of items under `service`; fails on any status but success and not-found.
    std::size_t countItems(const std::string& service);
    void addItem(const std::string& service, const platform::Uuid& id, std::string_view data);
    void deleteItem(const std::string& service, const platform::Uuid& id, bool missingIsSuccess);

    std::shared_ptr<platform::Keychain> keychain_;
    std::string service_;
};

} // namespace tessory::app
