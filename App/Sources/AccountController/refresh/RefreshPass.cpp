#include "AccountController/refresh/RefreshPass.hpp"

#include "AccountController/refresh/RefreshPassStep.hpp"
#include "AccountController/refresh/RefreshStepDecisions.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "CodexAccounts/accounts/ZudoRerazReadFailure.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticScope.hpp"

namespace tessory::app {

namespace {

using namespace refreshpass;

// ---- profile reads ----

platform::Task<void> readProfile(PassState& pass, Step& step, bool heldPath) {
    std::optional<std::string> name;
    std::exception_ptr failure;
    try {
        platform::Task<std::optional<std::string>> read = [&] {
            const auto host = requireHost(pass);
            host->passFields().saved.nextProfileRefresh[step.seatID] = host->now() + kProfileReadRetry;
            step.outcome = Outcome::partial;
            return host->profileName(step.account);
        }();
        name = co_await std::move(read);
    } catch (...) {
        failure = std::current_exception();
    }
    auto host = pass.lock();
    if (!host) co_return;
    const RefreshPassFields f = host->passFields();
    if (failure) {
        if (isErrorCase(failure, ZudoRerazErrorCase::identityMismatch)) {
            if (heldPath) {
                heldFailure(*host, pass, step, failure);
            } else if (subjectIsCurrent(*host, pass, step, step.account)) {
                ordinaryFailure(*host, pass, step, failure);
            }
            co_return;
        }
        if (!subjectIsCurrent(*host, pass, step, step.account)) co_return;
        if (const auto retry = retryNotBefore(failure)) f.saved.nextProfileRefresh[step.seatID] = *retry;
        host->publish();
        co_return;
    }
    if (!subjectIsCurrent(*host, pass, step, step.account)) co_return;
    step.outcome = step.remembered;
    if (!name) {
        host->publish();
        co_return;
    }
    if (heldPath) {
        host->recordProfile(*name, step.account);
        f.saved.nextProfileRefresh[step.seatID] = host->now() + kProfileReadInterval;
        host->publish();
        co_return;
    }
    const bool changed = !step.account.name || *step.account.name != *name;
    const ZudoRerazAccount previous = step.account;
    step.account.name = *name;
    f.saved.accounts[step.seatID] = step.account;
    host->recordProfile(*name, step.account);
    f.saved.nextProfileRefresh[step.seatID] = host->now() + kProfileReadInterval;
    if (const auto facts = f.saved.facts.find(step.seatID);
        facts != f.saved.facts.end() && facts->second.hasRequiredCardInformation())
        f.publication.state.rebindSuggestedSeatIDs.erase(step.seatID);
    if (changed) {
        if (!subjectIsCurrent(*host, pass, step, step.account)) co_return;
        step.outcome = Outcome::unknown;
        bool saved = true;
        try {
            const auto memory = memoryCheck(*host, pass, step, step.account);
            host->saveReplacing(step.account, previous, [memory] {
                if (!memory()) throw ZudoRerazError(ZudoRerazErrorCase::cancelled);
            });
        } catch (...) {
            saved = false;
        }
        if (!subjectIsCurrent(*host, pass, step, step.account)) co_return;
        if (saved) {
            step.outcome = step.remembered;
            f.saved.pendingProfileSaves.erase(step.seatID);
            f.saved.pendingProfileExpected.erase(step.seatID);
        } else {
            f.saved.pendingProfileSaves.insert(step.seatID);
            f.saved.pendingProfileExpected[step.seatID] = previous;
            f.publication.state.notice = f.saved.profileSaveFailure;
        }
    }
    host->publish();
}

// ---- host qualification ----

platform::Task<void> qualifyHostIfNeeded(PassState& pass) {
    if (pass.hostQualified) co_return;
    platform::Task<void> prepare = [&] {
        const auto host = requireHost(pass);
        if (pass.qualificationBegun) throw ZudoRerazError(ZudoRerazErrorCase::unavailable);
        if (pass.stop.stop_requested()) throw platform::CancellationError();
        if (host->passFields().operations.refreshGeneration != pass.start.generation)
            throw ZudoRerazError(ZudoRerazErrorCase::cancelled);
        pass.qualificationBegun = true;
        pass.qualificationToken = host->beginReadQualification();
        return host->prepareAccessQualification();
    }();
    co_await std::move(prepare);
    auto host = pass.lock();
    if (!host) throw ZudoRerazError(ZudoRerazErrorCase::cancelled);
    if (pass.stop.stop_requested()) throw platform::CancellationError();
    if (host->passFields().operations.refreshGeneration != pass.start.generation)
        throw ZudoRerazError(ZudoRerazErrorCase::cancelled);
    pass.hostQualified = true;
}

// ---- rotation sites ----

// A reading of either path; true when the profile name is read next.
bool recordReading(RefreshPassHost& host, const PassState& pass, Step& step,
                   const ZudoRerazQuotaObservation& observation, bool heldPath) {
    return heldPath ? recordHeldReading(host, pass, step, observation)
                    : recordOrdinaryReading(host, pass, step, observation);
}

// The grant rotation of either path and what follows it: the path's own
// failure step, or the reading the rotation brought back.
platform::Task<void> rotateAtSite(PassState& pass, Step& step, bool heldPath) {
    std::optional<GrantRotationResult> rotated;
    std::exception_ptr failure;
    try {
        platform::Task<GrantRotationResult> rotation = requireHost(pass)->rotateAndSave(step.account, step.mutation);
        rotated = co_await std::move(rotation);
    } catch (...) {
        failure = std::current_exception();
    }
    auto host = pass.lock();
    if (!host) co_return;
    if (failure) {
        if (heldPath) {
            heldFailure(*host, pass, step, failure);
        } else {
            ordinaryFailure(*host, pass, step, failure);
        }
        co_return;
    }
    step.account = rotated->account;
    const bool readsName = recordReading(*host, pass, step, rotated->observation, heldPath);
    host.reset(); // never held across a suspension
    if (readsName) co_await readProfile(pass, step, heldPath);
}

// ---- the two paths ----

platform::Task<void> heldPathFailure(PassState& pass, Step& step, std::exception_ptr error) {
    {
        auto host = pass.lock();
        if (!host) co_return;
        const bool access = ZudoRerazReadFailure::isAccessRejection(error);
        const bool current = subjectIsCurrent(*host, pass, step, step.account);
        if (!access) {
            if (current) {
                host->observeConnectionReadFailure(error, step.account, step.namespace_, step.epoch, true);
                heldFailure(*host, pass, step, error);
            }
            co_return;
        }
        if (!current) co_return;
        host->observeConnectionReadFailure(error, step.account, step.namespace_, step.epoch, false);
    }
    if (pass.hostQualified) {
        std::optional<SynchronizedAccount> adopted;
        std::exception_ptr syncFailure;
        try {
            platform::Task<std::optional<SynchronizedAccount>> sync =
                requireHost(pass)->syncExternalCurrentAccount(step.account, step.mutation);
            adopted = co_await std::move(sync);
        } catch (...) {
            syncFailure = std::current_exception();
        }
        auto host = pass.lock();
        if (!host) co_return;
        if (syncFailure) {
            heldFailure(*host, pass, step, syncFailure);
            co_return;
        }
        if (adopted) {
            step.account = adopted->account;
            const bool readsName = adopted->observation && recordHeldReading(*host, pass, step, *adopted->observation);
            host.reset(); // never held across a suspension
            if (readsName) co_await readProfile(pass, step, true);
            co_return;
        }
    }
    bool hasSource = false;
    {
        auto host = pass.lock();
        if (!host) co_return;
        try {
            hasSource = host->hasLocalOwnedRefreshSource(step.account);
        } catch (...) {
            heldFailure(*host, pass, step, std::current_exception());
            co_return;
        }
        if (!hasSource) {
            heldFailure(*host, pass, step, error);
            co_return;
        }
    }
    co_await rotateAtSite(pass, step, true);
}

platform::Task<void> ordinaryPathFailure(PassState& pass, Step& step, std::exception_ptr error) {
    bool hasSource = false;
    {
        auto host = pass.lock();
        if (!host) co_return;
        const bool access = ZudoRerazReadFailure::isAccessRejection(error);
        const bool current = subjectIsCurrent(*host, pass, step, step.account);
        if (!access) {
            if (current) {
                host->observeConnectionReadFailure(error, step.account, step.namespace_, step.epoch, true);
                ordinaryFailure(*host, pass, step, error);
            }
            co_return;
        }
        if (!current) co_return;
        host->observeConnectionReadFailure(error, step.account, step.namespace_, step.epoch, false);
        host->passFields().saved.facts[step.seatID] = host->unavailableQuotaFacts(step.account, error);
        try {
            hasSource = host->hasLocalOwnedRefreshSource(step.account);
        } catch (...) {
            ordinaryFailure(*host, pass, step, std::current_exception());
            co_return;
        }
    }
    if (!hasSource) {
        std::exception_ptr qualificationFailure;
        try {
            co_await qualifyHostIfNeeded(pass);
        } catch (...) {
            qualificationFailure = std::current_exception();
        }
        auto host = pass.lock();
        if (!host) co_return;
        if (qualificationFailure) {
            ordinaryFailure(*host, pass, step, qualificationFailure);
            co_return;
        }
    }
    {
        auto host = pass.lock();
        if (!host || !prepareOrdinaryRotation(*host, pass, step)) co_return;
    }
    co_await rotateAtSite(pass, step, false);
}

// The quota read of the held or the ordinary path, and what follows it.
platform::Task<void> pathRead(PassState& pass, Step& step, bool held) {
    std::optional<ZudoRerazQuotaObservation> observation;
    std::exception_ptr failure;
    try {
        platform::Task<ZudoRerazQuotaObservation> read = requireHost(pass)->performQuotaObservation(step.account);
        observation.emplace(co_await std::move(read));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (held) {
            co_await heldPathFailure(pass, step, failure);
        } else {
            co_await ordinaryPathFailure(pass, step, failure);
        }
        co_return;
    }
    auto host = pass.lock();
    if (!host) co_return;
    const bool readsName = recordReading(*host, pass, step, *observation, held);
    host.reset(); // never held across a suspension
    if (readsName) co_await readProfile(pass, step, held);
}

platform::Task<void> desktopPath(PassState& pass, Step& step) {
    std::optional<SynchronizedAccount> synchronized;
    try {
        platform::Task<SynchronizedAccount> sync = requireHost(pass)->syncDesktopGrant(step.account);
        synchronized = co_await std::move(sync);
    } catch (...) {
        // Not shown: the pass reads the quota of its own copy instead.
    }
    std::optional<ZudoRerazQuotaObservation> observation;
    {
        auto host = pass.lock();
        if (!host) co_return;
        const RefreshPassFields f = host->passFields();
        if (epochOf(f.saved.accountEpochs, step.seatID) != step.epoch ||
            f.operations.refreshGeneration != pass.start.generation)
            co_return;
        if (synchronized) {
            step.account = synchronized->account;
            observation = synchronized->observation;
        }
        if (!subjectIsCurrent(*host, pass, step, step.account)) co_return;
        if (observation) {
            const bool readsName = recordHeldReading(*host, pass, step, *observation);
            host.reset(); // never held across a suspension
            if (readsName) co_await readProfile(pass, step, true);
            co_return;
        }
    }
    co_await pathRead(pass, step, true);
}

// One account: the path it takes, chosen once its subject is confirmed.
platform::Task<void> visit(PassState& pass, Step& step) {
    enum class Work { desktop, ordinary, held, none } work = Work::none;
    {
        auto host = pass.lock();
        if (!host) co_return;
        const RefreshPassFields f = host->passFields();
        const bool delegated = host->isDesktopDelegated(step.account);
        if (delegated && pass.hostQualified) {
            work = Work::desktop;
        } else if (!delegated && !host->switcherHasRecovery() && !host->holdsImportSession(step.account) &&
                   step.account.requiresGrantVerification != true &&
                   !host->hasActiveRetirementReference(step.account)) {
            if (f.saved.needsReauthorization.contains(step.seatID)) co_return;
            if (!subjectIsCurrent(*host, pass, step, step.account)) co_return;
            if (!confirmPendingSave(*host, pass, step)) co_return;
            if (!subjectIsCurrent(*host, pass, step, step.account)) co_return;
            work = Work::ordinary;
        } else {
            if (!subjectIsCurrent(*host, pass, step, step.account)) co_return;
            work = Work::held;
        }
    }
    switch (work) {
    case Work::desktop: co_await desktopPath(pass, step); break;
    case Work::ordinary: co_await pathRead(pass, step, false); break;
    case Work::held: co_await pathRead(pass, step, true); break;
    case Work::none: break;
    }
}

} // namespace

platform::Task<void> runRefreshPass(RefreshPassHostLock lock, RefreshPassStart start) {
    PassState pass;
    pass.lock = std::move(lock);
    pass.start = std::move(start);
    pass.stop = co_await platform::currentStopToken();
    bool anyDelegated = false;
    {
        auto host = pass.lock();
        if (!host) {
            if (pass.start.scope) pass.start.scope->finish(Outcome::cancelled, storage::DiagnosticFailure::cancelled);
            co_return;
        }
        for (const auto& seat : seatList(*host, pass.start)) {
            const auto saved = host->passFields().saved.accounts.find(seat);
            if (saved != host->passFields().saved.accounts.end() && host->isDesktopDelegated(saved->second))
                anyDelegated = true;
        }
    }
    if (anyDelegated) {
        try {
            co_await qualifyHostIfNeeded(pass);
        } catch (...) {
            // Delegated accounts then stay on the held path.
        }
    }
    std::vector<SeatID> seats;
    {
        auto host = pass.lock();
        if (!host) co_return;
        try {
            host->restoreStoppedSourceAccounts();
            seats = seatList(*host, pass.start);
        } catch (...) {
            host->passFields().publication.state.notice = std::string(kStoppedSourcesUnsettledNotice);
            seats.clear();
            endPass(*host, pass);
            co_return;
        }
    }
    for (const auto& seat : seats) {
        Step step;
        step.seatID = seat;
        {
            auto host = pass.lock();
            if (!host) co_return;
            if (passMustEnd(*host, pass, seat)) {
                pass.outcomes.push_back(settledStepOutcome(step.outcome, *step.mutation));
                break;
            }
            const RefreshPassFields f = host->passFields();
            f.operations.refreshActiveSeatID = seat;
            host->publish();
            step.account = f.saved.accounts.at(seat);
            step.epoch = epochOf(f.saved.accountEpochs, seat);
            step.namespace_ = host->updateNamespace();
        }
        co_await visit(pass, step);
        pass.outcomes.push_back(settledStepOutcome(step.outcome, *step.mutation));
        if (step.endsPass) break;
    }
    auto host = pass.lock();
    if (!host) {
        if (pass.start.scope) pass.start.scope->finish(Outcome::cancelled, storage::DiagnosticFailure::cancelled);
        co_return;
    }
    endPass(*host, pass);
}

} // namespace tessory::app
