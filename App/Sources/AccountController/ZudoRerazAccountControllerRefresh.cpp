// Card refresh requests, the refresh entry and the refresh pass's hold on the
// controller, the unavailable quota facts and pending name saves.

#include "AccountController/ZudoRerazAccountController.hpp"
#include "AccountController/ZudoRerazAccountControllerTasks.hpp"
#include "AccountController/authorization/AuthorizationOutcomes.hpp"
#include "AccountController/core/ControllerPreferenceKeys.hpp"
#include "AccountController/core/DesktopFields.hpp"
#include "AccountController/core/DiscoveryFields.hpp"
#include "AccountController/core/GUIDisplayFields.hpp"
#include "AccountController/core/ImportLedgerFields.hpp"
#include "AccountController/core/OperationFields.hpp"
#include "AccountController/core/PublicationFields.hpp"
#include "AccountController/core/SavedAccountFields.hpp"
#include "AccountController/core/ScheduledReadFields.hpp"
#include "AccountController/core/UpdateGateFields.hpp"
#include "AccountController/core/StoredReplacementOperation.hpp"

#include "AccountController/displaycache/DisplayCacheDecisions.hpp"
#include "AccountController/refresh/CardRefreshDecisions.hpp"
#include "AccountController/refresh/RefreshPass.hpp"
#include "AccountController/refresh/UnavailableQuotaFacts.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/host/ChatGPTDesktopBridging.hpp"
#include "CodexAccounts/ledger/ZudoRerazImportStoring.hpp"
#include "CodexAccounts/readers/ChatGPTAccountDisplayObserver.hpp"
#include "CodexAccounts/store/ZudoRerazAccountStore.hpp"
#include "CodexAccounts/transport/ZudoRerazTransporting.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"

#include <nlohmann/json.hpp>

#include <string_view>

