// The gate of credential sharing over the real client and the fake service:
// an authority binds the signed-in actor, this device, this controller, the
// session generation and the sharing epoch; commands run only while it is
// current; answers that are not the actor's or this device's are refused; a
// moved clock forces a validation before the next authority.

#include "UserAccountControllerTestSupport.hpp"

#include "TessoryUserAccountHTTP/service/HTTPUserAccountService.hpp"
#include "TessoryUserAccountHTTP/transport/AccountHTTPExecutor.hpp"

#include "TessorySharing/commands/SharingService.hpp"
#include "TessorySharing/keys/SharingDeviceKeys.hpp"
#include "TessorySharingWire/errors/SharingError.hpp"

#include "TessoryPlatform/runtime/Task.hpp"

#include "TestSupport/ErrorOf.hpp"
#include "TestSupport/FakeAccountService.hpp"
#include "TestSupport/FakeAccountServiceClient.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

namespace tessory::useraccounts::controllertesting {
namespace {

using sharing::SharingCommand;
using tessory::testing::FakeAccountService;

// The real client, whose sharing answers may be turned into another account's
// answer to another command: what a confused or hostile service could send.
class RoutedService final : public UserAccountService, public sharing::SharingService {
public:
    // The account calls all go on to this client, so the controller under test talks to the fake
    // service through the real HTTP code. Only sharing answers, and the spelling of the user id in
    // a profile, are changed on the way.
    explicit RoutedService(std::shared_ptr<accounthttp::HTTPUserAccountService> client) : client_(std::move(client)) {}

    // Left empty, the command goes through as asked. When set, it gives the command to send
    // instead, or nullopt to keep the asked one, and the credential to send it with. The pointer
    // is not owned and is dereferenced without a null check, so the test's credential must outlive
    // the sharing call.
    std::function<std::pair<std::optional<SharingCommand>, const OpaqueCredential*>(const SharingCommand&)> reroute;
    // Runs while a sharing call is in flight, with the call's credential; what
    // it throws is the call's failure.
    std::function<void(const OpaqueCredential&)> duringSharing;
    // A profile whose user id the service writes in upper case.
    bool upperCaseUserID = false;
    // Counted on entry, before the hook or the client runs, so a call that fails still counts. An
    // unchanged number therefore means that the controller turned the command down before it
    // reached its service.
    std::size_t sharingCalls = 0;

    // What this session's service says of it now, asked past the controller.
    SessionActivity activityNow(const OpaqueCredential& credential) const {
        // Goes straight to the client, so the controller does not see this answer and its stored
        // session stays as it was. It is still a real validation at the service, and its answer
        // can carry a later idle deadline than the stored one.
        return client_->validateSession(credential, {}).activity;
    }

