#pragma once
// The controller's stores in memory, with faults from a StoreFaultInjector:
// the saved accounts, the import ledger and the account queue's bytes.
//
// Each behaves as its real store promises (MemoryAccountStore mirrors the
// keychain store's checks: saveNew never overwrites a seat, saveReplacing
// writes only over the expected bytes and reads its write back), and adds:
// - faults: a failing write throws the store's own error and changes nothing;
//   a failing read throws it too (a failing read-back in saveReplacing comes
//   after the write landed, so the write's outcome is unknown to the caller);
//   a crash throws SimulatedCrash, with the write landed or not, and then the
//   store refuses every call;
// - contents(): what the store holds now, without counting as a read; after
//   a crash it is what survived, to build the store of the restarted process.
//
// What counts. Writes: every save, saveNew, saveReplacing and remove of the
// accounts (at the point where it would change the keychain, after its own
// checks passed); every save, remove, beginDeletion and finishDeletion of the
// ledger (when called); every commit of the queue. Reads: load() and the
// read-back of saveReplacing; the ledger's load() and deletionIntents(); the
// queue's read().
// Thread-safe: one (recursive) mutex per store, held across `validate`, which
// may call the store again from the same thread.

#include "App/AccountController/support/StoreFaultInjector.hpp"
#include "CodexAccounts/ledger/ZudoRerazMemoryImportStore.hpp"
#include "CodexAccounts/store/ZudoRerazAccountStore.hpp"
#include "TessoryFoundation/queue/AccountQueueSettingsDataStorage.hpp"
#include "TessoryFoundation/queue/AccountQueueSettingsPersistenceError.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tessory::testing {

struct SavedAccountContents {
    std::map<std::string, app::ZudoRerazAccount> accounts; // by seat
    // Items load() reports as unreadable.
    std::vector<std::string> unreadableItems;
};

class MemoryAccountStore final : public app::ZudoRerazAccountStoring {
public:
    explicit MemoryAccountStore(std::shared_ptr<StoreFaultInjector> faults = std::make_shared<StoreFaultInjector>(),
                                SavedAccountContents contents = {});

    app::ZudoRerazAccountLoad load() override;
    void save(const app::ZudoRerazAccount& account) override;
    void saveNew(const app::ZudoRerazAccount& account, const app::ZudoRerazStoreValidation& validate) override;
    void saveReplacing(const app::ZudoRerazAccount& account, const app::ZudoRerazAccount& expected,
                       const app::ZudoRerazStoreValidation& validate) override;
    void remove(const std::string& seatID) override;

    // Stores an account without counting or faults (a test's starting state).
    void put(const app::ZudoRerazAccount& account);
    SavedAccountContents contents() const;

private:
    template <class Apply>
    void write(std::string_view operation, Apply&& apply);

    std::shared_ptr<StoreFaultInjector> faults_;
    mutable std::recursive_mutex mutex_;
    SavedAccountContents contents_;
};

struct ImportLedgerContents {
    std::vector<app::ZudoRerazPendingImport> records;
    std::vector<app::ZudoRerazDeletionIntent> deletionIntents;
};

// The ledger over ZudoRerazMemoryImportStore, made thread-safe and faultable.
class FaultyImportStore final : public app::ZudoRerazImportStoring {
public:
    explicit FaultyImportStore(std::shared_ptr<StoreFaultInjector> faults = std::make_shared<StoreFaultInjector>(),
                               const ImportLedgerContents& contents = {});

    std::vector<app::ZudoRerazPendingImport> load() override;
    void save(const app::ZudoRerazPendingImport& record) override;
    void remove(const platform::Uuid& id) override;
    void remove(const app::ZudoRerazPendingImport& record, const Validate& validate,
                std::stop_token cancellation = {}) override;
    void remove(const app::ZudoRerazPendingImport& record,
                const std::vector<app::ZudoRerazPendingImport>& expectingInventory, const Validate& validate,
                std::stop_token cancellation = {}) override;
    std::vector<app::ZudoRerazDeletionIntent> deletionIntents() override;
    void beginDeletion(const app::ZudoRerazDeletionIntent& intent) override;
    void finishDeletion(const platform::Uuid& id) override;

    ImportLedgerContents contents() const;

private:
    template <class Apply>
    void write(std::string_view operation, Apply&& apply);
    void read(std::string_view operation);

    std::shared_ptr<StoreFaultInjector> faults_;
    mutable std::recursive_mutex mutex_;
    mutable app::ZudoRerazMemoryImportStore ledger_;
};

// The account queue's bytes with compare-and-swap; commitAndRead is the
// interface's default (read, commit, read back), so each step can fail.
class MemoryQueueStorage final : public foundation::AccountQueueSettingsDataStorage {
public:
    explicit MemoryQueueStorage(std::shared_ptr<StoreFaultInjector> faults = std::make_shared<StoreFaultInjector>(),
                                std::optional<platform::Bytes> contents = std::nullopt);

    std::optional<platform::Bytes> read() override;
    void commit(const platform::Bytes& data, const std::optional<platform::Bytes>& expecting) override;

    // The error a failing read or commit throws (unavailable unless set).
    void setFailure(foundation::AccountQueueSettingsPersistenceError::Case failure);
    std::optional<platform::Bytes> contents() const;

private:
    std::shared_ptr<StoreFaultInjector> faults_;
    mutable std::mutex mutex_;
    std::optional<platform::Bytes> stored_;
    foundation::AccountQueueSettingsPersistenceError::Case failure_ =
        foundation::AccountQueueSettingsPersistenceError::Case::unavailable;
};

} // namespace tessory::testing
