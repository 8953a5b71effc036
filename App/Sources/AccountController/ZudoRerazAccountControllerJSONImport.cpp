// The facade's import of pasted credential JSON: the block reason, the
// preview, the confirmation task that saves each ready row, and the recovery
// task that takes up a refresh's received tokens. The steps live in
// jsonimport/.

#include "AccountController/ZudoRerazAccountController.hpp"
#include "AccountController/ZudoRerazAccountControllerTasks.hpp"
#include "AccountController/authorization/AuthorizationOutcomes.hpp"
#include "AccountController/core/ImportLedgerFields.hpp"
#include "AccountController/core/OperationFields.hpp"
#include "AccountController/core/PublicationFields.hpp"
#include "AccountController/core/SavedAccountFields.hpp"
#include "AccountController/core/ScheduledReadFields.hpp"
#include "AccountController/core/UpdateGateFields.hpp"

#include "AccountController/jsonimport/ImportConfirmation.hpp"
#include "AccountController/jsonimport/ImportPreview.hpp"
#include "AccountController/jsonimport/ImportRecoveryRun.hpp"
#include "CodexAccounts/host/ChatGPTDesktopBridging.hpp"
#include "CodexAccounts/ledger/ZudoRerazImportStoring.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "CodexAccounts/transport/ZudoRerazTransport.hpp"
#include "CodexAccounts/transport/ZudoRerazTransporting.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"