    EmailFlow start(const ProtectedLoginContext& login, std::stop_token stop) override {
        return client_->start(login, stop);
    }
    EmailFlow recoverStart(const ProtectedLoginContext& login, std::stop_token stop) override {
        return client_->recoverStart(login, stop);
    }
    VerificationResult verify(const ProtectedLoginContext& login, const VerificationCode& code,
                              std::stop_token stop) override {
        auto result = client_->verify(login, code, stop);
        if (upperCaseUserID) {
            // The outcome is a variant and only an AuthenticationResult carries a profile here;
            // any other outcome passes through untouched. The change is made before the controller
            // sees the result, so the controller signs in with the upper-case id from the start.
            if (auto* authentication = std::get_if<AuthenticationResult>(&result.outcome)) upper(authentication->profile);
        }
        return result;
    }
    VerificationRecovery recoverVerification(const ProtectedLoginContext& login, std::stop_token stop) override {
        return client_->recoverVerification(login, stop);
    }
    AuthenticatedResponse<AccountSnapshot> snapshot(const OpaqueCredential& credential, std::stop_token stop) override {
        auto answer = client_->snapshot(credential, stop);
        if (upperCaseUserID) upper(answer.value.profile);
        return answer;
    }
    AuthenticatedResponse<UserProfile> updateProfile(std::string_view name, std::int64_t revision, platform::Uuid id,
                                                     const OpaqueCredential& credential,
                                                     std::stop_token stop) override {
        return client_->updateProfile(name, revision, id, credential, stop);
    }
    AuthenticatedResponse<SocialSnapshot> mutate(const SocialMutation& mutation, platform::Uuid id,
                                                 const OpaqueCredential& credential, std::stop_token stop) override {
        return client_->mutate(mutation, id, credential, stop);
    }
    AuthenticatedResponse<UserProfile> validateSession(const OpaqueCredential& credential,
                                                       std::stop_token stop) override {
        auto answer = client_->validateSession(credential, stop);
        // Changed as in verify and snapshot, so the id keeps one spelling from sign-in through
        // later validations. A mixed spelling would bring a second difference into a test that is
        // about upper case alone.
        if (upperCaseUserID) upper(answer.value);
        return answer;
    }
    void revoke(const PendingRevocation& revocation, std::stop_token stop) override {
        client_->revoke(revocation, stop);
    }
    AuthenticatedResponse<sharing::SharingResponse>
    sharing(const SharingCommand& command, const OpaqueCredential& credential, std::stop_token stop) const override {
        // The interface declares this call const, so the counter is raised through a const_cast.
        // That is well defined because the tests create each RoutedService as a non-const object
        // with make_shared.
        ++const_cast<RoutedService*>(this)->sharingCalls;
        // Runs before anything is sent. If the hook throws, neither the reroute nor the client is
        // reached, and the controller sees the exception as the outcome of its call.
        if (duringSharing) duringSharing(credential);
        if (reroute) {
            auto [other, otherCredential] = reroute(command);
            // The other account's answer, with this session's timing.
            auto answer = client_->sharing(other.value_or(command), *otherCredential, stop);
            // With the other session's timing left in, a refusal could come from the activity
            // instead of the content. This session's own activity leaves the wrong actor, device
            // or direction as the only thing to refuse. It costs one more validation request,
            // which counts in validations().
            answer.activity = client_->validateSession(credential, stop).activity;
            return answer;
        }
        return client_->sharing(command, credential, stop);
    }

private:
    static void upper(UserProfile& profile) {
        // The unsigned char parameter matters: toupper is undefined for negative values other than
        // EOF, which a plain char may hold. Digits and hyphens stay as they are, so "a1-f" becomes
        // "A1-F" and the length does not change.
        std::transform(profile.userID.begin(), profile.userID.end(), profile.userID.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    }

    std::shared_ptr<accounthttp::HTTPUserAccountService> client_;
};

// One signed-in user on one device. The controller is null until open, or a test by hand, creates
// it, and it must be given this vault so that credential() reads the session the controller
// stored. Members are destroyed in reverse order, so the controller goes before the vault and the
// service.
struct Account {
    std::shared_ptr<RoutedService> service;
    std::shared_ptr<FaultyVault> vault = std::make_shared<FaultyVault>();
    platform::Uuid deviceID = platform::Uuid::random();
    std::unique_ptr<UserAccountController> controller;
    std::string email;

    // Needs a signed-in account, because the stored session is dereferenced unchecked. The
    // credential is returned as a copy, so a test can keep it in a local and point to it from a
    // reroute.
    OpaqueCredential credential() const { return vault->inner->read().session->credential; }
};

// Each test starts with Ada and Grace signed in through separate controllers to one fake service,
// each with one registered device, and befriended so that one can look up the other's devices and
// reserve a grant for them.
class UserAccountSharingGatewayTests : public ::testing::Test {
protected:
    UserAccountSharingGatewayTests() {
        open(ada, "ada@example.com");
        open(grace, "grace@example.com");
        fake.befriend(ada.email, grace.email);
    }

