#include "AccountController/restore/LegacyReceiptCleanup.hpp"
#include "AccountController/core/ControllerPreferenceKeys.hpp"
#include "AccountController/core/StoredReplacementOperation.hpp"

#include "AccountController/importrecovery/AccountGrouping.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/ledger/ZudoRerazImportStoring.hpp"
#include "CodexAccounts/store/ZudoRerazAccountStore.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryFoundation/queue/AccountQueueLocalSettingsEditor.hpp"
#include "TessoryFoundation/queue/AccountQueueSettingsRepository.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"

#include <algorithm>
#include <set>
#include <string_view>

namespace tessory::app {

namespace {

[[noreturn]] void refuseLegacyReceiptCleanup() { throw ZudoRerazError(ZudoRerazError::Case::secureStorage); }

void requireLegacyReceiptCleanup(bool condition) {
    if (!condition) refuseLegacyReceiptCleanup();
}

// The digest of the saved accounts as one list in seat order.
std::string savedDigest(std::vector<ZudoRerazAccount> accounts) {
    std::stable_sort(accounts.begin(), accounts.end(), [](const ZudoRerazAccount& left, const ZudoRerazAccount& right) {
        return left.seatID() < right.seatID();
    });
    return ZudoRerazProtectedValue::digest(accounts);
}

std::vector<ZudoRerazPendingImport> without(const std::vector<ZudoRerazPendingImport>& records,
                                            const std::set<platform::Uuid>& excluded) {
    std::vector<ZudoRerazPendingImport> kept;
    for (const auto& record : records)
        if (!excluded.contains(record.id)) kept.push_back(record);
    return kept;
}

const ZudoRerazPendingImport* findRecord(const std::vector<ZudoRerazPendingImport>& records, const platform::Uuid& id) {
    const auto found = std::find_if(records.begin(), records.end(),
                                    [&](const ZudoRerazPendingImport& record) { return record.id == id; });
    return found == records.end() ? nullptr : &*found;
}

// What the tests read and the settle step compares against.
struct Reading {
    std::vector<ZudoRerazAccount> saved;
    std::vector<ZudoRerazPendingImport> records;
};

Reading readStores(const LegacyReceiptEnvironment& environment) {
    Reading reading{environment.store->load().accounts, environment.importStore->load()};
    std::set<std::string> seats;
    for (const auto& account : reading.saved) requireLegacyReceiptCleanup(seats.insert(account.seatID()).second);
    std::set<platform::Uuid> ids;
    for (const auto& record : reading.records) requireLegacyReceiptCleanup(ids.insert(record.id).second);
    return reading;
}

struct QueueReading {
    std::optional<platform::Bytes> raw;
    foundation::AccountQueueSettingsSnapshot snapshot;
};

QueueReading readQueue(const LegacyReceiptEnvironment& environment) {
    QueueReading queue{environment.queueStorage->read(),
                       foundation::AccountQueueSettingsRepository(environment.queueStorage).load()};
    if (queue.snapshot.storedData != queue.raw) refuseLegacyReceiptCleanup();
    return queue;
}

bool holdsMembersOf(const foundation::AccountQueueSettings& settings, const platform::Uuid& binding) {
    return std::any_of(settings.members.begin(), settings.members.end(),
                       [&](const auto& member) { return member.bindingID == binding; });
}

bool bindingHeldByDesktop(const LegacyReceiptEnvironment& environment, const LegacyReceiptController& controller,
                          const platform::Uuid& binding) {
    for (const auto& [seat, desktopBinding] : controller.desktopBindingIDs)
        if (desktopBinding == binding) return true;
    const auto& preferences = *environment.preferences;
    if (preferences.string(kPendingBindingKey) == binding.uuidString()) return true;
    if (const auto data = preferences.data(kReplacementOperationKey)) {
        try {
            if (decodeStoredReplacementOperation(*data).targetBindingID == binding) return true;
        } catch (...) {
            // An operation that does not decode names no binding.
        }
    }
    return false;
}

// The tests that let receipt R go; `saved` and `records` are one reading.
// Returns A, the saved account R was removed for, when every test holds.
std::optional<ZudoRerazAccount> receiptMayGo(const LegacyReceiptEnvironment& environment,
                                             const LegacyReceiptController& controller, const Reading& reading,
                                             const ZudoRerazPendingImport& receipt,
                                             std::optional<QueueReading>& queue) {
    if (!isLegacyRemovalReceipt(receipt) || !receipt.supportedVersion()) return std::nullopt;
    const auto binding = *receipt.removedPoolBindingID;
    std::set<platform::Uuid> bound;
    for (const auto& account : reading.saved)
        if (account.queueBindingID) bound.insert(*account.queueBindingID);
    if (bound.contains(binding) || reading.saved.empty()) return std::nullopt;

    const auto seat = receipt.candidate.seatID();
    const auto account = std::find_if(reading.saved.begin(), reading.saved.end(),
                                      [&](const ZudoRerazAccount& saved) { return saved.seatID() == seat; });
    if (account == reading.saved.end() || !account->queueBindingID || *account->queueBindingID == binding)
        return std::nullopt;
    const auto stillBound = [&](const ZudoRerazAccount& named) {
        return named.seatID() != seat || (named.queueBindingID && bound.contains(*named.queueBindingID));
    };
    if (stillBound(receipt.candidate) || (receipt.received && stillBound(*receipt.received))) return std::nullopt;
    if (receipt.replacement && !receipt.replacement->validates(receipt, environment.ownership.owner))
        return std::nullopt;

    for (const auto& other : reading.records)
        if (other.id != receipt.id && receiptDependsOn(other, receipt, reading.saved)) return std::nullopt;

    const auto leased = receipt.leasedGroups();
    const bool sharesRefresh = std::any_of(leased.begin(), leased.end(), [&](const ZudoRerazAccount& group) {
        return group.refreshToken == account->refreshToken;
    });
    if (sharesRefresh && !account->requiresGrantVerification.value_or(false) &&
        std::none_of(reading.records.begin(), reading.records.end(), [&](const ZudoRerazPendingImport& other) {
            return other.id != receipt.id && protectsReceiptRefresh(other, *account, environment.ownership);
        })) {
        return std::nullopt;
    }

    queue.emplace(readQueue(environment));
    if (std::any_of(queue->snapshot.settings.members.begin(), queue->snapshot.settings.members.end(),
                    [&](const auto& member) { return member.bindingID == binding && member.accountID != seat; })) {
        return std::nullopt;
    }

    if (environment.hasRecovery() || environment.hasUnresolvedRebind()) return std::nullopt;
    if (std::any_of(reading.records.begin(), reading.records.end(), [&](const ZudoRerazPendingImport& other) {
            return other.replacement || environment.isUnresolvedRebind(other);
        })) {
        return std::nullopt;
    }
    if (bindingHeldByDesktop(environment, controller, binding)) return std::nullopt;
    return *account;
}

} // namespace

void finishLegacyReceipts(const LegacyReceiptEnvironment& environment, ImportLedgerFields& ledger,
                          const LegacyReceiptController& controller) {
    ledger::checkCancellation(environment.cancellation);
    if (!ledger.pendingImportsLoaded || controller.accountTaskRunning || !ledger.activeImportIDs.empty() ||
        !ledger.nondurableImports.empty()) {
        return;
    }

    const auto reading = readStores(environment);
    const auto removing = controller.cachedFailureRemoval
        ? std::optional<platform::Uuid>(controller.cachedFailureRemoval->removed.id)
        : std::nullopt;
    for (auto erased = ledger.erasedImportIDs.begin(); erased != ledger.erasedImportIDs.end(); ++erased) {
        if (findRecord(reading.records, *erased) || *erased == removing) continue;
        ledger.pendingImports.erase(*erased);
        ledger.nondurableImports.erase(*erased);
    }

    const auto savedBefore = savedDigest(reading.saved);
    std::set<platform::Uuid> finished;
    for (const auto& receipt : reading.records) {
        std::optional<QueueReading> queue;
        const auto account = receiptMayGo(environment, controller, reading, receipt, queue);
        if (!account) continue;
        const auto binding = *receipt.removedPoolBindingID;
        const auto captured = environment.preferences->dictionaryRepresentation();

        const auto settle = [&](const std::function<void()>& revalidate) {
            ledger::checkCancellation(environment.cancellation);
            const auto rawNow = environment.queueStorage->read();
            const auto now = readStores(environment);
            // Another record or a saved account that changed contradicts the
            // tests just passed. The receipt itself, the preferences or a queue
            // that appeared or went away only mean the state moved on: this
            // pass leaves the receipt alone and a later one tries again.
            const auto othersBefore = recordsGeneration(without(reading.records, finished), receipt.id);
            requireLegacyReceiptCleanup(savedDigest(now.saved) == savedBefore &&
                                        recordsGeneration(now.records, receipt.id) == othersBefore);
            const auto* stored = findRecord(now.records, receipt.id);
            if (!stored || !ZudoRerazProtectedValue::same(*stored, receipt) ||
                environment.preferences->dictionaryRepresentation() != captured) {
                return;
            }
            if (rawNow.has_value() != queue->raw.has_value()) return;
            requireLegacyReceiptCleanup(rawNow == queue->raw);

            if (holdsMembersOf(queue->snapshot.settings, binding)) {
                revalidate();
                foundation::AccountQueueSettingsRepository(environment.queueStorage)
                    .save(foundation::AccountQueueLocalSettingsEditor::removing(account->seatID(),
                                                                                queue->snapshot.settings),
                          queue->snapshot);
                return;
            }

            environment.protectLocalOwnedUnlink(receipt.id);
            ledger.erasedImportIDs.insert(receipt.id);
            ledger.revoked430Operations.insert(receipt.id);
            ledger.erasedBindingIDs.insert(binding);
            environment.importStore->remove(receipt, revalidate, environment.cancellation);

            auto gone = finished;
            gone.insert(receipt.id);
            const auto after = readStores(environment);
            requireLegacyReceiptCleanup(!findRecord(after.records, receipt.id) &&
                    recordsGeneration(after.records, std::nullopt) ==
                        recordsGeneration(without(reading.records, gone), std::nullopt) &&
                    savedDigest(after.saved) == savedBefore &&
                    environment.preferences->dictionaryRepresentation() == captured &&
                    environment.queueStorage->read() == queue->raw);
            ledger.pendingImports.erase(receipt.id);
            ledger.nondurableImports.erase(receipt.id);
            finished.insert(receipt.id);
        };

        try {
            environment.ensureExclusiveHostMutation();
            environment.withNoOwnedAccountRecoveryArtifacts(account->accountID, account->userID, settle,
                                                            environment.cancellation);
        } catch (const storage::DesktopSwitchError& error) {
            if (error.errorCase() != storage::DesktopSwitchError::Case::conflict || finished.contains(receipt.id))
                throw;
        }
    }
}

} // namespace tessory::app
