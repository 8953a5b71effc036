#include "AccountController/removal/AccountRemoval.hpp"

#include "AccountController/core/ControllerPreferenceKeys.hpp"
#include "AccountController/maintenance/MaintenancePreferenceKeys.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/host/ChatGPTDesktopBridging.hpp"
#include "CodexAccounts/ledger/ZudoRerazImportStoring.hpp"
#include "CodexAccounts/store/ZudoRerazAccountStore.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "TessoryFoundation/queue/AccountQueueLocalSettingsEditor.hpp"
#include "TessoryFoundation/queue/AccountQueueSettingsRepository.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"

#include <algorithm>
#include <set>

namespace tessory::app {

namespace {

[[noreturn]] void refuse() { throw ZudoRerazError(ZudoRerazError::Case::secureStorage); }

void require(bool condition) {
    if (!condition) refuse();
}

// Ascending by the canonical upper-case text form, each once.
std::vector<platform::Uuid> sortedByText(const std::set<platform::Uuid>& ids) {
    std::vector<platform::Uuid> sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end(),
              [](const platform::Uuid& a, const platform::Uuid& b) { return a.uuidString() < b.uuidString(); });
    return sorted;
}

bool sameIntent(const ZudoRerazDeletionIntent& a, const ZudoRerazDeletionIntent& b) {
    try {
        return a.canonicalBytes() == b.canonicalBytes();
    } catch (...) {
        return false;
    }
}

bool containsSeat(const std::optional<std::vector<std::string>>& seats, const SeatID& seatID) {
    return seats && std::find(seats->begin(), seats->end(), seatID) != seats->end();
}

} // namespace

std::optional<std::string> removalBlockReason(const RemovalGuardFacts& facts, const std::optional<SeatID>& seatID,
                                              const std::function<bool()>& seatSaved,
                                              const std::function<bool()>& hasSavedIntent) {
    if (facts.configurationSelectionPresented) return "请先完成或取消配置文件选择。";
    if (facts.updateInstallationLocked) return "正在安装更新，请完成后再移除账号。";
    if (!facts.enabled) return "请先启用 ChatGPT 账号管理插件。";
    if (facts.deletionInProgress || facts.desktopTaskRunning || facts.ownedPreparationRunning ||
        facts.ownedReplacementRunning)
        return "桌面账号操作正在执行，请结束后移除。";
    if (!facts.restored || !facts.pendingImportsLoaded) return "保存的授权尚未读取完成，请返回主面板重试。";
    if (!seatID || seatSaved()) return std::nullopt;
    bool intentSaved = false;
    try {
        intentSaved = hasSavedIntent();
    } catch (...) {
        intentSaved = false;
    }
    if (intentSaved) return std::nullopt;
    return "此账号已不在保存列表中。";
}

AccountRemoval::AccountRemoval(AccountRemovalFields fields, AccountRemovalServices services)
    : fields_(fields), services_(std::move(services)) {}

bool AccountRemoval::namesSeat(const ZudoRerazPendingImport& record, const SeatID& seatID) const {
    const auto accounts = services_.namedAccounts(record);
    return std::any_of(accounts.begin(), accounts.end(),
                       [&](const ZudoRerazAccount& account) { return account.seatID() == seatID; });
}

bool AccountRemoval::retainsSeat(const ZudoRerazPendingImport& record, const SeatID& seatID) const {
    return record.recovery430 && record.recovery430->retainedHostGroup &&
        record.recovery430->retainedHostGroup->seatID() == seatID;
}

