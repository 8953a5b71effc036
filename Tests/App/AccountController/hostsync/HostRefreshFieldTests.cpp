// Recovering a missing refresh time from the desktop's identical login: when
// the host's login and time may be taken, when a click is still fresh, and
// the host-sync record written first.

#include "AccountController/hostsync/HostRefreshField.hpp"

#include "App/AccountController/hostsync/HostSyncTestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

namespace tessory::testing::hostsync {
namespace {

using namespace std::chrono_literals;

const platform::WallTime kNow{std::chrono::seconds(1'800'000'000)};

ZudoRerazAccount withoutRefreshTime() {
    auto account = accountVersion(1);
    account.sourceLastRefreshAt = std::nullopt;
    return account;
}

storage::DesktopCurrentAccessAdmission hostHolding(const ZudoRerazAccount& account,
                                                   std::optional<platform::WallTime> lastRefreshAt) {
    storage::DesktopCurrentAccessAdmission admission;
    admission.grant = account.loginGrant();
    admission.lastRefreshAt = lastRefreshAt;
    admission.descriptor = kDescriptor;
    return admission;
}

TEST(ExactHostRefreshField, TakesTheHostsTimeOnlyFromTheIdenticalLogin) {
    const auto account = withoutRefreshTime();
    struct Case {
        const char* name;
        std::function<void(ZudoRerazAccount&, storage::DesktopCurrentAccessAdmission&)> change;
        bool taken;
    };
    const std::vector<Case> cases{
        {"identical", [](auto&, auto&) {}, true},
        {"fieldAlreadyPresent", [](auto& a, auto&) { a.sourceLastRefreshAt = platform::SwiftDate{1}; }, false},
        {"hostHoldsNoLogin", [](auto&, auto& h) { h.grant = std::nullopt; }, false},
        {"otherLoginOwner", [](auto&, auto& h) { h.grant->loginOwnerID = "another-owner"; }, false},
        {"otherProvenance",
         [](auto&, auto& h) {
             h.grant->oauthProvenance = storage::DesktopOAuthProvenance{"i", "c"};
         },
         false},
        {"otherRefreshToken", [](auto&, auto& h) { h.grant->refreshToken = "rt_other"; }, false},
        {"noHostTime", [](auto&, auto& h) { h.lastRefreshAt = std::nullopt; }, false},
        {"exactlySixtySecondsAhead", [](auto&, auto& h) { h.lastRefreshAt = kNow + 60s; }, true},
        {"justMoreThanSixtySecondsAhead", [](auto&, auto& h) { h.lastRefreshAt = kNow + 60001ms; }, false},
    };
    for (const auto& c : cases) {
        auto saved = account;
        auto admission = hostHolding(account, kNow - 3600s);
        c.change(saved, admission);
        const auto updated = app::exactHostRefreshUpdate(saved, admission, kNow);
        EXPECT_EQ(updated.has_value(), c.taken) << c.name;
        if (updated) {
            auto expected = saved;
            expected.sourceLastRefreshAt = platform::SwiftDate::fromSystemTime(
                std::chrono::time_point_cast<platform::SystemTime::duration>(*admission.lastRefreshAt));
            EXPECT_TRUE(app::ZudoRerazProtectedValue::same(*updated, expected)) << c.name;
        }
    }
}

TEST(ExactHostRefreshField, AClickIsFreshForSixtySecondsByBothClocks) {
    const double uptime = 5000;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        platform::WallTime clickAt;
        double clickUptime;
        bool fresh;
    };
    const std::vector<Case> cases{
        {"justNow", kNow, uptime, true},
        {"sixtySecondsAgo", kNow - 60s, uptime - 60, true},
        {"sixtyOneSecondsAgoByWallClock", kNow - 61s, uptime - 10, false},
        {"sixtyOneSecondsAgoByUptime", kNow - 10s, uptime - 61, false},
        {"inTheFuture", kNow + 1s, uptime, false},
        {"uptimeInTheFuture", kNow, uptime + 1, false},
        {"notANumber", kNow, nan, false},
    };
    for (const auto& c : cases) EXPECT_EQ(app::clickIsFresh(kNow, c.clickAt, uptime, c.clickUptime), c.fresh) << c.name;
}

TEST(ExactHostRefreshField, PreparationNeedsRoomBindingsAndTheSameSeat) {
    const auto saved = withoutRefreshTime();
    auto updated = saved;
    updated.sourceLastRefreshAt = platform::SwiftDate{1};
    EXPECT_TRUE(app::hostSyncPreparationAllowed(127, saved, updated));
    EXPECT_FALSE(app::hostSyncPreparationAllowed(128, saved, updated));
    auto unbound = saved;
    unbound.queueBindingID = std::nullopt;
    EXPECT_FALSE(app::hostSyncPreparationAllowed(0, unbound, unbound));
    auto otherSeat = updated;
    otherSeat.userID = "user-other";
    EXPECT_FALSE(app::hostSyncPreparationAllowed(0, saved, otherSeat));
}

TEST(ExactHostRefreshField, TheRecordIsAPreparedHostSyncOfTheTwoAccounts) {
    const auto saved = withoutRefreshTime();
    auto updated = saved;
    updated.sourceLastRefreshAt = platform::SwiftDate{ledger::kPreparedAt - 30};
    const auto operationID = ledger::uuid(0x123);
    const auto record = app::hostSyncRecord({
        .operationID = operationID,
        .saved = saved,
        .updated = updated,
        .owner = ledger::kOwner,
        .namespace_ = ledger::kNamespace,
        .source = ledger::updateSource(),
        .descriptor = kDescriptor,
        .preparedAt = platform::WallTime(std::chrono::duration_cast<platform::WallTime::duration>(
            std::chrono::duration<double>(platform::SwiftDate::kReferenceDateUnixSeconds + ledger::kPreparedAt))),
        .referencedRecords = {},
    });
    EXPECT_EQ(record.version, 4);
    EXPECT_EQ(record.id, operationID);
    EXPECT_EQ(record.phase, Phase::prepared);
    ASSERT_TRUE(record.recovery430);
    const auto& recovery = *record.recovery430;
    EXPECT_EQ(recovery.mode, RecoveryMode::hostSync);
    EXPECT_EQ(
        recovery.operation,
        (storage::DesktopReplacementOperation{operationID, *saved.queueBindingID, saved.accountID, saved.userID}));
    EXPECT_EQ(recovery.hostDescriptor, kDescriptor);
    EXPECT_TRUE(app::ZudoRerazProtectedValue::same(recovery.proposed, updated));
    EXPECT_TRUE(record.supportedVersion());
}

} // namespace
} // namespace tessory::testing::hostsync
