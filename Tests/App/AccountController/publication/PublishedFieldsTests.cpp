// The rules publication recomputes the derived fields by: each over a small
// table of controller values, then all of them together over one set of field
// groups.

#include "AccountController/publication/PublishedFields.hpp"

#include "AccountController/core/ControllerFields.hpp"
#include "App/AccountController/publication/PublicationTestSupport.hpp"
#include "App/CodexAccounts/CodexAccountsTestSupport.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tessory::testing {
namespace {

using namespace publication;
using app::SeatSet;
using Mode = app::ZudoRerazRecovery430::Mode;
using Stage = app::ZudoRerazRecovery430::Stage;
using UpdateStage = app::ZudoRerazAuthorizationUpdate::Stage;

template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    return std::string(info.param.name);
}

// ---- membership observations ----

struct MembershipCase {
    const char* name;
    bool enabled;
    bool seatSaved;
    bool matches;
    bool kept;
};

class MembershipPruning : public ::testing::TestWithParam<MembershipCase> {};

TEST_P(MembershipPruning, KeepsOnlyObservationsOfSavedMatchingSeatsWhileEnabled) {
    const auto& param = GetParam();
    const app::ZudoRerazAccount saved = account("a");
    app::SavedAccounts accounts;
    if (param.seatSaved) accounts[saved.seatID()] = saved;
    std::map<app::SeatID, app::MembershipObservation> observations{{saved.seatID(), {}}};
    app::pruneMembershipObservations(observations, param.enabled, accounts,
                                     [&](const app::ZudoRerazAccount&) { return param.matches; });
    EXPECT_EQ(observations.contains(saved.seatID()), param.kept);
}

INSTANTIATE_TEST_SUITE_P(Cases, MembershipPruning,
                         ::testing::Values(MembershipCase{"kept", true, true, true, true},
                                           MembershipCase{"featureOff", false, true, true, false},
                                           MembershipCase{"seatRemoved", true, false, true, false},
                                           MembershipCase{"noLongerMatching", true, true, false, false}),
                         caseName<MembershipCase>);

// ---- binding-read health ----

TEST(BindingReadHealth, StaleSubjectsGoWithTheirRetryDeadlinesAndFailureWinsOverHealth) {
    const app::BindingReadSubject current{"primary", 1, std::nullopt, "current"};
    const app::BindingReadSubject stale{"primary", 1, std::nullopt, "stale"};
    app::BindingReadHealthFields health;
    health.connectionFailureSubjects = {{"both", current}, {"failedStale", stale}, {"failed", current}};
    health.healthyBindingSubjects = {{"both", current}, {"healthyStale", stale}, {"healthy", current}};
    const platform::WallTime deadline{std::chrono::seconds(5)};
    std::map<app::SeatID, platform::WallTime> retries{
        {"failed", deadline}, {"failedStale", deadline}, {"healthy", deadline}};

    app::pruneBindingReadHealth(health, retries, [](const app::BindingReadSubject& subject, const app::SeatID&) {
        return subject.credentialWitness == "current";
    });

    EXPECT_EQ(retries, (std::map<app::SeatID, platform::WallTime>{{"failed", deadline}}));
    const app::BindingHealthSeats seats = app::bindingHealthSeats(health);
    EXPECT_EQ(seats.connectionFailed, (SeatSet{"both", "failed"}));
    EXPECT_EQ(seats.healthy, (SeatSet{"healthy"}));
}

// ---- rebind recovery seats ----

struct RebindCase {
    const char* name;
    Mode mode;
    Stage stage;
    bool nondurable;
    std::optional<bool> poolRemovalRequested;
    bool included;
};

class RebindRecoverySeats : public ::testing::TestWithParam<RebindCase> {};

