#include "AccountController/desktopgrantsync/DesktopGrantSync.hpp"

#include "AccountController/desktopgrantsync/DesktopGrantSyncDecisions.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "CodexAccounts/transport/ZudoRerazIdentityProof.hpp"
#include "CodexAccounts/transport/ZudoRerazTransporting.hpp"
#include "TessoryPlatform/runtime/WallDate.hpp"

#include <chrono>
#include <exception>

namespace tessory::app {

namespace {

using Case = ZudoRerazError::Case;
using SnapshotStage = storage::DesktopCurrentAccessSnapshot::Stage;

[[noreturn]] void refuse(Case reason) { throw ZudoRerazError(reason); }

// The controller, or cancelled when it is gone.
std::shared_ptr<DesktopGrantSyncHost> requireHost(const DesktopGrantSyncHostLock& lock) {
    auto host = lock();
    if (!host) refuse(Case::cancelled);
    return host;
}

std::optional<std::uint64_t> epochOf(const DesktopGrantSyncHost& host, const SeatID& seatID) {
    const auto& epochs = host.accountEpochs();
    const auto found = epochs.find(seatID);
    if (found == epochs.end()) return std::nullopt;
    return found->second;
}

using platform::wallTime;

platform::Task<ZudoRerazAccessIdentityProof> verifyAccess(std::shared_ptr<ZudoRerazTransporting> transport,
                                                          ZudoRerazAccount account) {
    // A named awaiter: the compiler must not relocate it bitwise.
    auto work = platform::onWorker(
        [transport, account](std::stop_token stop) { return transport->verifyCurrentAccess(account, stop); });
    co_return co_await work;
}

// Steps 2 to 6: the admission, the identity of the host's login and its lineage.
storage::DesktopCurrentAccessAdmission admitLineage(DesktopGrantSyncHost& host, const ZudoRerazAccount& account) {
    auto admission = host.currentAccessHandoffAdmission();
    if (!desktopJournalAllowsSync(admission.source)) refuse(Case::desktopRefreshPending);
    if (!desktopLoginBelongsTo(admission, account)) refuse(Case::desktopRefreshPending);
    if (!hasDesktopLineageRecord(host.pendingImports(), account, admission)) refuse(Case::desktopRefreshPending);
    if (admission.source.journalDigest &&
        !desktopHandoffComplete(host.currentAccessHandoffSnapshot(), admission, account, host.pendingImports()))
        refuse(Case::desktopRefreshPending);
    return admission;
}

// Steps 8 to 16: the host holds the saved login; prove it and renew the
// handoff's acknowledgement.
platform::Task<DesktopGrantSyncResult> reacknowledge(DesktopGrantSyncHostLock lock,
                                                     std::shared_ptr<ZudoRerazTransporting> transport,
                                                     ZudoRerazAccount account,
                                                     storage::DesktopCurrentAccessAdmission admission) {
    const SeatID seatID = account.seatID();
    std::string generation;
    std::optional<std::uint64_t> epoch;
    std::optional<storage::DesktopCurrentAccessSnapshot> snapshot;
    {
        const auto host = requireHost(lock);
        snapshot = host->currentAccessHandoffSnapshot();
        if (!snapshot || snapshot->stage != SnapshotStage::launched)
            co_return DesktopGrantSyncResult{std::move(account), std::nullopt};
        generation = host->recordsGeneration(host->protectedPendingRecords());
        epoch = epochOf(*host, seatID);
    }

    auto verification = verifyAccess(transport, account);
    const auto proof = co_await std::move(verification);

    if (co_await platform::isCancelled()) refuse(Case::cancelled);
    const auto host = requireHost(lock);
    if (!host->enabled() || epochOf(*host, seatID) != epoch) refuse(Case::cancelled);
    if (host->recordsGeneration(host->protectedPendingRecords()) != generation) refuse(Case::cancelled);
    if (host->currentAccessHandoffAdmission() != admission) refuse(Case::cancelled);
    const auto record = reacknowledgedRecord(host->pendingImports(), account, admission);
    if (!record) refuse(Case::cancelled);
    const auto verifiedAt = host->now();
    host->acknowledgeSyncedHost430(*record, account, admission, *snapshot, verifiedAt,
                                   verifiedAt +
                                       std::chrono::duration_cast<platform::WallTime::duration>(
                                           std::chrono::duration<double>(kDesktopReacknowledgementSeconds)));
    ZudoRerazQuotaObservation observation(account, proof.usage());
    co_return DesktopGrantSyncResult{std::move(account), std::move(observation)};
}

// Steps 22 to 29 after the record was written: prove the host's login, then
// commit it in place of the saved account. The caller preserves the record
// on every failure.
platform::Task<DesktopGrantSyncResult> takeOverProven(DesktopGrantSyncHostLock lock,
                                                      std::shared_ptr<ZudoRerazTransporting> transport,
                                                      ZudoRerazPendingImport& record, ZudoRerazAccount proposed,
                                                      storage::DesktopCurrentAccessAdmission admission,
                                                      ChatGPTAuthorizationUpdateAdmission capture,
                                                      std::optional<std::uint64_t> epoch) {
    auto verification = verifyAccess(transport, proposed);
    const auto proof = co_await std::move(verification);

    const auto stop = co_await platform::currentStopToken();
    if (stop.stop_requested()) refuse(Case::cancelled);
    const auto host = requireHost(lock);
    if (epochOf(*host, proposed.seatID()) != epoch) refuse(Case::cancelled);
    if (host->currentAccessHandoffAdmission() != admission) refuse(Case::cancelled);
    host->validateRecovery430(record, capture, stop);
    host->recordAccess430(record);
    host->commitRecovery430(record, capture, stop);

    const auto snapshot = host->currentAccessHandoffSnapshot();
    const auto& access = record.recovery430->accessVerified;
    if (snapshot && snapshot->stage == SnapshotStage::launched && access)
        host->acknowledgeSyncedHost430(record, proposed, admission, *snapshot, wallTime(access->verifiedAt),
                                       wallTime(access->validUntil));
    ZudoRerazQuotaObservation observation(proposed, proof.usage());
    co_return DesktopGrantSyncResult{std::move(proposed), std::move(observation)};
}

// Steps 17 to 29: the host holds a newer login of the saved account.
platform::Task<DesktopGrantSyncResult> takeOver(DesktopGrantSyncHostLock lock,
                                                std::shared_ptr<ZudoRerazTransporting> transport,
                                                ZudoRerazAccount account, ZudoRerazAccount proposed,
                                                storage::DesktopCurrentAccessAdmission admission) {
    std::optional<ZudoRerazPendingImport> record;
    std::optional<std::uint64_t> epoch;
    ChatGPTAuthorizationUpdateAdmission capture;
    {
        const auto host = requireHost(lock);
        if (host->leasedGroupsContainingRefresh430(admission.grant->refreshToken)) refuse(Case::desktopRefreshPending);
        epoch = epochOf(*host, account.seatID());
        capture = authorizationAdmissionOf(admission);
        const auto operationID = platform::Uuid::random();
        if (host->pendingImports().size() >= kDesktopGrantSyncPendingImportLimit) refuse(Case::secureStorage);
        record = desktopGrantSyncRecord({
            .operationID = operationID,
            .saved = account,
            .proposed = proposed,
            .owner = host->replacementOwner(),
            .namespace_ = host->updateNamespace(),
            .admission = admission,
            .preparedAt = host->now(),
            .referencedRecords = host->recoveryReferences430({account, proposed}),
        });
        host->persistRecovery430(*record);
    }

    std::exception_ptr failure;
    try {
        auto proven = takeOverProven(lock, transport, *record, proposed, admission, capture, epoch);
        co_return co_await std::move(proven);
    } catch (...) {
        failure = std::current_exception();
    }
    // Kept where it stopped, for the account recovery; the controller may be
    // gone, and with it the record in memory.
    if (const auto host = lock()) {
        const auto held = host->pendingImports().find(record->id);
        auto latest = held != host->pendingImports().end() ? held->second : *record;
        const auto stop = co_await platform::currentStopToken();
        host->preserveFailure430(latest, stop);
    }
    std::rethrow_exception(failure);
}

} // namespace

platform::Task<DesktopGrantSyncResult> synchronizeDesktopGrant(DesktopGrantSyncHostLock lock,
                                                               std::shared_ptr<ZudoRerazTransporting> transport,
                                                               ZudoRerazAccount account) {
    storage::DesktopCurrentAccessAdmission admission;
    std::optional<ZudoRerazAccount> proposed;
    {
        const auto host = requireHost(lock);
        if (!host->isDesktopDelegated(account) || !account.queueBindingID)
            co_return DesktopGrantSyncResult{std::move(account), std::nullopt};
        admission = admitLineage(*host, account);
        proposed = proposedDesktopAccount(account, admission, host->now());
    }
    if (desktopLoginUnchanged(account, *proposed)) {
        auto flow = reacknowledge(lock, transport, std::move(account), std::move(admission));
        co_return co_await std::move(flow);
    }
    auto flow = takeOver(lock, transport, std::move(account), std::move(*proposed), std::move(admission));
    co_return co_await std::move(flow);
}

} // namespace tessory::app
