// The facade's current-access switch: the entry that starts it, the task
// that verifies the account, hands the login over through the switcher and
// acknowledges it, its one failure path and its end. The decisions and
// record steps live in switching/; here they are sequenced. The controller
// is held weakly across every suspension (the qualification, the host
// recovery, the verification, the handoff) and every value that could move
// meanwhile is read again after it.

#include "AccountController/ZudoRerazAccountController.hpp"
#include "AccountController/ZudoRerazAccountControllerTasks.hpp"
#include "AccountController/core/ControllerPreferenceKeys.hpp"
#include "AccountController/core/CachedCLIImportFields.hpp"
#include "AccountController/core/DesktopFields.hpp"
#include "AccountController/core/ImportLedgerFields.hpp"
#include "AccountController/core/OperationFields.hpp"
#include "AccountController/core/PublicationFields.hpp"
#include "AccountController/core/SavedAccountFields.hpp"
#include "AccountController/core/UpdateGateFields.hpp"

#include "AccountController/switching/CurrentAccessHandoffRecorder.hpp"
#include "AccountController/switching/CurrentAccessSwitchContext.hpp"
#include "AccountController/switching/HandoffRetirement.hpp"
#include "AccountController/switching/ManualSwitchAccounts.hpp"
#include "AccountController/switching/SwitchFailureNotice.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/host/ChatGPTDesktopBridging.hpp"
#include "CodexAccounts/ledger/ZudoRerazImportStoring.hpp"
#include "CodexAccounts/store/ZudoRerazAccountStore.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "CodexAccounts/transport/ZudoRerazTransport.hpp"
#include "CodexAccounts/transport/ZudoRerazTransporting.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"
#include "TessoryPlatform/runtime/WallDate.hpp"

#include <algorithm>

