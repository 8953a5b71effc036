#pragma once
// The one object through which the account controller reaches the desktop
// side: it owns the switch engine and the host (the desktop application, or
// the command line alone where none is installed), wires the host into the
// engine, and adds its own rules: one instance of this application changes
// the desktop login at a time; the command line's login is read only under
// the environment policy; an access switch pins the host with a
// qualification that expects a quit.
//
// Main thread only, like the controller and the host.

#include "CodexAccounts/host/ChatGPTDesktopBridging.hpp"
#include "CodexAccounts/host/ChatGPTDesktopProcess.hpp"
#include "CodexAccounts/host/DesktopAccountHost.hpp"
#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcher.hpp"

#include <memory>
#include <optional>

namespace tessory::app {

class ChatGPTDesktopAccountBridge final : public ChatGPTDesktopBridging {
public:
    // Over the desktop application's host. Construction starts the host's
    // background identity preparation.
    ChatGPTDesktopAccountBridge(ChatGPTDesktopProcessOptions options, platform::TaskRuntime* runtime);
    // Over the given host (its options are those it was made with).
    ChatGPTDesktopAccountBridge(std::shared_ptr<DesktopAccountHost> host, ChatGPTDesktopProcessOptions options,
                                platform::TaskRuntime* runtime);

    DesktopAccountHost& host() { return *host_; }
    // Requires: the host is the desktop application's (logic_error otherwise).
    ChatGPTDesktopProcess& processHost();
    DesktopHostKind hostKind() const override { return host_->kind(); }
    storage::DesktopAccountSwitcher& switcher() { return *switcher_; }

    void ensureExclusiveHostMutation() override;
    // Exclusive first, then the engine's admission with the running instances
    // and the current-access descriptor.
    ChatGPTAuthorizationUpdateAdmission authorizationUpdateAdmission(const std::string& channel) override;
    std::optional<storage::DesktopLoginCandidate> cliLoginCandidate() override;
    std::optional<storage::DesktopLoginCandidate> cliDisplayLoginCandidate() override;
    bool authLockHeldElsewhere() override;
    storage::DesktopCachedLoginGrant
    grantForAllowedCLICandidate(const storage::DesktopLoginCandidate& candidate) override;

    void beginAccessSwitchQualification() override { host_->beginAccessSwitchQualification(); }
    void endAccessSwitchQualification() override { host_->endAccessSwitchQualification(); }
    std::string beginReadQualification() override { return host_->beginReadQualification(); }
    void endReadQualification(const std::string& scope) override { host_->endReadQualification(scope); }
    platform::Task<void> prepareAccessQualification() override { return host_->prepareAccessQualification(); }
    bool isRunning() const override { return host_->isRunning(); }
    bool isOpeningApplication() const override { return host_->isOpeningApplication(); }
    platform::Task<void> openOrReconcile() override { return host_->openOrReconcile(); }

    // Reads the engine's recovery presence and keeps its diagnostic.
    bool hasRecovery() override;
    storage::DesktopRecoveryPresenceDiagnostic& recoveryPresenceDiagnostic() override {
        return recoveryPresenceDiagnostic_;
    }

    std::optional<storage::DesktopReplacementSnapshot> replacementSnapshot() override {
        return switcher_->replacementSnapshot();
    }
    std::optional<storage::DesktopHeldGateCapability> heldGateCapability() override {
        return switcher_->heldGateCapability();
    }
    void revokeHeldReplacement(const storage::DesktopReplacementOperation& operation) override {
        switcher_->revokeHeldReplacement(operation);
    }
    void acknowledgeHeldReplacement(
        const storage::DesktopReplacementOperation& operation, const std::optional<std::string>& qualifiedGrantDigest,
        const std::function<void(const storage::DesktopReplacementSnapshot&)>& authorize) override {
        switcher_->acknowledgeHeldReplacement(operation, qualifiedGrantDigest, authorize);
    }