namespace tessory::app {

namespace {

using Phase = ZudoRerazSurfaceState::Phase;

void writeImportNotice(ZudoRerazSurfaceState& state, std::optional<std::string> text) {
    state.notice = text;
    state.importNotice = std::move(text);
}

std::uint64_t epochOf(const std::map<SeatID, std::uint64_t>& epochs, const SeatID& seatID) {
    const auto found = epochs.find(seatID);
    return found == epochs.end() ? 0 : found->second;
}

} // namespace

std::optional<std::string> ZudoRerazAccountController::importBlockReason() const {
    const auto& state = fields_.publication.state;
    const auto& ledger = fields_.ledger;
    auto desktop = dependencies_.desktop;
    auto importStore = dependencies_.importStore;
    return app::importBlockReason({
        .hasUnresolvedRebind = [this] { return hasUnresolvedRebind(); },
        .configurationSelectionPresented = ledger.configurationSelectionPresented,
        .updateInstallationLocked = fields_.updateGate.updateInstallationLocked,
        .deletionInProgress = ledger.deletionInProgress,
        .deletionIntentsRecorded = [importStore] { return !importStore->deletionIntents().empty(); },
        .enabled = fields_.publication.enabled,
        .restored = fields_.saved.restored,
        .storageWaitingNotice = fields_.scheduledReads.storageWaitingNotice,
        .desktopHasRecovery = [desktop] { return desktop->hasRecovery(); },
        .confirmDesktopGate =
            [desktop] {
                desktop->ensureExclusiveHostMutation();
                if (!desktop->heldGateCapability()) throw ZudoRerazError(ZudoRerazError::Case::unavailable);
            },
        .pendingImportsLoaded = ledger.pendingImportsLoaded,
        .busy = state.phase != Phase::idle || state.appLaunchInProgress || state.reviewingAccountRecovery ||
            gate_.anyTaskRunning(),
    });
}

bool ZudoRerazAccountController::prepareAccountJSON(std::string_view text) {
    auto scope =
        dependencies_.diagnostics->scope(storage::DiagnosticModule::accounts, storage::DiagnosticOperation::parseImport,
                                         storage::DiagnosticSource::user);
    auto& state = fields_.publication.state;
    if (auto reason = importBlockReason()) {
        writeImportNotice(state, std::move(reason));
        publish(false);
        scope.finish(storage::DiagnosticOutcome::rejected, storage::DiagnosticFailure::busy);
        return false;
    }
    fields_.ledger.importCandidates.clear();
    state.importRows.clear();

    std::vector<ZudoRerazImportRow> rows;
    try {
        rows = ZudoRerazImportDocument::parse(text, dependencies_.now());
    } catch (...) {
        scope.finish(storage::DiagnosticOutcome::rejected, storage::DiagnosticFailure::invalidResponse);
        writeImportNotice(state, importDocumentRefusal(std::current_exception()));
        publish(false);
        return true;
    }
    auto prepared = prepareImportRows(std::move(rows), fields_.saved.accounts);
    fields_.ledger.importCandidates = std::move(prepared.rows);
    state.importRows = std::move(prepared.previews);
    writeImportNotice(state, prepared.notice);
    scope.finish(prepared.outcome, storage::DiagnosticFailure::none, static_cast<std::int64_t>(prepared.ready));
    publish(false);
    return true;
}

void ZudoRerazAccountController::setImportResult(std::int64_t id, const std::string& result, bool ready) {
    setImportRowResult(fields_.publication.state.importRows, id, result, ready);
}

bool ZudoRerazAccountController::importFormPresented() const noexcept { return fields_.ledger.importFormPresented; }

void ZudoRerazAccountController::setImportFormPresented(bool presented) noexcept {
    fields_.ledger.importFormPresented = presented;
}

void ZudoRerazAccountController::clearImportPreview() {
    if (fields_.publication.state.phase == Phase::importing) {
        cancelAdd();
        return;
    }
    fields_.ledger.authorizationUpdateIntent.reset();
    fields_.publication.state.authorizationUpdateSeatID.reset();
    clearImportFeedback();
}

ImportRecordContext
ZudoRerazAccountController::importRecordContext(const ChatGPTAuthorizationUpdateAdmission& admission) const {
    return {replacementOwner(), updateNamespace(), admission.source, dependencies_.now()};
}

ImportRowServices
ZudoRerazAccountController::importRowServices(const std::optional<ChatGPTAuthorizationUpdateAdmission>& admission) {
    return {
        .checkCurrentAccessOwnership =
            [this](const ZudoRerazAccount& account) { checkCurrentAccessOwnership(account); },
        .recoveryReferences =
            [this](const std::vector<ZudoRerazAccount>& accounts) {
                return recoveryReferences430(accounts, std::nullopt);
            },
        .persist = [this](ZudoRerazPendingImport& record) { persistRecovery430(record, nullptr); },
        .validate =
            [this, admission](const ZudoRerazPendingImport& record) { validateRecovery430(record, admission, false); },
        .recordAccess = [this](ZudoRerazPendingImport& record) { recordAccess430(record, nullptr, std::nullopt); },
        .commit = [this, admission](ZudoRerazPendingImport& record) { commitRecovery430(record, admission, nullptr); },
        .preserveFailure = [this](ZudoRerazPendingImport& record) { preserveFailure430(record, nullptr); },
        .classify = [](const std::optional<ZudoRerazPendingImport>& record,
                       const std::exception_ptr& error) { return importDiagnosticOutcome(record, error); },
    };
}

void ZudoRerazAccountController::confirmAccountImport() {
    auto scope = std::make_shared<storage::DiagnosticScope>(
        dependencies_.diagnostics->scope(storage::DiagnosticModule::accounts, storage::DiagnosticOperation::importBatch,
                                         storage::DiagnosticSource::user));
    auto& state = fields_.publication.state;
    auto& ledger = fields_.ledger;
    if (auto reason = importBlockReason()) {
        writeImportNotice(state, std::move(reason));
        publish(false);
        scope->finish(storage::DiagnosticOutcome::rejected);
        return;
    }
    if (!loadPendingImports()) {
        scope->finish(storage::DiagnosticOutcome::rejected);
        return;
    }
    std::optional<ChatGPTAuthorizationUpdateAdmission> admission;
    try {
        admission = dependencies_.desktop->authorizationUpdateAdmission(replacementOwner());
    } catch (...) {
        scope->finish(storage::DiagnosticOutcome::unavailable,
                      ZudoRerazTransport::diagnosticFailure(std::current_exception()));
        writeImportNotice(state, importAdmissionRefusal(std::current_exception()));
        publish(true);
        return;
    }
    if (std::ranges::none_of(ledger.importCandidates, [](const auto& row) { return row.candidate.has_value(); })) {
        scope->finish(storage::DiagnosticOutcome::skipped);
        return;
    }

    auto rows = std::exchange(ledger.importCandidates, {});
    ledger.importCancellationRequested = false;
    ledger.activeImportIDs.clear();
    state.phase = Phase::importing;
    writeImportNotice(state, std::string(kImportVerifyingNotice));
    publish(false);
    const auto generation = platform::Uuid::random();
    fields_.operations.authGeneration = generation;
    std::map<SeatID, std::uint64_t> epochs;
    for (const auto& row : rows) {
        if (row.candidate) {
            const auto seatID = row.candidate->seatID();
            epochs[seatID] = epochOf(fields_.saved.accountEpochs, seatID);
        }
    }
    fields_.operations.authTask =
        platform::spawnDetached(*dependencies_.runtime,
                                Tasks::importConfirmationTask(weak_from_this(), std::move(scope), std::move(rows),
                                                       std::move(epochs), std::move(*admission), generation));
}

platform::Task<void> ZudoRerazAccountController::Tasks::importConfirmationTask(std::weak_ptr<ZudoRerazAccountController> weak,
                                                                        std::shared_ptr<storage::DiagnosticScope> scope,
                                                                        std::vector<ZudoRerazImportRow> rows,
                                                                        std::map<SeatID, std::uint64_t> epochs,
                                                                        ChatGPTAuthorizationUpdateAdmission admission,
                                                                        platform::Uuid generation) {
    ImportBatchTally tally{.rows = rows.size()};
    const auto finishStale = [&] {
        scope->finish(storage::DiagnosticOutcome::unknown, storage::DiagnosticFailure::none,
                      static_cast<std::int64_t>(tally.added));
    };
    for (const auto& row : rows) {
        {
            auto self = weak.lock();
            if (!self) co_return;
            if (!self->fields_.publication.enabled || self->fields_.ledger.importCancellationRequested) break;
            if (!row.candidate) continue;
            const auto seatID = row.candidate->seatID();
            if (epochOf(self->fields_.saved.accountEpochs, seatID) != epochOf(epochs, seatID)) continue;
        }
        auto rowScope = weak.lock()->dependencies_.diagnostics->scope(storage::DiagnosticModule::accounts,
                                                                      storage::DiagnosticOperation::importAccounts,
                                                                      storage::DiagnosticSource::user);
        ++tally.attempted;
        ImportRowAttempt attempt{*row.candidate, std::nullopt};
        std::exception_ptr failure;
        try {
            std::shared_ptr<ZudoRerazTransporting> transport;
            {
                auto self = weak.lock();
                if (!self) co_return;
                auto& ledger = self->fields_.ledger;
                const auto context = self->importRecordContext(admission);
                beginImportRow(self->importRowServices(admission), context, self->fields_.saved.accounts,
                               ledger.pendingImports.size(), ledger.activeImportIDs, attempt);
                transport = self->dependencies_.transport;
            }
            const auto stop = co_await platform::currentStopToken();
            const auto candidate = attempt.candidate;
            auto work = platform::onWorker(
                [transport, candidate, stop] { return transport->verifyCurrentAccess(candidate, stop); });
            auto proof = co_await work;
            auto self = weak.lock();
            if (!self) co_return;
            const auto saved = finishImportRow(self->importRowServices(admission), attempt, proof);

            ++tally.added;
            const auto seatID = saved.seatID();
            auto& state = self->fields_.publication.state;
            self->fields_.saved.facts.insert_or_assign(
                seatID, self->recordUsage(proof.usage(), saved, true, true, std::nullopt));
            state.verifiedSeatIDs.insert(seatID);
            self->fields_.saved.needsReauthorization.erase(seatID);
            state.accountErrors.erase(seatID);
            state.connectionFailedSeatIDs.erase(seatID);
            self->setImportResult(row.ordinal, std::string(kImportAddedResult), false);
            rowScope.finish(storage::DiagnosticOutcome::succeeded, storage::DiagnosticFailure::none, 1);
        } catch (...) {
            failure = std::current_exception();
        }

        auto self = weak.lock();
        if (!self) co_return;
        if (failure) {
            const auto outcome = failImportRow(self->importRowServices(admission), attempt,
                                               self->fields_.ledger.pendingImports, failure);
            tally.unknown = tally.unknown || outcome == storage::DiagnosticOutcome::unknown;
            tally.partial = tally.partial || outcome == storage::DiagnosticOutcome::partial;
            rowScope.finish(outcome, ZudoRerazTransport::diagnosticFailure(failure));
            if (self->fields_.operations.authGeneration != generation) {
                finishStale();
                co_return;
            }
            self->setImportResult(row.ordinal, importRowFailureText(failure), false);
        }
        if (attempt.durable) self->fields_.ledger.activeImportIDs.erase(attempt.durable->id);
        self->publish(false);
    }

    auto self = weak.lock();
    if (!self) co_return;
    if (self->fields_.operations.authGeneration != generation) {
        finishStale();
        co_return;
    }
    auto& ledger = self->fields_.ledger;
    auto& state = self->fields_.publication.state;
    self->fields_.operations.authTask.reset();
    ledger.activeImportIDs.clear();
    state.phase = Phase::idle;
    settleUnreachableImportRows(state.importRows);
    writeImportNotice(state, importBatchSummary(state.importRows, ledger.importCancellationRequested));
    self->publish(true);
    tally.stopped = ledger.importCancellationRequested || (co_await platform::isCancelled());
    scope->finish(importBatchOutcome(tally), storage::DiagnosticFailure::none, static_cast<std::int64_t>(tally.added));
}

platform::Task<void> ZudoRerazAccountController::Tasks::importRecoveryTask(std::weak_ptr<ZudoRerazAccountController> weak,
                                                                    std::shared_ptr<storage::DiagnosticScope> scope,
                                                                    platform::Uuid generation,
                                                                    std::vector<platform::Uuid> importIDs) {
    ImportRecoveryTally tally{.identifiers = importIDs.size()};
    for (const auto& importID : importIDs) {
        {
            auto self = weak.lock();
            if (!self) break;
            if (self->fields_.operations.authGeneration != generation || !self->fields_.publication.enabled ||
                self->fields_.ledger.importCancellationRequested || (co_await platform::isCancelled())) {
                tally.stopped = true;
                break;
            }
        }
        auto self = weak.lock();
        auto recordScope = self->dependencies_.diagnostics->scope(storage::DiagnosticModule::accounts,
                                                                  storage::DiagnosticOperation::recovery,
                                                                  storage::DiagnosticSource::savedBinding);
        const auto held = self->fields_.ledger.pendingImports.find(importID);
        if (held == self->fields_.ledger.pendingImports.end() || !self->canRecoverImport(held->second, false) ||
            !held->second.received) {
            recordScope.finish(storage::DiagnosticOutcome::skipped);
            continue;
        }
        const ZudoRerazPendingImport selected = held->second;
        ++tally.attempted;
        const auto path = importRecoveryPath(selected);
        std::optional<ZudoRerazPendingImport> durable;
        std::exception_ptr failure;
        try {
            std::optional<ChatGPTAuthorizationUpdateAdmission> admission;
            ZudoRerazAccount verified;
            if (path == ImportRecoveryPath::restoringRecord) {
                self->revokeLocalOwnedFamilies({selected.candidate, *selected.received}, {});
                admission = self->dependencies_.desktop->authorizationUpdateAdmission(self->replacementOwner());
                if (selected.recovery430) self->validateRecovery430(selected, admission, false);
                verified = preparedReceivedAccount(*selected.received);
                const auto id = platform::Uuid::random();
                checkRestoringAccount(selected, verified, self->fields_.ledger.pendingImports.size());
                auto record =
                    makeRestoringRecord(selected, verified, id, self->importRecordContext(*admission),
                                        self->recoveryReferences430({selected.candidate, verified}, std::nullopt));
                self->persistRecovery430(record, nullptr);
                durable = record;
                self->fields_.ledger.activeImportIDs = {record.id};
            } else {
                self->validateRecovery430(selected, std::nullopt, false);
                self->fields_.ledger.activeImportIDs = {selected.id};
                verified = *selected.received;
            }
            auto transport = self->dependencies_.transport;
            self.reset();
            const auto stop = co_await platform::currentStopToken();
            auto work2 = platform::onWorker(
                [transport, verified, stop] { return transport->verifyCurrentAccess(verified, stop); });
            auto proof = co_await work2;
            self = weak.lock();
            if (!self) co_return;

            auto record = durable.value_or(selected);
            if (path == ImportRecoveryPath::restoringRecord) {
                const auto still = self->fields_.ledger.pendingImports.find(importID);
                if (self->fields_.operations.authGeneration != generation || (co_await platform::isCancelled()) ||
                    still == self->fields_.ledger.pendingImports.end() ||
                    still->second.canonicalBytes() != selected.canonicalBytes()) {
                    throw ZudoRerazError(ZudoRerazError::Case::cancelled);
                }
            }
            self->validateRecovery430(record, admission, false);
            self->recordAccess430(record, nullptr, std::nullopt);
            durable = record;
            self->commitRecovery430(record, admission, nullptr);
            durable = record;

            const auto seatID = verified.seatID();
            self->fields_.saved.facts.insert_or_assign(
                seatID, self->recordUsage(proof.usage(), verified, true, true, std::nullopt));
            self->fields_.publication.state.verifiedSeatIDs.insert(seatID);
            if (path == ImportRecoveryPath::restoringRecord) {
                self->fields_.publication.state.notice = std::string(kImportRecoveredNotice);
            }
            ++tally.restored;
            recordScope.finish(storage::DiagnosticOutcome::succeeded, storage::DiagnosticFailure::none, 1);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) continue;

        if (!self) self = weak.lock();
        if (!self) co_return;
        if (durable) self->preserveFailure430(*durable, nullptr);
        std::optional<ZudoRerazPendingImport> newest;
        if (durable) {
            const auto found = self->fields_.ledger.pendingImports.find(durable->id);
            newest = found != self->fields_.ledger.pendingImports.end() ? found->second : *durable;
        }
        const auto outcome = importDiagnosticOutcome(newest, failure);
        tally.cancelled = tally.cancelled || outcome == storage::DiagnosticOutcome::cancelled;
        tally.partial = tally.partial || outcome == storage::DiagnosticOutcome::partial;
        tally.unknown = tally.unknown || outcome == storage::DiagnosticOutcome::unknown;
        recordScope.finish(outcome, ZudoRerazTransport::diagnosticFailure(failure));
        if (self->fields_.operations.authGeneration != generation) break;
        self->fields_.publication.state.notice = std::string(kImportRecoveryFailedNotice);
    }

    auto self = weak.lock();
    if (self && !self->fields_.publication.enabled) tally.stopped = true;
    scope->finish(importRecoveryOutcome(tally), storage::DiagnosticFailure::none,
                  static_cast<std::int64_t>(tally.restored));
    if (!self || self->fields_.operations.authGeneration != generation) co_return;
    self->fields_.operations.authTask.reset();
    self->fields_.ledger.activeImportIDs.clear();
    self->fields_.publication.state.phase = Phase::idle;
    self->publish(true);
}

} // namespace tessory::app
