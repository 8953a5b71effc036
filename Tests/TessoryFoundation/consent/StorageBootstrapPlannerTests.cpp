// Consent records as the planner reads them, the planner's table of intents
// against conditions and consent, the confirmation plans it asks for, and
// the panel's projection of a plan.

#include "TessoryFoundation/consent/ConsentTestSupport.hpp"

#include "TessoryFoundation/consent/StorageBootstrapProjection.hpp"

#include <gtest/gtest.h>

namespace tessory::foundation {
namespace {

using namespace testing;
using StorageBootstrapPlannerState = StorageBootstrapState;
using Condition = StorageObservedCondition;
using Intent = StorageBootstrapIntent;
using Action = StorageBootstrapAction;
using Scope = StoragePermissionScope;
using BootstrapError = StorageBootstrapError;

TEST(StorageConsentRecordTests, ScopesOwnershipAndTimes) {
    const auto request = [](StorageConsentPurpose purpose, std::vector<Scope> scopes, double issued = 10,
                            std::optional<double> expires = std::nullopt) {
        std::optional<FoundationDate> expiry;
        if (expires) expiry = millis(*expires);
        return StorageConsentRequest(DomainID<ConsentRequestDomain>("req-1"), appRoot(), purpose, std::move(scopes),
                                     FoundationComponent::foundation, millis(issued), expiry);
    };
    const auto accepted =
        request(StorageConsentPurpose::writeRecords, {Scope::recordWrite, Scope::recordRead, Scope::recordWrite});
    EXPECT_EQ(accepted.scopes(), (std::vector<Scope>{Scope::recordRead, Scope::recordWrite}));
    EXPECT_EQ(accepted.idempotencyKey().rawValue(),
              "storage-consent:req-1:root-1:write_records:foundation:1:0:record_read.record_write");
    EXPECT_EQ(request(StorageConsentPurpose::configureRoot, {Scope::ownershipChange}).scopes(),
              std::vector<Scope>{Scope::ownershipChange});
    EXPECT_EQ(StorageConsentPolicy::minimumScopes(StorageConsentPurpose::migrateRecords),
              (std::vector<Scope>{Scope::migrationWrite, Scope::recordRead}));

    const struct {
        StorageConsentPurpose purpose;
        std::vector<Scope> scopes;
        std::optional<double> expires;
        BootstrapError::Case expected;
    } refused[] = {
        {StorageConsentPurpose::writeRecords,
         {Scope::recordRead, Scope::recordWrite, Scope::healthRead},
         {},
         BootstrapError::Case::nonMinimalScope},
        {StorageConsentPurpose::writeRecords, {Scope::recordWrite}, {}, BootstrapError::Case::nonMinimalScope},
        {StorageConsentPurpose::writeRecords, {}, {}, BootstrapError::Case::nonMinimalScope},
        {StorageConsentPurpose::configureRoot, {Scope::recordWrite}, {}, BootstrapError::Case::nonMinimalScope},
        {StorageConsentPurpose::readHealth, {Scope::healthRead}, 10, BootstrapError::Case::invalidTime},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(errorOf<BootstrapError>([&] { request(c.purpose, c.scopes, 10, c.expires); }),
                  BootstrapError(c.expected));
    }

    EXPECT_EQ(errorOf<BootstrapError>([] {
                  StorageRootReference(kConsentRoot, StorageRootOwnership::userSelected, DomainID<ProjectDomain>("p"));
              }),
              BootstrapError(BootstrapError::Case::invalidOwnership));
    EXPECT_EQ(errorOf<BootstrapError>(
                  [] { StorageRootReference(kConsentRoot, StorageRootOwnership::projectScoped, std::nullopt); }),
              BootstrapError(BootstrapError::Case::invalidOwnership));
    EXPECT_ANY_THROW(decodeJson<StorageRootReference>(
        JsonValueReader(nlohmann::json{{"id", "root-1"}, {"ownership", "project_scoped"}})));

    // A request without expiry has no "expiresAt"; scopes in any order decode sorted.
    auto json = encodeJson(accepted);
    EXPECT_FALSE(json.contains("expiresAt"));
    json["scopes"] = nlohmann::json{"record_write", "record_read", "record_write"};
    EXPECT_EQ(decodeJson<StorageConsentRequest>(JsonValueReader(json)), accepted);
}

TEST(StorageConsentRecordTests, ReceiptTimesAndKeys) {
    const auto request = consentRequest("req-1", 10, StorageConsentPurpose::writeRecords, 50);
    EXPECT_EQ(errorOf<BootstrapError>([&] { consentReceipt("r", request, StorageConsentState::granted, 9); }),
              BootstrapError(BootstrapError::Case::invalidConsentTransition));
    EXPECT_NO_THROW(consentReceipt("r", request, StorageConsentState::granted, 10));
    EXPECT_ANY_THROW(consentReceipt("r", request, StorageConsentState::expired, 49));
    EXPECT_NO_THROW(consentReceipt("r", request, StorageConsentState::expired, 50));
    EXPECT_ANY_THROW(consentReceipt("r", consentRequest("req-2", 10), StorageConsentState::expired, 1e9));
    EXPECT_ANY_THROW(consentReceipt("r", request, StorageConsentState::requested, 20));
    EXPECT_EQ(consentReceipt("r-1", request, StorageConsentState::granted, 20).idempotencyKey(),
              consentReceipt("r-2", request, StorageConsentState::granted, 30).idempotencyKey());

    auto json = encodeJson(consentReceipt("r-1", request, StorageConsentState::granted, 20));
    json["state"] = "denied";
    EXPECT_EQ(errorOf<BootstrapError>([&] { decodeJson<StorageConsentReceipt>(JsonValueReader(json)); }),
              BootstrapError(BootstrapError::Case::conflictingReceipt));
    json["state"] = "requested";
    EXPECT_EQ(errorOf<BootstrapError>([&] { decodeJson<StorageConsentReceipt>(JsonValueReader(json)); }),
              BootstrapError(BootstrapError::Case::invalidConsentTransition));
}

StorageConfirmationPlan plan(StorageConfirmationAction action, std::optional<StorageRootOwnership> target,
                             const std::string& requestID = "req-1") {
    return StorageConfirmationPlan(action, appRoot(), DomainID<ConsentRequestDomain>(requestID), target);
}

TEST(StorageConfirmationPlanTests, KeysTargetsAndCoding) {
    const auto create = plan(StorageConfirmationAction::createRoot, StorageRootOwnership::userSelected);
    EXPECT_EQ(create.idempotencyKey().rawValue(), "storage-confirmation:root-1:req-1:create_root:user_selected");
    EXPECT_TRUE(create.requiresExplicitConfirmation());
    EXPECT_EQ(plan(StorageConfirmationAction::reset, std::nullopt).idempotencyKey().rawValue(),
              "storage-confirmation:root-1:req-1:reset:unchanged");
    EXPECT_EQ(errorOf<BootstrapError>([] { plan(StorageConfirmationAction::reset, StorageRootOwnership::appManaged); }),
              BootstrapError(BootstrapError::Case::invalidOwnership));
    EXPECT_EQ(errorOf<BootstrapError>([] { plan(StorageConfirmationAction::createRoot, std::nullopt); }),
              BootstrapError(BootstrapError::Case::invalidOwnership));

    EXPECT_EQ(
        canonicalText(encodeJson(create)),
        R"({"action":"create_root","consentRequestID":"req-1","idempotencyKey":"storage-confirmation:root-1:req-1:create_root:user_selected","requiresExplicitConfirmation":true,"rootReferenceID":"root-1","targetOwnership":"user_selected"})");
    EXPECT_EQ(decodeJson<StorageConfirmationPlan>(JsonValueReader(encodeJson(create))), create);
    EXPECT_FALSE(encodeJson(plan(StorageConfirmationAction::migrate, std::nullopt)).contains("targetOwnership"));
}

struct PlannerCase {
    const char* name;
    StorageBootstrapFacts facts;
    Intent intent;
    StorageBootstrapPlan expected;
};

StorageBootstrapFacts facts(Condition condition, std::optional<StorageConsentPurpose> purpose = std::nullopt,
                            std::optional<StorageConsentState> state = std::nullopt,
                            StorageRootReference requestRoot = appRoot()) {
    std::optional<StorageConsentRequest> request;
    if (purpose) request = consentRequest("req-1", 10, *purpose, std::nullopt, requestRoot);
    return {appRoot(), condition, request, state};
}

StorageBootstrapPlan plan(StorageBootstrapPlannerState state, Action action) { return {state, {std::move(action)}}; }
Action none() { return {Action::None{}}; }
Action ask(StorageConsentPurpose purpose) {
    return {Action::RequestConsent{purpose, StorageConsentPolicy::minimumScopes(purpose)}};
}
Action confirm(StorageConfirmationAction action, std::optional<StorageRootOwnership> target = std::nullopt) {
    return {Action::ConfirmationRequired{plan(action, target)}};
}

TEST(StorageBootstrapPlannerTests, PlansEveryIntentAgainstConditionAndConsent) {
    using P = StorageConsentPurpose;
    const auto granted = StorageConsentState::granted;
    const auto user = StorageRootOwnership::userSelected;
    const PlannerCase cases[] = {
        {"health without root",
         {std::nullopt, Condition::healthy, {}, {}},
         Intent::health(),
         plan(StorageBootstrapPlannerState::unconfigured, none())},
        {"health healthy", facts(Condition::healthy), Intent::health(), plan(StorageBootstrapPlannerState::ready, {Action::ReadHealth{}})},
        {"health not observed", facts(Condition::notObserved), Intent::health(),
         plan(StorageBootstrapPlannerState::unavailable, {Action::ReadHealth{}})},
        {"health migration", facts(Condition::migrationRequired), Intent::health(),
         plan(StorageBootstrapPlannerState::migrationRequired, {Action::ReadHealth{}})},
        {"configure without root",
         {std::nullopt, Condition::notObserved, {}, {}},
         Intent::configure(user),
         plan(StorageBootstrapPlannerState::needsConsent, ask(P::configureRoot))},
        {"write without root",
         {std::nullopt, Condition::healthy, {}, {}},
         Intent::write(),
         plan(StorageBootstrapPlannerState::blocked, none())},
        {"unavailable", facts(Condition::unavailable, P::writeRecords, granted), Intent::write(),
         plan(StorageBootstrapPlannerState::unavailable, none())},
        {"future", facts(Condition::futureUnsupported, P::migrateRecords, granted), Intent::migrate(),
         plan(StorageBootstrapPlannerState::futureUnsupported, none())},
        {"configure granted", facts(Condition::healthy, P::configureRoot, granted), Intent::configure(user),
         plan(StorageBootstrapPlannerState::needsConsent, confirm(StorageConfirmationAction::createRoot, user))},
        {"change owner granted", facts(Condition::recoveryRequired, P::changeOwnership, granted),
         Intent::changeOwnership(user),
         plan(StorageBootstrapPlannerState::needsConsent, confirm(StorageConfirmationAction::changeOwnership, user))},
        {"reset granted", facts(Condition::migrationRequired, P::resetStorage, granted), Intent::reset(),
         plan(StorageBootstrapPlannerState::needsConsent, confirm(StorageConfirmationAction::reset))},
        {"write with configure grant", facts(Condition::healthy, P::configureRoot, granted), Intent::write(),
         plan(StorageBootstrapPlannerState::needsConsent, ask(P::writeRecords))},
        {"grant of another ownership",
         facts(Condition::healthy, P::writeRecords, granted, StorageRootReference(kConsentRoot, user, std::nullopt)),
         Intent::write(), plan(StorageBootstrapPlannerState::needsConsent, ask(P::writeRecords))},
        {"write requested", facts(Condition::healthy, P::writeRecords, StorageConsentState::requested), Intent::write(),
         plan(StorageBootstrapPlannerState::needsConsent, ask(P::writeRecords))},
        {"write state unknown", facts(Condition::healthy, P::writeRecords), Intent::write(),
         plan(StorageBootstrapPlannerState::needsConsent, ask(P::writeRecords))},
        {"write granted", facts(Condition::healthy, P::writeRecords, granted), Intent::write(),
         plan(StorageBootstrapPlannerState::ready, {Action::AllowWrite{}})},
        {"write while migration", facts(Condition::migrationRequired, P::writeRecords, granted), Intent::write(),
         plan(StorageBootstrapPlannerState::migrationRequired, none())},
        {"write while recovery", facts(Condition::recoveryRequired, P::writeRecords, granted), Intent::write(),
         plan(StorageBootstrapPlannerState::recoveryRequired, none())},
        {"migrate healthy", facts(Condition::healthy, P::migrateRecords, granted), Intent::migrate(),
         plan(StorageBootstrapPlannerState::ready, none())},
        {"migrate", facts(Condition::migrationRequired, P::migrateRecords, granted), Intent::migrate(),
         plan(StorageBootstrapPlannerState::migrationRequired, confirm(StorageConfirmationAction::migrate))},
        {"recover", facts(Condition::recoveryRequired, P::recoverBackup, granted), Intent::recover(),
         plan(StorageBootstrapPlannerState::recoveryRequired, confirm(StorageConfirmationAction::recoverBackup))},
        {"recover while migration", facts(Condition::migrationRequired, P::recoverBackup, granted), Intent::recover(),
         plan(StorageBootstrapPlannerState::migrationRequired, none())},
        {"denied", facts(Condition::healthy, P::writeRecords, StorageConsentState::denied), Intent::write(),
         plan(StorageBootstrapPlannerState::blocked, none())},
        {"revoked", facts(Condition::healthy, P::writeRecords, StorageConsentState::revoked), Intent::write(),
         plan(StorageBootstrapPlannerState::blocked, none())},
        {"expired", facts(Condition::migrationRequired, P::migrateRecords, StorageConsentState::expired),
         Intent::migrate(), plan(StorageBootstrapPlannerState::blocked, none())},
    };
    const StorageBootstrapPlanner planner;
    for (const auto& c : cases) {
        EXPECT_EQ(planner.plan(c.facts, c.intent), c.expected) << c.name;
    }
    EXPECT_EQ(plan(StorageConfirmationAction::migrate, std::nullopt).idempotencyKey().rawValue(),
              "storage-confirmation:root-1:req-1:migrate:unchanged");
}

TEST(StorageBootstrapPlannerTests, ConditionOfALoadDecision) {
    EXPECT_EQ(storageObservedCondition(PersistenceLoadDecision::requiresMigration(0, 1)), Condition::migrationRequired);
    EXPECT_EQ(storageObservedCondition(PersistenceLoadDecision::futureUnsupported(2, 1)), Condition::futureUnsupported);
    EXPECT_EQ(storageObservedCondition(PersistenceLoadDecision::supported()), Condition::healthy);
    EXPECT_EQ(storageObservedCondition(PersistenceLoadDecision::recoveryRequired()), Condition::recoveryRequired);
}

TEST(StorageBootstrapProjectionTests, TextsAndPendingConfirmation) {
    const StorageBootstrapPlanner planner;
    const auto asking = StorageBootstrapProjection(planner.plan({std::nullopt, Condition::notObserved, {}, {}},
                                                                Intent::configure(StorageRootOwnership::userSelected)));
    EXPECT_EQ(asking, StorageBootstrapProjection(StorageBootstrapPlannerState::needsConsent, "需确认", "需要明确授权后才能继续", false));
    const auto confirming = StorageBootstrapProjection(
        planner.plan(facts(Condition::healthy, StorageConsentPurpose::configureRoot, StorageConsentState::granted),
                     Intent::configure(StorageRootOwnership::userSelected)));
    EXPECT_TRUE(confirming.requiresConfirmation);
    const auto blocked = StorageBootstrapProjection(planner.plan(
        facts(Condition::healthy, StorageConsentPurpose::writeRecords, StorageConsentState::denied), Intent::write()));
    EXPECT_EQ(blocked, StorageBootstrapProjection(StorageBootstrapPlannerState::blocked, "已阻止", "当前授权不允许此操作", false));

    const auto json = encodeJson(blocked);
    EXPECT_EQ(json["state"], "blocked");
    EXPECT_EQ(decodeJson<StorageBootstrapProjection>(JsonValueReader(json)), blocked);
}

} // namespace
} // namespace tessory::foundation