ZudoRerazDeletionIntent AccountRemoval::recordIntent(const SeatID& seatID) {
    for (const auto& intent : services_.importStore.deletionIntents())
        if (intent.seatID() == seatID) return intent;

    std::optional<ZudoRerazAccount> stored;
    for (auto& account : services_.store.load().accounts)
        if (account.seatID() == seatID) stored = std::move(account);

    std::vector<ZudoRerazPendingImport> records;
    for (const auto& [id, record] : fields_.ledger.pendingImports) records.push_back(record);
    for (auto& record : services_.importStore.load()) records.push_back(std::move(record));

    const auto memory = fields_.saved.accounts.find(seatID);
    require(memory != fields_.saved.accounts.end() && stored && ZudoRerazProtectedValue::same(memory->second, *stored));

    std::set<platform::Uuid> bindingIDs;
    std::set<platform::Uuid> recordIDs;
    if (stored->queueBindingID) bindingIDs.insert(*stored->queueBindingID);
    for (const auto& record : records) {
        if (!namesSeat(record, seatID)) continue;
        recordIDs.insert(record.id);
        for (const auto& account : services_.namedAccounts(record))
            if (account.queueBindingID) bindingIDs.insert(*account.queueBindingID);
    }

    if (services_.desktop.hasRecovery()) {
        services_.desktop.ensureExclusiveHostMutation();
        const auto witness = services_.desktop.ordinaryRemovalWitness(stored->accountID, stored->userID);
        if (witness && witness->bindingID) bindingIDs.insert(*witness->bindingID);
    }

    ZudoRerazDeletionIntent intent;
    intent.version = ZudoRerazDeletionIntent::kVersion;
    intent.id = platform::Uuid::random();
    intent.owner = services_.owner();
    intent.namespace_ = services_.namespace_();
    intent.accountID = stored->accountID;
    intent.userID = stored->userID;
    intent.bindingIDs = sortedByText(bindingIDs);
    intent.recordIDs = sortedByText(recordIDs);
    services_.importStore.beginDeletion(intent);

    const auto saved = services_.importStore.deletionIntents();
    require(
        std::any_of(saved.begin(), saved.end(), [&](const ZudoRerazDeletionIntent& other) { return other == intent; }));
    return intent;
}

void AccountRemoval::cancelSignInAndSettle() {
    services_.cancelSignIn();
    if (!fields_.operations.authTask) fields_.publication.state.phase = ZudoRerazSurfaceState::Phase::idle;
}

void AccountRemoval::finishDeletion(const ZudoRerazDeletionIntent& intent) {
    // Admission: nothing changes before it passed.
    require(intent.valid() && intent.owner == services_.owner() && intent.namespace_ == services_.namespace_());
    const auto saved = services_.importStore.deletionIntents();
    require(std::any_of(saved.begin(), saved.end(),
                        [&](const ZudoRerazDeletionIntent& other) { return sameIntent(other, intent); }));

    fields_.ledger.deletionInProgress = true;
    try {
        runDeletion(intent);
    } catch (...) {
        fields_.ledger.deletionInProgress = false;
        throw;
    }
}