    // Set account.deviceID before calling this if a particular device is wanted, since both the
    // controller and the registration take it from there. The steps depend on each other: start
    // makes the service issue a code, and verify uses the latest one for that address. A failed
    // ASSERT leaves only this function, not the fixture's constructor that called it.
    void open(Account& account, const std::string& email, AccountEnvironment environment = AccountEnvironment::dev2()) {
        account.service = std::make_shared<RoutedService>(tessory::testing::accountClientOver(fake));
        account.email = email;
        account.controller = std::make_unique<UserAccountController>(account.service, account.vault, environment,
                                                                     account.deviceID, clock);
        account.controller->start(email, "Desk");
        account.controller->verify(*fake.latestCode(email));
        ASSERT_EQ(account.controller->state().phase, AccountPhase::signedIn);
        // The key pair lives only for this call. The service is given the two public halves, and
        // nothing in these tests signs or decrypts with the private ones.
        const sharing::SharingDeviceKeys keys;
        fake.registerSharingDevice(email, account.deviceID.lowercaseString(), keys.signingPublicKey(),
                                   keys.agreementPublicKey(), "Desk");
    }
    // Counts the session validations that reached the fake service from every account, including
    // those RoutedService sends itself. Tests therefore compare it with an earlier value, or
    // expect zero before anything has validated. The bool from the comparison adds one for each
    // match.
    std::size_t validations() {
        std::size_t count = 0;
        for (const auto& request : fake.server().requests())
            count += request.method == "GET" && request.path == "/v1/me";
        return count;
    }
    // Gives nullopt when no SharingError was caught, so comparing the result with an expected case
    // also fails when the operation simply succeeds.
    static std::optional<sharing::SharingErrorCase> sharingErrorOf(const std::function<void()>& operation) {
        const auto error = tessory::testing::errorOf<sharing::SharingError>(operation);
        return error ? std::optional(error->errorCase()) : std::nullopt;
    }

    // A grant of an hour from Ada's device to Grace's device `target`, one of
    // `peers`, reserved under `authority`.
    sharing::SharingGrant reserveAnHourForGrace(const auto& authority, const sharing::SharingPeerDevicesResponse& peers,
                                                const auto& target) {
        // The sender's key id and epoch are read back from the service, because open keeps no
        // record of them. The auto drops any reference and copies the fields, so they outlive the
        // temporary response they came from.
        const auto sender = std::get<sharing::SharingDeviceResponse>(
                                ada.controller->performSharing(SharingCommand::Device{}, authority).value())
                                .device->fields();
        // Filled by position, so the order must follow the struct's. The sender's key id and epoch
        // come before the target's device, key id and epoch, and swapping the two epochs could
        // still compile. The 3600 is the hour in seconds, and both leading ids are new on each
        // call, so two reservations never share them.
        const sharing::SharingReservationInput input{platform::Uuid::random().lowercaseString(),
                                                     platform::Uuid::random().lowercaseString(),
                                                     grace.controller->state().profile()->publicID,
                                                     peers.friendship.friendshipID,
                                                     peers.friendship.friendshipGeneration,
                                                     sender.keyID,
                                                     sender.keyEpoch,
                                                     target.deviceID,
                                                     target.keyID,
                                                     target.keyEpoch,
                                                     3600,
                                                     std::nullopt};
        return std::get<sharing::SharingGrantResponse>(
                   ada.controller->performSharing(SharingCommand::Reserve{input}, authority).value())
            .grant;
    }

