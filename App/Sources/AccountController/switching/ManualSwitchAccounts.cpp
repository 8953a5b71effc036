#include "AccountController/switching/ManualSwitchAccounts.hpp"

#include "AccountController/gate/OperationGate.hpp"
#include "AccountController/core/ControllerPreferenceKeys.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/host/ChatGPTDesktopBridging.hpp"
#include "CodexAccounts/ledger/ZudoRerazImportStoring.hpp"
#include "CodexAccounts/store/ZudoRerazAccountStore.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

#include <algorithm>
#include <array>

namespace tessory::app {

namespace {

using ManualSwitchAccountsPhase = ZudoRerazSurfaceState::Phase;
using Accounts = std::map<SeatID, ZudoRerazAccount>;

constexpr std::string_view kManualSwitchAccountsOrdinaryFinalizationNonceKey = "codexDesktopOrdinaryFinalizationNonce";

[[noreturn]] void cancelledManualSwitchAccounts() { throw ZudoRerazError(ZudoRerazError::Case::cancelled); }
[[noreturn]] void secureStorage() { throw ZudoRerazError(ZudoRerazError::Case::secureStorage); }

// Canonical bytes, or nothing when a value cannot be written (which then
// differs from everything).
template <class T>
std::optional<std::string> canonical(const T& value) {
    try {
        return ZudoRerazProtectedValue::bytes(value);
    } catch (...) {
        return std::nullopt;
    }
}

template <class T>
bool sameBytes(const T& left, const T& right) {
    const auto a = canonical(left);
    const auto b = canonical(right);
    return a && b && *a == *b;
}

std::vector<ZudoRerazPendingImport> sortedByID(std::vector<ZudoRerazPendingImport> records) {
    std::ranges::sort(records, {}, [](const ZudoRerazPendingImport& record) { return record.id.uuidString(); });
    return records;
}

std::vector<ZudoRerazPendingImport> sortedValues(const std::map<platform::Uuid, ZudoRerazPendingImport>& records) {
    std::vector<ZudoRerazPendingImport> values;
    values.reserve(records.size());
    for (const auto& [id, record] : records) values.push_back(record);
    return sortedByID(std::move(values));
}

// The durable inventory, or nothing when two stored items share a seat.
std::optional<Accounts> readInventory(ZudoRerazAccountStoring& store) {
    std::size_t count = 0;
    Accounts inventory;
    for (auto& account : store.load().accounts) {
        ++count;
        inventory.insert_or_assign(account.seatID(), std::move(account));
    }
    if (inventory.size() != count) return std::nullopt;
    return inventory;
}

// What must not move between the first and the last write.
struct ScopeSnapshot {
    std::map<SeatID, std::uint64_t> accountEpochs;
    std::set<platform::Uuid> erasedBindingIDs;
    std::set<platform::Uuid> erasedImportIDs;
    std::set<platform::Uuid> revoked430Operations;
    std::set<SeatID> desktopDelegatedSeats;
    std::map<SeatID, platform::Uuid> desktopBindingIDs;
    platform::Uuid authGeneration;
    platform::Uuid refreshGeneration;
    platform::Uuid discoveryAttempt;
    std::optional<SeatID> selectedSeatID;
    std::optional<platform::Uuid> authorizationUpdateID;
    std::set<SeatID> pendingSaves;
    std::set<SeatID> pendingProfileSaves;
    std::map<SeatID, ZudoRerazAccount> pendingProfileExpected;
    std::string updateNamespace;
    ManualBindingPreferences preferences;
    std::vector<ZudoRerazPendingImport> protectedRecords;
};

ScopeSnapshot takeSnapshot(const ManualSwitchFields& fields, std::string updateNamespace,
                           ManualBindingPreferences preferences, std::vector<ZudoRerazPendingImport> records) {
    const auto& intent = fields.ledger.authorizationUpdateIntent;
    return ScopeSnapshot{
        .accountEpochs = fields.saved.accountEpochs,
        .erasedBindingIDs = fields.ledger.erasedBindingIDs,
        .erasedImportIDs = fields.ledger.erasedImportIDs,
        .revoked430Operations = fields.ledger.revoked430Operations,
        .desktopDelegatedSeats = fields.desktop.desktopDelegatedSeats,
        .desktopBindingIDs = fields.desktop.desktopBindingIDs,
        .authGeneration = fields.operations.authGeneration,
        .refreshGeneration = fields.operations.refreshGeneration,
        .discoveryAttempt = fields.discovery.discoveryAttempt,
        .selectedSeatID = fields.publication.state.selectedSeatID,
        .authorizationUpdateID = intent ? std::optional<platform::Uuid>(intent->id) : std::nullopt,
        .pendingSaves = fields.saved.pendingSaves,
        .pendingProfileSaves = fields.saved.pendingProfileSaves,
        .pendingProfileExpected = fields.saved.pendingProfileExpected,
        .updateNamespace = std::move(updateNamespace),
        .preferences = std::move(preferences),
        .protectedRecords = sortedByID(std::move(records)),
    };
}

class Preparation {
public:
    Preparation(const ManualSwitchServices& services, ManualSwitchFields fields,
                const storage::DesktopCurrentAccessAdmission& admission)
        : services_(services), fields_(fields), admission_(admission) {}

