/*
 * Scripts the switcher through public fields: queries return the fields as they stand, and a
 * configured error code is thrown as a DesktopSwitchError before the call does its work. Calls
 * that take callbacks and are supported here run them first, then write their log entry, then move
 * the recovery flag to its scripted later value. A callback that throws therefore leaves neither a
 * log entry nor a changed recovery flag, which is how a test tells a refused acknowledgement from
 * a completed one. Host mutation checks are counted apart from the log.
 */
#pragma once
// A desktop bridge for the handoff and review tests: it answers from the
// values a test sets, runs the callbacks the switcher would run, and logs the
// calls that change the switcher's journals, so a test can check what was
// touched and in which order. Operations the tests here never reach throw.

#include "CodexAccounts/host/ChatGPTDesktopBridging.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessory::testing {

class HandoffDesktopBridge final : public app::ChatGPTDesktopBridging {
public:
    using Code = storage::DesktopSwitchError::Case;

    // ---- what the fake answers ----
    std::optional<Code> exclusiveMutationError;
    // Read by hasRecovery and overwritten by afterAcknowledgement, so one test can see a different
    // answer before and after an acknowledgement.
    bool recovery = false;
    bool running = false;
    // While this and acknowledgedReplacement are both absent, acknowledging a held replacement is
    // refused with replacementRequired.
    std::optional<storage::DesktopReplacementSnapshot> replacement;
    // What acknowledgeHeldReplacement shows its callback; `replacement` when absent.
    std::optional<storage::DesktopReplacementSnapshot> acknowledgedReplacement;
    // The switcher's recovery after an acknowledgement or settlement.
    std::optional<bool> recoveryAfterAcknowledgement;
    std::optional<storage::DesktopCurrentAccessSnapshot> currentAccess;
    // What the writing settlement answers it kept, or the refusal it throws
    // before asking the controller.
    storage::DesktopRetainedLogin settlementKept = storage::DesktopRetainedLogin::original;
    // Thrown ahead of both the authorization and the receipt callbacks, so a test can check that a
    // refused settlement touched no record.
    std::optional<Code> settlementError;
    std::optional<storage::DesktopOrdinaryFinalizationSnapshot> ordinaryFinalization;
    std::optional<Switcher::RecoveryOutcome> settled;
    storage::DesktopRecoveryPresenceDiagnostic presence;
    app::ChatGPTAuthorizationUpdateAdmission admission;
    std::optional<Code> admissionError;

    // ---- what happened ----
    std::vector<std::string> log;
    // Kept out of the log so that a test can expect zero and thereby show that the switcher was
    // not asked to change anything.
    int exclusiveMutationChecks = 0;

    void ensureExclusiveHostMutation() override {
        // Counted before the throw, so a refused check still shows up as an attempt.
        ++exclusiveMutationChecks;
        if (exclusiveMutationError) throw storage::DesktopSwitchError(*exclusiveMutationError);
    }
    app::ChatGPTAuthorizationUpdateAdmission authorizationUpdateAdmission(const std::string& channel) override {
        // Logged before the error is thrown: a refused admission leaves its entry, whereas a
        // refused acknowledgement leaves none.
        log.push_back("admission " + channel);
        if (admissionError) throw storage::DesktopSwitchError(*admissionError);
        return admission;
    }
    // No return statement is needed, since unexpected is marked noreturn.
    std::optional<storage::DesktopLoginCandidate> cliLoginCandidate() override { unexpected(); }
    storage::DesktopCachedLoginGrant grantForAllowedCLICandidate(const storage::DesktopLoginCandidate&) override {
        unexpected();
    }

    void beginAccessSwitchQualification() override { unexpected(); }
    void endAccessSwitchQualification() override { unexpected(); }
    std::string beginReadQualification() override {
        log.push_back("beginReadQualification");
        // A fixed scope, so a correctly paired end logs "endReadQualification qualification" and a
        // wrong scope stands out in the log.
        return "qualification";
    }
    void endReadQualification(const std::string& scope) override { log.push_back("endReadQualification " + scope); }
    // The co_return is what makes this a coroutine; with an empty body the function would return
    // no task at all.
    platform::Task<void> prepareAccessQualification() override { co_return; }
    bool isRunning() const override { return running; }
    bool isOpeningApplication() const override { return false; }
    // Not a coroutine, so the throw happens at the call itself and not when the task is awaited.
    platform::Task<void> openOrReconcile() override { unexpected(); }

    bool hasRecovery() override { return recovery; }
    // Returns the member by reference, so whatever the caller writes into it can be read back from
    // presence.
    storage::DesktopRecoveryPresenceDiagnostic& recoveryPresenceDiagnostic() override { return presence; }

