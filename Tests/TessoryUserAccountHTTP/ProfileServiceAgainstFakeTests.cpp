// The profile client against the stateful fake service over real HTTPS.

#include "AccountTestSupport.hpp"

#include "TessoryUserAccounts/avatar/ProfileAvatarNormalizer.hpp"

#include "TestSupport/FakeAccountService.hpp"

#include "TessoryPlatform/http/HttpCurlClient.hpp"

namespace tessory::accounthttp::testing {
namespace {

namespace command = useraccounts::profilecommand;
using platform::Uuid;
using tessory::testing::FakeAccountFault;
using tessory::testing::FakeAccountService;

// Signs a user in before each test, so that the test bodies start with a working session. Commands
// go through send, which adds the credential; a command that must travel without one calls the
// service directly with a null pointer.
class ProfileServiceAgainstFake : public ::testing::Test {
protected:
    // The default argument lets the test framework construct the fixture without arguments, while
    // a derived fixture can still pass its own options.
    explicit ProfileServiceAgainstFake(FakeAccountService::Options options = {}) : fake(std::move(options)) {}

    // The order matters: the client needs the fake's connection options and origin, and the
    // sign-in needs the finished service. Verification then needs the flow returned by start.
    void SetUp() override {
        // One HTTP client is shared by the account executor and the profile executor, so both use
        // the connection options supplied by the fake.
        auto http = std::make_shared<platform::HttpCurlClient>(fake.clientOptions());
        AccountHTTPConfiguration configuration{fake.origin(), AccountHTTPConfiguration::environment()};
        service.emplace(configuration, std::make_shared<EphemeralAccountHTTPExecutor>(http),
                        std::make_shared<EphemeralProfileHTTPExecutor>(http),
                        [this] { return platform::SwiftDate::fromSystemTime(fake.now()); });
        // The service reads the time from the fake, so expiry is judged on one clock. The lambda
        // keeps a pointer to the fixture, which must therefore outlive the service.
        auto context = loginContext();
        context.flow = service->start(context, {});
        context.verificationOperationID = Uuid::random();
        // The code is read out of the fake in place of a mailbox. It exists only once start has
        // run for this address.
        auto result = service->verify(context, VerificationCode(*fake.latestCode(context.email)), {});
        credential.emplace(textOf(result.authentication()->session.credential));
    }

    // Dereferences the credential, so it can be used only after SetUp has stored one.
    ProfileServiceResponse send(const ProfileCommand& profileCommand) {
        return service->profile(profileCommand, &*credential, {});
    }
    // A fresh request on each call, so it shows the service's current state. std::get throws if
    // the answer holds another type, which fails the test.
    UserProfileDetails details() { return std::get<UserProfileDetails>(send(command::Details{}).value); }

