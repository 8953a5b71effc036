#include "AccountController/refresh/RefreshPassStep.hpp"

#include "AccountController/refresh/RefreshStepDecisions.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "CodexAccounts/accounts/ZudoRerazImportRejection.hpp"
#include "CodexAccounts/accounts/ZudoRerazReadFailure.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticScope.hpp"

#include <algorithm>

namespace tessory::app::refreshpass {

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

// The controller, or ZudoRerazError(cancelled) once it is gone.
std::shared_ptr<RefreshPassHost> requireHost(const PassState& pass) {
    auto host = pass.lock();
    if (!host) throw ZudoRerazError(ZudoRerazErrorCase::cancelled);
    return host;
}

// The subject check without the deletion intents and without invalidating.
bool memoryIsCurrent(RefreshPassHost& host, const PassState& pass, const Step& step, const ZudoRerazAccount& account) {
    const RefreshPassFields f = host.passFields();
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

void setAccountText(const RefreshPassFields& f, const SeatID& seatID, const std::optional<std::string_view>& text) {
    if (text)
        f.publication.state.accountErrors[seatID] = std::string(*text);
    else
        f.publication.state.accountErrors.erase(seatID);
}

void clearConfirmationOf(RefreshPassHost& host, const SeatID& seatID) {
    const auto& confirmation = host.passFields().desktop.desktopConfirmation;
    if (confirmation && confirmation->seatID == seatID) host.clearDesktopConfirmation();
}

// ---- failure handling ----

void heldFailure(RefreshPassHost& host, const PassState& pass, Step& step, const std::exception_ptr& error) {
    step.outcome = Outcome::cancelled;
    if (!subjectIsCurrent(host, pass, step, step.account)) return;
    const RefreshPassFields f = host.passFields();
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
    const RefreshPassFields f = host.passFields();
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

// ---- quota results ----

// A reading on the held path; true when the profile name is read next.
bool recordHeldReading(RefreshPassHost& host, const PassState& pass, Step& step,
                       const ZudoRerazQuotaObservation& observation) {
    if (!subjectIsCurrent(host, pass, step, step.account)) return false;
    const RefreshPassFields f = host.passFields();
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
    const RefreshPassFields f = host.passFields();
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

bool confirmPendingSave(RefreshPassHost& host, const PassState& pass, Step& step) {
    const RefreshPassFields f = host.passFields();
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

std::vector<SeatID> seatList(RefreshPassHost& host, const RefreshPassStart& start) {
    if (start.seatID) return {*start.seatID};
    std::vector<SeatID> seats;
    for (const auto& [seat, account] : host.passFields().saved.accounts) seats.push_back(seat);
    return seats; // a map iterates in ascending order
}

bool passMustEnd(RefreshPassHost& host, const PassState& pass, const SeatID& seatID) {
    const RefreshPassFields f = host.passFields();
    return !f.publication.enabled || !f.saved.restored || !f.publication.state.loaded || pass.stop.stop_requested() ||
        f.operations.refreshGeneration != pass.start.generation || f.ledger.importFormPresented ||
        f.ledger.configurationSelectionPresented || !f.saved.accounts.contains(seatID);
}

void endPass(RefreshPassHost& host, PassState& pass) {
    if (pass.qualificationBegun && pass.qualificationToken) host.endReadQualification(*pass.qualificationToken);
    const RefreshPassFields f = host.passFields();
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

} // namespace tessory::app::refreshpass

namespace tessory::app {

bool retryPendingProfileSave(RefreshPassHost& host, const ZudoRerazAccount& account,
                             RefreshDiagnosticMutation* mutation, const std::function<bool()>& subjectIsCurrent,
                             const std::function<bool()>& memoryIsCurrent) {
    const RefreshPassFields f = host.passFields();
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

} // namespace tessory::app