    void snapshot(std::string updateNamespace, ManualBindingPreferences preferences,
                  std::vector<ZudoRerazPendingImport> records) {
        snapshot_ = takeSnapshot(fields_, std::move(updateNamespace), std::move(preferences), std::move(records));
    }

    void memoryGate(const Accounts& memory) const {
        if (services_.cancellation.stop_requested()) throw platform::CancellationError();
        const auto& ledger = fields_.ledger;
        const auto& operations = fields_.operations;
        const auto& state = fields_.publication.state;
        if (!fields_.publication.enabled || !fields_.saved.restored || !state.loaded ||
            state.phase != ManualSwitchAccountsPhase::switching || !operations.desktopTask)
            cancelledManualSwitchAccounts();
        if (fields_.updateGate.updateInstallationLocked || ledger.importFormPresented ||
            ledger.configurationSelectionPresented || ledger.deletionInProgress || ledger.importCancellationRequested ||
            RunningTasks(operations).anyBeside(AccountTask::desktop) || !ledger.activeImportIDs.empty() ||
            !ledger.nondurableImports.empty())
            cancelledManualSwitchAccounts();
        const auto now = takeSnapshot(fields_, snapshot_.updateNamespace, snapshot_.preferences, {});
        if (now.accountEpochs != snapshot_.accountEpochs || now.erasedBindingIDs != snapshot_.erasedBindingIDs ||
            now.erasedImportIDs != snapshot_.erasedImportIDs ||
            now.revoked430Operations != snapshot_.revoked430Operations ||
            now.desktopDelegatedSeats != snapshot_.desktopDelegatedSeats ||
            now.desktopBindingIDs != snapshot_.desktopBindingIDs || now.authGeneration != snapshot_.authGeneration ||
            now.refreshGeneration != snapshot_.refreshGeneration ||
            now.discoveryAttempt != snapshot_.discoveryAttempt || now.selectedSeatID != snapshot_.selectedSeatID ||
            now.authorizationUpdateID != snapshot_.authorizationUpdateID ||
            now.pendingSaves != snapshot_.pendingSaves || now.pendingProfileSaves != snapshot_.pendingProfileSaves ||
            !sameBytes(now.pendingProfileExpected, snapshot_.pendingProfileExpected))
            cancelledManualSwitchAccounts();
        if (!sameBytes(fields_.saved.accounts, memory)) cancelledManualSwitchAccounts();
        if (!sameBytes(sortedValues(ledger.pendingImports), snapshot_.protectedRecords)) cancelledManualSwitchAccounts();
    }

    void fence(const Accounts& durable, const Accounts& memory) const {
        memoryGate(memory);
        preferencesUnchanged();
        noDeletionIntent();
        const auto stored = readInventory(services_.store);
        if (!stored || !sameBytes(*stored, durable)) cancelledManualSwitchAccounts();
        if (!sameBytes(sortedByID(services_.protectedPendingRecords()), snapshot_.protectedRecords)) cancelledManualSwitchAccounts();
        noDeletionIntent();
        services_.desktop.ensureExclusiveHostMutation();
        if (services_.desktop.currentAccessHandoffAdmission(services_.owner) != admission_) cancelledManualSwitchAccounts();
        preferencesUnchanged();
        memoryGate(memory);
    }

private:
    void preferencesUnchanged() const {
        if (services_.updateNamespace() != snapshot_.updateNamespace ||
            manualBindingPreferences(services_.preferences) != snapshot_.preferences)
            cancelledManualSwitchAccounts();
    }
    void noDeletionIntent() const {
        if (!services_.importStore.deletionIntents().empty()) cancelledManualSwitchAccounts();
    }