namespace tessory::app {

namespace {

using storage::DiagnosticFailure;
using storage::DiagnosticModule;
using storage::DiagnosticOperation;
using storage::DiagnosticOutcome;
using storage::DiagnosticPhase;
using storage::DiagnosticSource;

constexpr std::string_view kAccountNotReadyNotice = "此账号尚未就绪，未发送更新请求。";
constexpr std::string_view kRefreshDeletionUnfinishedNotice = "账号删除尚未完成，已暂停后台账号操作。";

// Whether card requests may be taken up: the controller's side of the drain's guards.
CardRefreshDrainFacts cardRefreshDrainFacts(const ControllerFieldGroups& f) {
    const auto& state = f.publication.state;
    const auto& operations = f.operations;
    return {
        .enabled = f.publication.enabled,
        .restored = f.saved.restored,
        .loaded = state.loaded,
        .phase = state.phase,
        .appLaunchInProgress = state.appLaunchInProgress,
        .reviewingAccountRecovery = state.reviewingAccountRecovery,
        .preparingRefresh = operations.preparingRefresh,
        .anyTaskRunning = RunningTasks(operations).any(),
        .importFormPresented = f.ledger.importFormPresented,
        .configurationSelectionPresented = f.ledger.configurationSelectionPresented,
        .updateInstallationLocked = f.updateGate.updateInstallationLocked,
        .deletionInProgress = f.ledger.deletionInProgress,
        .pendingSwitchClick = f.desktop.pendingSwitchClick.has_value(),
    };
}

std::uint64_t epochOf(const std::map<SeatID, std::uint64_t>& epochs, const SeatID& seatID) {
    const auto found = epochs.find(seatID);
    return found == epochs.end() ? 0 : found->second;
}

std::optional<std::string> canonicalBytes(const ZudoRerazAccount& account) {
    try {
        return ZudoRerazProtectedValue::bytes(account);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

// The refresh pass's view of the controller: a fresh one after every
// suspension, holding the controller only until the next.
class ZudoRerazAccountController::RefreshPassHostView final : public RefreshPassHost {
public:
    explicit RefreshPassHostView(std::shared_ptr<ZudoRerazAccountController> controller)
        : c_(std::move(controller)) {}

    RefreshPassFields passFields() override {
        auto& f = c_->fields_;
        return {f.publication, f.saved, f.ledger, f.operations, f.scheduledReads, f.updateGate, f.desktop};
    }
    std::string updateNamespace() const override { return c_->updateNamespace(); }
    platform::WallTime now() const override { return c_->dependencies_.now(); }
    void publish() override { c_->publish(false); }

    bool isDesktopDelegated(const ZudoRerazAccount& account) override { return c_->isDesktopDelegated(account); }
    bool switcherHasRecovery() override { return c_->dependencies_.desktop->hasRecovery(); }
    bool holdsImportSession(const ZudoRerazAccount& account) override { return c_->holdsImportSession(account); }
    bool hasActiveRetirementReference(const ZudoRerazAccount& account) override {
        return c_->hasActiveRetirementReference(account);
    }
    void restoreStoppedSourceAccounts() override { c_->restoreStoppedSourceAccounts(); }
    std::vector<ZudoRerazAccount> loadSavedAccounts() override { return c_->dependencies_.store->load().accounts; }
    std::vector<ZudoRerazDeletionIntent> deletionIntents() override {
        return c_->dependencies_.importStore->deletionIntents();
    }
    void saveReplacing(const ZudoRerazAccount& account, const ZudoRerazAccount& expected,
                       const std::function<void()>& validate) override {
        c_->dependencies_.store->saveReplacing(account, expected, validate);
    }
    std::string credentialWitness(const ZudoRerazAccount& account) override {
        return account.loginGrant().replacementDigest();
    }
    void invalidateBindingRead(const BindingReadSubject& subject, const SeatID& seatID,
                               const platform::Uuid& generation) override {
        c_->invalidateBindingRead(subject, seatID, generation);
    }
    void observeConnectionReadFailure(const std::exception_ptr& error, const ZudoRerazAccount& account,
                                      const std::string& namespace_, std::uint64_t epoch, bool requiredRead) override {
        // The pass checked its task before; a cancelled pass reports nothing.
        c_->observeConnectionReadFailure(error, account, namespace_, epoch, requiredRead, {});
    }
    boundary::CodexAccountFacts recordUsage(const ZudoRerazUsage& usage, const ZudoRerazAccount& account,
                                            bool identityVerified) override {
        return c_->recordUsage(usage, account, identityVerified, true, std::nullopt);
    }
    void recordProfile(const std::string& name, const ZudoRerazAccount& account) override {
        c_->recordProfile(name, account);
    }
    bool hasUnknownRefreshAttempt(const ZudoRerazAccount& account) override {
        return c_->hasUnknownRefreshAttempt(account);
    }
    boundary::CodexAccountFacts unavailableQuotaFacts(const ZudoRerazAccount& account,
                                                      const std::exception_ptr& error) override {
        return c_->unavailableQuotaFacts(account, error, true);
    }
    boundary::CodexAccountFacts identityFacts(const ZudoRerazAccount& account) override {
        return app::identityFacts(account);
    }
    std::string readMessage(const std::exception_ptr& error) override {
        return app::readMessage(error);
    }
    void clearDesktopConfirmation() override { c_->clearDesktopConfirmation(); }
    bool hasLocalOwnedRefreshSource(const ZudoRerazAccount& account) override {
        return c_->localOwnedRefreshSource(account, std::nullopt, false, std::nullopt, std::nullopt).has_value();
    }
    ZudoRerazAccount prepareOwnedRefreshBinding(const ZudoRerazAccount& account, RefreshDiagnosticMutation& mutation,
                                                const std::function<bool()>& memoryIsCurrent,
                                                const std::function<bool()>& subjectIsCurrent) override {
        return c_->prepareOwnedRefreshBinding(account, &mutation, memoryIsCurrent, subjectIsCurrent);
    }
    std::string beginReadQualification() override { return c_->dependencies_.desktop->beginReadQualification(); }
    void endReadQualification(const std::string& token) override {
        c_->dependencies_.desktop->endReadQualification(token);
    }
    void finishPendingSwitchClick(const platform::Uuid& refresh, bool resultUnknown) override {
        c_->finishPendingSwitchClick(refresh, resultUnknown);
    }
    void schedulePendingCardRefresh() override { c_->schedulePendingCardRefresh(); }

    platform::Task<void> prepareAccessQualification() override {
        return c_->dependencies_.desktop->prepareAccessQualification();
    }
    platform::Task<ZudoRerazQuotaObservation> performQuotaObservation(ZudoRerazAccount account) override {
        return c_->performQuotaObservation(std::move(account));
    }
    platform::Task<std::optional<std::string>> profileName(ZudoRerazAccount account) override {
        return readProfileName(c_->dependencies_.transport, std::move(account));
    }
    platform::Task<SynchronizedAccount> syncDesktopGrant(ZudoRerazAccount account) override {
        return c_->syncDesktopGrant(std::move(account));
    }
    platform::Task<std::optional<SynchronizedAccount>>
    syncExternalCurrentAccount(ZudoRerazAccount account, std::shared_ptr<RefreshDiagnosticMutation> mutation) override {
        return c_->syncExternalCurrentAccount(std::move(account), std::move(mutation));
    }
    platform::Task<GrantRotationResult> rotateAndSave(ZudoRerazAccount account,
                                                      std::shared_ptr<RefreshDiagnosticMutation> mutation) override {
        return c_->rotateAndSave(std::move(account), std::move(mutation));
    }

private:
    static platform::Task<std::optional<std::string>> readProfileName(std::shared_ptr<ZudoRerazTransporting> transport,
                                                                      ZudoRerazAccount account) {
        // A named awaiter: the compiler must not relocate it bitwise.
        auto read = platform::onWorker(
            [transport, account](std::stop_token stop) { return transport->profileName(account, stop); });
        co_return co_await read;
    }

    std::shared_ptr<ZudoRerazAccountController> c_;
};

bool ZudoRerazAccountController::refreshAccountStatus(const SeatID& seatID) {
    auto& state = fields_.publication.state;
    auto& reads = fields_.scheduledReads;
    const auto& operations = fields_.operations;
    const bool alreadyRequested = reads.requestedRefreshSeatID == seatID ||
        std::any_of(reads.pendingCardRefreshes.begin(), reads.pendingCardRefreshes.end(),
                    [&](const CardRefreshIntent& intent) { return intent.seatID == seatID; });
    CardRefreshRequestFacts facts{
        .enabled = fields_.publication.enabled,
        .restored = fields_.saved.restored,
        .loaded = state.loaded,
        .accountSaved = fields_.saved.accounts.contains(seatID),
        .updateInstallationLocked = fields_.updateGate.updateInstallationLocked,
        .importFormPresented = fields_.ledger.importFormPresented,
        .configurationSelectionPresented = fields_.ledger.configurationSelectionPresented,
        .deletionInProgress = fields_.ledger.deletionInProgress,
        .unresolvedRebind = false,
        .authTaskRunning = operations.authTask.has_value(),
        .desktopTaskRunning = operations.desktopTask.has_value(),
        .discoveryTaskRunning = operations.discoveryTask.has_value(),
        .alreadyRequested = alreadyRequested,
        .refreshTaskRunning = operations.refreshTask.has_value(),
        .periodicPassRunning = operations.refreshTask.has_value() && !reads.requestedRefreshSeatID,
        .phase = state.phase,
        .appLaunchInProgress = state.appLaunchInProgress,
        .reviewingAccountRecovery = state.reviewingAccountRecovery,
    };
    // The rebind check reads the ledger; asked only once the cheaper guards passed.
    if (app::decideCardRefresh(facts).admission != CardRefreshAdmission::refused)
        facts.unresolvedRebind = hasUnresolvedRebind();
    const CardRefreshDecision decision = app::decideCardRefresh(facts);
    if (decision.admission == CardRefreshAdmission::refused) {
        state.notice = std::string(*decision.notice);
        publish(false);
        return false;
    }
    if (decision.admission == CardRefreshAdmission::alreadyRequested) return true;

    auto& gui = fields_.guiDisplay;
    const auto failure = gui.displayProfileFailures.find(seatID);
    const auto failureAccount = gui.displayProfileFailureAccounts.find(seatID);
    const bool keep = keepsDisplayProfileBookkeeping(
        failure == gui.displayProfileFailures.end() ? std::nullopt : std::optional(failure->second),
        failureAccount != gui.displayProfileFailureAccounts.end(),
        failureAccount == gui.displayProfileFailureAccounts.end() ? std::nullopt
                                                                  : canonicalBytes(failureAccount->second),
        canonicalBytes(fields_.saved.accounts.at(seatID)));
    if (!keep) {
        gui.nextDisplayEmailRead.erase(seatID);
        gui.displayProfileFailures.erase(seatID);
        gui.displayProfileFailureAccounts.erase(seatID);
    }
    // The desktop display is read again after the refresh: what it showed may be stale.
    if (dependencies_.guiDisplayObserver) dependencies_.guiDisplayObserver->invalidateQualification();
    clearGUIDisplayMatch(ChatGPTDisplayUnavailable::staleObservation, false);
    reads.pendingCardRefreshes.push_back(CardRefreshIntent{seatID, epochOf(fields_.saved.accountEpochs, seatID),
                                                           fields_.saved.accounts.at(seatID).queueBindingID,
                                                           updateNamespace()});
    dependencies_.diagnostics->event(DiagnosticModule::quota, DiagnosticOperation::refresh, DiagnosticPhase::scheduled,
                                     DiagnosticOutcome::pending, DiagnosticFailure::none, DiagnosticSource::user);
    if (decision.admission == CardRefreshAdmission::cancelPeriodicPass) operations.refreshTask->cancel();
    if (decision.notice) state.notice = std::string(*decision.notice);
    publish(false);
    return true;
}

void ZudoRerazAccountController::schedulePendingCardRefresh() {
    auto& reads = fields_.scheduledReads;
    const auto facts = cardRefreshDrainFacts(fields_);
    if (!cardRefreshDrainMayBeScheduled(facts, reads.cardRefreshDrainScheduled, reads.pendingCardRefreshes.empty()))
        return;
    reads.cardRefreshDrainScheduled = true;
    platform::spawnDetached(*dependencies_.runtime, Tasks::drainCardRefreshes(weak_from_this()));
}

platform::Task<void> ZudoRerazAccountController::Tasks::drainCardRefreshes(std::weak_ptr<ZudoRerazAccountController> weak) {
    const auto self = weak.lock();
    if (!self) co_return;
    auto& f = self->fields_;
    auto& reads = f.scheduledReads;
    auto& state = f.publication.state;
    reads.cardRefreshDrainScheduled = false;
    if (!cardRefreshDrainIdle(cardRefreshDrainFacts(f))) co_return;
    while (!reads.pendingCardRefreshes.empty()) {
        const CardRefreshIntent intent = reads.pendingCardRefreshes.front();
        reads.pendingCardRefreshes.erase(reads.pendingCardRefreshes.begin());
        const auto saved = f.saved.accounts.find(intent.seatID);
        CardRefreshSeatNow now{
            .enabled = f.publication.enabled,
            .restored = f.saved.restored,
            .loaded = state.loaded,
            .namespace_ = self->updateNamespace(),
            .epoch = epochOf(f.saved.accountEpochs, intent.seatID),
            .saved = saved != f.saved.accounts.end(),
            .bindingID = saved != f.saved.accounts.end() ? saved->second.queueBindingID : std::nullopt,
        };
        if (cardRefreshIntentMatches(intent, now)) {
            const std::stop_token cancellation = co_await platform::currentStopToken();
            self->refresh(intent.seatID, true, cancellation);
            self->publish(false);
            co_return;
        }
        self->dependencies_.diagnostics->event(DiagnosticModule::quota, DiagnosticOperation::refresh,
                                               DiagnosticPhase::superseded, DiagnosticOutcome::cancelled,
                                               DiagnosticFailure::sourceChanged, DiagnosticSource::user);
        state.notice = std::string(kCardRefreshCancelledNotice);
        if (reads.pendingCardRefreshes.empty()) self->publish(false);
    }
}

void ZudoRerazAccountController::abandonRefreshPreparation(storage::DiagnosticScope& scope) {
    fields_.operations.preparingRefresh = false;
    publish(false);
    scope.finish(DiagnosticOutcome::skipped, DiagnosticFailure::none);
}

void ZudoRerazAccountController::refresh(const std::optional<SeatID>& seatID, bool explicitCardRequest,
                                         std::stop_token cancellation) {
    auto& state = fields_.publication.state;
    auto& operations = fields_.operations;
    auto& reads = fields_.scheduledReads;
    if (hasUnresolvedRebind() || fields_.updateGate.reviewingUpdateAccountRecovery) return;
    if (!seatID && !reads.pendingCardRefreshes.empty()) {
        schedulePendingCardRefresh();
        return;
    }
    if (fields_.updateGate.updateInstallationLocked || operations.preparingRefresh ||
        fields_.ledger.importFormPresented || fields_.ledger.configurationSelectionPresented ||
        !fields_.publication.enabled)
        return;
    if (gate_.anyTaskRunning()) return;

    const auto recordedScope = [this, &seatID] {
        return dependencies_.diagnostics->scope(
            DiagnosticModule::quota, seatID ? DiagnosticOperation::refresh : DiagnosticOperation::automaticRefresh,
            seatID ? DiagnosticSource::user : DiagnosticSource::none);
    };
    // A periodic refresh that again finds no saved account is not recorded
    // again (an idle panel would write a diagnostics file every minute); one
    // that finds more to do or fails is recorded from here on.
    const bool quietRepeat = !seatID && operations.emptyAutomaticRefreshRecorded && fields_.saved.accounts.empty();
    operations.emptyAutomaticRefreshRecorded = false;
    auto scope = std::make_shared<storage::DiagnosticScope>(
        quietRepeat ? storage::DiagnosticScope(nullptr, storage::DiagnosticActivity{}) : recordedScope());
    const auto record = [&] {
        if (quietRepeat && !scope->isOpen()) *scope = recordedScope();
    };
    operations.preparingRefresh = true;
    if (seatID) {
        bool ready = fields_.saved.restored && state.loaded && fields_.saved.accounts.contains(*seatID);
        if (ready) {
            try {
                for (const auto& intent : dependencies_.importStore->deletionIntents())
                    if (intent.seatID() == *seatID) ready = false;
            } catch (...) {
                ready = false;
            }
        }
        if (!ready) {
            state.notice = std::string(kAccountNotReadyNotice);
            abandonRefreshPreparation(*scope);
            return;
        }
    } else {
        state.externalConfigurationReadState =
            ExternalConfigurationReadState::of(ExternalConfigurationReadState::Plain::notSupported);
        try {
            finishPendingAccountDeletions();
        } catch (...) {
            state.notice = std::string(kRefreshDeletionUnfinishedNotice);
            record();
            abandonRefreshPreparation(*scope);
            return;
        }
        try {
            settleCurrentAccessAcknowledgement();
        } catch (...) {
            // Settled again at the next refresh.
        }
        if (!restoreSavedAccountsIfNeeded()) {
            fields_.discovery.discoveryCandidate.reset();
            state.hasDiscoveredLocalLogin = false;
            publish(true);
            record();
            abandonRefreshPreparation(*scope);
            return;
        }
        try {
            finishLegacyRemovedReceipts(cancellation);
        } catch (const platform::CancellationError&) {
            // The calling task was stopped: nothing is unfinished, and its
            // own notice stands.
            abandonRefreshPreparation(*scope);
            return;
        } catch (...) {
            state.notice = std::string(kRefreshDeletionUnfinishedNotice);
            record();
            abandonRefreshPreparation(*scope);
            return;
        }
        try {
            settleOrdinaryDesktopOutcomeIfNeeded(true);
        } catch (...) {
            // Settled again at the next refresh.
        }
        if (const auto data = dependencies_.preferences->data(kReplacementOperationKey)) {
            std::optional<storage::DesktopReplacementOperation> operation;
            try {
                operation = decodeStoredReplacementOperation(*data);
            } catch (...) {
                // Undecodable data names no hand-off.
            }
            if (operation) {
                try {
                    completeReplacementHandoff(*operation, false, std::nullopt);
                } catch (...) {
                    // The hand-off stays recorded for its recovery.
                }
                state.desktopRecoveryAvailable = dependencies_.desktop->hasRecovery();
            }
        }
        if (dependencies_.cliMetadataReader) observeOfficialCLIAccount();
    }
    if (fields_.saved.accounts.empty()) {
        operations.emptyAutomaticRefreshRecorded = !seatID;
        abandonRefreshPreparation(*scope);
        return;
    }
    record();
    if (!seatID) {
        reads.lastPoolRefreshAdmission = dependencies_.monotonicNow();
        reads.workspaceWakeReadPending = false;
    }
    reads.requestedRefreshSeatID = seatID;
    std::optional<std::uint64_t> epoch;
    if (seatID) epoch = epochOf(fields_.saved.accountEpochs, *seatID);
    state.phase = ZudoRerazSurfaceState::Phase::refreshing;
    publish(false);
    operations.refreshGeneration = platform::Uuid::random();
    RefreshPassHostLock lock = [weak = weak_from_this()]() -> std::shared_ptr<RefreshPassHost> {
        if (auto self = weak.lock()) return std::make_shared<RefreshPassHostView>(std::move(self));
        return nullptr;
    };
    operations.refreshTask =
        platform::spawnDetached(*dependencies_.runtime,
                                runRefreshPass(std::move(lock),
                                               RefreshPassStart{std::move(scope), operations.refreshGeneration, seatID,
                                                                epoch, explicitCardRequest}));
    operations.preparingRefresh = false;
    publish(false);
}

boundary::CodexAccountFacts ZudoRerazAccountController::unavailableQuotaFacts(const ZudoRerazAccount& account,
                                                                              const std::exception_ptr& error,
                                                                              bool persistCache) {
    const SeatID seatID = account.seatID();
    std::optional<boundary::CodexAccountFacts> cached;
    if (const auto snapshot = matchingDisplaySnapshot(account)) cached = snapshot->facts;
    const UnavailableQuotaError kind = classifyUnavailableQuotaError(error);
    if (kind.permanentRejection) fields_.saved.membershipObservations.erase(seatID);
    if (kind.credentialRejection) {
        fields_.saved.displaySnapshots.erase(seatID);
        if (persistCache) persistDisplayCache();
    }
    return app::unavailableQuotaFacts(seatID, account, kind, cached, matchingMembershipObservation(account));
}

bool ZudoRerazAccountController::retryPendingProfileSave(const ZudoRerazAccount& account,
                                                         RefreshDiagnosticMutation* mutation,
                                                         const std::function<bool()>& subjectIsCurrent,
                                                         const std::function<bool()>& memoryIsCurrent) {
    RefreshPassHostView host(shared_from_this());
    return app::retryPendingProfileSave(host, account, mutation, subjectIsCurrent, memoryIsCurrent);
}

} // namespace tessory::app
