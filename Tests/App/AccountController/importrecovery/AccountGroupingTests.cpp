// The grouping rules shared by recovery and owned refreshes: which accounts a
// record names, when two snapshots stand for one grant, and the digests that
// pin records and record sets across a multi-step operation.

#include "AccountController/importrecovery/AccountGrouping.hpp"

#include "App/CodexAccounts/ledger/LedgerTestSupport.hpp"

#include <gtest/gtest.h>

namespace tessory::testing {
namespace {

using namespace ledger;
using app::ownedAlias;

ZudoRerazAccount bare(std::string refreshToken) {
    ZudoRerazAccount account;
    account.accountID = "acct";
    account.userID = "user";
    account.refreshToken = std::move(refreshToken);
    return account;
}

struct AliasCase {
    const char* name;
    std::optional<platform::Uuid> aQueue, aOwnership, bQueue, bOwnership;
    std::string aRefresh, bRefresh;
    bool alias;
};

TEST(AccountGroupingTests, OwnedAliasNeedsASharedBindingOrRefreshTokenWhateverTheIdentifiers) {
    const auto one = uuid(1), two = uuid(2);
    const AliasCase cases[] = {
        {"same queue binding", one, {}, one, {}, "r1", "r2", true},
        {"a's ownership is b's queue", {}, one, one, {}, "r1", "r2", true},
        {"b's ownership is a's queue", one, {}, {}, one, "r1", "r2", true},
        {"same ownership binding", {}, one, {}, one, "r1", "r2", true},
        {"same refresh token only", {}, {}, {}, {}, "r1", "r1", true},
        {"different everything", one, {}, two, {}, "r1", "r2", false},
        {"both queue bindings absent", {}, {}, {}, {}, "r1", "r2", false},
        {"absent ownership does not equal absent queue", {}, {}, {}, two, "r1", "r2", false},
        {"refresh tokens differ in case", {}, {}, {}, {}, "rt", "RT", false},
    };
    for (const auto& test : cases) {
        auto a = bare(test.aRefresh), b = bare(test.bRefresh);
        a.queueBindingID = test.aQueue;
        a.desktopOwnershipBindingID = test.aOwnership;
        b.queueBindingID = test.bQueue;
        b.desktopOwnershipBindingID = test.bOwnership;
        EXPECT_EQ(ownedAlias(a, b), test.alias) << test.name;
        EXPECT_EQ(ownedAlias(b, a), test.alias) << test.name << " (reversed)";
    }
}

std::vector<std::string> refreshTokens(const std::vector<ZudoRerazAccount>& accounts) {
    std::vector<std::string> tokens;
    for (const auto& account : accounts) tokens.push_back(account.refreshToken);
    return tokens;
}

TEST(AccountGroupingTests, GroupsListEveryNamedAccountInOrderKeepingDuplicates) {
    ZudoRerazPendingImport record;
    record.candidate = bare("candidate");
    record.received = bare("received");
    app::ZudoRerazAuthorizationUpdate update;
    update.old = bare("old");
    update.expectedCurrent = bare("current");
    update.next = bare("next");
    app::ZudoRerazAuthorizationUpdate::QualificationEdge edge;
    edge.candidate = bare("edge-candidate");
    edge.received = bare("edge-received");
    update.qualifications = {edge, edge};
    record.authorizationUpdate = update;
    app::ZudoRerazRecovery430 recovery;
    recovery.expected = bare("expected");
    recovery.proposed = bare("proposed");
    recovery.retainedHostGroup = bare("host");
    record.recovery430 = recovery;

    const std::vector<std::string> primary{"candidate",     "received",       "old",           "current",
                                           "next",          "edge-candidate", "edge-received", "edge-candidate",
                                           "edge-received", "expected",       "proposed"};
    EXPECT_EQ(refreshTokens(app::primaryGroups(record)), primary);
    auto owned = primary;
    owned.push_back("host");
    EXPECT_EQ(refreshTokens(app::ownedGroups(record)), owned);

    ZudoRerazPendingImport plain;
    plain.candidate = bare("only");
    EXPECT_EQ(refreshTokens(app::primaryGroups(plain)), std::vector<std::string>{"only"});
    EXPECT_EQ(refreshTokens(app::ownedGroups(plain)), std::vector<std::string>{"only"});
}

TEST(AccountGroupingTests, RecordsGenerationIgnoresLoadOrderAndChangesWithAnyRecord) {
    const auto a = firstGenerationImport(1), b = firstGenerationImport(2), c = firstGenerationImport(3);
    const auto all = app::recordsGeneration({a, b, c}, std::nullopt);
    EXPECT_EQ(all.size(), 64u);
    EXPECT_EQ(app::recordsGeneration({c, a, b}, std::nullopt), all);
    EXPECT_EQ(app::recordsGeneration({a, b, c}, uuid(0xFFF)), all) << "excluding an identifier no record has";
    EXPECT_EQ(app::recordsGeneration({a, c}, std::nullopt), app::recordsGeneration({c, b, a}, b.id));
    EXPECT_NE(app::recordsGeneration({a, b}, std::nullopt), all) << "a removed record";
    auto changed = b;
    changed.cancelled = true;
    EXPECT_NE(app::recordsGeneration({a, changed, c}, std::nullopt), all) << "a changed record";
}

TEST(AccountGroupingTests, OwnedDependencyDigestOfAnOwnedRootSurvivesItsRevocationOnly) {
    auto root = validRecoveryImport(Mode::localOAuthOwnedRebind);
    const auto before = app::ownedDependencyDigest(root);
    root.recovery430->localRefreshRevokedAt = platform::SwiftDate{kPreparedAt + 5};
    EXPECT_EQ(app::ownedDependencyDigest(root), before);
    root.recovery430->stage = Stage::committed;
    EXPECT_NE(app::ownedDependencyDigest(root), before) << "any other change still shows";

    // Other modes keep every field in the digest.
    auto rotation = validRecoveryImport(Mode::localOwnedRefresh);
    const auto rotationBefore = app::ownedDependencyDigest(rotation);
    rotation.recovery430->localRefreshRevokedAt = platform::SwiftDate{kPreparedAt + 5};
    EXPECT_NE(app::ownedDependencyDigest(rotation), rotationBefore);
    EXPECT_EQ(app::ownedDependencyDigest(rotation), app::ZudoRerazProtectedValue::digest(rotation));
}

TEST(AccountGroupingTests, CandidateSeatIsTheSavedAccountsSeatWhateverItsGeneration) {
    const auto account = expectedAccount();
    storage::DesktopLoginCandidate candidate{account.accountID, account.userID, "generation-1"};
    EXPECT_EQ(app::candidateSeatID(candidate), account.seatID());
    candidate.generation = "generation-2";
    EXPECT_EQ(app::candidateSeatID(candidate), account.seatID());
    storage::DesktopLoginCandidate swapped{account.userID, account.accountID, "generation-1"};
    EXPECT_NE(app::candidateSeatID(swapped), account.seatID());
}

} // namespace
} // namespace tessory::testing
