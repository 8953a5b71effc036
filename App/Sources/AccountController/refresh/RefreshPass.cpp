#include "AccountController/refresh/RefreshPass.hpp"

#include "AccountController/refresh/RefreshStepDecisions.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/transport/ZudoRerazError.hpp"
#include "CodexAccounts/transport/ZudoRerazImportRejection.hpp"
#include "CodexAccounts/transport/ZudoRerazReadFailure.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticScope.hpp"

#include <algorithm>

namespace tessory::app {

namespace {

using Outcome = storage::DiagnosticOutcome;
using Phase = ZudoRerazSurfaceState::Phase;

std::uint64_t epochOf(const std::map<SeatID, std::uint64_t>& epochs, const SeatID& seatID) {
    const auto found = epochs.find(seatID);
    return found == epochs.end() ? 0 : found->second;
}

bool isErrorCase(const std::exception_ptr& error, ZudoRerazErrorCase errorCase) {
    try {
        std::rethrow_exception(error);
    } catch (const ZudoRerazError& failure) {
        return failure.errorCase() == errorCase;
    } catch (...) {
        return false;
    }
}

bool isPermanentRejection(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ZudoRerazImportRejection& rejection) {
        return rejection.permanentCode.has_value();
    } catch (...) {
        return false;
    }
}

std::optional<platform::WallTime> retryNotBefore(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ZudoRerazReadFailure& failure) {
        return failure.retryNotBefore;
    } catch (...) {
        return std::nullopt;
    }
}

std::exception_ptr errorOf(ZudoRerazErrorCase errorCase) { return std::make_exception_ptr(ZudoRerazError(errorCase)); }

struct PassState {
    RefreshPassHostLock lock;
    RefreshPassStart start;
    std::stop_token stop;
    bool qualificationBegun = false;
    bool hostQualified = false;
    std::optional<std::string> qualificationToken;
    std::vector<Outcome> outcomes;
};

struct Step {
    SeatID seatID;
    ZudoRerazAccount account;
    std::uint64_t epoch = 0;
    std::string namespace_;
    Outcome outcome = Outcome::skipped;
    // The outcome a profile read returns to.
    Outcome remembered = Outcome::skipped;
    std::shared_ptr<RefreshDiagnosticMutation> mutation = std::make_shared<RefreshDiagnosticMutation>();
    // The saved accounts became unreadable: no further account is visited.
    bool endsPass = false;
};

// The controller, or ZudoRerazError(cancelled) once it is gone.
std::shared_ptr<RefreshPassHost> requireHost(const PassState& pass) {
    auto host = pass.lock();
    if (!host) throw ZudoRerazError(ZudoRerazErrorCase::cancelled);
    return host;
}

// The subject check without the deletion intents and without invalidating.
bool memoryIsCurrent(RefreshPassHost& host, const PassState& pass, const Step& step, const ZudoRerazAccount& account) {
    ControllerFields& f = host.fields();
    if (!f.publication.enabled || pass.stop.stop_requested() || f.updateGate.updateInstallationLocked ||
        f.ledger.importFormPresented || f.ledger.configurationSelectionPresented || f.ledger.deletionInProgress)
        return false;
    if (epochOf(f.saved.accountEpochs, step.seatID) != step.epoch) return false;
    if (host.updateNamespace() != step.namespace_) return false;
    if (f.operations.refreshGeneration != pass.start.generation) return false;
    const auto saved = f.saved.accounts.find(step.seatID);
    if (saved == f.saved.accounts.end() || !ZudoRerazProtectedValue::same(saved->second, account)) return false;
    return !account.queueBindingID || !f.ledger.erasedBindingIDs.contains(*account.queueBindingID);
}

bool subjectIsCurrent(RefreshPassHost& host, const PassState& pass, const Step& step, const ZudoRerazAccount& account) {
    bool current = memoryIsCurrent(host, pass, step, account);
    if (current) {
        try {
            for (const auto& intent : host.deletionIntents())
                if (intent.seatID() == step.seatID) current = false;
        } catch (...) {
            current = false;
        }
        current = current && memoryIsCurrent(host, pass, step, account);
    }
    if (!current) {
        std::string witness;
        try {
            witness = host.credentialWitness(account);
        } catch (...) {}
        host.invalidateBindingRead(BindingReadSubject{step.namespace_, step.epoch, account.queueBindingID, witness},
                                   step.seatID, pass.start.generation);
    }
    return current;
}

