// Binding admission and the switch plan with its deferred placement: plans
// that never act, and the only evidence that recognises the current login.

#include "TessoryCodexIntegration/accounts/ChatGPTAccountBindingAdmission.hpp"
#include "TessoryCodexIntegration/accounts/CodexAccountSwitchPlan.hpp"
#include "TessoryCodexIntegration/accounts/CodexOfficialCurrentAccountEvidence.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tessory::codexintegration {
namespace {

using Capability = CodexAccountSessionCapability;
using Claim = CodexSafeSubjectObservation::Claim;
using State = ChatGPTAccountBindingAdmissionState;
using foundation::FoundationMilliseconds;

// Ages in these tests are counted back from this fixed instant, and the same instant is handed
// over as the current time, so whether a reading is fresh never depends on the machine clock.
const auto kNow = foundation::dateFromMillisecondsSince1970(1'750'000'000'000);

// Starts from a claim that meets each condition for trust and lets `change` alter it before `make`
// judges it, so a row shows the effect of its own change. The reading is 10 seconds old against a
// window of 300 seconds. The identifier stays empty because recognition must not need one.
CodexSafeSubjectObservation subject(std::function<void(Claim&)> change = {}) {
    Claim claim{.opaqueID = std::nullopt,
                .displayLabel = "Ada",
                .claimedActiveState = CodexObservedActiveState::active,
                .source = CodexAccountSessionEvidenceSource::officialAppServerAccountRead,
                .observedAt = kNow - FoundationMilliseconds(10'000),
                .confidence = CodexEvidenceConfidence::high,
                .maturity = CodexCapabilityMaturity::preview};
    // Calling an empty `std::function` throws, so the default argument has to be tested first. The
    // change must also come before `make`, which is where weak evidence is downgraded.
    if (change) change(claim);
    return CodexSafeSubjectObservation::make(claim, kNow, 300);
}

// The session capability comes before the account capability here, the reverse of the order `make`
// takes them in. Both have the same type, so swapped arguments would compile. The defaults are the
// two capabilities that a fresh official reading produces, which leaves the accounts and sessions
// as the part under test.
CodexAccountSessionSnapshot snapshot(std::vector<CodexSafeSubjectObservation> accounts,
                                     std::vector<CodexSafeSubjectObservation> sessions = {},
                                     Capability sessionCapability = Capability::switchingUnsupported,
                                     Capability accountCapability = Capability::readOnlyAvailable) {
    return CodexAccountSessionSnapshot::make(accountCapability, sessionCapability, std::move(accounts),
                                             std::move(sessions), false, "test");
}

TEST(ChatGPTAccountBindingAdmissionTests, OnlyTheStrongestEvidenceRecognisesTheLogin) {
    // The one snapshot in the table that may lead to recognition. It is built by the evidence type
    // itself from a reading 5 milliseconds old. The manual row uses it too, which shows that the
    // request alone can rule out recognition.
    const auto canonical =
        CodexOfficialCurrentAccountEvidence::make(
            {.safeLabel = "Ada", .authenticationModeLabel = "chatgpt", .observedAt = kNow - FoundationMilliseconds(5)})
            .snapshot(kNow);
    // This claim is still official, fresh and of high confidence. As a second account or as a
    // session it therefore blocks recognition by being there, not by being weak evidence.
    const auto inactive = subject([](Claim& c) { c.claimedActiveState = CodexObservedActiveState::inactive; });
    const struct {
        const char* name;
        ChatGPTAccountBindingRequest request;
        std::optional<CodexAccountSessionSnapshot> snapshot;
        State state;
    } cases[] = {
        {"manual despite a current login", ChatGPTAccountBindingRequest::manual, canonical,
         State::manualAuthorizationRequired},
        {"no snapshot", ChatGPTAccountBindingRequest::currentChatGPTLogin, std::nullopt,
         State::currentLoginNotObserved},
        {"canonical, no identifier", ChatGPTAccountBindingRequest::currentChatGPTLogin, canonical,
         State::currentLoginRecognizedAdoptionConfirmationRequired},
        {"sessions unavailable", ChatGPTAccountBindingRequest::currentChatGPTLogin,
         snapshot({subject()}, {}, Capability::unavailable), State::currentLoginNotObserved},
        {"two accounts", ChatGPTAccountBindingRequest::currentChatGPTLogin, snapshot({subject(), inactive}),
         State::currentLoginNotObserved},
        {"a session", ChatGPTAccountBindingRequest::currentChatGPTLogin, snapshot({subject()}, {inactive}),
         State::currentLoginNotObserved},
        {"medium confidence", ChatGPTAccountBindingRequest::currentChatGPTLogin,
         snapshot({subject([](Claim& c) { c.confidence = CodexEvidenceConfidence::medium; })}),
         State::currentLoginNotObserved},
        {"stale", ChatGPTAccountBindingRequest::currentChatGPTLogin,
         snapshot({subject([](Claim& c) { c.observedAt = kNow - FoundationMilliseconds(301'000); })}),
         State::currentLoginNotObserved},
        {"an update event", ChatGPTAccountBindingRequest::currentChatGPTLogin, snapshot({subject([](Claim& c) {
             // The source is the one field changed. `make` turns the active claim of an update
             // event into an unknown state with medium confidence, so the planner no longer sees
             // an active login.
             c.source = CodexAccountSessionEvidenceSource::officialAppServerAccountUpdated;
         })}),
         State::currentLoginNotObserved},
        {"accounts degraded", ChatGPTAccountBindingRequest::currentChatGPTLogin,
         snapshot({subject()}, {}, Capability::switchingUnsupported, Capability::degraded),
         State::currentLoginNotObserved},
    };
    for (const auto& entry : cases) {
        const auto plan = ChatGPTAccountBindingAdmission::plan(entry.request, entry.snapshot);
        // One expected state decides three flags. When the login is recognised, adoption needs
        // confirmation and manual authorization is not required; in the other two states all three
        // flags are reversed.
        const bool recognised = entry.state == State::currentLoginRecognizedAdoptionConfirmationRequired;
        EXPECT_EQ(plan.state, entry.state) << entry.name;
        EXPECT_EQ(plan.mode, entry.request.mode) << entry.name;
        EXPECT_EQ(plan.currentLoginRecognized, recognised) << entry.name;
        EXPECT_EQ(plan.manualAuthorizationRequired, !recognised) << entry.name;
        EXPECT_EQ(plan.adoptionConfirmationRequired, recognised) << entry.name;
        // These two checks do not depend on the row: even a recognised login gives a plan that
        // needs an isolated seat and a further account read, and that executes nothing. The flags
        // are joined in one expression, so a failure shows that one of them is wrong but not
        // which.
        EXPECT_TRUE(plan.isolatedSeatRequired && plan.postBindingAccountReadRequired && plan.liveAdapterDeferred);
        EXPECT_FALSE(plan.existingStateImported || plan.persistentBindingReady ||
                     plan.automaticBackgroundBindingEnabled || plan.automaticQuotaRotationEnabled || plan.willExecute);
    }
    const auto plan =
        ChatGPTAccountBindingAdmission::plan(ChatGPTAccountBindingRequest::currentChatGPTLogin, canonical);
    // The whole text is compared, so a renamed key, another key order, an extra field or a flipped
    // flag fails here.
    EXPECT_EQ(plan.toJson().dump(),
              R"({"mode":"recognize_current_chatgpt_login",)"
              R"("state":"current_login_recognized_adoption_confirmation_required","currentLoginRecognized":true,)"
              R"("manualAuthorizationRequired":false,"adoptionConfirmationRequired":true,"isolatedSeatRequired":true,)"
              R"("postBindingAccountReadRequired":true,"existingStateImported":false,"persistentBindingReady":false,)"
              R"("automaticBackgroundBindingEnabled":false,"automaticQuotaRotationEnabled":false,"willExecute":false,)"
              R"("liveAdapterDeferred":true})");
    // Equality has to take in `willExecute`; otherwise a plan that acts would compare equal to one
    // that does not.
    auto changed = plan;
    changed.willExecute = true;
    EXPECT_NE(changed, plan);
}

TEST(CodexAccountSwitchPlanTests, TheDeferredPlan) {
    // The order of the safety rules is part of the expected text, as are the two false flags that
    // keep the plan from acting.
    EXPECT_EQ(CodexAccountSwitchPlan::deferred().toJson().dump(),
              R"({"capability":"switching_unsupported","officialSurfaceRequired":true,"confirmationRequired":true,)"
              R"("beforeObservationRequired":true,"afterObservationRequired":true,"auditReceiptRequired":true,)"
              R"("rollbackRecoveryRequired":true,"mutationEnabled":false,"willExecute":false,"safetyRules":[)"
              R"("official_surface_only","explicit_user_confirmation","observe_before_and_after",)"
              R"("audit_receipt_required","rollback_recovery_required","no_usage_limit_bypass",)"
              R"("no_cross_account_session_transfer","no_mfa_bypass","no_background_rotation"]})");
    // Raw values match by exact case. An unknown spelling gives an empty result instead of an
    // exception.
    EXPECT_EQ(platform::fromRaw<CodexAccountSafetyRule>("no_mfa_bypass"), CodexAccountSafetyRule::noMFABypass);
    EXPECT_FALSE(platform::fromRaw<CodexAccountSafetyRule>("NO_MFA_BYPASS"));
    const auto all = platform::allCases<CodexAccountSafetyRule>();
    // The count and the two ends agree with the nine strings in the plan above, so a rule added to
    // or dropped from the enumeration shows up here.
    EXPECT_EQ(all.size(), 9u);
    EXPECT_EQ(all.front(), CodexAccountSafetyRule::officialSurfaceOnly);
    EXPECT_EQ(all.back(), CodexAccountSafetyRule::noBackgroundRotation);
}

TEST(CodexAccountSwitchPlanTests, DeferredPlacement) {
    using foundation::DomainID;
    // Task, worker and scopes are the same on each call, so the account capability is the one
    // input that can make two placements differ.
    const auto make = [](Capability capability) {
        return CodexDeferredExecutionPlacement::make(DomainID<foundation::TaskDomain>("task-1"),
                                                     DomainID<foundation::ConversationWorkerDomain>("worker-1"),
                                                     foundation::ProjectContextScopes(), capability);
    };
    const auto readOnly = make(Capability::readOnlyAvailable);
    const auto notObserved = make(Capability::notObserved);
    EXPECT_TRUE(readOnly.placementDeferred && readOnly.preservesTask && readOnly.preservesConversationWorker);
    EXPECT_FALSE(readOnly.replacementWorkerAllowed);
    // Both are optionals and must be empty, since a deferred placement has chosen nothing yet. The
    // JSON checks below expect their keys to be left out, not written as null.
    EXPECT_FALSE(readOnly.seat || readOnly.placement);
    ASSERT_EQ(readOnly.requirement.capabilities.size(), 1u);
    EXPECT_EQ(readOnly.requirement.capabilities[0].rawValue(), "codex.official-account-session");
    EXPECT_EQ(readOnly.integrationID.rawValue(), "official.codex.host");
    EXPECT_NE(readOnly, notObserved);
    // Correcting this single field makes the two placements equal, so the capability passed to
    // `make` influences no other compared field.
    auto same = notObserved;
    same.accountCapability = Capability::readOnlyAvailable;
    EXPECT_EQ(same, readOnly);
    // Two separate calls with equal arguments must agree, which rules out a generated identifier
    // or a time stamp among the compared fields.
    EXPECT_EQ(make(Capability::readOnlyAvailable), readOnly);
    const auto json = readOnly.toJson();
    EXPECT_FALSE(json.contains("seat"));
    EXPECT_FALSE(json.contains("placement"));
    EXPECT_EQ(json["accountCapability"], "read_only_available");
    EXPECT_EQ(json["requirement"]["capabilities"], nlohmann::json::array({"codex.official-account-session"}));
}

} // namespace
} // namespace tessory::codexintegration
