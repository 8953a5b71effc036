/*
 * Keeps saved accounts, the import ledger and the account queue in memory, with a
 * StoreFaultInjector deciding which reads and writes fail or crash. Operations lock the store's
 * mutex; reads ask beforeRead(), while writes go through decideWrite(), which settles whether a
 * change lands and which exception leaves. Seeding and inspection, such as put() and contents(),
 * go round the injector, so a test can still look at what a simulated crash left behind.
 */
#include "App/AccountController/support/MemoryStores.hpp"

#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"

namespace tessory::testing {

namespace {

using Decision = StoreFaultInjector::WriteDecision;

// The single error that injected failures and refused writes of the account store come out as, so
// a caller cannot tell them apart by case.
[[noreturn]] void secureStorage() { throw app::ZudoRerazError(app::ZudoRerazError::Case::secureStorage); }

// Compares the protected encodings instead of fields. If either encoding throws, the accounts
// count as different, so saveReplacing() refuses rather than overwrites.
bool sameBytes(const app::ZudoRerazAccount& left, const app::ZudoRerazAccount& right) {
    try {
        return app::ZudoRerazProtectedValue::bytes(left) == app::ZudoRerazProtectedValue::bytes(right);
    } catch (...) {
        return false;
    }
}

// Carries out one counted write as the injector decides. `fail` throws the store's error.
template <class Apply, class Fail>
void decideWrite(StoreFaultInjector& faults, StoreKind store, std::string_view operation, Apply&& apply, Fail&& fail) {
    // On proceed, an exception from `apply` reaches the caller unchanged. On fail, `apply` is
    // never run, so the stored data stays as it was.
    switch (faults.beforeWrite(store, operation)) {
    case Decision::proceed: apply(); return;
    case Decision::fail: fail(); return; // fail() throws
    case Decision::crashBeforeLanding: break;
    // The change is made first and the crash reported after, so the caller sees SimulatedCrash
    // although the data has landed. That is the case recovery has to cope with.
    case Decision::crashAfterLanding: try { apply();
        } catch (...) {
            // The write refused itself; the process dies all the same.
        }
        break;
    }
    // Marked before the throw, so operations that check crashed() keep refusing even if the caller
    // swallows this exception.
    faults.markCrashed();
    throw SimulatedCrash();
}

} // namespace

// ---- saved accounts ----

MemoryAccountStore::MemoryAccountStore(std::shared_ptr<StoreFaultInjector> faults, SavedAccountContents contents)
    : faults_(std::move(faults)), contents_(std::move(contents)) {}

template <class Apply>
void MemoryAccountStore::write(std::string_view operation, Apply&& apply) {
    decideWrite(*faults_, StoreKind::accounts, operation, std::forward<Apply>(apply), [] { secureStorage(); });
}

app::ZudoRerazAccountLoad MemoryAccountStore::load() {
    std::lock_guard lock(mutex_);
    // Asked before anything is copied: an injected failure yields no partial list.
    if (faults_->beforeRead(StoreKind::accounts, "load")) secureStorage();
    app::ZudoRerazAccountLoad result;
    for (const auto& [seat, account] : contents_.accounts) result.accounts.push_back(account);
    result.unreadableItems = contents_.unreadableItems;
    return result;
}

void MemoryAccountStore::save(const app::ZudoRerazAccount& account) {
    std::lock_guard lock(mutex_);
    // After a crash the process counts as dead, so a later save must not change what the crash
    // left behind.
    if (faults_->crashed()) throw SimulatedCrash();
    write("save", [&] { contents_.accounts.insert_or_assign(account.seatID(), account); });
}

void MemoryAccountStore::saveNew(const app::ZudoRerazAccount& account, const app::ZudoRerazStoreValidation& validate) {
    std::lock_guard lock(mutex_);
    if (faults_->crashed()) throw SimulatedCrash();
    const std::string seat = account.seatID();
    // Runs before the duplicate check and again after the write. If the second run throws, the
    // account is already stored and stays so.
    validate();
    // A taken seat is refused before decideWrite(), so a duplicate does not reach the injector as
    // a write.
    if (contents_.accounts.contains(seat)) secureStorage();
    write("saveNew", [&] { contents_.accounts.emplace(seat, account); });
    validate();
}

void MemoryAccountStore::saveReplacing(const app::ZudoRerazAccount& account, const app::ZudoRerazAccount& expected,
                                       const app::ZudoRerazStoreValidation& validate) {
    const std::string seat = expected.seatID();
    // Replacing may not move an account to another seat. This is checked before the lock and the
    // injector, so a mismatch is reported even after a crash.
    if (account.seatID() != seat) throw app::ZudoRerazError(app::ZudoRerazError::Case::identityMismatch);
    std::lock_guard lock(mutex_);
    if (faults_->crashed()) throw SimulatedCrash();
    const auto stored = contents_.accounts.find(seat);
    // Compare and swap: a missing seat, or stored bytes other than `expected`, means someone else
    // changed the account, and nothing is written.
    if (stored == contents_.accounts.end() || !sameBytes(stored->second, expected)) secureStorage();
    validate();
    write("saveReplacing", [&] { contents_.accounts.insert_or_assign(seat, account); });
    // The read-back is a read of its own for the injector. Failing it gives an error although the
    // new account is already stored, which lets a test play a write whose result is unknown.
    if (faults_->beforeRead(StoreKind::accounts, "saveReplacing read-back")) secureStorage();
    if (!sameBytes(contents_.accounts.at(seat), account)) secureStorage();
    validate();
}

void MemoryAccountStore::remove(const std::string& seatID) {
    std::lock_guard lock(mutex_);
    if (faults_->crashed()) throw SimulatedCrash();
    // Erasing a seat that is not there changes nothing and is no error, but still goes through the
    // injector as a write.
    write("remove", [&] { contents_.accounts.erase(seatID); });
}

void MemoryAccountStore::put(const app::ZudoRerazAccount& account) {
    std::lock_guard lock(mutex_);
    // No injector and no crash check, so a test can place an account at any time, even after a
    // crash.
    contents_.accounts.insert_or_assign(account.seatID(), account);
}

SavedAccountContents MemoryAccountStore::contents() const {
    std::lock_guard lock(mutex_);
    return contents_;
}

// ---- import ledger ----

FaultyImportStore::FaultyImportStore(std::shared_ptr<StoreFaultInjector> faults, const ImportLedgerContents& contents)
    : faults_(std::move(faults)) {
    // Fills the ledger directly, so starting contents do not pass through the injector and cannot
    // trip a scripted fault.
    for (const auto& record : contents.records) ledger_.save(record);
    for (const auto& intent : contents.deletionIntents) ledger_.beginDeletion(intent);
}

template <class Apply>
void FaultyImportStore::write(std::string_view operation, Apply&& apply) {
    decideWrite(*faults_, StoreKind::imports, operation, std::forward<Apply>(apply), [] { secureStorage(); });
}

void FaultyImportStore::read(std::string_view operation) {
    if (faults_->beforeRead(StoreKind::imports, operation)) secureStorage();
}

std::vector<app::ZudoRerazPendingImport> FaultyImportStore::load() {
    std::lock_guard lock(mutex_);
    read("load");
    return ledger_.load();
}

void FaultyImportStore::save(const app::ZudoRerazPendingImport& record) {
    std::lock_guard lock(mutex_);
    write("save", [&] { ledger_.save(record); });
}

void FaultyImportStore::remove(const platform::Uuid& id) {
    std::lock_guard lock(mutex_);
    write("remove", [&] { ledger_.remove(id); });
}

void FaultyImportStore::remove(const app::ZudoRerazPendingImport& record, const Validate& validate,
                               std::stop_token cancellation) {
    std::lock_guard lock(mutex_);
    // Validation and cancellation are handled inside the ledger's own removal, within the counted
    // write. If it refuses while crashAfterLanding is set, the caller sees SimulatedCrash instead
    // of the refusal.
    write("remove record", [&] { ledger_.remove(record, validate, cancellation); });
}

void FaultyImportStore::remove(const app::ZudoRerazPendingImport& record,
                               const std::vector<app::ZudoRerazPendingImport>& expectingInventory,
                               const Validate& validate, std::stop_token cancellation) {
    std::lock_guard lock(mutex_);
    write("remove record in inventory", [&] { ledger_.remove(record, expectingInventory, validate, cancellation); });
}

std::vector<app::ZudoRerazDeletionIntent> FaultyImportStore::deletionIntents() {
    std::lock_guard lock(mutex_);
    read("deletionIntents");
    return ledger_.deletionIntents();
}

void FaultyImportStore::beginDeletion(const app::ZudoRerazDeletionIntent& intent) {
    std::lock_guard lock(mutex_);
    write("beginDeletion", [&] { ledger_.beginDeletion(intent); });
}

void FaultyImportStore::finishDeletion(const platform::Uuid& id) {
    std::lock_guard lock(mutex_);
    write("finishDeletion", [&] { ledger_.finishDeletion(id); });
}

ImportLedgerContents FaultyImportStore::contents() const {
    std::lock_guard lock(mutex_);
    // Reads the ledger itself, not through read(), so a scripted read fault does not affect
    // inspection.
    return {ledger_.load(), ledger_.deletionIntents()};
}

// ---- account queue ----

MemoryQueueStorage::MemoryQueueStorage(std::shared_ptr<StoreFaultInjector> faults,
                                       std::optional<platform::Bytes> contents)
    : faults_(std::move(faults)), stored_(std::move(contents)) {}

std::optional<platform::Bytes> MemoryQueueStorage::read() {
    std::lock_guard lock(mutex_);
    // Throws the case chosen with setFailure(), so a test can play different kinds of queue
    // failure.
    if (faults_->beforeRead(StoreKind::queue, "read")) throw foundation::AccountQueueSettingsPersistenceError(failure_);
    return stored_;
}

void MemoryQueueStorage::commit(const platform::Bytes& data, const std::optional<platform::Bytes>& expecting) {
    std::lock_guard lock(mutex_);
    decideWrite(
        *faults_, StoreKind::queue, "commit",
        [&] {
            // An empty `expecting` means nothing may be stored yet: with bytes present it is
            // refused as changedExternally, with none it goes through. The comparison sits inside
            // the write, so a stale commit still reaches the injector first, and an injected
            // failure wins over changedExternally.
            if (stored_ != expecting) {
                throw foundation::AccountQueueSettingsPersistenceError(
                    foundation::AccountQueueSettingsPersistenceError::Case::changedExternally);
            }
            stored_ = data;
        },
        [&] { throw foundation::AccountQueueSettingsPersistenceError(failure_); });
}

void MemoryQueueStorage::setFailure(foundation::AccountQueueSettingsPersistenceError::Case failure) {
    std::lock_guard lock(mutex_);
    // Sets only which case is thrown; whether a read or commit fails remains the injector's
    // decision.
    failure_ = failure;
}

std::optional<platform::Bytes> MemoryQueueStorage::contents() const {
    std::lock_guard lock(mutex_);
    return stored_;
}

} // namespace tessory::testing