std::function<bool()> subjectCheck(RefreshPassHost& host, const PassState& pass, const Step& step,
                                   const ZudoRerazAccount& account) {
    return [&host, &pass, &step, account] { return subjectIsCurrent(host, pass, step, account); };
}

std::function<bool()> memoryCheck(RefreshPassHost& host, const PassState& pass, const Step& step,
                                  const ZudoRerazAccount& account) {
    return [&host, &pass, &step, account] { return memoryIsCurrent(host, pass, step, account); };
}

void setAccountText(ControllerFields& f, const SeatID& seatID, const std::optional<std::string_view>& text) {
    if (text)
        f.publication.state.accountErrors[seatID] = std::string(*text);
    else
        f.publication.state.accountErrors.erase(seatID);
}

void clearConfirmationOf(RefreshPassHost& host, const SeatID& seatID) {
    const auto& confirmation = host.fields().desktop.desktopConfirmation;
    if (confirmation && confirmation->seatID == seatID) host.clearDesktopConfirmation();
}

// ---- failure handling ----

void heldFailure(RefreshPassHost& host, const PassState& pass, Step& step, const std::exception_ptr& error) {
    step.outcome = Outcome::cancelled;
    if (!subjectIsCurrent(host, pass, step, step.account)) return;
    ControllerFields& f = host.fields();
    step.outcome = Outcome::failed;
    f.publication.state.verifiedSeatIDs.erase(step.seatID);
    host.observeConnectionReadFailure(error, step.account, step.namespace_, step.epoch, false);
    f.saved.facts[step.seatID] = host.unavailableQuotaFacts(step.account, error);
    f.publication.state.accountErrors[step.seatID] = host.hasUnknownRefreshAttempt(step.account)
        ? std::string(kHeldUnknownRefreshFailureText)
        : host.readMessage(error);
    host.publish();
}

void ordinaryFailure(RefreshPassHost& host, const PassState& pass, Step& step, const std::exception_ptr& error) {
    step.outcome = Outcome::cancelled;
    ControllerFields& f = host.fields();
    if (!f.saved.restored || !f.publication.state.loaded) {
        step.outcome = Outcome::unknown;
        if (subjectIsCurrent(host, pass, step, step.account)) {
            f.publication.state.verifiedSeatIDs.erase(step.seatID);
            f.saved.facts[step.seatID] = host.identityFacts(step.account);
            f.publication.state.accountErrors[step.seatID] =
                std::string(ZudoRerazError(ZudoRerazErrorCase::secureStorage).message());
            f.publication.state.notice = f.scheduledReads.storageWaitingNotice;
        }
        step.endsPass = true;
        return;
    }
    if (!subjectIsCurrent(host, pass, step, step.account)) return;
    step.outcome = Outcome::failed;
    f.publication.state.verifiedSeatIDs.erase(step.seatID);
    if (isPermanentRejection(error) || isErrorCase(error, ZudoRerazErrorCase::identityMismatch)) {
        f.saved.needsReauthorization.insert(step.seatID);
        clearConfirmationOf(host, step.seatID);
    } else if (isErrorCase(error, ZudoRerazErrorCase::invalidResponse)) {
        clearConfirmationOf(host, step.seatID);
    }
    host.observeConnectionReadFailure(error, step.account, step.namespace_, step.epoch, false);
    const auto saved = f.saved.accounts.find(step.seatID);
    f.saved.facts[step.seatID] =
        host.unavailableQuotaFacts(saved != f.saved.accounts.end() ? saved->second : step.account, error);
    f.publication.state.accountErrors[step.seatID] = host.readMessage(error);
    host.publish();
}

// ---- profile reads ----

