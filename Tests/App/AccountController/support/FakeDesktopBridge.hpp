/*
 * Gives controller tests a desktop host that exists only as settings and a record. A test fills in
 * the public `script`, `holds` and hand-out values, passes the object to the controller as its
 * app::ChatGPTDesktopBridging, and then compares the logged calls with what it expects. Scripts
 * decide what a call answers or throws, while holds and the SuspendedResults decide when a task
 * member may go on. The defaults are fixed answers that know nothing of each other, so a test that
 * moves the host from one state to another scripts each member that has to change.
 */
#pragma once
// The desktop side of the controller as a fake: the host, the switcher's
// engine and the bridge's own rules, every member scripted by the test and
// every call logged by name in order.
//
//     bridge.script.hasRecovery.returns(true);
//     bridge.script.ensureExclusiveHostMutation.throws(error);
//     bridge.holds.openOrReconcile = true;       // openOrReconcile() waits ...
//     bridge.openings.complete({});              // ... until the test lets it end
//     EXPECT_EQ(bridge.callLog(), (std::vector<std::string>{"ensureExclusiveHostMutation", ...}));
//
// Defaults: no recovery, nothing running, no snapshots or witnesses (nothing
// held), empty admissions, void members do nothing, withNoOwnedAccount-
// RecoveryArtifacts runs its body with a check that passes. Members with no
// sensible default (grants, the handoff's snapshot) fail the test when called
// unscripted. The three task members finish at once unless held; held, each
// call waits on its SuspendedResults and then runs its script.
// Main thread, as the bridge; the log is thread-safe.

#include "App/AccountController/support/ScriptedMember.hpp"
#include "App/AccountController/support/SuspendedResults.hpp"
#include "CodexAccounts/host/ChatGPTDesktopBridging.hpp"

#include <mutex>
#include <string>
#include <variant>
#include <vector>

namespace tessory::testing {

class FakeDesktopBridge final : public app::ChatGPTDesktopBridging {
public:
    using Snapshot = storage::DesktopCurrentAccessSnapshot;
    using Operation = storage::DesktopReplacementOperation;

    struct Script {
        // A name and no default answer. With a void result an unscripted call simply returns, so
        // the host lets the change through; scripting a throw makes it refuse.
        ScriptedMember<void()> ensureExclusiveHostMutation{"ensureExclusiveHostMutation"};
        ScriptedMember<app::ChatGPTAuthorizationUpdateAdmission(const std::string&)> authorizationUpdateAdmission{
            "authorizationUpdateAdmission",
            // As the real host admits: an update of the asking channel's own logins.
            [](const std::string& channel) {
                // Owner and channel both repeat the argument: asked for "stable", source.owner and
                // source.channel are both "stable". The generation is the same text on every call,
                // so a test of a configuration that changes between two admissions scripts its own
                // answers. Fields not set here keep their default values.
                app::ChatGPTAuthorizationUpdateAdmission admission;
                admission.source.owner = channel;
                admission.source.channel = channel;
                admission.source.configurationGeneration = "generation-1";
                return admission;
            }};
        // With no candidate by default, a test of the command line's login scripts this member
        // together with grantForAllowedCLICandidate, which has no answer of its own.
        ScriptedMember<std::optional<storage::DesktopLoginCandidate>()> cliLoginCandidate{
            "cliLoginCandidate", [] { return std::optional<storage::DesktopLoginCandidate>(); }};
        ScriptedMember<storage::DesktopCachedLoginGrant(const storage::DesktopLoginCandidate&)>
            grantForAllowedCLICandidate{"grantForAllowedCLICandidate"};

