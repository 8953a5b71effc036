// The privacy gate: leases, receipts, epochs and withdrawal notices.

#include "ClipboardHistory/authority/ClipboardCaptureAuthority.hpp"

#include "TessoryPlatform/runtime/Clock.hpp"
#include "TessoryPlatform/runtime/SerialWorkQueue.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace tessory::clipboard {
namespace {

using Scope = ClipboardCaptureAuthority::Scope;
using Domain = ClipboardCaptureAuthority::Withdrawal::Domain;
using Permission = ClipboardReadPermission;

class ClipboardCaptureAuthorityTest : public ::testing::Test {
protected:
    ClipboardCaptureAuthorityTest() {
        authority.setWithdrawalHandler([this](const auto& notice) { notices.push_back(notice.domain); });
    }

    void advance(double seconds) {
        clock.advance(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds)));
    }
    // One accepted reading with the given permission.
    bool sample(Permission permission) {
        const auto query = authority.query();
        return authority.accept({permission, 1, std::nullopt}, query);
    }
    std::vector<Domain> delivered() {
        queue.runUntilIdle();
        return std::exchange(notices, {});
    }

    platform::ManualClock clock;
    platform::ManualSerialWorkQueue queue{clock};
    ClipboardCaptureAuthority authority{[this] { return std::chrono::duration<double>(clock.uptime()).count(); },
                                        queue};
    std::vector<Domain> notices;
};

TEST_F(ClipboardCaptureAuthorityTest, LeasesNeedTheirContextAndLiveAtMostFiveSeconds) {
    EXPECT_FALSE(authority.lease(Scope::storageStartup, 5));
    authority.setContext(true, false, false);
    EXPECT_TRUE(authority.lease(Scope::storageStartup, 5));
    EXPECT_FALSE(authority.lease(Scope::history, 5));
    EXPECT_FALSE(authority.lease(Scope::automaticCapture, 5));

    for (const double duration : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
        EXPECT_FALSE(authority.lease(Scope::storageStartup, duration)) << duration;
    }
    EXPECT_TRUE(authority.lease(Scope::storageStartup, 0.001));

    const auto lease = authority.lease(Scope::storageStartup, 30);
    ASSERT_TRUE(lease);
    advance(5);
    EXPECT_TRUE(authority.isCurrent(*lease, false)); // still good at the very instant it expires
    advance(0.001);
    EXPECT_FALSE(authority.isCurrent(*lease, false));
}

TEST_F(ClipboardCaptureAuthorityTest, HidingTheViewEndsHistoryLeasesForGood) {
    authority.setContext(true, true, false);
    const auto history = authority.lease(Scope::history, 5);
    const auto startup = authority.lease(Scope::storageStartup, 5);
    ASSERT_TRUE(history && startup);
    authority.withdrawView();
    authority.setContext(true, true, false);
    EXPECT_FALSE(authority.isCurrent(*history, false));
    EXPECT_TRUE(authority.isCurrent(*startup, false));
    EXPECT_TRUE(delivered().empty());
}

TEST_F(ClipboardCaptureAuthorityTest, TurningProtectedOffRevokesEverythingWithOneNotice) {
    authority.setContext(true, true, true);
    ASSERT_TRUE(sample(Permission::alwaysAllow));
    delivered();
    const auto lease = authority.lease(Scope::automaticCapture, 5);
    ASSERT_TRUE(lease && authority.isCurrent(*lease, true));

    authority.setContext(true, true, true); // the same flags: nothing happens
    EXPECT_TRUE(delivered().empty());
    EXPECT_TRUE(authority.isCurrent(*lease, true));

    authority.setContext(false, true, true);
    EXPECT_FALSE(authority.isCurrent(*lease, false));
    EXPECT_EQ(authority.limitation(), ClipboardAuthorityFailure::contextRevoked);
    EXPECT_FALSE(authority.hasCurrentMetadata());
    EXPECT_EQ(delivered(), std::vector{Domain::protectedContext});
}