platform::Task<void> readProfile(PassState& pass, Step& step, bool heldPath) {
    std::optional<std::string> name;
    std::exception_ptr failure;
    try {
        platform::Task<std::optional<std::string>> read = [&] {
            const auto host = requireHost(pass);
            host->fields().saved.nextProfileRefresh[step.seatID] = host->now() + kProfileReadRetry;
            step.outcome = Outcome::partial;
            return host->profileName(step.account);
        }();
        name = co_await std::move(read);
    } catch (...) {
        failure = std::current_exception();
    }
    auto host = pass.lock();
    if (!host) co_return;
    ControllerFields& f = host->fields();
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

// ---- quota results ----

// A reading on the held path; true when the profile name is read next.
bool recordHeldReading(RefreshPassHost& host, const PassState& pass, Step& step,
                       const ZudoRerazQuotaObservation& observation) {
    if (!subjectIsCurrent(host, pass, step, step.account)) return false;
    ControllerFields& f = host.fields();
    const bool verified = observation.identityVerified;
    f.saved.facts[step.seatID] = host.recordUsage(observation.usage, step.account, verified);
    if (f.saved.facts[step.seatID].hasRequiredCardInformation())
        f.publication.state.rebindSuggestedSeatIDs.erase(step.seatID);
    if (verified)
        f.publication.state.verifiedSeatIDs.insert(step.seatID);
    else
        f.publication.state.verifiedSeatIDs.erase(step.seatID);
    const auto presentation = heldQuotaResult(verified, host.hasUnknownRefreshAttempt(step.account));
    step.outcome = presentation.outcome;
    setAccountText(f, step.seatID, presentation.text);
    step.remembered = step.outcome;
    const auto due = f.saved.nextProfileRefresh.find(step.seatID);
    const std::optional<platform::WallTime> nextRead =
        due == f.saved.nextProfileRefresh.end() ? std::nullopt : std::optional(due->second);
    if (verified && profileReadDue(pass.start.seatID.has_value(), nextRead, host.now())) return true;
    host.publish();
    return false;
}

// A reading on the ordinary path; true when the profile name is read next.
bool recordOrdinaryReading(RefreshPassHost& host, const PassState& pass, Step& step,
                           const ZudoRerazQuotaObservation& observation) {
    if (!subjectIsCurrent(host, pass, step, step.account)) return false;
    const bool verified = observation.identityVerified;
    if (verified &&
        !retryPendingProfileSave(host, step.account, step.mutation.get(), subjectCheck(host, pass, step, step.account),
                                 memoryCheck(host, pass, step, step.account)))
        return false;
    ControllerFields& f = host.fields();
    f.saved.facts[step.seatID] = host.recordUsage(observation.usage, step.account, verified);
    const auto presentation = ordinaryQuotaResult(verified, observation.usage.isLimited());
    step.outcome = presentation.outcome;
    if (f.saved.facts[step.seatID].hasRequiredCardInformation())
        f.publication.state.rebindSuggestedSeatIDs.erase(step.seatID);
    if (verified)
        f.publication.state.verifiedSeatIDs.insert(step.seatID);
    else
        f.publication.state.verifiedSeatIDs.erase(step.seatID);
    setAccountText(f, step.seatID, presentation.text);
    host.publish();
    step.remembered = step.outcome;
    const auto due = f.saved.nextProfileRefresh.find(step.seatID);
    const std::optional<platform::WallTime> nextRead =
        due == f.saved.nextProfileRefresh.end() ? std::nullopt : std::optional(due->second);
    if (verified && f.publication.enabled && profileReadDue(pass.start.seatID.has_value(), nextRead, host.now())) {
        if (!subjectIsCurrent(host, pass, step, step.account)) return false;
        return true;
    }
    host.publish();
    return false;
}

// ---- host qualification ----

platform::Task<void> qualifyHostIfNeeded(PassState& pass) {
    if (pass.hostQualified) co_return;
    platform::Task<void> prepare = [&] {
        const auto host = requireHost(pass);
        if (pass.qualificationBegun) throw ZudoRerazError(ZudoRerazErrorCase::unavailable);
        if (pass.stop.stop_requested()) throw platform::CancellationError();
        if (host->fields().operations.refreshGeneration != pass.start.generation)
            throw ZudoRerazError(ZudoRerazErrorCase::cancelled);
        pass.qualificationBegun = true;
        pass.qualificationToken = host->beginReadQualification();
        return host->prepareAccessQualification();
    }();
    co_await std::move(prepare);
    auto host = pass.lock();
    if (!host) throw ZudoRerazError(ZudoRerazErrorCase::cancelled);
    if (pass.stop.stop_requested()) throw platform::CancellationError();
    if (host->fields().operations.refreshGeneration != pass.start.generation)
        throw ZudoRerazError(ZudoRerazErrorCase::cancelled);
    pass.hostQualified = true;
}

// ---- rotation sites ----

platform::Task<void> rotateAtHeldSite(PassState& pass, Step& step) {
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
        heldFailure(*host, pass, step, failure);
        co_return;
    }
    step.account = rotated->account;
    const bool readsName = recordHeldReading(*host, pass, step, rotated->observation);
    host.reset(); // never held across a suspension
    if (readsName) co_await readProfile(pass, step, true);
}

