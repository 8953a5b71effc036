// Cached-failure maintenance: scheduling the pass on publication, the task that
// runs it (the duplicate choice on a worker), and the retry permission the
// automatic import asks for. The steps live in maintenance/.

#include "AccountController/ZudoRerazAccountController.hpp"
#include "AccountController/ZudoRerazAccountControllerTasks.hpp"
#include "AccountController/authorization/AuthorizationOutcomes.hpp"
#include "AccountController/core/CLIObservationFields.hpp"
#include "AccountController/core/CachedCLIImportFields.hpp"
#include "AccountController/core/DiscoveryFields.hpp"
#include "AccountController/core/ImportLedgerFields.hpp"
#include "AccountController/core/OperationFields.hpp"
#include "AccountController/core/PublicationFields.hpp"
#include "AccountController/core/SavedAccountFields.hpp"

#include "AccountController/importrecovery/AccountGrouping.hpp"
#include "AccountController/loginobservation/LoginObservationDecisions.hpp"
#include "AccountController/maintenance/CachedFailureMaintenance.hpp"
#include "AccountController/maintenance/MaintenancePreferenceKeys.hpp"
#include "AccountController/recoveryrecords/ProtectedRecords.hpp"
#include "CodexAccounts/host/ChatGPTDesktopBridging.hpp"
#include "CodexAccounts/ledger/ZudoRerazImportStoring.hpp"
#include "CodexAccounts/readers/CodexCLIAccountMetadataReading.hpp"
#include "CodexAccounts/store/ZudoRerazAccountStore.hpp"
#include "CodexAccounts/accounts/ZudoRerazTokenClaims.hpp"
#include "CodexAccounts/transport/ZudoRerazIdentityProof.hpp"
#include "CodexAccounts/accounts/ZudoRerazImportRejection.hpp"
#include "CodexAccounts/accounts/ZudoRerazReadFailure.hpp"
#include "CodexAccounts/transport/ZudoRerazTransport.hpp"
#include "CodexAccounts/transport/ZudoRerazTransporting.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"
#include "TessoryPlatform/runtime/WallDate.hpp"

#include <algorithm>
#include <chrono>