        // The default begin and end share no state and do not check that they are paired. A test
        // proves the pairing from the log, for example by comparing callCount() of both names.
        ScriptedMember<void()> beginAccessSwitchQualification{"beginAccessSwitchQualification"};
        ScriptedMember<void()> endAccessSwitchQualification{"endAccessSwitchQualification"};
        // Every unscripted call returns the same scope text, so two overlapping reads get equal
        // scopes. Script distinct values when a test has to tell which one endReadQualification
        // closes.
        ScriptedMember<std::string()> beginReadQualification{"beginReadQualification",
                                                             [] { return std::string("read-qualification"); }};
        ScriptedMember<void(const std::string&)> endReadQualification{"endReadQualification"};
        // Typed void although the override returns platform::Task<void>: a script supplies the
        // outcome of the task, not the task itself. The same holds for openOrReconcile and, with a
        // Snapshot, for handoffCurrentAccess.
        ScriptedMember<void()> prepareAccessQualification{"prepareAccessQualification"};
        // A constant, not a state: letting openOrReconcile() finish does not turn it true. A test
        // that opens the application and then needs it running scripts both.
        ScriptedMember<bool()> isRunning{"isRunning", [] { return false; }};
        // Not logged: which host this is never changes during a session.
        ScriptedMember<app::DesktopHostKind()> hostKind{"hostKind",
                                                        [] { return app::DesktopHostKind::desktopApplication; }};
        // Not derived from a held openOrReconcile() either; while that call waits, this still
        // answers false unless scripted.
        ScriptedMember<bool()> isOpeningApplication{"isOpeningApplication", [] { return false; }};
        ScriptedMember<void()> openOrReconcile{"openOrReconcile"};

        // hasRecovery also sets the diagnostic (recoveryDiagnostic) when scripted to.
        ScriptedMember<bool()> hasRecovery{"hasRecovery", [] { return false; }};

        // Independent of heldGateCapability below. A test of a held replacement scripts the two so
        // that they describe the same operation, since nothing here compares them.
        ScriptedMember<std::optional<storage::DesktopReplacementSnapshot>()> replacementSnapshot{
            "replacementSnapshot", [] { return std::optional<storage::DesktopReplacementSnapshot>(); }};
        ScriptedMember<std::optional<storage::DesktopHeldGateCapability>()> heldGateCapability{
            "heldGateCapability", [] { return std::optional<storage::DesktopHeldGateCapability>(); }};
        ScriptedMember<void(const Operation&)> revokeHeldReplacement{"revokeHeldReplacement"};
        // Unscripted, the call returns without running the `authorize` callback. A test that
        // depends on the controller's authorization step scripts a body that calls it with a
        // snapshot.
        ScriptedMember<void(const Operation&, const std::optional<std::string>&,
                            const std::function<void(const storage::DesktopReplacementSnapshot&)>&)>
            acknowledgeHeldReplacement{"acknowledgeHeldReplacement"};

        // The channel is ignored by default and a default-constructed admission comes back, the
        // same for every channel.
        ScriptedMember<storage::DesktopCurrentAccessAdmission(const std::string&)> currentAccessHandoffAdmission{
            "currentAccessHandoffAdmission",
            [](const std::string&) { return storage::DesktopCurrentAccessAdmission{}; }};
        ScriptedMember<std::optional<Snapshot>()> currentAccessHandoffSnapshot{
            "currentAccessHandoffSnapshot", [] { return std::optional<Snapshot>(); }};
        // None of the three callbacks runs by default, so the controller's authorization, receipt
        // and verification steps happen only if the script calls them, in the order the script
        // chooses. The script returns nothing because the retained login comes from settledLogin.
        // The override's stop token is not among the arguments, so a script cannot see a
        // cancellation through them.
        ScriptedMember<void(const Snapshot&, const Switcher::SettlementAuthorization&, const std::function<void()>&,
                            const std::function<void()>&)>
            settleCurrentAccessKeepingOriginal{"settleCurrentAccessKeepingOriginal"};
        // What a settlement that returns answers it kept.
        storage::DesktopRetainedLogin settledLogin = storage::DesktopRetainedLogin::original;
        // An empty acknowledgement is a legal argument, so a script that reads it has to test it
        // first.
        ScriptedMember<void(const Snapshot&, const std::optional<storage::DesktopCurrentAccessAcknowledgement>&)>
            acknowledgeCurrentAccess{"acknowledgeCurrentAccess"};
        // Called when the handoff task ends (after its hold, when held).
        ScriptedMember<Snapshot(
            const Operation&, const storage::DesktopCurrentAccessTarget&, const storage::DesktopCurrentAccessProof&,
            const storage::DesktopCurrentAccessAdmission&, const std::optional<storage::DesktopTransferAuthorization>&,
            const Switcher::HandoffAuthorization&, const Switcher::PreserveStoppedSource&)>
            handoffCurrentAccess{"handoffCurrentAccess"};