platform::Task<void> rotateAtOrdinarySite(PassState& pass, Step& step) {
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
        ordinaryFailure(*host, pass, step, failure);
        co_return;
    }
    step.account = rotated->account;
    const bool readsName = recordOrdinaryReading(*host, pass, step, rotated->observation);
    host.reset(); // never held across a suspension
    if (readsName) co_await readProfile(pass, step, false);
}

// The pending name save, then a queue binding for an unbound account; false
// when the step ends here.
bool prepareOrdinaryRotation(RefreshPassHost& host, const PassState& pass, Step& step) {
    if (!subjectIsCurrent(host, pass, step, step.account)) return false;
    if (!retryPendingProfileSave(host, step.account, step.mutation.get(), subjectCheck(host, pass, step, step.account),
                                 memoryCheck(host, pass, step, step.account)))
        return false;
    if (!step.account.queueBindingID) {
        try {
            step.account = host.prepareOwnedRefreshBinding(step.account, *step.mutation,
                                                           memoryCheck(host, pass, step, step.account),
                                                           subjectCheck(host, pass, step, step.account));
        } catch (...) {
            ordinaryFailure(host, pass, step, std::current_exception());
            return false;
        }
        if (!subjectIsCurrent(host, pass, step, step.account)) return false;
    }
    return true;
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
    co_await rotateAtHeldSite(pass, step);
}

platform::Task<void> heldPathRead(PassState& pass, Step& step) {
    std::optional<ZudoRerazQuotaObservation> observation;
    std::exception_ptr failure;
    try {
        platform::Task<ZudoRerazQuotaObservation> read = requireHost(pass)->performQuotaObservation(step.account);
        observation.emplace(co_await std::move(read));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await heldPathFailure(pass, step, failure);
        co_return;
    }
    auto host = pass.lock();
    if (!host) co_return;
    const bool readsName = recordHeldReading(*host, pass, step, *observation);
    host.reset(); // never held across a suspension
    if (readsName) co_await readProfile(pass, step, true);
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
        host->fields().saved.facts[step.seatID] = host->unavailableQuotaFacts(step.account, error);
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
    co_await rotateAtOrdinarySite(pass, step);
}

platform::Task<void> ordinaryPathRead(PassState& pass, Step& step) {
    std::optional<ZudoRerazQuotaObservation> observation;
    std::exception_ptr failure;
    try {
        platform::Task<ZudoRerazQuotaObservation> read = requireHost(pass)->performQuotaObservation(step.account);
        observation.emplace(co_await std::move(read));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await ordinaryPathFailure(pass, step, failure);
        co_return;
    }
    auto host = pass.lock();
    if (!host) co_return;
    const bool readsName = recordOrdinaryReading(*host, pass, step, *observation);
    host.reset(); // never held across a suspension
    if (readsName) co_await readProfile(pass, step, false);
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
        ControllerFields& f = host->fields();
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
    co_await heldPathRead(pass, step);
}

// Whether the ordinary path may read the account after its pending save was
// confirmed; false when the step ends here.
bool confirmPendingSave(RefreshPassHost& host, const PassState& pass, Step& step) {
    ControllerFields& f = host.fields();
    if (!f.saved.pendingSaves.contains(step.seatID)) return true;
    bool confirmed = false;
    try {
        for (const auto& stored : host.loadSavedAccounts())
            if (stored.seatID() == step.seatID) confirmed = ZudoRerazProtectedValue::same(stored, step.account);
    } catch (...) {
        confirmed = false;
    }
    if (!confirmed) {
        ordinaryFailure(host, pass, step, errorOf(ZudoRerazErrorCase::secureStorage));
        return false;
    }
    if (!subjectIsCurrent(host, pass, step, step.account)) return false;
    f.saved.pendingSaves.erase(step.seatID);
    return true;
}

platform::Task<void> visit(PassState& pass, Step& step) {
    enum class Work { desktop, ordinary, held, none } work = Work::none;
    {
        auto host = pass.lock();
        if (!host) co_return;
        ControllerFields& f = host->fields();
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
    case Work::ordinary: co_await ordinaryPathRead(pass, step); break;
    case Work::held: co_await heldPathRead(pass, step); break;
    case Work::none: break;
    }
}

std::vector<SeatID> seatList(RefreshPassHost& host, const RefreshPassStart& start) {
    if (start.seatID) return {*start.seatID};
    std::vector<SeatID> seats;
    for (const auto& [seat, account] : host.fields().saved.accounts) seats.push_back(seat);
    return seats; // a map iterates in ascending order
}