TEST_F(ClipboardCaptureAuthorityTest, MetadataMustAnswerAFreshQueryOfTheCurrentEpoch) {
    authority.setContext(true, false, false);
    const struct {
        double answeredAfter;
        bool accepted;
    } cases[] = {{0.0, true}, {0.999, true}, {1.0, false}, {1.5, false}};
    for (const auto& [after, accepted] : cases) {
        const auto query = authority.query();
        advance(after);
        EXPECT_EQ(authority.accept({Permission::ask, 1, std::nullopt}, query), accepted) << after;
    }
    // A query from the future, and one of an older epoch, are refused.
    auto future = authority.query();
    future.requestedAt += 0.5;
    EXPECT_FALSE(authority.accept({Permission::deny, 1, std::nullopt}, future));
    const auto old = authority.query();
    authority.withdraw(ClipboardAuthorityFailure::timedOut);
    EXPECT_FALSE(authority.accept({Permission::deny, 1, std::nullopt}, old));
    EXPECT_NE(authority.readPermission(), Permission::deny);
}

TEST_F(ClipboardCaptureAuthorityTest, AReceiptLivesOneSecondFromItsQuery) {
    authority.setContext(true, false, false);
    const auto query = authority.query();
    advance(0.5);
    ASSERT_TRUE(authority.accept({Permission::ask, 1, std::nullopt}, query));
    const auto receipt = authority.receipt(query);
    ASSERT_TRUE(receipt);
    EXPECT_TRUE(authority.isCurrent(*receipt));
    EXPECT_TRUE(authority.hasCurrentMetadata());
    advance(0.5);
    EXPECT_FALSE(authority.hasCurrentMetadata());
    EXPECT_FALSE(authority.isCurrent(*receipt));
    EXPECT_EQ(authority.limitation(), std::nullopt); // held, not yet revoked
    delivered();
    authority.expireIfNeeded();
    EXPECT_EQ(authority.limitation(), ClipboardAuthorityFailure::expired);
    EXPECT_EQ(delivered(), std::vector{Domain::protectedContext});
}

TEST_F(ClipboardCaptureAuthorityTest, ANewerReadingKeepsTheContextOfAnOlderOneUntilTheEpochsMove) {
    authority.setContext(true, true, true);
    const auto accepted = [&](Permission permission) {
        const auto query = authority.query();
        EXPECT_TRUE(authority.accept({permission, 1, std::nullopt}, query));
        return *authority.receipt(query);
    };
    const auto older = accepted(Permission::alwaysAllow);
    advance(0.4);
    const auto newer = accepted(Permission::alwaysAllow);
    EXPECT_FALSE(authority.isCurrent(older)); // no longer the latest reading
    EXPECT_TRUE(authority.holdsContextOf(older));
    EXPECT_TRUE(authority.holdsContextOf(newer));

    advance(0.7); // the older reading's second is over, the newer's is not
    EXPECT_FALSE(authority.holdsContextOf(older));
    EXPECT_TRUE(authority.holdsContextOf(newer));

    const auto replaced = accepted(Permission::ask); // automatic reading no longer permitted
    EXPECT_FALSE(authority.holdsContextOf(newer));
    EXPECT_TRUE(authority.holdsContextOf(replaced));
    authority.withdraw(ClipboardAuthorityFailure::timedOut);
    EXPECT_FALSE(authority.holdsContextOf(replaced));
}