    storage::DesktopCurrentAccessAdmission currentAccessHandoffAdmission(const std::string& channel) override {
        return switcher_->currentAccessHandoffAdmission(channel);
    }
    std::optional<storage::DesktopCurrentAccessSnapshot> currentAccessHandoffSnapshot() override {
        return switcher_->currentAccessHandoffSnapshot();
    }
    std::optional<storage::DesktopCurrentAccessFailure> lastCurrentAccessFailure() const override {
        return switcher_->lastCurrentAccessFailure();
    }
    storage::DesktopRetainedLogin
    settleCurrentAccessKeepingOriginal(const storage::DesktopCurrentAccessSnapshot& snapshot,
                                       const Switcher::SettlementAuthorization& authorize,
                                       const std::function<void()>& finalizeReceipt,
                                       const std::function<void()>& verifyReceipt,
                                       const std::stop_token& stop = {}) override {
        return switcher_->settleCurrentAccessKeepingOriginal(snapshot, authorize, finalizeReceipt, verifyReceipt, stop);
    }
    void
    acknowledgeCurrentAccess(const storage::DesktopCurrentAccessSnapshot& snapshot,
                             const std::optional<storage::DesktopCurrentAccessAcknowledgement>& verification,
                             const std::stop_token& stop = {}) override {
        switcher_->acknowledgeCurrentAccess(snapshot, verification, stop);
    }
    platform::Task<storage::DesktopCurrentAccessSnapshot>
    handoffCurrentAccess(storage::DesktopReplacementOperation operation, storage::DesktopCurrentAccessTarget target,
                         storage::DesktopCurrentAccessProof proof, storage::DesktopCurrentAccessAdmission admission,
                         std::optional<storage::DesktopTransferAuthorization> authorizeTransfer,
                         Switcher::HandoffAuthorization authorize,
                         Switcher::PreserveStoppedSource preserveStoppedSource) override {
        return switcher_->handoffCurrentAccess(std::move(operation), std::move(target), std::move(proof),
                                               std::move(admission), std::move(authorizeTransfer), std::move(authorize),
                                               std::move(preserveStoppedSource));
    }

    std::optional<Switcher::RecoveryOutcome> settledOutcome() override { return switcher_->settledOutcome(); }
    std::optional<storage::DesktopOrdinaryFinalizationSnapshot> ordinaryFinalizationWitness() override {
        return switcher_->ordinaryFinalizationWitness();
    }
    void finishOrdinaryFinalization(const storage::DesktopOrdinaryFinalizationWitness& witness,
                                    Switcher::OrdinaryCompletion completion) override {
        switcher_->finishOrdinaryFinalization(witness, std::move(completion));
    }
    void acknowledgeOrdinaryOutcome(Switcher::RecoveryOutcome outcome,
                                    Switcher::OrdinarySettlement settlement) override {
        switcher_->acknowledgeOrdinaryOutcome(outcome, std::move(settlement));
    }

    std::optional<storage::DesktopOrdinaryRemovalWitness> ordinaryRemovalWitness(const std::string& accountID,
                                                                                 const std::string& userID) override {
        return switcher_->ordinaryRemovalWitness(accountID, userID);
    }
    void forgetSavedAccount(const std::string& accountID, const std::string& userID,
                            const std::set<platform::Uuid>& operationIDs,
                            const std::set<platform::Uuid>& bindingIDs) override {
        switcher_->forgetSavedAccount(accountID, userID, operationIDs, bindingIDs);
    }
    void withNoOwnedAccountRecoveryArtifacts(const std::string& accountID, const std::string& userID,
                                             const std::function<void(const std::function<void()>&)>& body,
                                             const std::stop_token& stop = {}) override {
        switcher_->withNoOwnedAccountRecoveryArtifacts(accountID, userID, body, stop);
    }

    storage::DesktopLoginGrant grantForAllowedCandidate(const storage::DesktopLoginCandidate& candidate,
                                                        platform::WallTime now) override;

private:
    void checkCLIEnvironment();
    platform::WallTime now() const;

    ChatGPTDesktopProcessOptions options_;
    std::shared_ptr<DesktopAccountHost> host_;
    std::unique_ptr<storage::DesktopAccountSwitcher> switcher_;
    storage::DesktopRecoveryPresenceDiagnostic recoveryPresenceDiagnostic_;
};

} // namespace tessory::app
