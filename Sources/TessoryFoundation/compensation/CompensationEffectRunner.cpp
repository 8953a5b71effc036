/*
 * Runs an effect in a fixed order: prepare on a copy of the journal, commit that copy, adopt it,
 * execute, then record the result in the adopted journal.
 */
#include "TessoryFoundation/compensation/CompensationEffectRunner.hpp"

#include <limits>

namespace tessory::foundation {

CompensationRunnerExecutionOutcome CompensationEffectRunner::executePrepared(
    const DomainID<CrossRecordOperationDomain>& operationID, const CompensationClaimOwnerID& ownerID,
    const CompensationClaimAttemptID& attemptID, const CompensationClaimLeaseID& leaseID,
    std::uint64_t expectedRevision, const std::optional<CompensationOperatorConfirmation>& confirmation,
    const PreparationCommit& commitPreparation) {
    // Changes up to the commit land on this copy, so a throw before the assignment to journal_
    // just discards them.
    auto working = journal_;
    const auto preparedAt = clock_->now();
    const auto request =
        working.prepareExecution(operationID, ownerID, attemptID, leaseID, expectedRevision, preparedAt, confirmation);
    const auto* claim = working.claim(operationID);
    if (claim == nullptr) throw CompensationRunnerError(CompensationRunnerError::Case::unknownOperation);
    constexpr auto last = std::numeric_limits<std::uint64_t>::max();
    // The result could not be recorded, so the effect must not run.
    if (working.revision() == last || claim->revision == last) {
        throw CompensationRunnerError(CompensationRunnerError::Case::invalidRevisionTransition);
    }
    // Copied out before working is moved from; recordResult is given the claim's revision as it
    // stands after preparation, not expectedRevision.
    const auto preparedRevision = claim->revision;
    if (commitPreparation) commitPreparation(working);
    journal_ = std::move(working);

    const auto result = executor_->execute(request);
    const auto recordedAt = clock_->now();
    return journal_.recordResult(operationID, ownerID, attemptID, leaseID, preparedRevision, result, recordedAt);
}

} // namespace tessory::foundation