    const ManualSwitchServices& services_;
    ManualSwitchFields fields_;
    const storage::DesktopCurrentAccessAdmission& admission_;
    ScopeSnapshot snapshot_;
};

ManualSwitchAccounts bindParticipants(const ManualSwitchServices& services, ManualSwitchFields fields,
                                      const ZudoRerazAccount& clicked,
                                      const storage::DesktopCurrentAccessAdmission& admission,
                                      const std::vector<ZudoRerazAccount>& unbound) {
    const std::string namespace_ = services.updateNamespace();
    if (namespace_.empty()) secureStorage();
    auto preferences = manualBindingPreferences(services.preferences);

    const auto first = readInventory(services.store);
    if (!first || !sameBytes(*first, fields.saved.accounts)) secureStorage();
    Accounts durable = *first;

    Preparation preparation(services, fields, admission);
    preparation.snapshot(namespace_, std::move(preferences), services.protectedPendingRecords());
    preparation.fence(durable, durable);

    std::set<platform::Uuid> reserved = fields.ledger.erasedBindingIDs;
    for (const auto& [seat, account] : durable)
        if (account.queueBindingID) reserved.insert(*account.queueBindingID);

    for (const auto& participant : unbound) {
        if (participant.desktopOwnershipBindingID) secureStorage();
        const SeatID seat = participant.seatID();
        const auto stored = durable.find(seat);
        if (stored == durable.end() || !ZudoRerazProtectedValue::same(stored->second, participant)) secureStorage();
        const platform::Uuid binding = services.drawBinding ? services.drawBinding() : platform::Uuid::random();
        if (!reserved.insert(binding).second) secureStorage();

        ZudoRerazAccount bound = participant;
        bound.queueBindingID = binding;
        Accounts expected = durable;
        expected.insert_or_assign(seat, bound);
        services.store.saveReplacing(bound, participant, [&] { preparation.memoryGate(durable); });
        preparation.fence(expected, durable);
        fields.saved.accounts.insert_or_assign(seat, bound);
        durable = std::move(expected);
    }
    preparation.fence(durable, durable);

    const auto target = fields.saved.accounts.find(clicked.seatID());
    if (target == fields.saved.accounts.end() || !target->second.queueBindingID) secureStorage();
    return ManualSwitchAccounts{target->second, manualSwitchSource(fields.saved.accounts, admission)};
}

} // namespace

ManualBindingPreferences manualBindingPreferences(const platform::UserDefaults& preferences) {
    static constexpr std::array<std::string_view, 10> kKeys{
        kReconnectNamespaceKey, kPendingSeatKey,          kPendingBindingKey,     kManualSwitchAccountsOrdinaryFinalizationNonceKey,
        kRetiringSeatsKey,      kReplacementOperationKey, kReplacementHandoffKey, kDelegatedSeatsKey,
        kBindingIDsKey,         kConfirmationKey,
    };
    ManualBindingPreferences values;
    for (const auto key : kKeys)
        if (auto value = preferences.object(key)) values.emplace(std::string(key), std::move(*value));
    return values;
}

std::optional<ZudoRerazAccount> manualSwitchSource(const std::map<SeatID, ZudoRerazAccount>& accounts,
                                                   const storage::DesktopCurrentAccessAdmission& admission) {
    if (!admission.grant) return std::nullopt;
    std::optional<ZudoRerazAccount> source;
    for (const auto& [seat, account] : accounts) {
        if (account.accountID != admission.grant->accountID || account.userID != admission.grant->userID) continue;
        if (source) secureStorage();
        source = account;
    }
    return source;
}

ManualSwitchAccounts prepareManualSwitchAccounts(const ManualSwitchServices& services, ManualSwitchFields fields,
                                                 const ZudoRerazAccount& clicked,
                                                 const storage::DesktopCurrentAccessAdmission& admission) {
    const auto saved = fields.saved.accounts.find(clicked.seatID());
    if (!fields.saved.restored || !fields.publication.state.loaded || saved == fields.saved.accounts.end() ||
        !ZudoRerazProtectedValue::same(saved->second, clicked))
        cancelledManualSwitchAccounts();
    const auto source = manualSwitchSource(fields.saved.accounts, admission);

    std::vector<ZudoRerazAccount> unbound;
    if (!clicked.queueBindingID) unbound.push_back(clicked);
    if (source && source->seatID() != clicked.seatID() && !source->queueBindingID) unbound.push_back(*source);
    if (unbound.empty()) return ManualSwitchAccounts{clicked, source};

    try {
        return bindParticipants(services, fields, clicked, admission, unbound);
    } catch (...) {
        services.invalidateAccountCatalogReadiness();
        throw;
    }
}

} // namespace tessory::app
