#include "AccountController/switching/StoppedSourceRestoration.hpp"

#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include <limits>
#include "CodexAccounts/ledger/ZudoRerazImportStoring.hpp"
#include "CodexAccounts/store/ZudoRerazAccountStore.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"

#include <algorithm>

namespace tessory::app {

namespace {

using Mode = ZudoRerazRecovery430::Mode;

bool same(const ZudoRerazAccount& left, const ZudoRerazAccount& right) {
    return ZudoRerazProtectedValue::same(left, right);
}

[[noreturn]] void secureStorageStoppedSourceRestoration() { throw ZudoRerazError(ZudoRerazError::Case::secureStorage); }

// The seat read alone (one item, not every saved account with its secret);
// a keychain failure on that read is answered as a whole load answers it.
std::optional<ZudoRerazAccount> storedAccount(ZudoRerazAccountStoring& store, const SeatID& seat) {
    try {
        return store.loadSeat(seat);
    } catch (const ZudoRerazError&) {}
    for (auto& account : store.load().accounts)
        if (account.seatID() == seat) return std::move(account);
    return std::nullopt;
}

platform::SwiftDate preparedAt(const ZudoRerazPendingImport& record) {
    return record.recovery430 ? record.recovery430->preparedAt
                              : platform::SwiftDate{-std::numeric_limits<double>::infinity()};
}

} // namespace

void restoreStoppedSourceAccount(const StoppedSourceRestorationServices& services, StoppedSourceRestorationScope scope,
                                 const ZudoRerazPendingImport& record) {
    if (!record.supportedVersion() || !record.recovery430 || !record.recovery430->validates(record)) return;
    const auto& recovery = *record.recovery430;
    if (recovery.mode != Mode::accessHandoff || recovery.owner != services.owner ||
        recovery.channel != services.owner || recovery.namespace_ != services.updateNamespace() ||
        recovery.stoppedSourceCaptured != true)
        return;
    if (!recovery.retainedHostExpected || !recovery.retainedHostGroup) return;
    const ZudoRerazAccount& expected = *recovery.retainedHostExpected;
    const ZudoRerazAccount& retained = *recovery.retainedHostGroup;
    if (record.poolRemovalRequested == true || scope.ledger.erasedImportIDs.contains(record.id)) return;

    const auto binding = expected.queueBindingID;
    const SeatID seat = expected.seatID();
    if (!binding || scope.ledger.erasedBindingIDs.contains(*binding) || retained.queueBindingID != binding ||
        retained.seatID() != seat)
        return;

    const auto inMemory = scope.saved.accounts.find(seat);
    if (inMemory == scope.saved.accounts.end()) return;
    const ZudoRerazAccount current = inMemory->second;
    if (!same(current, expected) && !same(current, retained)) return;

    for (const auto& intent : services.importStore.deletionIntents())
        if (intent.seatID() == seat) secureStorageStoppedSourceRestoration();
    const auto records = services.importStore.load();
    const auto stored = std::ranges::find(records, record.id, &ZudoRerazPendingImport::id);
    if (stored == records.end() || !ZudoRerazProtectedValue::same(*stored, record)) secureStorageStoppedSourceRestoration();

    const auto keychain = storedAccount(services.store, seat);
    if (!keychain || (!same(*keychain, expected) && !same(*keychain, retained))) return;

    const auto unreadOnFailure = [&](auto&& step) {
        try {
            step();
        } catch (...) {
            services.invalidateAccountCatalogReadiness();
            throw;
        }
    };
    if (!same(*keychain, retained)) {
        const std::string recordNamespace = recovery.namespace_;
        const auto validate = [&] {
            const auto now = scope.saved.accounts.find(seat);
            if (!scope.publication.enabled || services.updateNamespace() != recordNamespace ||
                scope.ledger.erasedBindingIDs.contains(*binding) || now == scope.saved.accounts.end() ||
                !same(now->second, current))
                throw ZudoRerazError(ZudoRerazError::Case::cancelled);
        };
        unreadOnFailure([&] { services.store.saveReplacing(retained, expected, validate); });
    }
    unreadOnFailure([&] {
        const auto written = storedAccount(services.store, seat);
        if (!written || !same(*written, retained)) secureStorageStoppedSourceRestoration();
    });

    if (same(current, retained)) return;
    ++scope.saved.accountEpochs[seat];
    scope.saved.accounts.insert_or_assign(seat, retained);
    services.clearBindingReadObservation(seat);
}

void restoreStoppedSourceAccounts(const StoppedSourceRestorationServices& services,
                                  StoppedSourceRestorationScope scope) {
    if (!scope.saved.restored || !scope.ledger.pendingImportsLoaded) return;
    std::vector<ZudoRerazPendingImport> records;
    records.reserve(scope.ledger.pendingImports.size());
    for (const auto& [id, record] : scope.ledger.pendingImports) records.push_back(record);
    std::ranges::stable_sort(records,
                             [](const auto& left, const auto& right) { return preparedAt(left) < preparedAt(right); });
    for (const auto& record : records) restoreStoppedSourceAccount(services, scope, record);
}

} // namespace tessory::app