    // The real system clock, so time passes by itself between calls. A test that needs a later
    // deadline has to sleep, and comparisons of times need a tolerance or a strict order.
    const platform::Clock& clock = platform::SystemClock::shared();
    // Declared before the accounts, so it is destroyed after them: their clients are built over
    // this object and must not outlive it.
    FakeAccountService fake;
    Account ada;
    Account grace;
};

TEST_F(UserAccountSharingGatewayTests, AnAuthorityNamesTheActorAndDeviceAndRunsTheirCommands) {
    const auto authority = ada.controller->resolveSharingAuthority();
    EXPECT_EQ(authority.actorUserID, ada.controller->state().profile()->userID);
    EXPECT_EQ(authority.deviceID, ada.deviceID.lowercaseString());
    // The same actor and device; its continuous deadline is taken anew.
    EXPECT_EQ(ada.controller->currentSharingAuthority()->actorUserID, authority.actorUserID);
    EXPECT_EQ(ada.controller->currentSharingAuthority()->generation, authority.generation);
    EXPECT_TRUE(ada.controller->isCurrent(authority));
    // A fresh clock counts as consistent: no validation was needed.
    EXPECT_EQ(validations(), 0u);

    const auto device = std::get<sharing::SharingDeviceResponse>(
        ada.controller->performSharing(SharingCommand::Device{}, authority).value());
    ASSERT_TRUE(device.device.has_value());
    EXPECT_EQ(device.device->fields().userID, authority.actorUserID);
    const auto peers = std::get<sharing::SharingPeerDevicesResponse>(
        ada.controller
            ->performSharing(SharingCommand::PeerDevices{grace.controller->state().profile()->publicID}, authority)
            .value());
    EXPECT_EQ(peers.peerUserID, grace.controller->state().profile()->userID);
    // One, because open registered a single device for Grace.
    EXPECT_EQ(peers.devices.size(), 1u);
    // The permits reach the same gate.
    EXPECT_TRUE(ada.controller->sharingPermitIssuer()->isCurrent(authority));
    // Two calls compare equal: the controller hands out the same issuer again and does not make a
    // new one for each request.
    EXPECT_EQ(ada.controller->sharingPermitIssuer(), ada.controller->sharingPermitIssuer());
}

TEST_F(UserAccountSharingGatewayTests, AnswersForAnotherActorOrDeviceAreRefused) {
    const auto authority = ada.controller->resolveSharingAuthority();
    const auto graceCredential = grace.credential();
    const auto adaCredential = ada.credential();
    // The cases hold a pointer to one of the credentials copied above, which stay in scope until
    // the test ends. An empty answered means the same command is sent, only under the other user's
    // credential.
    struct Case {
        const char* what;
        SharingCommand asked;
        std::optional<SharingCommand> answered;
        const OpaqueCredential* by;
    };
    const std::string adaPublicID = ada.controller->state().profile()->publicID;
    const std::string gracePublicID = grace.controller->state().profile()->publicID;
    // In the last case Ada asks for Grace's devices, but the service is asked, as Grace, for
    // Ada's. The answer is well formed, yet its peer is Ada herself, so the peer check has to
    // catch it and not the parsing.
    const Case cases[] = {
        {"another user's device", SharingCommand::Device{}, std::nullopt, &graceCredential},
        {"another user's devices", SharingCommand::Devices{}, std::nullopt, &graceCredential},
        {"the actor as the peer", SharingCommand::PeerDevices{gracePublicID}, SharingCommand::PeerDevices{adaPublicID},
         &graceCredential},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        // The lambda refers to the loop's item, so it is replaced on each round and once more
        // after the loop, before the next command is sent.
        ada.service->reroute = [&](const SharingCommand&) { return std::pair{item.answered, item.by}; };
        EXPECT_EQ(sharingErrorOf([&] { (void)ada.controller->performSharing(item.asked, authority); }),
                  sharing::SharingErrorCase::invalidBinding);
    }
    // Another device of the actor passes for a command other than device and complete.
    const sharing::SharingDeviceKeys keys;
    fake.registerSharingDevice(ada.email, platform::Uuid::random().lowercaseString(), keys.signingPublicKey(),
                               keys.agreementPublicKey(), "Laptop");
    ada.service->reroute = [&](const SharingCommand&) {
        return std::pair{std::optional<SharingCommand>(), &adaCredential};
    };
    const auto devices = std::get<sharing::SharingDevicesResponse>(
        ada.controller->performSharing(SharingCommand::Devices{}, authority).value());
    // The desk registered by open and the laptop added above. A list may hold other devices of the
    // actor, so it is not held to the authority's own device.
    EXPECT_EQ(devices.devices.size(), 2u);
    // Three answers were refused above under this same authority. A refused answer fails its own
    // call but does not make the authority stale.
    EXPECT_TRUE(ada.controller->isCurrent(authority));
}

TEST_F(UserAccountSharingGatewayTests, AGrantIsTheOwnersOrTheRecipientsAndAListingOfOneDirectionHoldsOnlyThat) {
    const auto authority = ada.controller->resolveSharingAuthority();
    const std::string gracePublicID = grace.controller->state().profile()->publicID;
    const auto peers = std::get<sharing::SharingPeerDevicesResponse>(
        ada.controller->performSharing(SharingCommand::PeerDevices{gracePublicID}, authority).value());
    const auto reserved = reserveAnHourForGrace(authority, peers, peers.devices.at(0).fields());
    EXPECT_EQ(reserved.fields().context.fields().senderDeviceID, authority.deviceID);

    const auto outgoing = SharingCommand::Grants{sharing::SharingDirection::outgoing, 10, std::nullopt};
    const auto incoming = SharingCommand::Grants{sharing::SharingDirection::incoming, 10, std::nullopt};
    EXPECT_EQ(std::get<sharing::SharingGrantsResponse>(ada.controller->performSharing(outgoing, authority).value())
                  .items.size(),
              1u);
    // The actor owns it, but it is no grant to the actor: not in an incoming listing.
    const auto adaCredential = ada.credential();
    // The listing is fetched with Ada's own credential, so actor and session are right and only
    // the direction is wrong. A check of ownership alone would let it through.
    ada.service->reroute = [&](const SharingCommand&) {
        return std::pair{std::optional<SharingCommand>(outgoing), &adaCredential};
    };
    EXPECT_EQ(sharingErrorOf([&] { (void)ada.controller->performSharing(incoming, authority); }),
              sharing::SharingErrorCase::invalidBinding);
    // Cleared because Ada's later read of the grant must reach the service as asked; otherwise it
    // would be answered with a listing.
    ada.service->reroute = nullptr;

    // A revoke's answer must show the actor as the owner: the recipient's is refused.
    const auto graceAuthority = grace.controller->resolveSharingAuthority();
    const auto& grantID = reserved.fields().context.fields().grantID;
    const auto listed =
        std::get<sharing::SharingGrantsResponse>(grace.controller->performSharing(incoming, graceAuthority).value())
            .items;
    ASSERT_EQ(listed.size(), 1u);
    // Sends the revoke under either controller with a new id each time. The revision is the
    // lifecycle revision the caller last saw on the grant, which for Grace comes from her own
    // listing.
    const auto revoke = [&](UserAccountController& controller, const SharingAuthority& by,
                            const std::string& revision) {
        return controller.performSharing(SharingCommand::Decide{grantID, sharing::SharingDecision::revoke,
                                                                platform::Uuid::random().lowercaseString(), revision},
                                         by);
    };
    EXPECT_EQ(
        sharingErrorOf([&] { (void)revoke(*grace.controller, graceAuthority, listed[0].fields().lifecycleRevision); }),
        sharing::SharingErrorCase::invalidBinding);
    // Grace's revoke was refused on its answer, after the service had already carried it out. The
    // refusal undoes nothing at the service: read again by the owner, the grant is revoked.
    const auto again = std::get<sharing::SharingGrantResponse>(
                           ada.controller->performSharing(SharingCommand::Grant{grantID}, authority).value())
                           .grant;
    EXPECT_EQ(again.fields().state, sharing::SharingGrantState::revoked);
}

// A decline needs only the actor as the grant's recipient; an accept also
// needs this device as the recipient's device.
TEST_F(UserAccountSharingGatewayTests, ADeclineIsTheRecipientsFromAnyOfTheirDevicesAnAcceptOnlyFromTheirOwn) {
    // The laptop is only a registration at the service. No controller runs on it, so Grace's one
    // controller stays bound to her desk.
    const sharing::SharingDeviceKeys laptopKeys;
    const std::string laptopID = platform::Uuid::random().lowercaseString();
    fake.registerSharingDevice(grace.email, laptopID, laptopKeys.signingPublicKey(), laptopKeys.agreementPublicKey(),
                               "Laptop");
    const auto authority = ada.controller->resolveSharingAuthority();
    const std::string gracePublicID = grace.controller->state().profile()->publicID;
    const auto peers = std::get<sharing::SharingPeerDevicesResponse>(
        ada.controller->performSharing(SharingCommand::PeerDevices{gracePublicID}, authority).value());
    // Grace now has two devices, so the laptop is found by its id and not by its place in the
    // list. The assertion below it guards the dereference.
    const auto laptop = std::find_if(peers.devices.begin(), peers.devices.end(),
                                     [&](const auto& device) { return device.fields().deviceID == laptopID; });
    ASSERT_NE(laptop, peers.devices.end());
    const auto grant = reserveAnHourForGrace(authority, peers, laptop->fields());
    const auto& context = grant.fields().context.fields();
    // Guards the test itself: if the grant went to the desk, accept would be allowed and the last
    // expectation would no longer tell the two decisions apart.
    ASSERT_NE(context.recipientDeviceID, grace.deviceID.lowercaseString());

    // Grace on her desk answers for the grant to her laptop: the service's
    // answer is the grant as it stands.
    const auto graceAuthority = grace.controller->resolveSharingAuthority();
    const auto graceCredential = grace.credential();
    // Both decisions are answered with a plain read of the grant, so the service never acts on
    // either one and the second gets the same kind of answer as the first. What differs is the
    // decision asked for, and with it the check the controller applies.
    grace.service->reroute = [&](const SharingCommand&) {
        return std::pair{std::optional<SharingCommand>(SharingCommand::Grant{context.grantID}), &graceCredential};
    };
    const auto decide = [&](sharing::SharingDecision decision) {
        return grace.controller->performSharing(
            SharingCommand::Decide{context.grantID, decision, platform::Uuid::random().lowercaseString(),
                                   grant.fields().lifecycleRevision},
            graceAuthority);
    };
    EXPECT_NO_THROW((void)decide(sharing::SharingDecision::decline));
    EXPECT_EQ(sharingErrorOf([&] { (void)decide(sharing::SharingDecision::accept); }),
              sharing::SharingErrorCase::invalidBinding);
    EXPECT_TRUE(grace.controller->isCurrent(graceAuthority));
}

TEST_F(UserAccountSharingGatewayTests, AnAuthorityGoesStaleWithTheSessionTheEpochOrAnotherController) {
    const auto authority = ada.controller->resolveSharingAuthority();
    // Copied to another controller of the same user and device: not its own.
    Account copy;
    // Must come before open, which passes the id on to the controller. With user and device the
    // same as Ada's, the two controllers differ in their own identity and session.
    copy.deviceID = ada.deviceID;
    open(copy, ada.email);
    EXPECT_FALSE(copy.controller->isCurrent(authority));
    // Starts from an authority that is the copy's own and changes one field, so the refusal rests
    // on the controller id alone.
    auto forged = copy.controller->resolveSharingAuthority();
    forged.controllerID = authority.controllerID;
    EXPECT_FALSE(copy.controller->isCurrent(forged));

    // An invalidated epoch: stale, and the next authority needs the service first.
    const std::size_t before = validations();
    ada.controller->invalidateSharingAuthority();
    EXPECT_FALSE(ada.controller->isCurrent(authority));
    // Asking for the current authority does not go to the service. After an invalidation it has
    // nothing to give until resolveSharingAuthority has validated the session.
    EXPECT_EQ(ada.controller->currentSharingAuthority(), std::nullopt);
    EXPECT_EQ(sharingErrorOf([&] { (void)ada.controller->performSharing(SharingCommand::Device{}, authority); }),
              sharing::SharingErrorCase::invalidBinding);
    const auto renewed = ada.controller->resolveSharingAuthority();
    // Exactly one validation more than before: the renewal asks the service once. The comparison
    // is relative because the count covers the other accounts as well.
    EXPECT_EQ(validations(), before + 1);
    EXPECT_GT(renewed.authorityEpoch, authority.authorityEpoch);
    EXPECT_TRUE(ada.controller->isCurrent(renewed));

    // A sign-out and a new sign-in of the same user: a new generation.
    ada.controller->logout();
    EXPECT_FALSE(ada.controller->isCurrent(renewed));
    EXPECT_EQ(
        tessory::testing::errorOf<AccountError>([&] { (void)ada.controller->resolveSharingAuthority(); })->errorCase(),
        AccountErrorCase::invalidSession);
    ada.controller->start(ada.email, "Desk");
    ada.controller->verify(*fake.latestCode(ada.email));
    // The user, device and controller are the same as before the sign-out, yet the old authority
    // does not come back to life with the new session. A new one has to be resolved.
    EXPECT_FALSE(ada.controller->isCurrent(renewed));
    EXPECT_TRUE(ada.controller->isCurrent(ada.controller->resolveSharingAuthority()));
}

TEST_F(UserAccountSharingGatewayTests, ARefusedSessionLogsOutAndServiceFailuresPassWhileCurrent) {
    const auto authority = ada.controller->resolveSharingAuthority();
    fake.failNext("/v1/sharing/device", tessory::testing::FakeAccountFault::serviceUnavailable);
    const auto failure = tessory::testing::errorOf<sharing::SharingServiceFailure>(
        [&] { (void)ada.controller->performSharing(SharingCommand::Device{}, authority); });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->cause(), sharing::SharingServiceErrorCase::unavailable);
    // An unavailable service says nothing about the session, so the authority stays usable and the
    // caller may try again with it.
    EXPECT_TRUE(ada.controller->isCurrent(authority));

