#include "AccountController/authorizationupdate/AuthorizationUpdateSubmission.hpp"

#include "CodexAccounts/accounts/ZudoRerazJSONImportError.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

namespace tessory::app {

namespace {

using Stage = ZudoRerazRecovery430::Stage;

// The message of a ZudoRerazJSONImportError or ZudoRerazError; none for any
// other error.
std::optional<std::string> caseMessage(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const ZudoRerazJSONImportError& failure) {
        return std::string(failure.message());
    } catch (const ZudoRerazError& failure) {
        return std::string(failure.message());
    } catch (...) {}
    return std::nullopt;
}

// The task system's cancellation only: a refusal worded as "cancelled"
// (ZudoRerazError::Case::cancelled) without a cancel is an unfinished update
// with its own reason.
bool isCancellation(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const platform::CancellationError&) {
        return true;
    } catch (...) {}
    return false;
}

[[noreturn]] void fail(ZudoRerazError::Case errorCase) { throw ZudoRerazError(errorCase); }

} // namespace

bool authorizationUpdateIsBusy(const AuthorizationUpdateBlockFacts& facts) noexcept {
    return !facts.phaseIsIdle || facts.appLaunchInProgress || facts.reviewingAccountRecovery;
}

std::optional<std::string> authorizationUpdateBlockReason(const AuthorizationUpdateBlockFacts& facts) {
    if (authorizationUpdateIsBusy(facts)) return std::string(kUpdateBusyReason);
    if (!facts.intentOpen) return std::string(kUpdateEndedReason);
    if (facts.enabled && !facts.updateInstallationLocked && facts.restored) return std::nullopt;
    return std::string(kUpdateUnavailableReason);
}

PreparedSubmission prepareSubmission(const SubmissionServices& services, const AuthorizationUpdateIntent& intent,
                                     const std::string& json) {
    using Case = ZudoRerazError::Case;
    if (!services.enabled || intent.namespace_ != services.namespace_) fail(Case::cancelled);
    if (services.recordsGeneration(services.protectedPendingRecords()) != intent.otherGeneration) fail(Case::cancelled);
    if (!(services.admission() == intent.admission)) fail(Case::cancelled);

    auto pasted = services.importedAccount(json);
    services.revokeLocalOwnedFamilies({pasted, intent.expected});
    if (pasted.seatID() != intent.expected.seatID()) fail(Case::identityMismatch);
    services.checkCurrentAccessOwnership(pasted);

    pasted.queueBindingID = platform::Uuid::random();
    pasted.requiresGrantVerification = true;
    pasted.desktopOwnershipBindingID.reset();

    if (services.pendingImportCount > kMaximumRecordsBesideSubmission || !intent.expected.queueBindingID ||
        pasted.seatID() != intent.expected.seatID())
        fail(Case::secureStorage);

    auto references = services.recoveryReferences({intent.expected, pasted});
    auto record = authorizationUpdateRecord(intent, pasted, services.owner, services.namespace_, std::move(references),
                                            services.now);
    return {std::move(record), std::move(pasted)};
}

ZudoRerazPendingImport authorizationUpdateRecord(const AuthorizationUpdateIntent& intent,
                                                 const ZudoRerazAccount& pasted, const std::string& owner,
                                                 const std::string& namespace_,
                                                 std::map<std::string, std::string> references,
                                                 platform::WallTime now) {
    ZudoRerazRecovery430 recovery;
    recovery.mode = ZudoRerazRecovery430::Mode::currentAccessUpdate;
    recovery.owner = owner;
    recovery.channel = owner;
    recovery.namespace_ = namespace_;
    recovery.operation = storage::DesktopReplacementOperation{
        .id = intent.id,
        .targetBindingID = pasted.queueBindingID.value_or(platform::Uuid{}),
        .accountID = pasted.accountID,
        .userID = pasted.userID,
    };
    recovery.source = intent.admission.source;
    recovery.expected = intent.expected;
    recovery.proposed = pasted;
    recovery.expectedAbsent = false;
    recovery.referencedRecords = {references.begin(), references.end()};
    recovery.stage = Stage::prepared;
    recovery.preparedAt = platform::SwiftDate::fromSystemTime(now);

    ZudoRerazPendingImport record;
    record.version = 4;
    record.id = intent.id;
    record.candidate = intent.expected;
    record.received = pasted;
    record.phase = ZudoRerazPendingImport::Phase::prepared;
    record.recovery430 = std::move(recovery);
    return record;
}

std::string submissionFailureNotice(const std::exception_ptr& error) {
    return std::string(kUpdateFailedPrefix) + caseMessage(error).value_or(std::string(kUpdateSourceChanged));
}

std::string authorizationFailureNotice(const ZudoRerazPendingImport& record, const std::exception_ptr& error,
                                       bool recordIsNondurable, bool taskCancelled) {
    if (record.recovery430) {
        const auto stage = record.recovery430->stage;
        if (stage == Stage::commitIntent || stage == Stage::commitUnknown ||
            (stage == Stage::committed && recordIsNondurable))
            return std::string(kSaveResultPendingNotice);
    }
    if (taskCancelled || isCancellation(error)) return std::string(kRebindCancelledNotice);
    return std::string(kUpdateIncompletePrefix) + caseMessage(error).value_or(std::string(kUpdateRecordKept));
}

std::optional<std::string> cachedFailureBlockReason(bool removalPending, bool maintenanceRunning) {
    if (removalPending) return std::string(kRecoveryCheckBlockReason);
    if (maintenanceRunning) return std::string(kRecoveryMaintenanceBlockReason);
    return std::nullopt;
}

bool clearImportFeedback(ZudoRerazSurfaceState& state, std::vector<ZudoRerazImportRow>& importCandidates) {
    if (state.phase == ZudoRerazSurfaceState::Phase::importing) return false;
    if (state.notice.value_or("") == state.importNotice.value_or("")) state.notice.reset();
    state.importNotice.reset();
    importCandidates.clear();
    state.importRows.clear();
    return true;
}

} // namespace tessory::app