bool passMustEnd(RefreshPassHost& host, const PassState& pass, const SeatID& seatID) {
    const ControllerFields& f = host.fields();
    return !f.publication.enabled || !f.saved.restored || !f.publication.state.loaded || pass.stop.stop_requested() ||
        f.operations.refreshGeneration != pass.start.generation || f.ledger.importFormPresented ||
        f.ledger.configurationSelectionPresented || !f.saved.accounts.contains(seatID);
}

void endPass(RefreshPassHost& host, PassState& pass) {
    if (pass.qualificationBegun && pass.qualificationToken) host.endReadQualification(*pass.qualificationToken);
    ControllerFields& f = host.fields();
    auto& state = f.publication.state;
    if (f.operations.refreshGeneration == pass.start.generation) {
        f.operations.refreshTask.reset();
        f.operations.refreshActiveSeatID.reset();
        state.phase = Phase::idle;
        const auto& seat = pass.start.seatID;
        if (seat && f.saved.accounts.contains(*seat) &&
            epochOf(f.saved.accountEpochs, *seat) == pass.start.epoch.value_or(0)) {
            if (pass.start.explicitCardRequest && !pass.stop.stop_requested()) {
                const auto facts = f.saved.facts.find(*seat);
                if (facts != f.saved.facts.end() && facts->second.hasRequiredCardInformation() &&
                    !state.accountErrors.contains(*seat))
                    state.rebindSuggestedSeatIDs.erase(*seat);
                else
                    state.rebindSuggestedSeatIDs.insert(*seat);
            }
            if (f.saved.pendingProfileSaves.contains(*seat)) {
                state.notice = f.saved.profileSaveFailure;
            } else if (const auto text = state.accountErrors.find(*seat); text != state.accountErrors.end()) {
                state.notice = text->second;
            } else {
                state.notice.reset();
            }
        }
        f.scheduledReads.requestedRefreshSeatID.reset();
        host.publish();
    }
    const bool unknown = std::find(pass.outcomes.begin(), pass.outcomes.end(), Outcome::unknown) != pass.outcomes.end();
    host.finishPendingSwitchClick(pass.start.generation, unknown);
    host.schedulePendingCardRefresh();
    const bool superseded =
        pass.stop.stop_requested() || !f.publication.enabled || f.operations.refreshGeneration != pass.start.generation;
    const RefreshPassConclusion conclusion = refreshPassConclusion(pass.outcomes, superseded);
    if (pass.start.scope) pass.start.scope->finish(conclusion.outcome, conclusion.failure, conclusion.count);
}

} // namespace

bool retryPendingProfileSave(RefreshPassHost& host, const ZudoRerazAccount& account,
                             RefreshDiagnosticMutation* mutation, const std::function<bool()>& subjectIsCurrent,
                             const std::function<bool()>& memoryIsCurrent) {
    ControllerFields& f = host.fields();
    const SeatID seatID = account.seatID();
    if (!f.saved.pendingProfileSaves.contains(seatID)) return subjectIsCurrent();
    const auto keepPending = [&] {
        if (!subjectIsCurrent()) return false;
        f.publication.state.notice = f.saved.profileSaveFailure;
        return true;
    };
    const auto expected = f.saved.pendingProfileExpected.find(seatID);
    if (expected == f.saved.pendingProfileExpected.end() || expected->second.queueBindingID != account.queueBindingID)
        return keepPending();
    if (!subjectIsCurrent()) return false;
    std::optional<platform::Uuid> token;
    if (mutation) token = mutation->begin();
    try {
        host.saveReplacing(account, expected->second, [&memoryIsCurrent] {
            if (!memoryIsCurrent()) throw ZudoRerazError(ZudoRerazErrorCase::cancelled);
        });
    } catch (...) {
        return keepPending();
    }
    if (!subjectIsCurrent()) return false;
    if (mutation && token) mutation->confirm(*token);
    f.saved.pendingProfileSaves.erase(seatID);
    f.saved.pendingProfileExpected.erase(seatID);
    if (f.saved.pendingProfileSaves.empty() && f.publication.state.notice == f.saved.profileSaveFailure)
        f.publication.state.notice.reset();
    return true;
}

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
            const auto saved = host->fields().saved.accounts.find(seat);
            if (saved != host->fields().saved.accounts.end() && host->isDesktopDelegated(saved->second))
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
            host->fields().publication.state.notice = std::string(kStoppedSourcesUnsettledNotice);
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
            ControllerFields& f = host->fields();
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