    // The service ends the session: the next command logs out.
    ada.service->revoke(PendingRevocation{platform::Uuid::random(), *ada.vault->inner->read().session}, {});
    const auto refused = tessory::testing::errorOf<AccountError>(
        [&] { (void)ada.controller->performSharing(SharingCommand::Device{}, authority); });
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->errorCase(), AccountErrorCase::unauthorized);
    EXPECT_EQ(ada.controller->state().phase, AccountPhase::signedOut);
    EXPECT_FALSE(ada.controller->isCurrent(authority));
}

TEST_F(UserAccountSharingGatewayTests, AProfileWhoseUserIdIsInUpperCaseGetsNoAuthority) {
    Account shouting;
    // Built by hand instead of with open, because open creates its own service and signs in at
    // once, while the flag has to be set before the first profile arrives.
    shouting.service = std::make_shared<RoutedService>(tessory::testing::accountClientOver(fake));
    shouting.service->upperCaseUserID = true;
    shouting.controller = std::make_unique<UserAccountController>(shouting.service, shouting.vault,
                                                                  AccountEnvironment::dev2(), shouting.deviceID, clock);
    shouting.controller->start(ada.email, "Desk");
    shouting.controller->verify(*fake.latestCode(ada.email));
    ASSERT_EQ(shouting.controller->state().phase, AccountPhase::signedIn);
    const std::string userID = shouting.controller->state().profile()->userID;
    // Makes sure the case really changed. An id without letters would be the same in both
    // spellings, and the expectations below would then test nothing.
    ASSERT_NE(userID, ada.controller->state().profile()->userID);
    EXPECT_EQ(userID, [&] {
        std::string upper = ada.controller->state().profile()->userID;
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        return upper;
    }()) << "the same user, written in upper case";

    EXPECT_EQ(shouting.controller->currentSharingAuthority(), std::nullopt);
    EXPECT_EQ(tessory::testing::errorOf<AccountError>([&] {
                  (void)shouting.controller->resolveSharingAuthority();
              })->errorCase(),
              AccountErrorCase::invalidSession);
    // An authority the same user holds in lower case is not this controller's either.
    auto borrowed = ada.controller->resolveSharingAuthority();
    EXPECT_FALSE(shouting.controller->isCurrent(borrowed));
    // Each refusal above was decided inside the controller, with no sharing command sent.
    EXPECT_EQ(shouting.service->sharingCalls, 0u);
}

TEST_F(UserAccountSharingGatewayTests, AFailuresActivityIsAppliedBeforeItIsThrownUnlessTheSessionChangedMeanwhile) {
    // Reads the deadline from the vault and not from the controller's state, so the expectations
    // are about what was actually stored.
    const auto storedIdleExpiry = [&] { return ada.vault->inner->read().session->idleExpiresAt; };

    // The session unchanged: the failure's activity is the session's first,
    // then the same failure reaches the caller.
    {
        const auto authority = ada.controller->resolveSharingAuthority();
        std::optional<SessionActivity> reported;
        // The hook captures locals of this block by reference. It must be replaced before any
        // further sharing call, which the next block does.
        ada.service->duringSharing = [&](const OpaqueCredential& credential) {
            // Lets the real clock move on, so that the deadline the service now reports is
            // strictly later than the one stored at sign-in. Without the pause the two could be
            // too close for the strict comparisons below.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            reported = ada.service->activityNow(credential);
            throw sharing::SharingServiceFailure(sharing::SharingServiceErrorCase::unavailable, reported);
        };
        const auto before = storedIdleExpiry();
        const auto failure = tessory::testing::errorOf<sharing::SharingServiceFailure>(
            [&] { (void)ada.controller->performSharing(SharingCommand::Device{}, authority); });
        ASSERT_TRUE(failure.has_value()) << "the same failure";
        EXPECT_EQ(failure->cause(), sharing::SharingServiceErrorCase::unavailable);
        ASSERT_TRUE(reported.has_value());
        EXPECT_GT(reported->idleExpiresAt.secondsSinceReferenceDate, before.secondsSinceReferenceDate);
        // Applied, moved to our clock (the service's own differs by the moments the sign-in measured).
        EXPECT_GT(storedIdleExpiry().secondsSinceReferenceDate, before.secondsSinceReferenceDate)
            << "the activity was applied";
        // The stored value is the reported one shifted by the measured clock difference, so it is
        // compared within a second and not for equality.
        EXPECT_NEAR(storedIdleExpiry().secondsSinceReferenceDate, reported->idleExpiresAt.secondsSinceReferenceDate, 1);
        EXPECT_TRUE(ada.controller->isCurrent(authority));
    }

    // Signed out and in again while the call was in flight: the old session's
    // activity is not applied to the new one, and the caller is told the
    // binding is gone rather than the service's failure.
    {
        const auto authority = ada.controller->resolveSharingAuthority();
        std::optional<platform::SwiftDate> newSessionExpiry;
        ada.service->duringSharing = [&](const OpaqueCredential& credential) {
            // Asked first, while the old session still stands, so the failure carries a genuine
            // activity of that session. After the logout its credential is no longer one to ask
            // with.
            const auto old = ada.service->activityNow(credential);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            // The controller is entered again while its own performSharing has not returned. That
            // works only if it holds no lock across the service call that logout, start or verify
            // would wait for.
            ada.controller->logout();
            ada.controller->start(ada.email, "Desk");
            ada.controller->verify(*fake.latestCode(ada.email));
            // Recorded after the new sign-in and before the throw, so any later write to the
            // stored deadline shows up as a difference.
            newSessionExpiry = storedIdleExpiry();
            throw sharing::SharingServiceFailure(sharing::SharingServiceErrorCase::unavailable, old);
        };
        EXPECT_EQ(sharingErrorOf([&] { (void)ada.controller->performSharing(SharingCommand::Device{}, authority); }),
                  sharing::SharingErrorCase::invalidBinding);
        ada.service->duringSharing = nullptr;
        ASSERT_TRUE(newSessionExpiry.has_value());
        EXPECT_EQ(ada.controller->state().phase, AccountPhase::signedIn) << "the new session stands";
        // Compared for equality and without a tolerance: the old session's deadline lies so close
        // to the new one that a margin of a second would hide it being applied.
        EXPECT_EQ(storedIdleExpiry(), *newSessionExpiry) << "the old session's activity was not applied";
        EXPECT_FALSE(ada.controller->isCurrent(authority));
        EXPECT_TRUE(ada.controller->isCurrent(ada.controller->resolveSharingAuthority()));
    }
}

TEST_F(UserAccountSharingGatewayTests, OutsideTheDevelopmentChannelNoAuthorityIsIssued) {
    Account stable;
    stable.controller = std::make_unique<UserAccountController>(
        ada.service, stable.vault, AccountEnvironment::production(), stable.deviceID, clock);
    EXPECT_EQ(stable.controller->currentSharingAuthority(), std::nullopt);
    EXPECT_EQ(tessory::testing::errorOf<AccountError>([&] {
                  (void)stable.controller->resolveSharingAuthority();
              })->errorCase(),
              AccountErrorCase::invalidSession);
    // A cancelled caller sends nothing.
    const auto authority = ada.controller->resolveSharingAuthority();
    // The stop is requested before the call begins, so the controller has to look at the token
    // before it contacts the service. The unchanged call count below shows that it does.
    std::stop_source stop;
    stop.request_stop();
    const std::size_t calls = ada.service->sharingCalls;
    EXPECT_TRUE(tessory::testing::errorOf<platform::CancellationError>([&] {
                    (void)ada.controller->performSharing(SharingCommand::Device{}, authority, stop.get_token());
                }).has_value());
    EXPECT_EQ(ada.service->sharingCalls, calls);
}

} // namespace
} // namespace tessory::useraccounts::controllertesting
