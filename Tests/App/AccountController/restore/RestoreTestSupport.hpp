/*
 * Stands in for the two stores that restoration reads, keeping their contents in memory. Both
 * stores take a shared log, and a test that passes the same one to both sees their reads in a
 * single sequence. Each read is recorded before the unreadable flag is looked at, so failed
 * attempts appear as well; writes are neither logged nor blocked by that flag.
 */
#pragma once
// In-memory stores for the restoration tests: a saved-account store and an
// import ledger that count their reads, can be made unreadable, and write the
// reads into a shared log so a test can check the order of the steps.

#include "App/CodexAccounts/ledger/LedgerTestSupport.hpp"

#include "CodexAccounts/ledger/ZudoRerazMemoryImportStore.hpp"
#include "CodexAccounts/store/ZudoRerazAccountStore.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"

#include <memory>
#include <string>
#include <vector>

namespace tessory::testing::restore {

using Log = std::vector<std::string>;

// Both stores fail with the same error, so a test cannot tell from the error which of them was
// unreadable; the log shows that.
[[noreturn]] inline void throwSecureStorage() { throw app::ZudoRerazError(app::ZudoRerazError::Case::secureStorage); }

class MemoryAccountStore final : public app::ZudoRerazAccountStoring {
public:
    explicit MemoryAccountStore(std::shared_ptr<Log> log = std::make_shared<Log>()) : log_(std::move(log)) {}

    // Public so that a test can set up lists that saving would not produce, such as two accounts
    // of one seat.
    std::vector<app::ZudoRerazAccount> accounts;
    bool unreadable = false;
    int loads = 0;

    app::ZudoRerazAccountLoad load() override {
        ++loads;
        log_->push_back("accounts");
        if (unreadable) throwSecureStorage();
        return {accounts, {}};
    }
    void save(const app::ZudoRerazAccount& account) override { put(account); }
    // The validation is not called, and saveReplacing also ignores the account it is told to
    // replace. Tests of those checks need another store.
    void saveNew(const app::ZudoRerazAccount& account, const app::ZudoRerazStoreValidation&) override { put(account); }
    void saveReplacing(const app::ZudoRerazAccount& account, const app::ZudoRerazAccount&,
                       const app::ZudoRerazStoreValidation&) override {
        put(account);
    }
    void remove(const std::string& seatID) override {
        std::erase_if(accounts, [&](const app::ZudoRerazAccount& account) { return account.seatID() == seatID; });
    }

private:
    void put(const app::ZudoRerazAccount& account) {
        // Removes whatever the seat had and appends, so a seat saved again moves to the end of the
        // list. Order matters to restoration, where a later account of a seat wins.
        remove(account.seatID());
        accounts.push_back(account);
    }

    std::shared_ptr<Log> log_;
};

// The memory ledger, with its reads counted and logged.
class CountingImportStore final : public app::ZudoRerazImportStoring {
public:
    explicit CountingImportStore(std::shared_ptr<Log> log = std::make_shared<Log>()) : log_(std::move(log)) {}

    // Public so that a test can inspect or prepare the ledger without adding to the log.
    app::ZudoRerazMemoryImportStore memory;
    bool unreadable = false;
    int loads = 0;

    std::vector<app::ZudoRerazPendingImport> load() override {
        ++loads;
        log_->push_back("ledger");
        if (unreadable) throwSecureStorage();
        return memory.load();
    }
    void save(const app::ZudoRerazPendingImport& record) override { memory.save(record); }
    void remove(const platform::Uuid& id) override { memory.remove(id); }
    void remove(const app::ZudoRerazPendingImport& record, const Validate& validate,
                std::stop_token cancellation) override {
        memory.remove(record, validate, cancellation);
    }
    void remove(const app::ZudoRerazPendingImport& record,
                const std::vector<app::ZudoRerazPendingImport>& expectingInventory, const Validate& validate,
                std::stop_token cancellation) override {
        memory.remove(record, expectingInventory, validate, cancellation);
    }
    std::vector<app::ZudoRerazDeletionIntent> deletionIntents() override {
        // Logged under its own word and left out of loads, which counts reads of the records
        // alone.
        log_->push_back("intents");
        if (unreadable) throwSecureStorage();
        return memory.deletionIntents();
    }
    void beginDeletion(const app::ZudoRerazDeletionIntent& intent) override { memory.beginDeletion(intent); }
    void finishDeletion(const platform::Uuid& id) override { memory.finishDeletion(id); }

private:
    std::shared_ptr<Log> log_;
};

} // namespace tessory::testing::restore