    // Declared before the service because members are destroyed in reverse order: the fake is
    // still alive while the service, whose clock reads it, is torn down.
    FakeAccountService fake;
    // Optional because it cannot be built until the fake's origin is known, which happens in
    // SetUp.
    std::optional<HTTPUserAccountService> service;
    std::optional<OpaqueCredential> credential;
};

TEST_F(ProfileServiceAgainstFake, ReadsTheDetailsAvatarAndActiveDays) {
    const auto own = details();
    EXPECT_EQ(own.profile.email, "ada@example.com");
    EXPECT_EQ(own.friendCode, fake.profileOf("ada@example.com")->friendCode);
    EXPECT_FALSE(own.avatar);
    const auto avatar = send(command::Avatar{});
    // Having no avatar is a normal answer with an empty image, not an error, and it still reports
    // session activity.
    EXPECT_FALSE(std::get<ProfileAvatarContent>(avatar.value).png);
    EXPECT_TRUE(avatar.activity);
    // The flag decides whether the day is recorded. Reading with false leaves the count at 0, the
    // first true raises it to 1, and a second true on the same day keeps it at 1.
    EXPECT_EQ(std::get<ProfileActivityDays>(send(command::Activity{false}).value).activeDays, 0);
    EXPECT_EQ(std::get<ProfileActivityDays>(send(command::Activity{true}).value).activeDays, 1);
    EXPECT_EQ(std::get<ProfileActivityDays>(send(command::Activity{true}).value).activeDays, 1);
}

// Runs two change flows in a row. The first leaves the address alone and needs no codes; the
// second moves the address and must prove the old one before the new one. One verifier serves both
// flows, while each flow has its own ID.
TEST_F(ProfileServiceAgainstFake, ChangesNameAndAvatarThenTheAddressWithBothCodes) {
    const FlowVerifier verifier;
    auto flowID = Uuid::random();
    // Four bytes per pixel for 2 by 3 pixels, so 24 bytes. The same width and height are expected
    // back in the avatar's metadata below.
    platform::Bytes rgba(2 * 3 * 4, 0x40);
    // An empty address means no change of email, which is why the flow is ready to commit at once.
    const ProfileEditValues rename("Ada L.", std::nullopt, ProfileAvatarPixels(2, 3, rgba));
    const auto started = send(command::Start{flowID, Uuid::random(), details().profile.revision, rename, verifier});
    EXPECT_EQ(std::get<ProfileChangeFlow>(started.value).state, ProfileFlowState::ready);
    const auto commitID = Uuid::random();
    const auto committed = std::get<ProfileCommitResult>(send(command::Commit{flowID, commitID, verifier}).value);
    EXPECT_EQ(committed.outcome, ProfileCommitOutcome::applied);
    ASSERT_TRUE(committed.profile);
    EXPECT_EQ(committed.profile->profile.displayName, "Ada L.");
    ASSERT_TRUE(committed.profile->avatar);
    const auto avatar = std::get<ProfileAvatarContent>(send(command::Avatar{}).value);
    ASSERT_TRUE(avatar.png);
    EXPECT_EQ(avatar.metadata->width, 2);
    EXPECT_EQ(avatar.metadata->height, 3);

    flowID = Uuid::random();
    const ProfileEditValues move("Ada L.", "ada@new.example", ProfileAvatarKeep{});
    // Read again because the first commit changed the profile, and a flow has to start from the
    // current revision.
    const auto revision = details().profile.revision;
    auto flow = std::get<ProfileChangeFlow>(send(command::Start{flowID, Uuid::random(), revision, move, verifier}).value);
    EXPECT_EQ(flow.state, ProfileFlowState::currentPending);
    EXPECT_EQ(flow.currentDelivery, ProfileDeliveryState::queued);
    // If the wrong code is accepted, the lambda returns invalidBinding, which differs from the
    // expected cause and so fails the comparison below.
    const auto wrong = [&] {
        try {
            send(command::ConfirmCurrent{flowID, Uuid::random(), verifier, VerificationCode("00000000")});
        } catch (const ProfileServiceFailure& failure) {
            return failure.cause();
        }
        return ProfileServiceErrorCase::invalidBinding;
    }();
    EXPECT_EQ(wrong, ProfileServiceErrorCase::proofRefused);
    // The same flow continues after the refusal, so one wrong code does not end it.
    const auto currentCode = *fake.latestCode("ada@example.com");
    flow = std::get<ProfileChangeFlow>(
        send(command::ConfirmCurrent{flowID, Uuid::random(), verifier, VerificationCode(currentCode)}).value);
    EXPECT_EQ(flow.state, ProfileFlowState::currentVerified);
    // Confirming the current address does not by itself write to the new one. That takes this
    // separate step, and only afterwards is there a code to fetch for the new address.
    const auto sendID = Uuid::random();
    flow = std::get<ProfileChangeFlow>(send(command::SendNew{flowID, sendID, verifier}).value);
    EXPECT_EQ(flow.state, ProfileFlowState::newPending);
    const auto newCode = *fake.latestCode("ada@new.example");
    flow = std::get<ProfileChangeFlow>(
        send(command::ConfirmNew{flowID, Uuid::random(), verifier, VerificationCode(newCode)}).value);
    EXPECT_EQ(flow.state, ProfileFlowState::ready);

    // The commit's answer is lost; reconciling without the session recovers it.
    fake.failNext("/v1/profile/changes/" + flowID.lowercaseString() + "/commit", FakeAccountFault::loseReplyAfterCommit);
    // Kept in a variable because reconciling has to name the commit whose answer was lost.
    const auto lostID = Uuid::random();
    try {
        send(command::Commit{flowID, lostID, verifier});
        ADD_FAILURE() << "the lost answer arrived";
    } catch (const ProfileServiceFailure& failure) {
        // The client cannot tell a lost answer from a commit that never happened, so it must
        // report the result as unknown.
        EXPECT_EQ(failure.cause(), ProfileServiceErrorCase::unknownCommit);
    }
    const auto recovered =
        service->profile(command::Reconcile{flowID, Uuid::random(), verifier, lostID}, nullptr, {});
    EXPECT_EQ(std::get<ProfileRecoveryResult>(recovered.value).outcome, ProfileRecoveryOutcome::applied);
    // Sent without a credential, so there is no session whose activity could be reported.
    EXPECT_FALSE(recovered.activity);
    EXPECT_EQ(fake.profileOf("ada@new.example")->displayName, "Ada L.");
    // The credential from SetUp still works after the address change, and now reads the new
    // address.
    EXPECT_EQ(details().profile.email, "ada@new.example");
}

// Two separate cases: a refusal that carries a delay, and reconciling a commit that was never
// sent.
TEST_F(ProfileServiceAgainstFake, ARefusalCarriesItsCauseDelayAndActivity) {
    // The body asks for 30 seconds and the header for 120. The failure must report the longer one.
    fake.refuseNextProfile("/v1/profile/details", {.status = 429,
                                                   .code = "PROFILE_LOOKUP_LIMIT",
                                                   .retryAfterSeconds = 30,
                                                   .retryAfterHeader = "120"});
    try {
        (void)details();
        ADD_FAILURE() << "not refused";
    } catch (const ProfileServiceFailure& failure) {
        EXPECT_EQ(failure.cause(), ProfileServiceErrorCase::rateLimited);
        EXPECT_EQ(failure.retryAfterSeconds(), 120);
        EXPECT_TRUE(failure.activity());
    }
    // The refusal applied to one request only, so the same read succeeds at once.
    EXPECT_EQ(details().profile.email, "ada@example.com");

    const FlowVerifier verifier;
    const auto flowID = Uuid::random();
    const ProfileEditValues values("Ada", std::nullopt, ProfileAvatarRemove{});
    (void)send(command::Start{flowID, Uuid::random(), details().profile.revision, values, verifier});
    // No commit is ever sent under this ID. Reconciling it therefore cancels the flow instead of
    // recovering a result, and the flow itself then reads as cancelled, so it is not left open.
    const auto unsent = Uuid::random();
    const auto recovered = service->profile(command::Reconcile{flowID, Uuid::random(), verifier, unsent}, nullptr, {});
    EXPECT_EQ(std::get<ProfileRecoveryResult>(recovered.value).outcome, ProfileRecoveryOutcome::cancelled);
    EXPECT_EQ(std::get<ProfileChangeFlow>(send(command::Flow{flowID}).value).state, ProfileFlowState::cancelled);
}

} // namespace
} // namespace tessory::accounthttp::testing
