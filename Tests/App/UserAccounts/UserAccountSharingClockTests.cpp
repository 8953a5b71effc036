// The sharing clock: a moved wall clock or a passed server deadline makes it
// stale once; only an adopted probe confirms it again.

#include "UserAccountControllerTestSupport.hpp"

namespace tessory::useraccounts {

struct UserAccountControllerProbe {
    UserAccountController& controller;
    bool consistent() { return controller.sharingClockIsConsistent(); }
    bool adopt(const SessionActivity& activity, std::chrono::nanoseconds sentAt) {
        return controller.adoptSharingClockProbe(activity, sentAt);
    }
    std::uint64_t epoch() const { return controller.sharingAuthorityEpoch_; }
};

namespace controllertesting {
namespace {

class UserAccountSharingClockTests : public ::testing::Test {
protected:
    // The wall clock alone moves by `seconds` (a user setting it).
    void moveWallClock(double seconds) {
        clock.advance(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds)));
        continuousLag += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
    }
    SessionActivity windowOf(double seconds) {
        const platform::SwiftDate lastSeen = platform::SwiftDate::fromSystemTime(clock.wallNow());
        return {platform::SwiftDate{lastSeen.secondsSinceReferenceDate + 30 * 86'400.0},
                platform::SwiftDate{lastSeen.secondsSinceReferenceDate + seconds}, lastSeen};
    }

    // The continuous clock the controller reads lags the manual one by what the wall clock was moved.
    class LaggingClock final : public platform::Clock {
    public:
        LaggingClock(const platform::ManualClock& inner, const std::chrono::nanoseconds& lag)
            : inner_(inner), lag_(lag) {}
        platform::WallTime wallNow() const override { return inner_.wallNow(); }
        std::chrono::nanoseconds uptime() const override { return inner_.uptime() - lag_; }
        std::chrono::nanoseconds continuous() const override { return inner_.continuous() - lag_; }

    private:
        const platform::ManualClock& inner_;
        const std::chrono::nanoseconds& lag_;
    };

    platform::ManualClock clock;
    std::chrono::nanoseconds continuousLag{0};
    LaggingClock lagging{clock, continuousLag};
    UserAccountController controller{std::make_shared<ScriptedAccountService>(), std::make_shared<FaultyVault>(),
                                     AccountEnvironment::dev2(), platform::Uuid::random(), lagging};
    UserAccountControllerProbe probe{controller};
};

TEST_F(UserAccountSharingClockTests, AWallClockMovedMoreThanTwoSecondsMakesTheClockStaleOnce) {
    EXPECT_TRUE(probe.consistent());
    moveWallClock(2.0);
    EXPECT_TRUE(probe.consistent());
    moveWallClock(1.0);
    EXPECT_FALSE(probe.consistent());
    EXPECT_EQ(probe.epoch(), 1u);
    EXPECT_FALSE(probe.consistent());
    EXPECT_EQ(probe.epoch(), 1u);
    EXPECT_TRUE(probe.adopt(windowOf(3600), lagging.continuous()));
    EXPECT_TRUE(probe.consistent());
}

TEST_F(UserAccountSharingClockTests, AProbeOutsideItsWindowIsRefusedAndChangesNothing) {
    const auto sentAt = lagging.continuous();
    for (const double window : {0.0, -1.0, 604'801.0}) {
        SCOPED_TRACE(window);
        EXPECT_FALSE(probe.adopt(windowOf(window), sentAt));
    }
    clock.advance(std::chrono::seconds(61));
    EXPECT_FALSE(probe.adopt(windowOf(60), sentAt)); // its deadline passed before it was adopted
    EXPECT_TRUE(probe.adopt(windowOf(60), lagging.continuous()));
    clock.advance(std::chrono::seconds(60));
    EXPECT_FALSE(probe.consistent()); // the server's idle window has run out
}

} // namespace
} // namespace controllertesting
} // namespace tessory::useraccounts
