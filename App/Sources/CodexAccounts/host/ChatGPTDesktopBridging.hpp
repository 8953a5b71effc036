#pragma once
// What the account controller needs of the desktop side, as an interface, so
// that the controller keeps one value of it (by default the real bridge) and
// its tests can give it another.
//
// Main thread only, like the controller.

#include "CodexAccounts/host/DesktopAccountHost.hpp"
#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcher.hpp"
#include "TessoryAppStorageRuntime/switcher/host/DesktopCurrentAccessHost.hpp"
#include "TessoryAppStorageRuntime/switcher/records/DesktopCurrentAccessRecords.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tessory::app {

// The Codex home and the running desktop instances an authorization update was
// admitted against; the controller compares a fresh admission with the recorded
// one before it commits, and any difference stops the commit.
struct ChatGPTAuthorizationUpdateAdmission {
    struct HostInstance {
        std::int32_t pid = 0;
        platform::WallTime launchedAt;
        std::filesystem::path canonicalBundle;

        bool operator==(const HostInstance&) const = default;
    };

    storage::DesktopAccountUpdateSource source;
    std::vector<HostInstance> hostInstances;
    std::optional<std::string> accessDescriptor;

    bool operator==(const ChatGPTAuthorizationUpdateAdmission&) const = default;
};

class ChatGPTDesktopBridging {
public:
    using Switcher = storage::DesktopAccountSwitcher;

    virtual ~ChatGPTDesktopBridging() = default;

    // ---- the bridge's own rules ----
    // busy while another instance of this application may change the login.
    virtual void ensureExclusiveHostMutation() = 0;
    virtual ChatGPTAuthorizationUpdateAdmission authorizationUpdateAdmission(const std::string& channel) = 0;
    // unsupportedConfiguration under an environment that could redirect the
    // command line's login or service.
    virtual std::optional<storage::DesktopLoginCandidate> cliLoginCandidate() = 0;
    // The same login for display only, read without "auth.lock" (so that
    // another holder of the lock does not hide which account is current).
    virtual std::optional<storage::DesktopLoginCandidate> cliDisplayLoginCandidate() { return cliLoginCandidate(); }
    // Whether another holder has "auth.lock" now.
    virtual bool authLockHeldElsewhere() { return false; }
    virtual storage::DesktopCachedLoginGrant
    grantForAllowedCLICandidate(const storage::DesktopLoginCandidate& candidate) = 0;

    // ---- the host ----
    // Which host reads the login beside this application.
    virtual DesktopHostKind hostKind() const { return DesktopHostKind::desktopApplication; }
    virtual void beginAccessSwitchQualification() = 0;
    virtual void endAccessSwitchQualification() = 0;
    virtual std::string beginReadQualification() = 0;
    virtual void endReadQualification(const std::string& scope) = 0;
    virtual platform::Task<void> prepareAccessQualification() = 0;
    virtual bool isRunning() const = 0;
    virtual bool isOpeningApplication() const = 0;
    virtual platform::Task<void> openOrReconcile() = 0;

    // ---- recovery presence; the diagnostic is that of the last check ----
    virtual bool hasRecovery() = 0;
    virtual storage::DesktopRecoveryPresenceDiagnostic& recoveryPresenceDiagnostic() = 0;

    // ---- the engine: held-source replacement ----
    virtual std::optional<storage::DesktopReplacementSnapshot> replacementSnapshot() = 0;
    virtual std::optional<storage::DesktopHeldGateCapability> heldGateCapability() = 0;
    virtual void revokeHeldReplacement(const storage::DesktopReplacementOperation& operation) = 0;
    virtual void
    acknowledgeHeldReplacement(const storage::DesktopReplacementOperation& operation,
                               const std::optional<std::string>& qualifiedGrantDigest,
                               const std::function<void(const storage::DesktopReplacementSnapshot&)>& authorize) = 0;

    // ---- the engine: current-access handoff ----
    virtual storage::DesktopCurrentAccessAdmission currentAccessHandoffAdmission(const std::string& channel) = 0;
    virtual std::optional<storage::DesktopCurrentAccessSnapshot> currentAccessHandoffSnapshot() = 0;
    // Where and at which check the last current-access handoff stopped; a
    // side that records no such failure answers nothing.
    virtual std::optional<storage::DesktopCurrentAccessFailure> lastCurrentAccessFailure() const { return std::nullopt; }
    virtual storage::DesktopRetainedLogin
    settleCurrentAccessKeepingOriginal(const storage::DesktopCurrentAccessSnapshot& snapshot,
                                       const Switcher::SettlementAuthorization& authorize,
                                       const std::function<void()>& finalizeReceipt,
                                       const std::function<void()>& verifyReceipt,
                                       const std::stop_token& stop = {}) = 0;
    virtual void
    acknowledgeCurrentAccess(const storage::DesktopCurrentAccessSnapshot& snapshot,
                             const std::optional<storage::DesktopCurrentAccessAcknowledgement>& verification,
                             const std::stop_token& stop = {}) = 0;
    virtual platform::Task<storage::DesktopCurrentAccessSnapshot>
    handoffCurrentAccess(storage::DesktopReplacementOperation operation, storage::DesktopCurrentAccessTarget target,
                         storage::DesktopCurrentAccessProof proof, storage::DesktopCurrentAccessAdmission admission,
                         std::optional<storage::DesktopTransferAuthorization> authorizeTransfer,
                         Switcher::HandoffAuthorization authorize,
                         Switcher::PreserveStoppedSource preserveStoppedSource) = 0;

    // ---- the engine: recovery and ordinary finalization ----
    virtual std::optional<Switcher::RecoveryOutcome> settledOutcome() = 0;
    virtual std::optional<storage::DesktopOrdinaryFinalizationSnapshot> ordinaryFinalizationWitness() = 0;
    virtual void finishOrdinaryFinalization(const storage::DesktopOrdinaryFinalizationWitness& witness,
                                            Switcher::OrdinaryCompletion completion) = 0;
    virtual void acknowledgeOrdinaryOutcome(Switcher::RecoveryOutcome outcome,
                                            Switcher::OrdinarySettlement settlement) = 0;

    // ---- the engine: forgetting an account ----
    virtual std::optional<storage::DesktopOrdinaryRemovalWitness> ordinaryRemovalWitness(const std::string& accountID,
                                                                                         const std::string& userID) = 0;
    virtual void forgetSavedAccount(const std::string& accountID, const std::string& userID,
                                    const std::set<platform::Uuid>& operationIDs,
                                    const std::set<platform::Uuid>& bindingIDs) = 0;
    virtual void withNoOwnedAccountRecoveryArtifacts(const std::string& accountID, const std::string& userID,
                                                     const std::function<void(const std::function<void()>&)>& body,
                                                     const std::stop_token& stop = {}) = 0;

    // ---- the engine: login candidates ----
    virtual storage::DesktopLoginGrant grantForAllowedCandidate(const storage::DesktopLoginCandidate& candidate,
                                                                platform::WallTime now) = 0;
};

} // namespace tessory::app