        ScriptedMember<std::optional<Switcher::RecoveryOutcome>()> settledOutcome{
            "settledOutcome", [] { return std::optional<Switcher::RecoveryOutcome>(); }};
        // Not linked to settledOutcome: scripting an outcome does not make a witness appear, nor
        // the other way round.
        ScriptedMember<std::optional<storage::DesktopOrdinaryFinalizationSnapshot>()> ordinaryFinalizationWitness{
            "ordinaryFinalizationWitness",
            [] { return std::optional<storage::DesktopOrdinaryFinalizationSnapshot>(); }};
        // The completion callback is handed to the script and not run by default. A test that
        // expects the controller's part of the finalization to happen scripts a body that calls
        // it.
        ScriptedMember<void(const storage::DesktopOrdinaryFinalizationWitness&, const Switcher::OrdinaryCompletion&)>
            finishOrdinaryFinalization{"finishOrdinaryFinalization"};
        // As with finishOrdinaryFinalization, the settlement callback runs only when a script
        // calls it.
        ScriptedMember<void(Switcher::RecoveryOutcome, const Switcher::OrdinarySettlement&)> acknowledgeOrdinaryOutcome{
            "acknowledgeOrdinaryOutcome"};

        ScriptedMember<std::optional<storage::DesktopOrdinaryRemovalWitness>(const std::string&, const std::string&)>
            ordinaryRemovalWitness{"ordinaryRemovalWitness", [](const std::string&, const std::string&) {
                                       // Empty for whatever account and user are asked about; a
                                       // test of a removal scripts a witness.
                                       return std::optional<storage::DesktopOrdinaryRemovalWitness>();
                                   }};
        ScriptedMember<void(const std::string&, const std::string&, const std::set<platform::Uuid>&,
                            const std::set<platform::Uuid>&)>
            forgetSavedAccount{"forgetSavedAccount"};
        // The default calls `body` once, before the member returns, and hands it an empty function
        // as the check. To play an account that still has recovery artifacts, script a throw in
        // place of running the body, or pass the body a check that throws.
        ScriptedMember<void(const std::string&, const std::string&,
                            const std::function<void(const std::function<void()>&)>&)>
            withNoOwnedAccountRecoveryArtifacts{
                "withNoOwnedAccountRecoveryArtifacts",
                [](const std::string&, const std::string&,
                   const std::function<void(const std::function<void()>&)>& body) { body([] {}); }};

        // Has no default because a grant cannot be made up from the candidate here. The time is
        // passed on, so a script can answer differently as the test's clock moves.
        ScriptedMember<storage::DesktopLoginGrant(const storage::DesktopLoginCandidate&, platform::WallTime)>
            grantForAllowedCandidate{"grantForAllowedCandidate"};
    };

    // Which task members wait for the test before they run their script.
    struct Holds {
        bool prepareAccessQualification = false;
        bool openOrReconcile = false;
        bool handoffCurrentAccess = false;
    };

    // Mutable so that const overrides such as hostKind() can call the members as non-const
    // objects.
    mutable Script script;
    Holds holds;
    // std::monostate because completing a wait carries no value: complete({}) only releases the
    // call, and what it then returns or throws comes from the script.
    SuspendedResults<std::monostate> preparations;
    SuspendedResults<std::monostate> openings;
    // Decides only when the handoff goes on. The Snapshot it ends with is the script's, so a held
    // handoff needs both a completion here and a scripted handoffCurrentAccess.
    SuspendedResults<std::monostate> handoffs;
    // What recoveryPresenceDiagnostic() hands out.
    storage::DesktopRecoveryPresenceDiagnostic recoveryDiagnostic;

    // Member names in call order.
    std::vector<std::string> callLog() const;
    // The name is a plain string, so the compiler does not catch a misspelt one. hostKind stays
    // out of the log and therefore counts 0 however often it is asked.
    std::size_t callCount(const std::string& member) const;
    // Lets a test drop the calls made while it set up the controller, so that a later comparison
    // covers just the step under test.
    void clearCallLog();

    void ensureExclusiveHostMutation() override;
    app::ChatGPTAuthorizationUpdateAdmission authorizationUpdateAdmission(const std::string& channel) override;
    std::optional<storage::DesktopLoginCandidate> cliLoginCandidate() override;
    storage::DesktopCachedLoginGrant
    grantForAllowedCLICandidate(const storage::DesktopLoginCandidate& candidate) override;