namespace tessory::app {

CachedFailureMaintenance ZudoRerazAccountController::cachedFailureMaintenance(std::stop_token cancellation) {
    return CachedFailureMaintenance(
        CachedFailureMaintenanceFields::of(fields_),
        CachedFailureMaintenanceServices{
            .store = *dependencies_.store,
            .importStore = *dependencies_.importStore,
            .queueStorage = dependencies_.queueStorage,
            .ensureExclusiveHostMutation = [this] { dependencies_.desktop->ensureExclusiveHostMutation(); },
            .withNoOwnedAccountRecoveryArtifacts =
                [this, cancellation](const ZudoRerazAccount& account, const auto& body) {
                    dependencies_.desktop->withNoOwnedAccountRecoveryArtifacts(account.accountID, account.userID, body,
                                                                               cancellation);
                },
            .preferences = *dependencies_.preferences,
            .owner = replacementOwner(),
            .currentNamespace = [this] { return updateNamespace(); },
            .monotonicNow = dependencies_.monotonicNow,
            .protectedPendingRecords = [this] { return protectedPendingRecords(); },
            // The same read as protectedPendingRecords(), against memory's bytes the pass holds.
            .protectedPendingRecordBytes =
                [this](const ZudoRerazExpectedRecords& memoryBytes) {
                    return app::protectedPendingRecordBytes(ProtectedRecordScope{
                        .importStore = *dependencies_.importStore,
                        .ledger = fields_.ledger,
                        .cachedFailureRemovalInProgress = fields_.cachedCLIImport.cachedFailureRemoval.has_value(),
                        .graph = {replacementOwner(), updateNamespace(),
                                  [](const ZudoRerazPendingImport& record) { return ownedDependencyDigest(record); }},
                        .memoryBytes = &memoryBytes,
                    });
                },
            .namedAccounts = [](const ZudoRerazPendingImport& record) { return primaryGroups(record); },
            .protectLocalOwnedUnlink = [this](const platform::Uuid& id) { protectLocalOwnedUnlink(id); },
            .publishAvailability = [this] { publishCachedFailureAvailability(); },
            .checkCancellation =
                [cancellation] {
                    if (cancellation.stop_requested()) throw platform::CancellationError();
                },
        });
}

void ZudoRerazAccountController::scheduleCachedFailureMaintenance() {
    auto& cached = fields_.cachedCLIImport;
    const auto& state = fields_.publication.state;
    if (cached.cachedFailureMaintenanceTask || !cached.cachedFailureMaintenanceNeeded) return;
    if (state.localMaintenanceInFlight || state.localHostPreparationInFlight) return;
    if (cached.cachedFailureMaintenanceRunning ||
        !cachedFailureMaintenanceIsIdle(CachedFailureMaintenanceFields::of(fields_)))
        return;
    cached.cachedFailureMaintenanceTask =
        platform::spawnDetached(*dependencies_.runtime, Tasks::runCachedFailureMaintenance(weak_from_this()));
}

platform::Task<void>
ZudoRerazAccountController::Tasks::runCachedFailureMaintenance(std::weak_ptr<ZudoRerazAccountController> weak) {
    const std::stop_token cancellation = co_await platform::currentStopToken();
    bool failed = false;
    try {
        std::optional<CachedFailureMaintenance::Plan> plan;
        std::string owner;
        {
            const auto self = weak.lock();
            if (!self) co_return;
            owner = self->replacementOwner();
            plan = self->cachedFailureMaintenance(cancellation).begin();
        }
        while (plan) {
            // The choice is pure and may take a while over many records: off the main
            // thread, on the plan itself (shared read-only, not copied).
            const auto planned = std::make_shared<const CachedFailureMaintenance::Plan>(std::move(*plan));
            auto work = platform::onWorker(
                [planned, owner](std::stop_token stop) -> std::optional<ZudoRerazCachedFailurePolicy::DuplicateLeaf> {
                    if (stop.stop_requested()) throw platform::CancellationError();
                    auto leaf = CachedFailureMaintenance::choose(*planned, owner);
                    if (stop.stop_requested()) throw platform::CancellationError();
                    return leaf;
                });
            std::optional<ZudoRerazCachedFailurePolicy::DuplicateLeaf> choice;
            try {
                choice = co_await work;
            } catch (...) {
                // Stopped during its choice (switching accounts off cancels
                // it): the pass still ends, or no later pass, import or update
                // review would start.
                if (const auto self = weak.lock()) self->cachedFailureMaintenance(cancellation).endAfterFailedChoice();
                throw;
            }
            const auto self = weak.lock();
            if (!self) co_return;
            plan = self->cachedFailureMaintenance(cancellation).afterChoice(*planned, std::move(choice));
        }
    } catch (...) {
        failed = true;
    }
    const auto self = weak.lock();
    if (!self) co_return;
    auto& fields = self->fields_;
    if (failed) {
        // A pass that failed while a removal is held: the error itself is dropped;
        // the held removal blocks new automatic imports until it is reconciled.
        if (fields.cachedCLIImport.cachedFailureRemoval) {
            fields.publication.state.notice = "导入恢复记录仍在核对，已保留保护信息，暂未开始新的自动添加。";
            if (fields.publication.enabled) self->deliverState();
        }
    }
    fields.cachedCLIImport.cachedFailureMaintenanceTask.reset();
    self->deliverState();
    self->schedulePendingCardRefresh();
    self->scheduleCachedCLIImportIfNeeded();
}

bool ZudoRerazAccountController::cachedFailureAllowsAutomaticRetry(const ZudoRerazAccount& account,
                                                                   const std::string& namespace_) {
    return cachedFailureMaintenance({}).cachedFailureAllowsAutomaticRetry(account, namespace_);
}

// ---- the automatic import of the command line's login ----

namespace {

constexpr std::string_view kCachedImportUnsafeNotice =
    "已识别当前账号；本地登录暂不可安全导入，可通过添加账号完成正常授权。";
constexpr std::string_view kCachedImportUnfinishedNotice =
    "已识别当前账号；添加未完成，已保留必要对账记录，未重复请求或覆盖已有账号。";

using platform::swiftDate;

} // namespace

bool ZudoRerazAccountController::committedCachedCLIHistory(const ZudoRerazPendingImport& record,
                                                           const std::string& namespace_) const {
    return app::committedCachedCLIHistory(record, namespace_, replacementOwner());
}

void ZudoRerazAccountController::scheduleCachedCLIImportIfNeeded() {
    const CachedCLIImportGuardFacts facts{.unresolvedRebind = hasUnresolvedRebind(),
                                          .switcherHoldsRecovery = dependencies_.desktop->hasRecovery()};
    if (!cachedCLIImportMayBeScheduled(CachedCLIImportGuardFields::of(fields_), facts)) return;
    fields_.cachedCLIImport.cachedCLIImportScheduled = true;
    platform::spawnDetached(*dependencies_.runtime, Tasks::runCachedCLIImportScheduling(weak_from_this()));
}

platform::Task<void>
ZudoRerazAccountController::Tasks::runCachedCLIImportScheduling(std::weak_ptr<ZudoRerazAccountController> weak) {
    const auto self = weak.lock();
    if (!self) co_return;
    self->fields_.cachedCLIImport.cachedCLIImportScheduled = false;
    try {
        self->startScheduledCachedCLIImport();
    } catch (...) {
        self->fields_.publication.state.notice = std::string(kCachedImportUnsafeNotice);
        self->publish(false);
    }
}

void ZudoRerazAccountController::startScheduledCachedCLIImport() {
    auto& cached = fields_.cachedCLIImport;
    const auto maintenanceBusy = [&] {
        return cached.cachedFailureMaintenanceTask || cached.cachedFailureMaintenanceRunning ||
            cached.cachedFailureRemoval;
    };
    if (cached.cachedCLIImportHeld || !cached.cachedCLIImportContexts.empty() || maintenanceBusy()) return;
    const auto observation = cached.pendingCachedCLIImport;
    if (!observation || observation != fields_.publication.state.officialCLIAccount) return;
    if (!cachedCLIObservationIsImportable(*observation)) return;
    const auto now = dependencies_.now();
    if (!cachedCLIObservationIsFresh(observation->observedAt, swiftDate(now))) return;
    // The scheduling guards once more, with this task no longer counted.
    const CachedCLIImportGuardFacts facts{.unresolvedRebind = hasUnresolvedRebind(),
                                          .switcherHoldsRecovery = dependencies_.desktop->hasRecovery()};
    if (!cachedCLIImportMayBeScheduled(CachedCLIImportGuardFields::of(fields_), facts)) return;
    cached.pendingCachedCLIImport.reset();
    if (!loadPendingImports() || cached.cachedCLIImportHeld) return;
    for (const auto& [id, record] : fields_.ledger.pendingImports) {
        const auto& recovery = record.recovery430;
        if (recovery && recovery->mode == ZudoRerazRecovery430::Mode::cachedCLIImport &&
            recovery->stage != ZudoRerazRecovery430::Stage::committed &&
            recovery->stage != ZudoRerazRecovery430::Stage::revoked)
            return;
    }
    if (!dependencies_.importStore->deletionIntents().empty()) return;

    const auto match =
        boundary::CodexCLIAccountDisplayMatch::resolve(observation, true, acceptedCLIDisplaySubjects(), swiftDate(now));
    if (match.kind() != boundary::CodexCLIAccountDisplayMatchResult::Kind::unbound) return;

    const auto candidate = dependencies_.desktop->cliLoginCandidate();
    if (!candidate) throw ZudoRerazError(ZudoRerazError::Case::unavailable);
    if (candidate->accountID != observation->workspaceID) throw ZudoRerazError(ZudoRerazError::Case::identityMismatch);
    if (cached.cachedCLICancelledCandidate == candidate) return;
    const SeatID seat = candidateSeatID(*candidate);
    const auto rejected = dependencies_.preferences->stringArray(kRejectedLocalCandidatesKey);
    if (fields_.saved.accounts.contains(seat) ||
        (rejected && std::find(rejected->begin(), rejected->end(), seat) != rejected->end()))
        return;
    for (const auto& saved : dependencies_.store->load().accounts)
        if (saved.seatID() == seat) return;

    const auto captured = dependencies_.desktop->grantForAllowedCLICandidate(*candidate);
    const auto account = accountFromCachedLogin(captured);
    const auto email = boundary::CodexCLIAccountDisplayMatch::normalizedEmail(observation->email);
    bool proven = false;
    if (observation->identitySource == boundary::CodexCLIAccountMetadata::IdentitySource::fileUserInfo) {
        proven = dependencies_.cliMetadataReader &&
            dependencies_.cliMetadataReader->matchesCurrentDisplayCapture(account, *observation);
    } else {
        const auto subject = ZudoRerazTokenClaims::cliDisplaySubject(account);
        proven = subject && subject->email == email;
    }
    if (!proven || account.accountID != observation->workspaceID || account.userID != candidate->userID)
        throw ZudoRerazError(ZudoRerazError::Case::identityMismatch);

    const auto epoch = fields_.saved.accountEpochs.find(account.seatID());
    CachedCLIImportContext context{*observation,
                                   *candidate,
                                   captured,
                                   updateNamespace(),
                                   fields_.cliObservation.cliMetadataEpoch,
                                   epoch == fields_.saved.accountEpochs.end() ? 0 : epoch->second};
    if (cachedFailureAllowsAutomaticRetry(account, context.namespace_)) beginCachedCLIImport(account, context);
}

void ZudoRerazAccountController::beginCachedCLIImport(const ZudoRerazAccount& account,
                                                      const CachedCLIImportContext& context) {
    if (!cachedCLIImportLifecycleIsCurrent(context) || fields_.operations.discoveryTask ||
        fields_.saved.accounts.contains(account.seatID()))
        return;
    const auto operationID = platform::Uuid::random();
    fields_.discovery.discoveryAttempt = operationID;
    fields_.cachedCLIImport.cachedCLIImportContexts.insert_or_assign(operationID, context);
    auto& state = fields_.publication.state;
    state.phase = ZudoRerazSurfaceState::Phase::importing;
    state.notice = "正在安全添加当前登录账号…";
    auto scope = std::make_shared<storage::DiagnosticScope>(dependencies_.diagnostics->scope(
        storage::DiagnosticModule::accounts, storage::DiagnosticOperation::importAccounts,
        storage::DiagnosticSource::file));
    fields_.operations.discoveryTask = platform::spawnDetached(
        *dependencies_.runtime, Tasks::runCachedCLIImport(weak_from_this(), operationID, context, account, std::move(scope)));
    publish(false);
}

ZudoRerazPendingImport ZudoRerazAccountController::preparedCachedCLIImport(ZudoRerazAccount account,
                                                                           const CachedCLIImportContext& context,
                                                                           const platform::Uuid& operationID) {
    const auto binding = platform::Uuid::random();
    account.queueBindingID = binding;
    account.requiresGrantVerification = true;
    account.desktopOwnershipBindingID.reset();
    const auto now = swiftDate(dependencies_.now());
    const std::string owner = replacementOwner();

    ZudoRerazCachedCLIImportSource source;
    source.owner = owner;
    source.channel = owner;
    source.namespace_ = context.namespace_;
    source.operationID = operationID;
    source.sourceInstance = context.metadata.sourceInstance;
    source.metadataObservedAt = context.metadata.observedAt;
    source.email = boundary::CodexCLIAccountDisplayMatch::normalizedEmail(context.metadata.email).value_or("");
    source.workspaceID = account.accountID;
    source.userID = account.userID;
    source.capturedAt = now;
    source.credentialDigest = account.localCredentialDigest();
    source.lastRefreshAt = swiftDate(context.captured.lastRefreshAt);

    ZudoRerazRecovery430 recovery;
    recovery.mode = ZudoRerazRecovery430::Mode::cachedCLIImport;
    recovery.owner = owner;
    recovery.channel = owner;
    recovery.namespace_ = context.namespace_;
    recovery.operation = {operationID, binding, account.accountID, account.userID};
    recovery.cachedCLISource = source;
    recovery.expected = account;
    recovery.proposed = account;
    recovery.expectedAbsent = true;
    recovery.referencedRecords = recoveryReferences430({account}, std::nullopt);
    recovery.stage = ZudoRerazRecovery430::Stage::prepared;
    recovery.preparedAt = now;

    ZudoRerazPendingImport record;
    record.version = 4;
    record.id = operationID;
    record.candidate = account;
    record.received = account;
    record.phase = ZudoRerazPendingImport::Phase::prepared;
    record.recovery430 = std::move(recovery);
    return record;
}

platform::Task<void> ZudoRerazAccountController::Tasks::runCachedCLIImport(std::weak_ptr<ZudoRerazAccountController> weak,
                                                                    platform::Uuid operationID,
                                                                    CachedCLIImportContext context,
                                                                    ZudoRerazAccount account,
                                                                    std::shared_ptr<storage::DiagnosticScope> scope) {
    std::optional<ZudoRerazPendingImport> local;
    std::exception_ptr failure;
    try {
        std::shared_ptr<ZudoRerazTransporting> transport;
        {
            const auto self = weak.lock();
            if (!self) co_return;
            co_await platform::checkCancellation();
            auto& fields = self->fields_;
            if (!self->cachedCLIImportLifecycleIsCurrent(context) ||
                fields.ledger.pendingImports.size() >= ZudoRerazCachedFailurePolicy::kMaximumRecords)
                throw ZudoRerazError(ZudoRerazError::Case::cancelled);
            for (const auto& saved : self->dependencies_.store->load().accounts)
                if (saved.seatID() == account.seatID()) throw ZudoRerazError(ZudoRerazError::Case::cancelled);
            self->checkCurrentAccessOwnership(account);
            self->preserveCurrentAccessLeases(account);
            auto record = self->preparedCachedCLIImport(account, context, operationID);
            account = record.candidate;
            fields.ledger.activeImportIDs.insert(operationID);
            self->persistRecovery430(record, nullptr);
            local = record;
            self->validateRecovery430(record, std::nullopt, false);
            transport = self->dependencies_.transport;
        }
        auto work2 = platform::onWorker(
            [transport, account](std::stop_token stop) { return transport->verifyCurrentAccess(account, stop); });
        const auto proof = co_await work2;
        const auto self = weak.lock();
        if (!self) co_return;
        co_await platform::checkCancellation();
        self->validateRecovery430(*local, std::nullopt, false);
        if (!(proof.account().loginGrant() == account.loginGrant()))
            throw ZudoRerazError(ZudoRerazError::Case::identityMismatch);
        account.plan = proof.usage().plan_type;
        local->recovery430->proposed = account;
        local->received = account;
        self->recordAccess430(*local, nullptr, std::nullopt);
        self->commitRecovery430(*local, std::nullopt, nullptr);
        self->fields_.saved.facts.insert_or_assign(account.seatID(),
                                                   self->recordUsage(proof.usage(), account, true, true, std::nullopt));
        self->fields_.publication.state.notice = "当前账号已安全添加。";
        scope->finish(storage::DiagnosticOutcome::succeeded);
    } catch (...) {
        failure = std::current_exception();
    }
    const auto self = weak.lock();
    if (!self) co_return;
    if (failure) self->failCachedCLIImport(operationID, local, failure, *scope);
    auto& fields = self->fields_;
    fields.cachedCLIImport.cachedCLIImportContexts.erase(operationID);
    fields.ledger.activeImportIDs.erase(operationID);
    if (fields.discovery.discoveryAttempt == operationID) {
        fields.ledger.importCancellationRequested = false;
        fields.operations.discoveryTask.reset();
        fields.publication.state.phase = ZudoRerazSurfaceState::Phase::idle;
        self->publish(false);
    }
}

void ZudoRerazAccountController::failCachedCLIImport(const platform::Uuid& operationID,
                                                     const std::optional<ZudoRerazPendingImport>& local,
                                                     const std::exception_ptr& failure,
                                                     storage::DiagnosticScope& scope) {
    auto& cached = fields_.cachedCLIImport;
    const auto stored = fields_.ledger.pendingImports.find(operationID);
    std::optional<ZudoRerazPendingImport> record =
        stored != fields_.ledger.pendingImports.end() ? std::optional(stored->second) : local;
    scope.finish(importDiagnosticOutcome(record, failure), ZudoRerazTransport::diagnosticFailure(failure));
    const bool refused = ZudoRerazReadFailure::isForbidden(failure);
    if (refused) cached.cachedCLIImportHeld = true;
    if (record) {
        if (refused) record->rejection = ZudoRerazImportRejection(403, std::nullopt);
        using Stage = ZudoRerazRecovery430::Stage;
        if (record->recovery430 && record->recovery430->stage != Stage::commitIntent &&
            record->recovery430->stage != Stage::commitUnknown && record->recovery430->stage != Stage::committed) {
            record->cancelled = true;
            record->recovery430->stage = Stage::revoked;
            try {
                persistRecovery430(*record, nullptr);
            } catch (...) {
                // The record stays as last written; maintenance treats it later.
            }
            if (const auto key = ZudoRerazCachedFailurePolicy::key(*record, replacementOwner(), updateNamespace())) {
                cached.cachedFailureRetryGate.recordFailure(*key, dependencies_.monotonicNow());
                cached.cachedFailureMaintenanceNeeded = true;
            }
        }
    }
    if (fields_.discovery.discoveryAttempt == operationID && fields_.publication.enabled)
        fields_.publication.state.notice = std::string(kCachedImportUnfinishedNotice);
}

} // namespace tessory::app
