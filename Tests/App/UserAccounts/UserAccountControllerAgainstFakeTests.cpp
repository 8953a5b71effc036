// The controller over the real client and the stateful fake service over
// HTTPS, with the real vault: the code from the fake's outbox signs in, a
// restart restores the session, and a sign-out while the service is down is
// revoked once it is up.

#include "UserAccountControllerTestSupport.hpp"

#include "TessoryUserAccountHTTP/service/HTTPUserAccountService.hpp"
#include "TessoryUserAccountHTTP/transport/AccountHTTPExecutor.hpp"

#include "TestSupport/FakeAccountService.hpp"
#include "TestSupport/FakeAccountServiceClient.hpp"

namespace tessory::useraccounts::controllertesting {
namespace {

using namespace tessory::accounthttp;
using tessory::testing::FakeAccountService;

// GoogleTest builds a new fixture for each test, so the fake, the vault and the device ID start
// empty or fresh. Within a test they outlive the controllers made from them, as an installed
// application's storage outlives its process.
class UserAccountControllerAgainstFake : public ::testing::Test {
protected:
    // May be called again in the same test: the new controller gets its own client over the same
    // fake and shares the vault and device ID, so it knows of the earlier sign-in through the
    // vault alone.
    std::unique_ptr<UserAccountController> make() {
        auto client = tessory::testing::accountClientOver(fake);
        return std::make_unique<UserAccountController>(client, vault, AccountEnvironment::dev2(), deviceID,
                                                       platform::SystemClock::shared());
    }

    FakeAccountService fake;
    std::shared_ptr<FaultyVault> vault = std::make_shared<FaultyVault>();
    platform::Uuid deviceID = platform::Uuid::random();
};

TEST_F(UserAccountControllerAgainstFake, SignsInRestoresAndRevokesASignOutOnceTheServiceIsBack) {
    const std::string email = "ada@example.com";
    auto controller = make();
    controller->restore();
    controller->start(email, "Desk");
    ASSERT_EQ(controller->state().phase, AccountPhase::awaitingCode);
    const std::string code = *fake.latestCode(email);
    // The choice keeps the wrong code different from the real one: a real 00000000 gives 11111111,
    // anything else gives 00000000. Both have eight digits, so the code's form is not what gets it
    // refused.
    const std::string wrong = code == "00000000" ? "11111111" : "00000000";
    controller->verify(wrong);
    EXPECT_EQ(controller->state().phase, AccountPhase::awaitingCode);
    EXPECT_EQ(controller->state().error, AccountErrorCase::invalidCode);
    controller->verify(code);
    ASSERT_EQ(controller->state().phase, AccountPhase::signedIn);
    EXPECT_EQ(controller->state().profile()->email, email);
    EXPECT_EQ(fake.activeSessionCount(), 1u);

    controller.reset();
    auto restarted = make();
    restarted->restore();
    ASSERT_EQ(restarted->state().phase, AccountPhase::signedIn);
    EXPECT_EQ(restarted->state().profile()->email, email);
    // Taken before the logout, which removes the session from the vault; the fake is asked about
    // this token afterwards.
    const std::string token = credentialText(*vault->inner->read().session);

    fake.setDown(true);
    restarted->logout();
    EXPECT_EQ(restarted->state().phase, AccountPhase::signedOut);
    EXPECT_TRUE(restarted->state().revocationPending);
    EXPECT_TRUE(fake.sessionIsActive(token));
    fake.setDown(false);
    restarted->retryRevocations();
    EXPECT_FALSE(restarted->state().revocationPending);
    EXPECT_FALSE(fake.sessionIsActive(token));
    // Comparing the whole list also shows that the token was revoked once, not once per attempt.
    EXPECT_EQ(fake.revokedTokens(), std::vector<std::string>{token});
}

} // namespace
} // namespace tessory::useraccounts::controllertesting