TEST_F(ClipboardCaptureAuthorityTest, OnlyAChangeOfAutomaticReadPermissionReplacesTheCaptureEpoch) {
    authority.setContext(true, true, true);
    const struct {
        Permission from;
        Permission to;
        bool replaced;
    } cases[] = {
        {Permission::alwaysAllow, Permission::deny, true},
        {Permission::ask, Permission::alwaysAllow, true},
        {Permission::alwaysAllow, Permission::legacyUnavailable, false},
        {Permission::deny, Permission::ask, false},
    };
    for (const auto& [from, to, replaced] : cases) {
        ASSERT_TRUE(sample(from));
        delivered();
        const auto epoch = authority.currentCaptureEpoch();
        ASSERT_TRUE(sample(to));
        EXPECT_EQ(authority.currentCaptureEpoch() != epoch, replaced);
        EXPECT_EQ(delivered().size(), replaced ? 1u : 0u);
    }
}

TEST_F(ClipboardCaptureAuthorityTest, MetadataAdmitsEachScopeByItsPermission) {
    authority.setContext(true, true, true);
    const auto manual = authority.lease(Scope::manualCapture, 5);
    ASSERT_TRUE(manual);
    EXPECT_FALSE(authority.isCurrent(*manual, true)); // no reading yet: unknown
    const struct {
        Permission permission;
        bool manual;
        bool automatic;
        bool history;
    } cases[] = {
        {Permission::ask, true, false, true},
        {Permission::systemDefault, true, false, true},
        {Permission::deny, false, false, true},
        {Permission::unknown, false, false, true},
        {Permission::alwaysAllow, true, true, true},
        {Permission::legacyUnavailable, true, true, true},
    };
    for (const auto& [permission, manualAdmitted, automaticAdmitted, historyAdmitted] : cases) {
        ASSERT_TRUE(sample(permission));
        // Leases taken after the reading, so a replaced capture epoch does not end them.
        const auto manualLease = authority.lease(Scope::manualCapture, 5);
        const auto automatic = authority.lease(Scope::automaticCapture, 5);
        const auto history = authority.lease(Scope::history, 5);
        EXPECT_EQ(authority.isCurrent(*manualLease, true), manualAdmitted);
        EXPECT_EQ(authority.isCurrent(*automatic, true), automaticAdmitted);
        EXPECT_EQ(authority.isCurrent(*history, true), historyAdmitted);
    }
}

TEST_F(ClipboardCaptureAuthorityTest, RepeatedTimeOutsRevokeOnce) {
    authority.setContext(true, false, false);
    ASSERT_TRUE(sample(Permission::ask));
    delivered();
    authority.withdraw(ClipboardAuthorityFailure::timedOut);
    authority.withdraw(ClipboardAuthorityFailure::timedOut);
    EXPECT_EQ(delivered().size(), 1u);
    EXPECT_EQ(authority.limitation(), ClipboardAuthorityFailure::timedOut);
}

TEST_F(ClipboardCaptureAuthorityTest, NoticesWaitingForTheHandlerCollapseIntoTheNewest) {
    authority.withdrawCapture();
    authority.withdrawCapture();
    authority.withdrawCapture();
    EXPECT_EQ(delivered().size(), 1u);
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST_F(ClipboardCaptureAuthorityTest, NoticesStayCurrentUntilTheStateMovesOn) {
    authority.setContext(true, false, true);
    std::vector<ClipboardCaptureAuthority::Withdrawal> received;
    authority.setWithdrawalHandler([&](const auto& notice) { received.push_back(notice); });
    authority.withdrawCapture();
    authority.withdraw(ClipboardAuthorityFailure::timedOut);
    queue.runUntilIdle();
    // The capture notice was overtaken before delivery; the protected one stands.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].domain, Domain::protectedContext);
    EXPECT_TRUE(authority.isCurrent(received[0]));
    ASSERT_TRUE(sample(Permission::ask));
    EXPECT_FALSE(authority.isCurrent(received[0]));

    authority.withdrawCapture();
    queue.runUntilIdle();
    const auto capture = received.back();
    EXPECT_TRUE(authority.isCurrent(capture));
    authority.withdrawCapture();
    EXPECT_FALSE(authority.isCurrent(capture));
}

} // namespace
} // namespace tessory::clipboard