void AccountRemoval::runDeletion(const ZudoRerazDeletionIntent& intent) {
    auto& ledger = fields_.ledger;
    auto& operations = fields_.operations;
    auto& state = fields_.publication.state;
    auto& preferences = services_.preferences;
    const SeatID seatID = intent.seatID();

    // From here on the automatic import of the command line's login skips the seat.
    auto rejected = preferences.stringArray(kRejectedLocalCandidatesKey).value_or(std::vector<std::string>{});
    if (std::find(rejected.begin(), rejected.end(), seatID) == rejected.end()) {
        rejected.push_back(seatID);
        preferences.set(kRejectedLocalCandidatesKey, platform::UserDefaultsValue::stringArray(rejected));
        require(services_.synchronizePreferences());
    }

    ++fields_.saved.accountEpochs[seatID];
    services_.clearBindingReadObservation(seatID);

    // End the running work that concerns the seat.
    if (state.phase == ZudoRerazSurfaceState::Phase::authorizing) {
        operations.attempt = platform::Uuid::random();
        cancelSignInAndSettle();
    }
    if (ledger.authorizationUpdateIntent && ledger.authorizationUpdateIntent->old.seatID() == seatID) {
        services_.cancelSignIn();
        ledger.authorizationUpdateIntent.reset();
        state.authorizationUpdateSeatID.reset();
        if (!operations.authTask) state.phase = ZudoRerazSurfaceState::Phase::idle;
    }
    const auto refreshingSeat =
        operations.refreshActiveSeatID ? operations.refreshActiveSeatID : fields_.scheduledReads.requestedRefreshSeatID;
    if (refreshingSeat == seatID && operations.refreshTask) operations.refreshTask->cancel();

    for (const auto& id : intent.recordIDs) {
        ledger.erasedImportIDs.insert(id);
        ledger.revoked430Operations.insert(id);
    }
    for (const auto& id : intent.bindingIDs) ledger.erasedBindingIDs.insert(id);

    std::set<platform::Uuid> recordSet(intent.recordIDs.begin(), intent.recordIDs.end());
    {
        std::vector<ZudoRerazPendingImport> records;
        for (const auto& [id, record] : ledger.pendingImports) records.push_back(record);
        for (auto& record : services_.importStore.load()) records.push_back(std::move(record));
        for (const auto& record : records)
            if (namesSeat(record, seatID)) recordSet.insert(record.id);
    }
    bool meetsActive = false;
    for (const auto& id : recordSet) {
        ledger.erasedImportIDs.insert(id);
        ledger.revoked430Operations.insert(id);
        meetsActive = meetsActive || ledger.activeImportIDs.contains(id);
    }
    if (meetsActive) cancelSignInAndSettle();

    for (const auto& id : recordSet) {
        ledger.pendingImports.erase(id);
        ledger.nondurableImports.erase(id);
        ledger.activeImportIDs.erase(id);
        services_.importStore.remove(id);
    }

    for (const auto& id : ledger.activeImportIDs) {
        const auto record = ledger.pendingImports.find(id);
        if (record == ledger.pendingImports.end() || !retainsSeat(record->second, seatID)) continue;
        ledger.revoked430Operations.insert(id);
        if (operations.desktopTask) operations.desktopTask->cancel();
    }

    // A recovery that retained the seat's host login lets go of it.
    for (auto record : services_.importStore.load()) {
        if (!retainsSeat(record, seatID)) continue;
        auto& recovery = *record.recovery430;
        recovery.retainedHostGroup.reset();
        recovery.retainedHostExpected.reset();
        recovery.stoppedSourceCaptured = true;
        std::erase_if(recovery.referencedRecords, [&](const auto& entry) {
            // A key that does not read as an identifier is kept.
            const auto id = platform::Uuid::parse(entry.first);
            return id && recordSet.contains(*id);
        });
        services_.importStore.save(record);
        ledger.pendingImports.insert_or_assign(record.id, record);
    }

    std::optional<storage::DesktopOrdinaryRemovalWitness> witness;
    bool nonceRemoved = false;
    if (services_.desktop.hasRecovery()) {
        services_.desktop.ensureExclusiveHostMutation();
        witness = services_.desktop.ordinaryRemovalWitness(intent.accountID, intent.userID);
    }
    if (witness && witness->nonce) {
        if (const auto stored = preferences.object(kOrdinaryFinalizationNonceKey)) {
            const auto text = preferences.string(kOrdinaryFinalizationNonceKey);
            require(text && *text == witness->nonce->uuidString());
        }
        preferences.removeObject(kOrdinaryFinalizationNonceKey);
        require(services_.synchronizePreferences());
        require(!preferences.object(kOrdinaryFinalizationNonceKey));
        nonceRemoved = true;
    }

    services_.desktop.ensureExclusiveHostMutation();
    services_.desktop.forgetSavedAccount(intent.accountID, intent.userID, recordSet,
                                         std::set<platform::Uuid>(intent.bindingIDs.begin(), intent.bindingIDs.end()));

    if (!services_.queueUnavailable) {
        const foundation::AccountQueueSettingsRepository repository(services_.queueStorage);
        const auto snapshot = repository.load();
        const auto settings = foundation::AccountQueueLocalSettingsEditor::removing(seatID, snapshot.settings);
        if (!(settings == snapshot.settings)) repository.save(settings, snapshot);
    }

    services_.store.remove(seatID);

    clearRemovedAccountState(seatID);
    require(services_.synchronizePreferences());

    // Read everything back before the intent goes.
    require(!containsSeat(preferences.stringArray(kDelegatedSeatsKey), seatID));
    if (const auto bindings = preferences.dictionary(kBindingIDsKey)) require(!bindings->contains(seatID));
    require(preferences.string(kDisplaySeatKey) != seatID);
    if (nonceRemoved) require(!preferences.object(kOrdinaryFinalizationNonceKey));

    auto records = services_.importStore.load();
    for (const auto& account : services_.store.load().accounts) require(account.seatID() != seatID);
    for (const auto& record : records)
        require(!recordSet.contains(record.id) && !namesSeat(record, seatID) && !retainsSeat(record, seatID));
    require(!fields_.desktop.desktopDelegatedSeats.contains(seatID) &&
            !fields_.desktop.desktopBindingIDs.contains(seatID));

    if (witness) {
        services_.desktop.ensureExclusiveHostMutation();
        require(!services_.desktop.ordinaryRemovalWitness(intent.accountID, intent.userID));
    }

    services_.importStore.finishDeletion(intent.id);
    for (const auto& other : services_.importStore.deletionIntents()) require(other.id != intent.id);

    ledger.pendingImports.clear();
    for (auto& record : records) ledger.pendingImports.insert_or_assign(record.id, std::move(record));
    state.desktopRecoveryAvailable = services_.desktop.hasRecovery();
    ledger.deletionInProgress = false;
}