    void beginAccessSwitchQualification() override;
    void endAccessSwitchQualification() override;
    std::string beginReadQualification() override;
    void endReadQualification(const std::string& scope) override;
    platform::Task<void> prepareAccessQualification() override;
    bool isRunning() const override;
    // Answers straight from the script without passing through log(), which is what keeps it out
    // of the call log.
    app::DesktopHostKind hostKind() const override { return script.hostKind(); }
    bool isOpeningApplication() const override;
    platform::Task<void> openOrReconcile() override;

    bool hasRecovery() override;
    // Hands out a reference, not a copy: a caller that changes the diagnostic changes it for later
    // callers too, and the reference must not outlive this object.
    storage::DesktopRecoveryPresenceDiagnostic& recoveryPresenceDiagnostic() override;

    std::optional<storage::DesktopReplacementSnapshot> replacementSnapshot() override;
    std::optional<storage::DesktopHeldGateCapability> heldGateCapability() override;
    void revokeHeldReplacement(const Operation& operation) override;
    void acknowledgeHeldReplacement(
        const Operation& operation, const std::optional<std::string>& qualifiedGrantDigest,
        const std::function<void(const storage::DesktopReplacementSnapshot&)>& authorize) override;

    storage::DesktopCurrentAccessAdmission currentAccessHandoffAdmission(const std::string& channel) override;
    std::optional<Snapshot> currentAccessHandoffSnapshot() override;
    // The default for `stop` is chosen by the static type of the caller's expression. A call
    // through the interface uses the default declared there, not this one.
    storage::DesktopRetainedLogin settleCurrentAccessKeepingOriginal(const Snapshot& snapshot,
                                                                     const Switcher::SettlementAuthorization& authorize,
                                                                     const std::function<void()>& finalizeReceipt,
                                                                     const std::function<void()>& verifyReceipt,
                                                                     const std::stop_token& stop = {}) override;
    void
    acknowledgeCurrentAccess(const Snapshot& snapshot,
                             const std::optional<storage::DesktopCurrentAccessAcknowledgement>& verification,
                             const std::stop_token& stop = {}) override;
    // Takes its arguments by value, unlike the script's references: a held task can go on long
    // after the calling expression has ended, when references to the caller's temporaries would
    // dangle.
    platform::Task<Snapshot>
    handoffCurrentAccess(Operation operation, storage::DesktopCurrentAccessTarget target,
                         storage::DesktopCurrentAccessProof proof, storage::DesktopCurrentAccessAdmission admission,
                         std::optional<storage::DesktopTransferAuthorization> authorizeTransfer,
                         Switcher::HandoffAuthorization authorize,
                         Switcher::PreserveStoppedSource preserveStoppedSource) override;

    std::optional<Switcher::RecoveryOutcome> settledOutcome() override;
    std::optional<storage::DesktopOrdinaryFinalizationSnapshot> ordinaryFinalizationWitness() override;
    void finishOrdinaryFinalization(const storage::DesktopOrdinaryFinalizationWitness& witness,
                                    Switcher::OrdinaryCompletion completion) override;
    void acknowledgeOrdinaryOutcome(Switcher::RecoveryOutcome outcome,
                                    Switcher::OrdinarySettlement settlement) override;

    std::optional<storage::DesktopOrdinaryRemovalWitness> ordinaryRemovalWitness(const std::string& accountID,
                                                                                 const std::string& userID) override;
    void forgetSavedAccount(const std::string& accountID, const std::string& userID,
                            const std::set<platform::Uuid>& operationIDs,
                            const std::set<platform::Uuid>& bindingIDs) override;
    void withNoOwnedAccountRecoveryArtifacts(const std::string& accountID, const std::string& userID,
                                             const std::function<void(const std::function<void()>&)>& body,
                                             const std::stop_token& stop = {}) override;

    storage::DesktopLoginGrant grantForAllowedCandidate(const storage::DesktopLoginCandidate& candidate,
                                                        platform::WallTime now) override;

private:
    // Const, with a mutable mutex and vector behind it, because const overrides such as
    // isRunning() are logged as well.
    void log(const char* member) const;

    // callLog() returns its vector by value, so a reader keeps no reference into log_ that a later
    // call could invalidate.
    mutable std::mutex mutex_;
    mutable std::vector<std::string> log_;
};

} // namespace tessory::testing
