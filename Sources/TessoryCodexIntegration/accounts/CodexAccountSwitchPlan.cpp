/*
 * Builds two descriptions and their JSON: the single switch plan, whose rule list is filled from
 * the enum's cases, and a placement record that wraps a task's execution requirement while leaving
 * seat and placement empty. Both encoders write enums as raw strings and keep the order in which
 * the keys are listed.
 */
#include "TessoryCodexIntegration/accounts/CodexAccountSwitchPlan.hpp"

#include "TessoryFoundation/records/FoundationJsonCoding.hpp"

namespace tessory::codexintegration {

CodexAccountSwitchPlan::CodexAccountSwitchPlan() {
    // The rules are taken from allCases() and not named here, so the plan and its JSON array
    // follow that list and its order.
    const auto all = platform::allCases<CodexAccountSafetyRule>();
    safetyRules_.assign(all.begin(), all.end());
}

const CodexAccountSwitchPlan& CodexAccountSwitchPlan::deferred() {
    // Built on the first call; the language guarantees one construction even when several threads
    // arrive together.
    static const CodexAccountSwitchPlan plan;
    return plan;
}

nlohmann::ordered_json CodexAccountSwitchPlan::toJson() const {
    auto rules = nlohmann::ordered_json::array();
    for (const auto rule : safetyRules_) rules.push_back(std::string(platform::toRaw(rule)));
    return nlohmann::ordered_json{
        {"capability", std::string(platform::toRaw(capability()))},
        {"officialSurfaceRequired", officialSurfaceRequired()},
        {"confirmationRequired", confirmationRequired()},
        {"beforeObservationRequired", beforeObservationRequired()},
        {"afterObservationRequired", afterObservationRequired()},
        {"auditReceiptRequired", auditReceiptRequired()},
        {"rollbackRecoveryRequired", rollbackRecoveryRequired()},
        {"mutationEnabled", mutationEnabled()},
        {"willExecute", willExecute()},
        {"safetyRules", std::move(rules)},
    };
}

CodexDeferredExecutionPlacement
CodexDeferredExecutionPlacement::make(foundation::DomainID<foundation::TaskDomain> taskID,
                                      foundation::DomainID<foundation::ConversationWorkerDomain> conversationWorkerID,
                                      foundation::ProjectContextScopes scopes,
                                      CodexAccountSessionCapability accountCapability) {
    // The requirement names one capability, the class constant. accountCapability does not
    // influence it and is only recorded beside it below.
    auto requirement = foundation::ExecutionRequirement::make(
        std::move(taskID), std::move(conversationWorkerID),
        {foundation::ExecutionCapability::validating(std::string(officialAccountSessionCapability))},
        std::move(scopes));
    // The four flags are not listed, so they take their member defaults.
    return CodexDeferredExecutionPlacement{
        .requirement = std::move(requirement),
        .integrationID = CodexCompatibilityManifest::defaultIntegrationID(),
        .accountCapability = accountCapability,
        .seat = std::nullopt,
        .placement = std::nullopt,
    };
}

nlohmann::ordered_json CodexDeferredExecutionPlacement::toJson() const {
    nlohmann::ordered_json object{
        {"requirement", foundation::encodeJson(requirement)},
        {"integrationID", integrationID.rawValue()},
        {"accountCapability", std::string(platform::toRaw(accountCapability))},
        {"placementDeferred", placementDeferred},
        {"preservesTask", preservesTask},
        {"preservesConversationWorker", preservesConversationWorker},
        {"replacementWorkerAllowed", replacementWorkerAllowed},
    };
    // An empty seat or placement leaves its key out instead of writing null, so a value fresh from
    // make() encodes to seven keys.
    if (seat) object["seat"] = foundation::encodeJson(*seat);
    if (placement) object["placement"] = foundation::encodeJson(*placement);
    return object;
}

} // namespace tessory::codexintegration
