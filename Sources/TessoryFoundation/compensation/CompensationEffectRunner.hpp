#pragma once
// Carries out one prepared compensation effect under a claim: prepares it in
// the journal, hands the request to an executor, and records the executor's
// result in the journal. The runner keeps its journal in memory only; the
// claim store persists it.
//
// Exactly-once across crashes needs the preparation on disk before the effect
// runs: a preparation that exists only in memory is lost with the process, and
// a new runner would then prepare and run the effect a second time. So
// executePrepared takes a commit step that it calls with the prepared journal
// before the executor, and the executor is called only once that step
// returned. After a crash the claim is found prepared; once its lease lapses a
// takeover turns it into awaitingReconciliation, and nothing runs again until
// reconcile has settled what the lost run did.
//
// Not thread-safe: the caller holds the runner for the whole call, including
// the wait for the executor. The clock and the executor must outlive it.

#include "TessoryFoundation/compensation/CompensationClaimJournal.hpp"

#include "TessoryPlatform/runtime/Clock.hpp"

#include <functional>
#include <optional>

namespace tessory::foundation {

class CompensationClock {
public:
    virtual ~CompensationClock() = default;
    virtual FoundationDate now() const = 0;
};

// The wall time of a platform clock (the system's by default).
class SystemCompensationClock final : public CompensationClock {
public:
    SystemCompensationClock() : clock_(&platform::SystemClock::shared()) {}
    explicit SystemCompensationClock(const platform::Clock& clock) : clock_(&clock) {}
    FoundationDate now() const override { return dateFromWallTime(clock_->wallNow()); }

private:
    const platform::Clock* clock_;
};

// Performs the repair a request names. Blocking; reports every outcome as a
// result, never by throwing. The request's idempotency key names the effect.
class CompensationEffectExecutor {
public:
    virtual ~CompensationEffectExecutor() = default;
    virtual CompensationEffectResult execute(const CompensationEffectRequest& request) = 0;
};

// Performs nothing: every effect prepared with it ends awaiting reconciliation.
class DeferredCompensationEffectExecutor final : public CompensationEffectExecutor {
public:
    CompensationEffectResult execute(const CompensationEffectRequest&) override {
        return {CompensationEffectResult::Deferred{}};
    }
};

class CompensationEffectRunner {
public:
    // Makes the prepared journal durable (for instance, saves it through the
    // claim store). Throwing keeps the runner's journal as it was and the
    // effect unrun.
    using PreparationCommit = std::function<void(const CompensationClaimJournal&)>;

    CompensationEffectRunner(CompensationClaimJournal journal, const CompensationClock& clock,
                             CompensationEffectExecutor& executor)
        : journal_(std::move(journal)), clock_(&clock), executor_(&executor) {}

    const CompensationClaimJournal& journal() const noexcept { return journal_; }
    const CompensationClock& clock() const noexcept { return *clock_; }
    CompensationEffectExecutor& executor() const noexcept { return *executor_; }

    // Requires: the claim was acquired under these identifiers and its lease is
    // live. Throws CompensationRunnerError or the journal's passed-on errors;
    // a failure before the executor leaves the journal unchanged; once the
    // executor ran, its result is always offered to recordResult.
    CompensationRunnerExecutionOutcome
    executePrepared(const DomainID<CrossRecordOperationDomain>& operationID, const CompensationClaimOwnerID& ownerID,
                    const CompensationClaimAttemptID& attemptID, const CompensationClaimLeaseID& leaseID,
                    std::uint64_t expectedRevision, const std::optional<CompensationOperatorConfirmation>& confirmation,
                    const PreparationCommit& commitPreparation = {});

private:
    CompensationClaimJournal journal_;
    const CompensationClock* clock_;
    CompensationEffectExecutor* executor_;
};

} // namespace tessory::foundation