namespace tessory::app {

namespace {

using Phase = ZudoRerazSurfaceState::Phase;
using Controller = ZudoRerazAccountController;

[[noreturn]] void fail(ZudoRerazError::Case errorCase) { throw ZudoRerazError(errorCase); }
[[noreturn]] void conflict() { throw storage::DesktopSwitchError(storage::DesktopSwitchError::Case::conflict); }

std::shared_ptr<Controller> lockOrCancel(const std::weak_ptr<Controller>& controller) {
    auto self = controller.lock();
    if (!self) throw platform::CancellationError();
    return self;
}

template <class T>
bool sameBytes(const T& left, const T& right) {
    try {
        return ZudoRerazProtectedValue::bytes(left) == ZudoRerazProtectedValue::bytes(right);
    } catch (...) {
        return false;
    }
}

std::string accountStoreDigest(ZudoRerazAccountStoring& store) {
    auto accounts = store.load().accounts;
    std::ranges::stable_sort(accounts, {}, [](const ZudoRerazAccount& account) { return account.seatID(); });
    return ZudoRerazProtectedValue::digest(accounts);
}

using platform::wallTime;

// A handoff journal stopped at "writing" is left in the Codex home (a reading
// that fails counts as none).
bool writingHandoffLeft(ChatGPTDesktopBridging& desktop) {
    try {
        const auto snapshot = desktop.currentAccessHandoffSnapshot();
        return snapshot && snapshot->stage == storage::DesktopCurrentAccessSnapshot::Stage::writing;
    } catch (...) {
        return false;
    }
}

} // namespace

void Controller::switchCurrentAccessAccount(const ZudoRerazAccount& account, bool legacyReexport) {
    auto& state = fields_.publication.state;
    const auto now = dependencies_.now();
    if (account.sourceLastRefreshAt && !refreshDateAcceptable(*account.sourceLastRefreshAt, now)) {
        state.notice = std::string(kRefreshTimeUnavailableNotice);
        return publish(true);
    }
    const SeatID seat = account.seatID();
    fields_.desktop.activeSwitchSeatID = seat;
    state.manualSwitchTargetSeatID = seat;
    fields_.desktop.manualSwitchCanCancel = true;
    dependencies_.desktop->beginAccessSwitchQualification();

    auto context = std::make_shared<CurrentAccessSwitch>();
    context->operationID = platform::Uuid::random();
    context->account = account;
    context->legacyReexport = legacyReexport;
    context->clickTime = now;
    context->clickUptime = dependencies_.monotonicNow();

    fields_.ledger.importCancellationRequested = false;
    state.phase = Phase::switching;
    state.notice = std::string(kVerifyingSelectedAccountNotice);
    clearDesktopConfirmation();
    clearCLIObservation();
    invalidateGUIDisplayForHostTransition(ChatGPTDisplayUnavailable::instanceChanged);
    invalidateOfficialCLIObservation(false);
    publish(true);
    fields_.operations.desktopTask =
        platform::spawnDetached(*dependencies_.runtime, Tasks::currentAccessSwitchTask(weak_from_this(), context));
}

platform::Task<void> Controller::Tasks::currentAccessSwitchTask(std::weak_ptr<Controller> controller,
                                                         std::shared_ptr<CurrentAccessSwitch> context) {
    {
        const auto self = controller.lock();
        if (!self) co_return;
        context->scope.emplace(self->dependencies_.diagnostics->scope(storage::DiagnosticModule::accounts,
                                                                      storage::DiagnosticOperation::accountSwitch,
                                                                      storage::DiagnosticSource::user));
    }
    std::exception_ptr failure;
    try {
        co_await runCurrentAccessSwitch(controller, context);
    } catch (...) {
        failure = std::current_exception();
    }
    const bool cancelled = co_await platform::isCancelled();
    const auto self = controller.lock();
    if (!self) co_return;
    if (failure) self->failCurrentAccessSwitch(*context, failure, cancelled);
    self->endCurrentAccessSwitch(*context);
}

platform::Task<void> Controller::Tasks::runCurrentAccessSwitch(std::weak_ptr<Controller> controller,
                                                        std::shared_ptr<CurrentAccessSwitch> context) {
    CurrentAccessSwitch& s = *context;
    auto self = lockOrCancel(controller);
    const auto desktop = self->dependencies_.desktop;
    const SeatID seat = s.account.seatID();

    // Reading the desktop state.
    co_await platform::checkCancellation();
    self.reset();
    co_await desktop->prepareAccessQualification();
    s.qualificationFinished = true;
    self = lockOrCancel(controller);
    co_await platform::checkCancellation();
    desktop->ensureExclusiveHostMutation();
    s.admission = desktop->currentAccessHandoffAdmission(self->replacementOwner());
    const bool startsStopped = s.admission->instances.empty();
    {
        auto& state = self->fields_.publication.state;
        state.manualActivationQualification = ZudoRerazSurfaceState::ManualActivationQualification{seat, startsStopped};
        state.notice = std::string(admittedNotice(startsStopped, desktop->hostKind()));
        self->publish(false);
    }
    s.capture = captureOf(*s.admission);
    if (desktopAlreadyCurrent(*s.admission, s.account)) {
        self->fields_.publication.state.notice = std::string(kAlreadyCurrentNotice);
        co_return;
    }
    const auto accounts =
        self->prepareManualSwitchAccounts(s.account, *s.admission, co_await platform::currentStopToken());
    s.target = accounts.target;
    s.source = accounts.source;
    if (!s.target->queueBindingID) fail(ZudoRerazError::Case::secureStorage);

    // The refresh date.
    if (s.legacyReexport) {
        s.refreshDate = platform::SwiftDate::fromSystemTime(self->dependencies_.now());
    } else if (s.target->sourceLastRefreshAt) {
        s.refreshDate = s.target->sourceLastRefreshAt;
    } else {
        self->fields_.desktop.manualSwitchCanCancel = false;
        s.effectInFlight = true;
        s.hostRecoveryAttempted = true;
        auto recovery =
            self->recoverExactHostRefreshField(*s.target, *s.admission, *s.capture, s.clickTime, s.clickUptime);
        self.reset();
        const auto recovered = co_await std::move(recovery);
        self = lockOrCancel(controller);
        if (!recovered) {
            // The effect stays in flight: a queued click is not continued.
            self->fields_.publication.state.notice = std::string(kMissingRefreshNotice);
            co_return;
        }
        s.effectInFlight = false;
        s.target = *recovered;
        s.refreshDate = recovered->sourceLastRefreshAt;
    }
    if (!s.refreshDate || !refreshDateAcceptable(*s.refreshDate, self->dependencies_.now()))
        throw storage::DesktopSwitchError(storage::DesktopSwitchError::Case::invalidGrant);

    // Source check, capacity, the protection record, and what the
    // verification must not see move.
    const auto before = self->switchVerificationSnapshot(self->prepareSwitchRecord(s));
    s.step = kStepVerifyingAccount;
    const auto transport = self->dependencies_.transport;
    const ZudoRerazAccount target = *s.target;
    self.reset();
    auto work = platform::onWorker(
        [transport, target](std::stop_token stop) { return transport->verifyCurrentAccess(target, stop); });
    const auto proof = co_await work;
    self = lockOrCancel(controller);
    s.usage = proof.usage();
    co_await platform::checkCancellation();
    self->recordVerifiedAccess(s, before, proof.account());

    // Re-checking the desktop source.
    s.step = kStepRecheckingSource;
    const auto& stored = s.latestStored;
    if (!stored || !stored->recovery430 || !stored->recovery430->accessVerified) conflict();
    desktop->ensureExclusiveHostMutation();
    if (desktop->currentAccessHandoffAdmission(self->replacementOwner()) != *s.admission) conflict();
    s.inputs = handoffInputs(*stored->recovery430->accessVerified, *s.target, wallTime(*s.refreshDate),
                             s.legacyReexport, s.clickTime, s.clickUptime);
    self->fields_.desktop.manualSwitchCanCancel = false;
    s.effectInFlight = true;

    // The handoff.
    s.step = kStepHandingOff;
    desktop->ensureExclusiveHostMutation();
    auto callbacks = self->currentAccessHandoffCallbacks(context, co_await platform::currentStopToken());
    auto handoff = desktop->handoffCurrentAccess(s.inputs->operation, s.inputs->target, s.inputs->proof, *s.admission,
                                                 std::move(callbacks.authorizeTransfer), std::move(callbacks.authorize),
                                                 std::move(callbacks.preserveStoppedSource));
    self.reset();
    const auto snapshot = co_await std::move(handoff);
    self = lockOrCancel(controller);
    self->recordDesktopDelegation(s, snapshot);

    // The acknowledgement.
    s.step = kStepConfirmingLaunch;
    desktop->ensureExclusiveHostMutation();
    desktop->acknowledgeCurrentAccess(snapshot, std::nullopt, co_await platform::currentStopToken());
    s.acknowledged = true;
    self->succeedCurrentAccessSwitch(s);
}

std::vector<ZudoRerazPendingImport> Controller::prepareSwitchRecord(CurrentAccessSwitch& s) {
    const ZudoRerazAccount& target = *s.target;
    if (s.source) {
        const ZudoRerazAccount& source = *s.source;
        const SeatID sourceSeat = source.seatID();
        const ZudoRerazAccount& comparison = sourceSeat == target.seatID() ? target : source;
        const auto saved = fields_.saved.accounts.find(sourceSeat);
        if (saved == fields_.saved.accounts.end() || saved->second.queueBindingID != source.queueBindingID ||
            !sameBytes(saved->second, comparison))
            fail(ZudoRerazError::Case::cancelled);
        const auto epoch = fields_.saved.accountEpochs.find(sourceSeat);
        s.sourceEpoch = epoch == fields_.saved.accountEpochs.end() ? 0 : epoch->second;
    }
    if (fields_.ledger.pendingImports.size() > kMaximumRecordsBesideSwitch || !target.queueBindingID)
        fail(ZudoRerazError::Case::secureStorage);
    auto records = protectedPendingRecords();
    s.record = accessHandoffRecord(AccessHandoffRecordInputs{
        .operationID = s.operationID,
        .target = target,
        .owner = replacementOwner(),
        .namespace_ = updateNamespace(),
        .admission = *s.admission,
        .referencedRecords = recoveryReferences430(records, {target, target}, std::nullopt),
        .preparedAt = dependencies_.now(),
    });
    return records;
}

// The generation comes from the records the switch record's references were
// drawn from: nothing of ours writes the ledger in between, and a record
// another writer adds in between then counts as a change, not as baseline.
SwitchVerificationSnapshot Controller::switchVerificationSnapshot(const std::vector<ZudoRerazPendingImport>& records) {
    return SwitchVerificationSnapshot{
        .recordsGeneration = recordsGeneration(records, std::nullopt),
        .accountStoreDigest = accountStoreDigest(*dependencies_.store),
        .accountEpochs = fields_.saved.accountEpochs,
        .bindingPreferences = manualBindingPreferences(),
    };
}

void Controller::recordVerifiedAccess(CurrentAccessSwitch& s, const SwitchVerificationSnapshot& before,
                                      const ZudoRerazAccount& verified) {
    const auto t1 = dependencies_.now();
    validateRecovery430(*s.record, s.capture, false);
    const VerificationTimes times{
        .clickTime = s.clickTime,
        .clickUptime = s.clickUptime,
        .t1 = t1,
        .t2 = dependencies_.now(),
        .u2 = dependencies_.monotonicNow(),
    };
    const auto desktop = dependencies_.desktop;
    const bool unchanged = sameBytes(verified, *s.target) && fields_.saved.accountEpochs == before.accountEpochs &&
        manualBindingPreferences() == before.bindingPreferences &&
        recordsGeneration(protectedPendingRecords(), std::nullopt) == before.recordsGeneration &&
        accountStoreDigest(*dependencies_.store) == before.accountStoreDigest;
    if (!unchanged) fail(ZudoRerazError::Case::cancelled);
    desktop->ensureExclusiveHostMutation();
    if (desktop->currentAccessHandoffAdmission(replacementOwner()) != *s.admission ||
        !verificationWithinClickWindow(times) || !accessLifetimeSufficient(s.target->accessToken, times.t2))
        fail(ZudoRerazError::Case::cancelled);

    recordAccess430(*s.record, nullptr, platform::SwiftDate::fromSystemTime(t1));
    s.latestStored = s.record;
    fields_.ledger.activeImportIDs.insert(s.operationID);
    validateAccessTime430(*s.record, true);
}

CurrentAccessHandoffCallbacks
Controller::currentAccessHandoffCallbacks(const std::shared_ptr<CurrentAccessSwitch>& context, std::stop_token task) {
    // Each answer runs inside the switcher's handoff; a controller that is
    // gone by then refuses.
    const auto answer = [weak = weak_from_this(), context, task](auto&& step) {
        const auto self = weak.lock();
        if (!self) fail(ZudoRerazError::Case::cancelled);
        const HandoffRecorderServices services{
            .validateRecovery = [&](const auto& record) { self->validateRecovery430(record, std::nullopt, false); },
            .validateAccessTime = [&](const auto& record) { self->validateAccessTime430(record, true); },
            .persistRecovery = [&](auto& record) { self->persistRecovery430(record, nullptr); },
            .revokeLocalOwnedFamilies = [&](const auto& accounts,
                                            const auto& grants) { self->revokeLocalOwnedFamilies(accounts, grants); },
            .restoreStoppedSourceAccount = [&](const auto& record) { self->restoreStoppedSourceAccount(record); },
            .taskCancelled = [&] { return task.stop_requested(); },
            .now = [&] { return self->dependencies_.now(); },
        };
        const auto& fields = self->fields_;
        step(services, HandoffRecorderScope{fields.publication, fields.saved, fields.ledger, fields.updateGate},
             *context);
    };
    return CurrentAccessHandoffCallbacks{
        .authorizeTransfer =
            [answer](const storage::DesktopHostTransferPurpose& purpose,
                     const std::vector<storage::DesktopLoginGrant>& grants) {
                answer([&](const auto& services, auto scope, auto& s) {
                    authorizeHandoffTransfer(services, scope, s, purpose, grants);
                });
            },
        .authorize =
            [answer](const std::optional<storage::DesktopCurrentAccessSnapshot>& snapshot,
                     storage::DesktopCurrentAccessCheckpoint checkpoint) {
                answer([&](const auto& services, auto scope, auto& s) {
                    authorizeHandoffCheckpoint(services, scope, s, snapshot, checkpoint);
                });
            },
        .preserveStoppedSource =
            [answer](const std::optional<storage::DesktopLoginGrant>& grant,
                     const std::optional<platform::WallTime>& refreshTime) {
                answer([&](const auto& services, auto scope, auto& s) {
                    preserveStoppedSource(services, scope, s, grant, refreshTime);
                });
            },
    };
}

void Controller::recordDesktopDelegation(CurrentAccessSwitch& s,
                                         const storage::DesktopCurrentAccessSnapshot& snapshot) {
    checkHandoffReadBack(dependencies_.importStore->load(), fields_.ledger, s, snapshot);

    auto& desktop = fields_.desktop;
    const SeatID seat = s.target->seatID();
    desktop.desktopDelegatedSeats.insert(seat);
    desktop.desktopBindingIDs.insert_or_assign(seat, *s.target->queueBindingID);
    auto& preferences = *dependencies_.preferences;
    preferences.set(kDelegatedSeatsKey,
                    platform::UserDefaultsValue::stringArray(std::vector<std::string>(
                        desktop.desktopDelegatedSeats.begin(), desktop.desktopDelegatedSeats.end())));
    platform::UserDefaultsValue::Dictionary bindings;
    for (const auto& [bindingSeat, binding] : desktop.desktopBindingIDs)
        bindings.emplace(bindingSeat, platform::UserDefaultsValue::string(binding.uuidString()));
    preferences.set(kBindingIDsKey, platform::UserDefaultsValue::dictionary(std::move(bindings)));
    if (!dependencies_.synchronizePreferences()) fail(ZudoRerazError::Case::secureStorage);
}

void Controller::succeedCurrentAccessSwitch(CurrentAccessSwitch& s) {
    auto& state = fields_.publication.state;
    const SeatID seat = s.target->seatID();
    state.selectedSeatID = seat;
    dependencies_.preferences->set(kDisplaySeatKey, platform::UserDefaultsValue::string(seat));
    state.desktopPendingSeatID = seat;
    fields_.saved.facts.insert_or_assign(seat, recordUsage(*s.usage, *s.target, true, true, std::nullopt));
    state.verifiedSeatIDs.insert(seat);
    s.scope->finish(storage::DiagnosticOutcome::partial, storage::DiagnosticFailure::none);
    state.notice = std::string(handedOffNotice(s.admission->instances.empty(), dependencies_.desktop->hostKind()));

    // The finished handoffs before this one leave the import ledger; never throws.
    const platform::Uuid& kept = s.operationID;
    auto& ledger = fields_.ledger;
    const auto quiet = [&] {
        return ledger.pendingImportsLoaded && ledger.nondurableImports.empty() && !ledger.deletionInProgress &&
            !fields_.cachedCLIImport.cachedFailureRemoval && !gate_.tasks().anyBeside(AccountTask::desktop) &&
            std::ranges::all_of(ledger.activeImportIDs, [&](const platform::Uuid& id) { return id == kept; });
    };
    if (!quiet()) return;
    // The switch has succeeded already: whatever stays is tried again after the next one.
    try {
        if (dependencies_.desktop->hasRecovery()) return;
        const auto records = protectedPendingRecords();
        auto saved = dependencies_.store->load();
        if (!saved.unreadableItems.empty()) return;
        // Nothing but this switch is active (quiet above).
        HandoffRetirementFacts facts{{replacementOwner(), updateNamespace()}, kept, ledger.erasedImportIDs};
        facts.busy.insert(ledger.revoked430Operations.begin(), ledger.revoked430Operations.end());
        const auto retirement = handoffRetirement(records, saved.accounts, facts);
        // References first: a kill between the steps leaves no record naming a removed one.
        for (const auto& record : retirement.rewritten) persistAndReadBack(record, nullptr);
        auto& store = *dependencies_.importStore;
        for (const auto& id : retirement.retired) {
            const auto held = ledger.pendingImports.find(id);
            if (held == ledger.pendingImports.end()) return;
            ledger.erasedImportIDs.insert(id);
            ledger.revoked430Operations.insert(id);
            try {
                store.remove(held->second, [&] {
                    if (!quiet()) fail(ZudoRerazError::Case::cancelled);
                });
            } catch (...) {
                // Memory follows what the store holds, as far as it can be read.
                const auto stored = store.load();
                if (std::ranges::find(stored, id, &ZudoRerazPendingImport::id) == stored.end())
                    ledger.pendingImports.erase(held);
                throw;
            }
            ledger.pendingImports.erase(held);
        }
    } catch (...) {}
}

void Controller::failCurrentAccessSwitch(CurrentAccessSwitch& s, const std::exception_ptr& error, bool taskCancelled) {
    if (s.scope)
        s.scope->finish(taskCancelled ? storage::DiagnosticOutcome::cancelled : storage::DiagnosticOutcome::unknown,
                        ZudoRerazTransport::diagnosticFailure(error));
    std::optional<storage::DesktopCurrentAccessFailure> recorded;
    bool unsettledHandoff = false;
    try {
        std::rethrow_exception(error);
    } catch (const storage::DesktopSwitchError& switchError) {
        if (switchError.errorCase() == storage::DesktopSwitchError::Case::conflict) {
            recorded = dependencies_.desktop->lastCurrentAccessFailure();
            unsettledHandoff = writingHandoffLeft(*dependencies_.desktop);
        }
    } catch (...) {}

    const auto held = fields_.ledger.pendingImports.find(s.operationID);
    std::optional<ZudoRerazPendingImport> kept =
        held != fields_.ledger.pendingImports.end() ? std::optional(held->second) : s.latestStored;
    if (kept) preserveFailure430(*kept, nullptr);

    fields_.publication.state.notice =
        switchFailureNotice(error,
                            SwitchFailureFacts{
                                .cancelRequested = taskCancelled || fields_.ledger.importCancellationRequested,
                                .recordedFailure = recorded,
                                .qualificationFinished = s.qualificationFinished,
                                .hostRecoveryAttempted = s.hostRecoveryAttempted,
                                .accountHasRefreshTime = s.account.sourceLastRefreshAt.has_value(),
                                .legacyReexport = s.legacyReexport,
                                .step = s.step,
                                .unsettledHandoff = unsettledHandoff,
                            });
}

void Controller::endCurrentAccessSwitch(CurrentAccessSwitch& s) {
    auto& state = fields_.publication.state;
    dependencies_.desktop->endAccessSwitchQualification();
    fields_.ledger.activeImportIDs.erase(s.operationID);
    fields_.ledger.importCancellationRequested = false;
    fields_.operations.desktopTask.reset();
    state.phase = Phase::idle;
    state.desktopRecoveryAvailable = dependencies_.desktop->hasRecovery();
    fields_.desktop.activeSwitchSeatID.reset();
    fields_.desktop.manualSwitchCanCancel = false;
    state.manualSwitchTargetSeatID.reset();
    state.manualActivationQualification.reset();
    if (dependencies_.cliMetadataReader) observeOfficialCLIAccount();
    publish(true);
    finishQueuedDesktopClick(queuedClickSafeToContinue(s.effectInFlight, s.acknowledged));
    if (s.scope) s.scope->finish(storage::DiagnosticOutcome::unknown, storage::DiagnosticFailure::none);
}

} // namespace tessory::app
