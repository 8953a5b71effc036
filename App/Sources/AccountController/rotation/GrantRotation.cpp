/*
 * Rotates an account's grant while a ledger record tracks how far the exchange got, so that an
 * interrupted rotation can be judged later. rotateGrant admits the account, persists a prepared
 * record, arms it and then sends the request on a worker. The transport hands the response to
 * recordResponse through a checkpoint, the rotated account is verified, and the record is
 * committed. The host is locked afresh in short scopes that end before each wait, so what was true
 * earlier is checked again afterwards. Failures after the first write are classified, kept with
 * the record and rethrown.
 */
#include "AccountController/rotation/GrantRotation.hpp"

#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "CodexAccounts/accounts/ZudoRerazImportRejection.hpp"
#include "CodexAccounts/transport/ZudoRerazTransporting.hpp"
#include "TessoryPlatform/base/JsonDate.hpp"
#include "TessoryPlatform/runtime/WallDate.hpp"

#include <algorithm>
#include <chrono>

namespace tessory::app {

namespace {

using Mode = ZudoRerazRecovery430::Mode;
using Stage = ZudoRerazRecovery430::Stage;
using GrantRotationPhase = ZudoRerazPendingImport::Phase;

[[noreturn]] void fail(ZudoRerazErrorCase errorCase) { throw ZudoRerazError(errorCase); }

using platform::swiftDate;

// A seat with no entry counts as epoch 0, so a seat missing both at admission and after the
// request compares as unchanged, whereas an entry that appears with 1 in between cancels the
// rotation.
std::uint64_t epochOfGrantRotation(const std::map<SeatID, std::uint64_t>& epochs, const SeatID& seatID) {
    const auto found = epochs.find(seatID);
    return found == epochs.end() ? 0 : found->second;
}

bool isRotationMode(const ZudoRerazPendingImport& record) {
    return record.recovery430 &&
        (record.recovery430->mode == Mode::refresh || record.recovery430->mode == Mode::localOwnedRefresh);
}

} // namespace

// Tells whether a record may already have used up this token. It counts from arming, not from the
// response, because once armed the request may have gone out with no answer seen. A prepared
// record gives false, an armed or answered one true for its old token, and a committed one false.
// The proposed account's token is not compared.
bool spendsRefreshToken(const ZudoRerazPendingImport& record, std::string_view refreshToken) {
    if (!isRotationMode(record)) return false;
    const ZudoRerazRecovery430& recovery = *record.recovery430;
    if (!recovery.dispatchArmedAt || recovery.stage == Stage::committed) return false;
    return record.candidate.refreshToken == refreshToken || recovery.expected.refreshToken == refreshToken;
}

namespace {

// What admission hands to rotateGrant. A set source selects the local-owned record; otherwise
// admission is dereferenced to build the refresh record. epoch is the seat's value at that moment,
// compared again after the request.
struct Admitted {
    std::optional<ZudoRerazLocalOwnedRefreshSource> source;
    std::optional<ChatGPTAuthorizationUpdateAdmission> admission;
    std::uint64_t epoch = 0;
};

// Nothing is written by the admission.
Admitted admit(GrantRotationHost& host, const ZudoRerazAccount& account, const std::stop_token& stop) {
    if (account.oauthProvenance && !account.oauthProvenance->isSupported()) fail(ZudoRerazErrorCase::invalidResponse);
    if (stop.stop_requested() || !host.enabled() || host.ledger().importCancellationRequested)
        fail(ZudoRerazErrorCase::cancelled);
    const SeatID seatID = account.seatID();
    for (const auto& intent : host.deletionIntents())
        if (intent.seatID() == seatID) fail(ZudoRerazErrorCase::cancelled);
    // The caller's account must equal both the copy in memory and the saved one. A stale copy
    // could carry a refresh token that a previous rotation has replaced.
    const auto inMemory = host.accounts().find(seatID);
    if (inMemory == host.accounts().end() || !ZudoRerazProtectedValue::same(inMemory->second, account))
        fail(ZudoRerazErrorCase::cancelled);
    const auto saved = host.loadSavedAccounts();
    const auto stored = std::find_if(saved.begin(), saved.end(),
                                     [&](const ZudoRerazAccount& candidate) { return candidate.seatID() == seatID; });
    if (stored == saved.end() || !ZudoRerazProtectedValue::same(*stored, account)) fail(ZudoRerazErrorCase::cancelled);
    // These states report desktopRefreshPending instead of cancelled, so the caller can tell a
    // grant involved with the desktop side from an outdated request.
    if (host.switcherHasRecovery() || host.hasActiveRetirementReference(account) || host.isDesktopDelegated(account))
        fail(ZudoRerazErrorCase::desktopRefreshPending);

    Admitted admitted;
    admitted.source = host.localOwnedRefreshSource(account);
    // These checks apply only without a local-owned source: legacy use, a held import session,
    // whose own error is rethrown, and a grant still needing verification.
    if (!admitted.source) {
        host.assertNoLocalOwnedLegacyUse(account);
        if (host.holdsImportSession(account)) std::rethrow_exception(host.heldImportError(account));
        if (account.requiresGrantVerification == true) fail(ZudoRerazErrorCase::invalidResponse);
    }
    admitted.epoch = epochOfGrantRotation(host.accountEpochs(), seatID);
    if (!admitted.source) admitted.admission = host.authorizationUpdateAdmission();
    return admitted;
}

ZudoRerazPendingImport refreshRecord(GrantRotationHost& host, const ZudoRerazAccount& account,
                                     const ChatGPTAuthorizationUpdateAdmission& admission) {
    // The count is taken before the new record is added and compared with "greater than", so a
    // ledger holding exactly the maximum still admits one more. The binding ID is required because
    // the operation below dereferences it.
    if (host.ledger().pendingImports.size() > kMaximumPendingImportsForRotation || !account.queueBindingID)
        fail(ZudoRerazErrorCase::secureStorage);
    ZudoRerazPendingImport record;
    record.version = 4;
    record.id = platform::Uuid::random();
    record.candidate = account;
    record.phase = GrantRotationPhase::prepared;

    ZudoRerazRecovery430 recovery;
    recovery.mode = Mode::refresh;
    recovery.owner = host.replacementOwner();
    recovery.channel = recovery.owner;
    recovery.namespace_ = host.updateNamespace();
    recovery.operation =
        storage::DesktopReplacementOperation{record.id, *account.queueBindingID, account.accountID, account.userID};
    recovery.source = admission.source;
    // Both sides start as the current account. recordResponse later replaces proposed and leaves
    // expected alone, which keeps the old refresh token available to spendsRefreshToken.
    recovery.expected = account;
    recovery.proposed = account;
    recovery.referencedRecords = host.recoveryReferences430({account, account});
    recovery.stage = Stage::prepared;
    recovery.preparedAt = swiftDate(host.now());
    record.recovery430 = std::move(recovery);
    return record;
}

} // namespace

// Stores the transport's answer before the rotated account is verified, so the new grant is in the
// ledger even if a later step fails. It throws when the host is gone, the record was erased, or
// the held record is not a rotation.
void recordResponse(const GrantRotationHostLock& lock, const platform::Uuid& recordID,
                    const std::shared_ptr<RefreshDiagnosticMutation>& mutation,
                    const ZudoRerazImportRotation& rotation) {
    const auto host = lock();
    if (!host) fail(ZudoRerazErrorCase::secureStorage);
    ImportLedgerFields& ledger = host->ledger();
    if (ledger.erasedImportIDs.contains(recordID)) fail(ZudoRerazErrorCase::cancelled);
    const auto held = ledger.pendingImports.find(recordID);
    if (held == ledger.pendingImports.end() || !isRotationMode(held->second)) fail(ZudoRerazErrorCase::cancelled);

    // Changes are made on a copy, so a refusal further down leaves the ledger's record as it was.
    ZudoRerazPendingImport record = held->second;
    record.received = rotation.account;
    ZudoRerazRecovery430& recovery = *record.recovery430;
    recovery.proposed = rotation.account;
    recovery.returnedFields = rotation.returnedFields;
    recovery.latestRefreshKnown = rotation.latestRefreshKnown;
    recovery.responseReceivedAt = swiftDate(host->now());
    recovery.networkOutcome = std::string(kNetworkOutcomeResponseReceived);
    recovery.stage = Stage::responseReceived;
    record.phase = GrantRotationPhase::received;
    record.malformed = rotation.malformed;
    record.freshIdentity = rotation.freshIdentity;

    // Last test before the ledger changes: a response must not bring back a record, or a binding,
    // that a deletion has erased.
    if (ledger.deletionInProgress || ledger.erasedImportIDs.contains(recordID) ||
        (record.candidate.queueBindingID && ledger.erasedBindingIDs.contains(*record.candidate.queueBindingID)))
        fail(ZudoRerazErrorCase::cancelled);
    // Memory is updated before the write. If persisting throws, nothing here rolls this back, and
    // rotateGrant's failure path can still find the response under the same ID.
    ledger.pendingImports.insert_or_assign(recordID, record);
    ledger.nondurableImports.insert(recordID);
    host->persistRecovery430(record, mutation.get());
}

// Names a network outcome only for a request that was armed and has no recorded response. Before
// arming nothing was sent, and after a response the outcome is already on the record, so both give
// an empty result. A failed verification thus does not overwrite "response received".
RotationFailureClassification classifyRotationFailure(const ZudoRerazPendingImport& record,
                                                      const std::exception_ptr& error) {
    RotationFailureClassification result;
    const auto& recovery = record.recovery430;
    if (!recovery || !recovery->dispatchArmedAt || recovery->responseReceivedAt) return result;
    try {
        std::rethrow_exception(error);
    } catch (const ZudoRerazImportRejection& rejection) {
        result.rejection = rejection;
        // A rejection with a permanent code is final; one without it leaves open what became of
        // the grant. Errors of other types, such as a lost connection, count as unknown.
        result.networkOutcome = std::string(rejection.permanentCode ? kNetworkOutcomePermanentRejection
                                                                    : kNetworkOutcomeHttpRejectedUnknown);
    } catch (...) {
        result.networkOutcome = std::string(kNetworkOutcomeUnknown);
    }
    return result;
}

// The parameters are taken by value because they live in the coroutine's frame across the waits;
// references could outlive what they point to.
platform::Task<GrantRotationResult> rotateGrant(GrantRotationEnvironment environment, ZudoRerazAccount account,
                                                std::shared_ptr<RefreshDiagnosticMutation> mutation) {
    const std::stop_token stop = co_await platform::currentStopToken();
    const SeatID seatID = account.seatID();

    Admitted admitted;
    ZudoRerazPendingImport record;
    {
        // Admission and the first write share one lock with no suspension between them. Errors in
        // this block go straight to the caller, past the failure handling below.
        const auto host = environment.lock();
        if (!host) fail(ZudoRerazErrorCase::cancelled);
        admitted = admit(*host, account, stop);
        record = admitted.source ? host->makeLocalOwnedRefreshRecovery(account, *admitted.source)
                                 : refreshRecord(*host, account, *admitted.admission);
        // A failed first write keeps nothing more: nothing was armed or sent.
        host->persistRecovery430(record, mutation.get());
    }
    const platform::Uuid recordID = record.id;

    std::exception_ptr failure;
    std::optional<platform::Uuid> requestToken;
    ZudoRerazAccount rotated;
    try {
        {
            const auto host = environment.lock();
            if (!host) fail(ZudoRerazErrorCase::cancelled);
            host->validateRecovery430(record, admitted.admission);
            // The armed state is persisted before the request is sent. If the process ends in
            // between, the record left behind already marks the token as possibly spent, so it is
            // not taken for unused. Validation runs before arming and again after the write, the
            // last point at which the request can still be held back.
            record.recovery430->stage = Stage::dispatchArmed;
            record.recovery430->dispatchArmedAt = swiftDate(host->now());
            record.phase = GrantRotationPhase::requestUnknown;
            host->persistRecovery430(record, mutation.get());
            host->validateRecovery430(record, admitted.admission);
        }
        if (mutation) requestToken = mutation->begin();
        // Holds the lock function, not the host, so a host that has gone away is noticed when the
        // response arrives. The inner lambda captures by reference and therefore needs
        // onMainThread to finish the call before it returns.
        ZudoRerazRefreshCheckpoint checkpoint = [onMainThread = environment.onMainThread, lock = environment.lock,
                                                 recordID, mutation](const ZudoRerazImportRotation& rotation) {
            onMainThread([&] { recordResponse(lock, recordID, mutation, rotation); });
        };
        // The transport's own rotated account is not used: the checkpoint's record is.
        // (Each awaiter is a named variable: the compiler must not relocate it bitwise.)
        auto request = platform::onWorker(
            [transport = environment.transport, account, checkpoint = std::move(checkpoint)](std::stop_token token) {
                return transport->refreshOnce(account, checkpoint, token);
            });
        co_await request;
        {
            const auto host = environment.lock();
            if (!host) fail(ZudoRerazErrorCase::cancelled);
            const auto& pending = host->ledger().pendingImports;
            const auto held = pending.find(recordID);
            // The seat, the ledger and the stop request may all have changed during the wait.
            // Going on needs the same epoch, no stop, and a record that is still held, well formed
            // and carries the received account with its latest refresh known.
            if (epochOfGrantRotation(host->accountEpochs(), seatID) != admitted.epoch || stop.stop_requested() ||
                held == pending.end() || !held->second.recovery430 ||
                held->second.recovery430->latestRefreshKnown != true || held->second.malformed ||
                !held->second.received)
                fail(ZudoRerazErrorCase::cancelled);
            // The ledger's record replaces the local one, which still describes the armed request
            // without the response.
            record = held->second;
            rotated = *record.received;
            // The request is confirmed only once its recorded response has passed the checks
            // above.
            if (mutation && requestToken) mutation->confirm(*requestToken);
            host->validateRecovery430(record, admitted.admission);
        }
        auto verification = platform::onWorker([transport = environment.transport, rotated](std::stop_token token) {
            return transport->verifyCurrentAccess(rotated, token);
        });
        const ZudoRerazAccessIdentityProof proof = co_await verification;
        {
            const auto host = environment.lock();
            if (!host) fail(ZudoRerazErrorCase::cancelled);
            // Verification was another wait, so the record is validated again. The proven access
            // is recorded before the commit.
            host->validateRecovery430(record, admitted.admission);
            host->recordAccess430(record, mutation.get());
            host->commitRecovery430(record, admitted.admission, mutation.get());
        }
        co_return GrantRotationResult{rotated, ZudoRerazQuotaObservation(rotated, proof.usage())};
    } catch (...) {
        // Held as a pointer so that preserving the record can use its own try block and the
        // original error can still be rethrown afterwards.
        failure = std::current_exception();
    }

    if (const auto host = environment.lock()) {
        const auto held = host->ledger().pendingImports.find(recordID);
        // Prefers the ledger's copy, which may know more. If the checkpoint stored a response and
        // the transport then threw, the local record still says dispatchArmed while the ledger's
        // says responseReceived; classifying the local one would wrongly report an unanswered
        // request.
        if (held != host->ledger().pendingImports.end()) record = held->second;
        RotationFailureClassification kept = classifyRotationFailure(record, failure);
        // Copied only when present, so an empty classification leaves the values already on the
        // record.
        if (kept.rejection) record.rejection = kept.rejection;
        if (kept.networkOutcome && record.recovery430) record.recovery430->networkOutcome = kept.networkOutcome;
        try {
            host->preserveFailure430(record, mutation.get());
        } catch (...) {
            // Keeping the record is best effort; the failure that brought us here is what counts.
        }
    }
    // The caller gets the original failure, whether or not the host was still there to keep the
    // record.
    std::rethrow_exception(failure);
}

} // namespace tessory::app