void AccountRemoval::clearRemovedAccountState(const SeatID& seatID) {
    auto& saved = fields_.saved;
    auto& state = fields_.publication.state;
    auto& desktop = fields_.desktop;
    auto& preferences = services_.preferences;

    services_.clearBindingReadObservation(seatID);
    saved.accounts.erase(seatID);
    saved.facts.erase(seatID);
    state.accountErrors.erase(seatID);
    state.connectionFailedSeatIDs.erase(seatID);
    fields_.bindingHealth.connectionFailureSubjects.erase(seatID);
    saved.displaySnapshots.erase(seatID);
    saved.membershipObservations.erase(seatID);
    services_.persistDisplayCache();

    std::erase_if(fields_.scheduledReads.pendingCardRefreshes,
                  [&](const CardRefreshIntent& intent) { return intent.seatID == seatID; });
    state.rebindSuggestedSeatIDs.erase(seatID);
    saved.pendingSaves.erase(seatID);
    saved.pendingProfileSaves.erase(seatID);
    saved.pendingProfileExpected.erase(seatID);
    saved.needsReauthorization.erase(seatID);
    saved.nextProfileRefresh.erase(seatID);
    state.verifiedSeatIDs.erase(seatID);

    std::erase_if(fields_.ledger.importCandidates,
                  [&](const ZudoRerazImportRow& row) { return row.candidate && row.candidate->seatID() == seatID; });

    desktop.desktopDelegatedSeats.erase(seatID);
    desktop.desktopBindingIDs.erase(seatID);
    const std::vector<std::string> seats(desktop.desktopDelegatedSeats.begin(), desktop.desktopDelegatedSeats.end());
    preferences.set(kDelegatedSeatsKey, platform::UserDefaultsValue::stringArray(seats));
    platform::UserDefaultsValue::Dictionary bindings;
    for (const auto& [seat, binding] : desktop.desktopBindingIDs)
        bindings.emplace(seat, platform::UserDefaultsValue::string(binding.uuidString()));
    preferences.set(kBindingIDsKey, platform::UserDefaultsValue::dictionary(std::move(bindings)));

    if (fields_.scheduledReads.requestedRefreshSeatID == seatID) fields_.scheduledReads.requestedRefreshSeatID.reset();
    if (state.selectedSeatID == seatID) {
        state.selectedSeatID.reset();
        preferences.removeObject(kDisplaySeatKey);
    }
    if (desktop.desktopConfirmation && desktop.desktopConfirmation->seatID == seatID)
        services_.clearDesktopConfirmation();

    if (preferences.string(kPendingSeatKey) == seatID) {
        preferences.removeObject(kOrdinaryFinalizationNonceKey);
        preferences.removeObject(kPendingSeatKey);
        preferences.removeObject(kPendingBindingKey);
        preferences.removeObject(kReplacementOperationKey);
        preferences.removeObject(kReplacementHandoffKey);
    }
    if (auto retiring = preferences.stringArray(kRetiringSeatsKey)) {
        std::erase(*retiring, seatID);
        preferences.set(kRetiringSeatsKey, platform::UserDefaultsValue::stringArray(*retiring));
    }

    auto& ledger = fields_.ledger;
    if (ledger.authorizationUpdateIntent && ledger.authorizationUpdateIntent->old.seatID() == seatID) {
        ledger.authorizationUpdateIntent.reset();
        state.authorizationUpdateSeatID.reset();
    }
    auto& discovery = fields_.discovery;
    if (discovery.discoveryCandidate && services_.candidateSeatID(*discovery.discoveryCandidate) == seatID) {
        discovery.discoveryAttempt = platform::Uuid::random();
        if (fields_.operations.discoveryTask) fields_.operations.discoveryTask->cancel();
        discovery.discoveryCandidate.reset();
        state.hasDiscoveredLocalLogin = false;
    }
}

} // namespace tessory::app