    std::optional<storage::DesktopReplacementSnapshot> replacementSnapshot() override { return replacement; }
    std::optional<storage::DesktopHeldGateCapability> heldGateCapability() override { unexpected(); }
    void revokeHeldReplacement(const storage::DesktopReplacementOperation&) override { unexpected(); }
    void acknowledgeHeldReplacement(
        const storage::DesktopReplacementOperation&, const std::optional<std::string>&,
        const std::function<void(const storage::DesktopReplacementSnapshot&)>& authorize) override {
        // A copy, so the callback keeps seeing the same snapshot even if it changes the bridge.
        // Setting acknowledgedReplacement lets replacementSnapshot answer one thing and the
        // acknowledgement show another, as if the switcher had moved on in between.
        const auto shown = acknowledgedReplacement ? acknowledgedReplacement : replacement;
        if (!shown) throw storage::DesktopSwitchError(Code::replacementRequired);
        // The caller's last chance to refuse: an exception here skips the log entry and the
        // recovery change below.
        authorize(*shown);
        log.push_back("acknowledgeHeldReplacement");
        afterAcknowledgement();
    }

    storage::DesktopCurrentAccessAdmission currentAccessHandoffAdmission(const std::string&) override { unexpected(); }
    std::optional<storage::DesktopCurrentAccessSnapshot> currentAccessHandoffSnapshot() override {
        return currentAccess;
    }
    storage::DesktopRetainedLogin
    settleCurrentAccessKeepingOriginal(const storage::DesktopCurrentAccessSnapshot&,
                                       const Switcher::SettlementAuthorization& authorize,
                                       const std::function<void()>& finalizeReceipt,
                                       const std::function<void()>& verifyReceipt,
                                       const std::stop_token& = {}) override {
        if (settlementError) throw storage::DesktopSwitchError(*settlementError);
        // The callback gets default-constructed source and grants and a false flag, so it can be
        // shown to run or to refuse but not to judge real grants.
        authorize(storage::DesktopAccountUpdateSource{}, storage::DesktopLoginGrant{}, storage::DesktopLoginGrant{},
                  false);
        finalizeReceipt();
        // Verification follows finalization because it checks what finalization did. If either
        // throws, the settlement is neither logged nor followed by a recovery change.
        verifyReceipt();
        log.push_back("settleCurrentAccessKeepingOriginal");
        afterAcknowledgement();
        return settlementKept;
    }
    void acknowledgeCurrentAccess(const storage::DesktopCurrentAccessSnapshot&,
                                  const std::optional<storage::DesktopCurrentAccessAcknowledgement>&,
                                  const std::stop_token& = {}) override {
        // The snapshot and the acknowledgement passed in are ignored, so the log proves that the
        // call happened but not what it carried.
        log.push_back("acknowledgeCurrentAccess");
        afterAcknowledgement();
    }
    platform::Task<storage::DesktopCurrentAccessSnapshot>
    handoffCurrentAccess(storage::DesktopReplacementOperation, storage::DesktopCurrentAccessTarget,
                         storage::DesktopCurrentAccessProof, storage::DesktopCurrentAccessAdmission,
                         std::optional<storage::DesktopTransferAuthorization>, Switcher::HandoffAuthorization,
                         Switcher::PreserveStoppedSource) override {
        // Throws at the call, before any task exists, and runs neither of the callbacks passed in.
        unexpected();
    }

    std::optional<Switcher::RecoveryOutcome> settledOutcome() override { return settled; }
    std::optional<storage::DesktopOrdinaryFinalizationSnapshot> ordinaryFinalizationWitness() override {
        return ordinaryFinalization;
    }
    void finishOrdinaryFinalization(const storage::DesktopOrdinaryFinalizationWitness&,
                                    Switcher::OrdinaryCompletion) override {
        unexpected();
    }
    void acknowledgeOrdinaryOutcome(Switcher::RecoveryOutcome, Switcher::OrdinarySettlement) override { unexpected(); }

    std::optional<storage::DesktopOrdinaryRemovalWitness> ordinaryRemovalWitness(const std::string&,
                                                                                 const std::string&) override {
        unexpected();
    }
    void forgetSavedAccount(const std::string&, const std::string&, const std::set<platform::Uuid>&,
                            const std::set<platform::Uuid>&) override {
        unexpected();
    }
    void withNoOwnedAccountRecoveryArtifacts(const std::string&, const std::string&,
                                             const std::function<void(const std::function<void()>&)>&,
                                             const std::stop_token& = {}) override {
        unexpected();
    }
    storage::DesktopLoginGrant grantForAllowedCandidate(const storage::DesktopLoginCandidate&,
                                                        platform::WallTime) override {
        unexpected();
    }

private:
    // A std::logic_error is not caught by handlers for DesktopSwitchError, so reaching such an
    // operation fails the test instead of passing for an expected refusal.
    [[noreturn]] static void unexpected() { throw std::logic_error("not used by these tests"); }
    void afterAcknowledgement() {
        // An absent value leaves recovery as it was; a present false clears it, and a present true
        // models a switcher that still holds something.
        if (recoveryAfterAcknowledgement) recovery = *recoveryAfterAcknowledgement;
    }
};

} // namespace tessory::testing