TEST_P(RebindRecoverySeats, ListsCandidatesOfUnsettledRebindCommits) {
    const auto& param = GetParam();
    app::ZudoRerazPendingImport record = pendingImport(uuid(1), "candidate");
    record.recovery430 = recovery(param.mode, param.stage);
    record.poolRemovalRequested = param.poolRemovalRequested;
    std::set<platform::Uuid> nondurable;
    if (param.nondurable) nondurable.insert(record.id);
    const SeatSet seats = app::rebindRecoverySeatIDs({{record.id, record}}, nondurable);
    EXPECT_EQ(seats.contains(record.candidate.seatID()), param.included);
    EXPECT_LE(seats.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RebindRecoverySeats,
    ::testing::Values(
        RebindCase{"targetedIntent", Mode::targetedOAuthRebind, Stage::commitIntent, false, std::nullopt, true},
        RebindCase{"localUnknown", Mode::localOAuthRebind, Stage::commitUnknown, false, std::nullopt, true},
        RebindCase{"ownedIntent", Mode::localOAuthOwnedRebind, Stage::commitIntent, false, false, true},
        RebindCase{"committedInMemory", Mode::localOAuthRebind, Stage::committed, true, std::nullopt, true},
        RebindCase{"committedDurable", Mode::localOAuthRebind, Stage::committed, false, std::nullopt, false},
        RebindCase{"verified", Mode::targetedOAuthRebind, Stage::verified, true, std::nullopt, false},
        RebindCase{"poolRemovalRequested", Mode::targetedOAuthRebind, Stage::commitIntent, false, true, false},
        RebindCase{"refreshMode", Mode::refresh, Stage::commitIntent, false, std::nullopt, false}),
    caseName<RebindCase>);

TEST(RebindRecoverySeats, AnImportWithoutARecoveryRecordGivesNoSeat) {
    const auto record = pendingImport(uuid(1));
    EXPECT_TRUE(app::rebindRecoverySeatIDs({{record.id, record}}, {record.id}).empty());
}

// ---- refreshes and suggestions ----

app::CardRefreshIntent intent(const app::SeatID& seatID) { return {seatID, 0, std::nullopt, "primary"}; }

TEST(RefreshSeats, TheRunningRefreshShowsOnlyWhileItsSeatIsSaved) {
    const app::SavedAccounts accounts{{"a", account("a")}};
    EXPECT_EQ(app::refreshingSeatIDs(std::string("a"), accounts), (SeatSet{"a"}));
    EXPECT_EQ(app::refreshingSeatIDs(std::string("removed"), accounts), SeatSet{});
    EXPECT_EQ(app::refreshingSeatIDs(std::nullopt, accounts), SeatSet{});

    // Queued requests are listed as they are, saved or not.
    EXPECT_EQ(app::queuedRefreshSeatIDs({intent("a"), intent("removed"), intent("a")}), (SeatSet{"a", "removed"}));
    EXPECT_EQ(app::keepingSavedSeats({"a", "removed"}, accounts), (SeatSet{"a"}));
}

// ---- authorization update continuations ----

struct ContinuationCase {
    const char* name;
    UpdateStage stage;
    bool cancelled;
    bool settled;
    bool included;
};

class AuthorizationContinuations : public ::testing::TestWithParam<ContinuationCase> {};

TEST_P(AuthorizationContinuations, ListTheOldSeatsOfUnsettledUpdates) {
    const auto& param = GetParam();
    app::ZudoRerazPendingImport record = pendingImport(uuid(1), "new");
    record.authorizationUpdate = update(param.stage, "old");
    record.cancelled = param.cancelled;
    const SeatSet seats = app::authorizationUpdateContinuationSeats(
        {{record.id, record}}, [&](const app::ZudoRerazPendingImport&) { return param.settled; });
    EXPECT_EQ(seats, param.included ? SeatSet{account("old").seatID()} : SeatSet{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AuthorizationContinuations,
    ::testing::Values(ContinuationCase{"intent", UpdateStage::commitIntent, false, false, true},
                      ContinuationCase{"unknown", UpdateStage::commitUnknown, false, false, true},
                      ContinuationCase{"intentProvenSettled", UpdateStage::commitIntent, false, true, false},
                      ContinuationCase{"committedThenCancelled", UpdateStage::committed, true, false, true},
                      ContinuationCase{"committedCancelledSettled", UpdateStage::committed, true, true, false},
                      ContinuationCase{"committed", UpdateStage::committed, false, false, false},
                      ContinuationCase{"prepared", UpdateStage::prepared, true, false, false},
                      ContinuationCase{"aborted", UpdateStage::aborted, true, false, false}),
    caseName<ContinuationCase>);

// ---- the ledger's counts and lines ----

struct OpenCase {
    const char* name;
    std::optional<Stage> stage;
    bool nondurable;
    bool open;
};

class OpenImports : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenImports, AreThoseNotDurablyCommittedOrActive) {
    const auto& param = GetParam();
    app::ZudoRerazPendingImport record = pendingImport(uuid(1));
    if (param.stage) record.recovery430 = recovery(Mode::refresh, *param.stage);
    std::set<platform::Uuid> nondurable;
    if (param.nondurable) nondurable.insert(record.id);
    EXPECT_EQ(app::importIsOpen(record, nondurable), param.open);
    EXPECT_EQ(app::pendingImportCount({{record.id, record}}, nondurable), param.open ? 1 : 0);
    const auto lines = app::pendingImportStatuses({{record.id, record}}, nondurable,
                                                  [](const app::ZudoRerazPendingImport&) { return "状态"; });
    EXPECT_EQ(lines.size(), param.open ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenImports,
                         ::testing::Values(OpenCase{"noRecovery", std::nullopt, false, true},
                                           OpenCase{"committed", Stage::committed, false, false},
                                           OpenCase{"active", Stage::active, false, false},
                                           OpenCase{"committedInMemory", Stage::committed, true, true},
                                           OpenCase{"activeInMemory", Stage::active, true, true},
                                           OpenCase{"commitIntent", Stage::commitIntent, false, true},
                                           OpenCase{"revoked", Stage::revoked, false, true}),
                         caseName<OpenCase>);

TEST(ImportStatusLines, AreNumberedByPositionAmongAllImportsInIdentifierOrder) {
    // Inserted out of order; the second in identifier order is durable and committed.
    app::PendingImports imports;
    for (const auto& [first, name] : {std::pair{0xB0, "second"}, {0x0A, "first"}, {0xC1, "third"}}) {
        app::ZudoRerazPendingImport record = pendingImport(uuid(static_cast<std::uint8_t>(first)), name);
        imports.emplace(record.id, record);
    }
    imports.at(uuid(0xB0)).recovery430 = recovery(Mode::refresh, Stage::committed);

    const auto lines = app::pendingImportStatuses(
        imports, {}, [](const app::ZudoRerazPendingImport& record) { return record.candidate.accountID; });
    EXPECT_EQ(lines, (std::vector<std::string>{"恢复项 1 · acct-first", "恢复项 3 · acct-third"}));
    EXPECT_EQ(app::pendingImportCount(imports, {}), 2);
}

struct RetryCase {
    const char* name;
    bool recoverable;
    bool hasRecovery;
    bool nondurable;
    bool erased;
    bool counted;
};

class ImportRetryCount : public ::testing::TestWithParam<RetryCase> {};

TEST_P(ImportRetryCount, CountsRecoverableImportsAndUnsavedRecoveryRecords) {
    const auto& param = GetParam();
    app::ImportLedgerFields ledger;
    app::ZudoRerazPendingImport record = pendingImport(uuid(1));
    if (param.hasRecovery) record.recovery430 = recovery(Mode::refresh, Stage::responseReceived);
    ledger.pendingImports.emplace(record.id, record);
    if (param.nondurable) ledger.nondurableImports.insert(record.id);
    if (param.erased) ledger.erasedImportIDs.insert(record.id);
    EXPECT_EQ(app::pendingImportRetryCount(ledger, [&](const auto&) { return param.recoverable; }),
              param.counted ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ImportRetryCount,
                         ::testing::Values(RetryCase{"recoverable", true, false, false, false, true},
                                           RetryCase{"recoverableAndErased", true, true, true, true, true},
                                           RetryCase{"recoveryInMemory", false, true, true, false, true},
                                           RetryCase{"recoveryInMemoryErased", false, true, true, true, false},
                                           RetryCase{"recoverySaved", false, true, false, false, false},
                                           RetryCase{"inMemoryWithoutRecovery", false, false, true, false, false}),
                         caseName<RetryCase>);

// ---- the desktop confirmation ----

struct ConfirmationCase {
    const char* name;
    std::string source;
    double confirmedOffset;
    double expiresOffset;
    bool restored;
    bool seatSaved;
    bool valid;
};

class DesktopConfirmationValidity : public ::testing::TestWithParam<ConfirmationCase> {};

TEST_P(DesktopConfirmationValidity, HoldsForAUserConfirmationInItsTimeForASavedSeat) {
    const auto& param = GetParam();
    const platform::SwiftDate now{800'000'000};
    const app::ZudoRerazDesktopConfirmation confirmation{"seat",
                                                         {now.secondsSinceReferenceDate + param.confirmedOffset},
                                                         {now.secondsSinceReferenceDate + param.expiresOffset},
                                                         param.source};
    app::SavedAccounts accounts;
    if (param.seatSaved) accounts["seat"] = account("a");
    EXPECT_EQ(app::desktopConfirmationIsValid(confirmation, now, param.restored, accounts), param.valid);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopConfirmationValidity,
    ::testing::Values(ConfirmationCase{"valid", "user-confirmed", -10, 10, true, true, true},
                      ConfirmationCase{"confirmedNow", "user-confirmed", 0, 10, true, true, true},
                      ConfirmationCase{"confirmedLater", "user-confirmed", 1, 10, true, true, false},
                      ConfirmationCase{"expiresNow", "user-confirmed", -10, 0, true, true, false},
                      ConfirmationCase{"expired", "user-confirmed", -10, -1, true, true, false},
                      ConfirmationCase{"otherSource", "inferred", -10, 10, true, true, false},
                      ConfirmationCase{"unknownSeatBeforeRestoration", "user-confirmed", -10, 10, false, false, true},
                      ConfirmationCase{"unknownSeatAfterRestoration", "user-confirmed", -10, 10, true, false, false}),
    caseName<ConfirmationCase>);

// ---- accounts ----

TEST(PublishedAccounts, CardsFollowSeatOrderAndSeatsWithoutFactsAreLeftOut) {
    const app::SavedAccounts accounts{{"c", account("c", uuid(3))}, {"a", account("a")}, {"b", account("b", uuid(2))}};
    std::map<app::SeatID, boundary::CodexAccountFacts> facts;
    for (const char* seat : {"c", "a", "gone"}) facts[seat].id = seat;
    const auto cards = app::publishedAccounts(accounts, facts);
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0].id, "a");
    EXPECT_EQ(cards[1].id, "c");

    EXPECT_EQ(app::savedBindingIDs(accounts), (std::map<app::SeatID, platform::Uuid>{{"b", uuid(2)}, {"c", uuid(3)}}));
}

// ---- all together ----

app::PublicationJudgements judgements() {
    return {
        .bindingReadSubjectIsCurrent = [](const auto& subject, const auto&) { return subject.epoch == 1; },
        .hasMatchingMembershipObservation = [](const auto&) { return true; },
        .updateSettlementIsProven = [](const auto&) { return false; },
        .canRecoverImport = [](const auto&) { return false; },
        .importStatusText = [](const auto&) { return std::string("状态"); },
    };
}

TEST(RecomputePublishedFields, DerivesEveryFieldAndLeavesTheOperationsFieldsAlone) {
    app::ControllerFields fields;
    const app::ZudoRerazAccount a = account("a", uuid(1));
    const app::ZudoRerazAccount b = account("b");
    fields.saved.accounts = {{a.seatID(), a}, {b.seatID(), b}};
    fields.saved.facts[a.seatID()].id = a.seatID();
    fields.saved.membershipObservations[a.seatID()] = {};
    fields.bindingHealth.connectionFailureSubjects[a.seatID()] = {"primary", 1, std::nullopt, ""};
    fields.bindingHealth.healthyBindingSubjects[b.seatID()] = {"primary", 2, std::nullopt, ""};
    fields.operations.refreshActiveSeatID = "removed";
    fields.scheduledReads.pendingCardRefreshes = {intent(b.seatID())};
    app::ZudoRerazPendingImport record = pendingImport(uuid(5));
    record.authorizationUpdate = update(UpdateStage::commitIntent, "a");
    fields.ledger.pendingImports.emplace(record.id, record);
    fields.desktop.desktopConfirmation =
        app::ZudoRerazDesktopConfirmation{"unknown", {1}, {900'000'000}, "user-confirmed"};
    auto& state = fields.publication.state;
    state.phase = app::ZudoRerazSurfaceState::Phase::refreshing;
    state.notice = "正在刷新";
    state.rebindSuggestedSeatIDs = {b.seatID(), "removed"};

    // Before restoration a confirmation of a seat not yet known counts.
    auto validated = app::recomputePublishedFields(app::PublishedFieldGroups::of(fields), judgements(), {800'000'000});
    EXPECT_EQ(validated, fields.desktop.desktopConfirmation);
    fields.saved.restored = true;
    validated = app::recomputePublishedFields(app::PublishedFieldGroups::of(fields), judgements(), {800'000'000});
    EXPECT_EQ(validated, std::nullopt);

    EXPECT_TRUE(fields.saved.membershipObservations.empty()) << "the feature is off";
    EXPECT_EQ(state.connectionFailedSeatIDs, SeatSet{a.seatID()});
    EXPECT_EQ(state.healthyBindingSeatIDs, SeatSet{});
    EXPECT_TRUE(fields.bindingHealth.healthyBindingSubjects.empty());
    EXPECT_EQ(state.refreshingSeatIDs, SeatSet{});
    EXPECT_EQ(state.queuedRefreshSeatIDs, SeatSet{b.seatID()});
    EXPECT_EQ(state.rebindSuggestedSeatIDs, SeatSet{b.seatID()});
    EXPECT_EQ(state.authorizationUpdateContinuationSeats, SeatSet{a.seatID()});
    EXPECT_EQ(state.pendingImportCount, 1);
    EXPECT_EQ(state.pendingImportRetryCount, 0);
    EXPECT_EQ(state.pendingImportStatuses, std::vector<std::string>{"恢复项 1 · 状态"});
    EXPECT_EQ(state.savedBindingIDs, (std::map<app::SeatID, platform::Uuid>{{a.seatID(), uuid(1)}}));
    ASSERT_EQ(state.accounts.size(), 1u);
    EXPECT_EQ(state.accounts[0].id, a.seatID());
    // What the operations wrote is published as they left it; the stored
    // confirmation is the caller's to clear.
    EXPECT_EQ(state.phase, app::ZudoRerazSurfaceState::Phase::refreshing);
    EXPECT_EQ(state.notice, "正在刷新");
    EXPECT_TRUE(fields.desktop.desktopConfirmation);
}

} // namespace
} // namespace tessory::testing
