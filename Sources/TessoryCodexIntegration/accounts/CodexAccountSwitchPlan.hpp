#pragma once
// The terms on which the official host's account may be switched, as data:
// the one switch plan declares switching unsupported, requires every
// safeguard, enables no mutation and will not execute. And the placement of a
// task that needs the official account session while no switch is possible:
// kept with its conversation worker, needing "codex.official-account-session",
// on no seat. Descriptions only: nothing reads or carries them out.
//
// Immutable values; the constant is made once and may be read from any thread.

#include "TessoryCodexIntegration/accounts/CodexAccountSessionVocabulary.hpp"
#include "TessoryCodexIntegration/compatibility/CodexCompatibilityManifest.hpp"

#include "TessoryFoundation/seats/ExecutionPlacement.hpp"

#include <optional>
#include <vector>

namespace tessory::codexintegration {

enum class CodexAccountSafetyRule {
    officialSurfaceOnly,
    explicitUserConfirmation,
    observeBeforeAndAfter,
    auditReceiptRequired,
    rollbackRecoveryRequired,
    noUsageLimitBypass,
    noCrossAccountSessionTransfer,
    noMFABypass,
    noBackgroundRotation,
};

} // namespace tessory::codexintegration

namespace tessory::platform {

template <>
struct RawValueTable<codexintegration::CodexAccountSafetyRule> {
    using Rule = codexintegration::CodexAccountSafetyRule;
    static constexpr std::array<std::pair<Rule, std::string_view>, 9> entries{{
        {Rule::officialSurfaceOnly, "official_surface_only"},
        {Rule::explicitUserConfirmation, "explicit_user_confirmation"},
        {Rule::observeBeforeAndAfter, "observe_before_and_after"},
        {Rule::auditReceiptRequired, "audit_receipt_required"},
        {Rule::rollbackRecoveryRequired, "rollback_recovery_required"},
        {Rule::noUsageLimitBypass, "no_usage_limit_bypass"},
        {Rule::noCrossAccountSessionTransfer, "no_cross_account_session_transfer"},
        {Rule::noMFABypass, "no_mfa_bypass"},
        {Rule::noBackgroundRotation, "no_background_rotation"},
    }};
};

} // namespace tessory::platform

namespace tessory::codexintegration {

class CodexAccountSwitchPlan {
public:
    // The only plan there is.
    static const CodexAccountSwitchPlan& deferred();

    CodexAccountSessionCapability capability() const noexcept {
        return CodexAccountSessionCapability::switchingUnsupported;
    }
    bool officialSurfaceRequired() const noexcept { return true; }
    bool confirmationRequired() const noexcept { return true; }
    bool beforeObservationRequired() const noexcept { return true; }
    bool afterObservationRequired() const noexcept { return true; }
    bool auditReceiptRequired() const noexcept { return true; }
    bool rollbackRecoveryRequired() const noexcept { return true; }
    bool mutationEnabled() const noexcept { return false; }
    bool willExecute() const noexcept { return false; }
    const std::vector<CodexAccountSafetyRule>& safetyRules() const noexcept { return safetyRules_; }

    friend bool operator==(const CodexAccountSwitchPlan&, const CodexAccountSwitchPlan&) = default;

    nlohmann::ordered_json toJson() const;

private:
    CodexAccountSwitchPlan();
    std::vector<CodexAccountSafetyRule> safetyRules_;
};

struct CodexDeferredExecutionPlacement {
    static constexpr std::string_view officialAccountSessionCapability = "codex.official-account-session";

    foundation::ExecutionRequirement requirement;
    CodexIntegrationID integrationID;
    CodexAccountSessionCapability accountCapability;
    bool placementDeferred = true;
    bool preservesTask = true;
    bool preservesConversationWorker = true;
    bool replacementWorkerAllowed = false;
    std::optional<foundation::ExecutionSeat> seat;
    std::optional<foundation::ExecutionPlacement> placement;

    // Never fails.
    static CodexDeferredExecutionPlacement
    make(foundation::DomainID<foundation::TaskDomain> taskID,
         foundation::DomainID<foundation::ConversationWorkerDomain> conversationWorkerID,
         foundation::ProjectContextScopes scopes, CodexAccountSessionCapability accountCapability);

    friend bool operator==(const CodexDeferredExecutionPlacement&, const CodexDeferredExecutionPlacement&) = default;

    nlohmann::ordered_json toJson() const;
};

} // namespace tessory::codexintegration
