#include "AccountController/jsonimport/ImportConfirmation.hpp"

#include "CodexAccounts/accounts/ZudoRerazJSONImportError.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "CodexAccounts/accounts/ZudoRerazReadFailure.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/base/JsonDate.hpp"
#include "TessoryPlatform/runtime/WallDate.hpp"

#include <algorithm>

namespace tessory::app {

ZudoRerazPendingImport makeImportRecord(const ZudoRerazAccount& candidate, const platform::Uuid& id,
                                        const ImportRecordContext& context, ledger::TextMap references) {
    ZudoRerazRecovery430 recovery;
    recovery.mode = ZudoRerazRecovery430::Mode::currentAccessUpdate;
    recovery.owner = context.owner;
    recovery.channel = context.owner;
    recovery.namespace_ = context.namespace_;
    recovery.operation = {id, candidate.queueBindingID.value_or(platform::Uuid{}), candidate.accountID,
                          candidate.userID};
    recovery.source = context.source;
    recovery.expected = candidate;
    recovery.proposed = candidate;
    recovery.expectedAbsent = true;
    recovery.referencedRecords = std::move(references);
    recovery.stage = ZudoRerazRecovery430::Stage::prepared;
    recovery.preparedAt = platform::swiftDate(context.now);

    ZudoRerazPendingImport record;
    record.version = 4;
    record.id = id;
    record.candidate = candidate;
    record.received = candidate;
    record.phase = ZudoRerazPendingImport::Phase::prepared;
    record.recovery430 = std::move(recovery);
    return record;
}

void beginImportRow(const ImportRowServices& services, const ImportRecordContext& context,
                    const std::map<SeatID, ZudoRerazAccount>& accounts, std::size_t pendingCount,
                    std::set<platform::Uuid>& activeImportIDs, ImportRowAttempt& attempt) {
    if (accounts.contains(attempt.candidate.seatID())) {
        throw ZudoRerazJSONImportError(ZudoRerazJSONImportError::Case::duplicate);
    }
    services.checkCurrentAccessOwnership(attempt.candidate);
    attempt.candidate.queueBindingID = platform::Uuid::random();
    attempt.candidate.requiresGrantVerification = true;
    attempt.candidate.desktopOwnershipBindingID.reset();
    const auto id = platform::Uuid::random();
    if (pendingCount >= kMaximumPendingImports) throw ZudoRerazError(ZudoRerazError::Case::secureStorage);

    auto record = makeImportRecord(attempt.candidate, id, context,
                                   services.recoveryReferences({attempt.candidate, attempt.candidate}));
    // A write that failed is the ledger's to repair (it keeps the record as
    // not durable); the row has a durable record only once the write held.
    services.persist(record);
    attempt.durable = record;
    activeImportIDs.insert(record.id);
    services.validate(record);
}

ZudoRerazAccount finishImportRow(const ImportRowServices& services, ImportRowAttempt& attempt,
                                 const ZudoRerazAccessIdentityProof& proof) {
    auto record = *attempt.durable;
    services.validate(record);
    if (proof.account().loginGrant() != attempt.candidate.loginGrant()) {
        throw ZudoRerazError(ZudoRerazError::Case::identityMismatch);
    }
    attempt.candidate.plan = proof.usage().plan_type;
    if (record.recovery430) record.recovery430->proposed = attempt.candidate;
    record.received = attempt.candidate;

    services.recordAccess(record);
    attempt.durable = record;
    services.commit(record);
    attempt.durable = record;
    return attempt.candidate;
}

storage::DiagnosticOutcome failImportRow(const ImportRowServices& services, ImportRowAttempt& attempt,
                                         const std::map<platform::Uuid, ZudoRerazPendingImport>& pendingImports,
                                         const std::exception_ptr& error) {
    if (attempt.durable) services.preserveFailure(*attempt.durable);
    std::optional<ZudoRerazPendingImport> newest;
    if (attempt.durable) {
        const auto held = pendingImports.find(attempt.durable->id);
        newest = held != pendingImports.end() ? held->second : *attempt.durable;
    }
    return services.classify(newest, error);
}

std::string importRowFailureText(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const ZudoRerazJSONImportError& refusal) {
        return std::string(refusal.message());
    } catch (const ZudoRerazError& failure) {
        return std::string(failure.message());
    } catch (const ZudoRerazReadFailure& failure) {
        // Only a read that never had the service's answer is "could not
        // reach"; a service that answered, even with a failure, was reached.
        using Kind = ZudoRerazReadFailure::Kind;
        if (failure.kind == Kind::offline || failure.kind == Kind::timeout || failure.kind == Kind::transportFailure) {
            return std::string(kImportUnreachableResult);
        }
    } catch (...) {}
    return std::string(kImportUnverifiedResult);
}

void settleUnreachableImportRows(std::vector<ZudoRerazImportPreview>& rows) {
    const bool allUnreachable = std::all_of(rows.begin(), rows.end(), [](const ZudoRerazImportPreview& row) {
        return row.result == kImportUnreachableResult;
    });
    if (allUnreachable) return;
    for (auto& row : rows) {
        if (row.result == kImportUnreachableResult) row.result = std::string(kImportUnreachableNotKeptResult);
    }
}

std::string importAdmissionRefusal(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const storage::DesktopSwitchError& refusal) {
        if (refusal.errorCase() == storage::DesktopSwitchError::Case::apiKeyLogin) {
            return std::string(kImportAPIKeyLoginNotice);
        }
    } catch (...) {}
    return std::string(kImportSourceUnavailableNotice);
}

std::string importBatchSummary(const std::vector<ZudoRerazImportPreview>& rows, bool cancellationRequested) {
    if (cancellationRequested) return std::string(kImportStoppedNotice);
    std::size_t added = 0;
    for (const auto& row : rows) {
        if (row.result == kImportAddedResult) ++added;
    }
    if (added == rows.size()) return "添加完成：" + std::to_string(added) + " 个账号。";
    if (rows.size() == 1) return "添加失败：" + rows.front().result;
    return "添加完成：" + std::to_string(added) + " 个成功，请查看未添加项的原因。";
}

storage::DiagnosticOutcome importBatchOutcome(const ImportBatchTally& tally) {
    using Outcome = storage::DiagnosticOutcome;
    if (tally.unknown) return Outcome::unknown;
    if (tally.partial) return Outcome::partial;
    if (tally.added == tally.rows) return Outcome::succeeded;
    if (tally.added > 0) return Outcome::partial;
    if (tally.stopped) return Outcome::cancelled;
    if (tally.attempted > 0) return Outcome::failed;
    return Outcome::skipped;
}

} // namespace tessory::app
