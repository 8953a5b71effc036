// What a pending import holds while it exists, its replacement receipt and its
// generations.

#include "App/CodexAccounts/ledger/LedgerTestSupport.hpp"

#include <gtest/gtest.h>

namespace tessory::testing::ledger {
namespace {

using Phase = ZudoRerazPendingImport::Phase;
using app::ZudoRerazAuthorizationUpdate;
using app::ZudoRerazReplacementReceipt;

std::vector<std::string> digestsOf(const std::vector<ZudoRerazAccount>& accounts) {
    std::vector<std::string> digests;
    for (const auto& account : accounts) digests.push_back(app::ZudoRerazProtectedValue::digest(account));
    return digests;
}

ZudoRerazAccount named(const char* name) {
    auto account = expectedAccount();
    account.name = name;
    return account;
}

TEST(PendingImportLeases, FirstGenerationHoldsItsAccountsUntilSettled) {
    auto pending = firstGenerationImport(1);
    pending.candidate = named("candidate");
    EXPECT_EQ(digestsOf(pending.leasedGroups()), digestsOf({named("candidate")}));
    pending.received = named("received");
    EXPECT_EQ(digestsOf(pending.leasedGroups()), digestsOf({named("candidate"), named("received")}));

    pending.phase = Phase::committed;
    EXPECT_TRUE(pending.leasedGroups().empty());
    pending.correlationPending = false;
    EXPECT_TRUE(pending.leasedGroups().empty());
    pending.correlationPending = true;
    EXPECT_EQ(pending.leasedGroups().size(), 2u);

    pending.correlationPending.reset();
    pending.replacement = ZudoRerazReplacementReceipt{};
    EXPECT_EQ(pending.leasedGroups().size(), 2u);
}

TEST(PendingImportLeases, AnUpdateHoldsByItsStage) {
    struct Row {
        ZudoRerazAuthorizationUpdate::Stage stage;
        bool cancelled;
        std::vector<const char*> held;
    };
    using S = ZudoRerazAuthorizationUpdate::Stage;
    const Row rows[] = {
        {S::prepared, false, {"old", "next"}},      {S::commitIntent, false, {"old", "next"}},
        {S::commitUnknown, false, {"old", "next"}}, {S::committed, false, {"old"}},
        {S::committed, true, {"old", "next"}},      {S::aborted, false, {}},
    };
    for (const auto& row : rows) {
        auto pending = firstGenerationImport(1);
        pending.cancelled = row.cancelled;
        ZudoRerazAuthorizationUpdate update;
        update.old = named("old");
        update.next = named("next");
        update.stage = row.stage;
        pending.authorizationUpdate = update;
        std::vector<ZudoRerazAccount> expected;
        for (const auto* name : row.held) expected.push_back(named(name));
        EXPECT_EQ(digestsOf(pending.leasedGroups()), digestsOf(expected))
            << platform::toRaw(row.stage) << " cancelled " << row.cancelled;
    }
}

TEST(PendingImportLeases, ARecoveryHoldsItsAccountsWhileItProtectsTheRefresh) {
    auto pending = validRecoveryImport(Mode::accessHandoff);
    auto& recovery = *pending.recovery430;
    pending.received = recovery.proposed;
    recovery.retainedHostGroup = named("group");
    recovery.retainedHostExpected = named("kept");
    EXPECT_EQ(digestsOf(pending.leasedGroups()),
              digestsOf({pending.candidate, *pending.received, recovery.proposed, named("group"), named("kept")}));

    auto refresh = validRecoveryImport(Mode::refresh);
    EXPECT_TRUE(refresh.leasedGroups().empty()) << "an undispatched rotation protects nothing";
    refresh.recovery430->dispatchArmedAt = platform::SwiftDate{kPreparedAt};
    EXPECT_EQ(digestsOf(refresh.leasedGroups()), digestsOf({refresh.candidate, refresh.recovery430->proposed}));
}

TEST(ReplacementReceipt, ValidatesAgainstItsImportAndOwner) {
    auto pending = firstGenerationImport(1);
    pending.version = 2;
    const ZudoRerazReplacementReceipt receipt{
        "heldSourceReplacement",
        kOwner,
        {pending.id, *pending.candidate.queueBindingID, pending.candidate.accountID, pending.candidate.userID},
        std::nullopt};
    EXPECT_TRUE(receipt.validates(pending, kOwner));

    auto withDigest = receipt;
    withDigest.qualifiedGrantDigest = "anything";
    EXPECT_TRUE(withDigest.validates(pending, kOwner));

    EXPECT_FALSE(receipt.validates(pending, "tessory.mac"));
    auto mode = receipt;
    mode.mode = "heldSource";
    EXPECT_FALSE(mode.validates(pending, kOwner));
    auto operation = receipt;
    operation.operation.id = uuid(0x999);
    EXPECT_FALSE(operation.validates(pending, kOwner));
    auto user = receipt;
    user.operation.userID = "user-other";
    EXPECT_FALSE(user.validates(pending, kOwner));

    auto unbound = pending;
    unbound.candidate.queueBindingID.reset();
    EXPECT_FALSE(receipt.validates(unbound, kOwner));
}

TEST(PendingImportGenerations, EachCarriesExactlyItsOwnPart) {
    auto first = firstGenerationImport(1);
    EXPECT_TRUE(first.supportedVersion());
    first.replacement = ZudoRerazReplacementReceipt{};
    EXPECT_FALSE(first.supportedVersion());

    auto second = firstGenerationImport(2);
    second.version = 2;
    EXPECT_FALSE(second.supportedVersion());
    second.replacement = ZudoRerazReplacementReceipt{};
    EXPECT_TRUE(second.supportedVersion());
    second.authorizationUpdate = ZudoRerazAuthorizationUpdate{};
    EXPECT_FALSE(second.supportedVersion());

    auto fourth = validRecoveryImport(Mode::hostSync);
    EXPECT_TRUE(fourth.supportedVersion());
    fourth.recovery430.reset();
    EXPECT_FALSE(fourth.supportedVersion());

    auto third = validRecoveryImport(Mode::hostSync);
    third.version = 3;
    EXPECT_FALSE(third.supportedVersion());
}

} // namespace
} // namespace tessory::testing::ledger
