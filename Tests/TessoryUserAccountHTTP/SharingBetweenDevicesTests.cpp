// Two devices, each with its own home folder and keychain, share a login
// through the stateful fake service over real HTTPS: the friend's device
// registers its keys by answering the service's challenge, the owner seals
// the login to that key, the friend opens it once; grants are listed in
// pages, and a revoked device's grants end with it.

#include "AccountTestSupport.hpp"

#include "TestSupport/ErrorOf.hpp"
#include "TestSupport/FakeAccountService.hpp"
#include "TestSupport/SecretRemnantProbe.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include "TessoryUserAccountHTTP/service/HTTPSharingTransport.hpp"

#include "TessorySharing/crypto/SharingCrypto.hpp"
#include "TessorySharing/payload/SharingCredentialPayload.hpp"
#include "TessorySharing/permits/SharingPermits.hpp"

#include "TessorySharingWire/errors/SharingError.hpp"
#include "TessorySharingWire/wire/SharingBody.hpp"
#include "TessorySharingWire/wire/SharingWire.hpp"

#include "TessoryPlatform/base/SecretMemory.hpp"
#include "TessoryPlatform/crypto/SecureRandom.hpp"
#include "TessoryPlatform/http/HttpCurlClient.hpp"
#include "TessoryPlatform/keychain/KeychainFileBackend.hpp"

#include <sys/wait.h>
#include <unistd.h>

namespace tessory::accounthttp::testing {
namespace {

using namespace std::chrono_literals;
using sharing::SharingCommand;
using sharing::SharingServiceErrorCase;
using sharing::SharingServiceFailure;
using tessory::testing::FakeAccountService;
using tessory::testing::TemporaryDirectory;

// Both the add in storeKeys and the lookup in keys() use this name with the device's email, so the
// two must stay the same for stored keys to be found again.
constexpr const char* kKeyService = "Tessory sharing device";

// One device: its home, its keychain holding the device keys, its signed-in client.
struct SharingDeviceHome {
    // Members are initialised in the order they are declared, and the keychain's path is built
    // from this directory, so home must stay above it. Destruction runs the other way, which drops
    // this reference to the keychain before the directory object goes.
    TemporaryDirectory home{"tessory-sharing-home"};
    std::shared_ptr<platform::Keychain> keychain = std::make_shared<platform::KeychainFileBackend>(home / "keychain");
    // Empty until prepare fills it, as is signedIn. send dereferences both without a check, so no
    // command may go out before the device is signed in.
    std::optional<HTTPUserAccountService> service;
    std::optional<AuthenticationResult> signedIn;
    std::string email;
    std::string deviceID; // the sign-in's, lower case

    // Returns void because ASSERT_EQ needs it. A failed add ends this method only; the caller
    // carries on.
    void storeKeys(const sharing::SharingDeviceKeys& keys) {
        // The key bytes are reachable inside the callback, which hands them to the keychain and
        // passes the keychain's status back out.
        const auto status = keys.withProtectedRepresentation([&](platform::ByteView bytes) {
            return keychain->add({kKeyService, email, platform::KeychainSecretBytes(bytes), std::nullopt, {}});
        });
        ASSERT_EQ(status, platform::KeychainStatus::success);
    }
    // Rebuilds the key pair from the keychain on each call, so the tests seal, open and rotate
    // with what was really stored and not with an object kept in memory. With no stored item,
    // at(0) throws.
    sharing::SharingDeviceKeys keys() const {
        const auto copy =
            keychain->copyMatching({kKeyService, email, std::nullopt}, platform::KeychainMatchLimit::one, true);
        return sharing::SharingDeviceKeys(copy.items.at(0).data->bytes());
    }
    // The one way out to the service for this device, always with its own credential. A refusal
    // leaves here as a SharingServiceFailure exception, which is what serviceFailureOf catches, so
    // callers can unpack the answer directly.
    sharing::SharingResponse send(const SharingCommand& command) const {
        return service->sharing(command, signedIn->session.credential, {}).value;
    }
    sharing::SharingDevice device() const {
        // std::get throws if the service answers with another kind of response. The device is
        // copied out because the response is a temporary that ends with this statement.
        return *std::get<sharing::SharingDeviceResponse>(send(SharingCommand::Device{}).value()).device;
    }
    // Every grant of the direction, `pageSize` at a time.
    std::vector<sharing::SharingGrant> grants(sharing::SharingDirection direction, std::int64_t pageSize,
                                              std::size_t* pages = nullptr) const {
        std::vector<sharing::SharingGrant> all;
        std::optional<std::string> cursor;
        // The first request carries no cursor and each later one the cursor of the page before.
        // The body runs at least once, so an empty list still costs one request.
        do {
            const auto page = std::get<sharing::SharingGrantsResponse>(
                send(SharingCommand::Grants{direction, pageSize, cursor}).value());
            all.insert(all.end(), page.items.begin(), page.items.end());
            cursor = page.nextCursor;
            // Adds to the caller's counter without resetting it, so the caller has to start it at
            // zero.
            if (pages) ++*pages;
        } while (cursor);
        return all;
    }
};

// The account controller's side for the permits: current while the test says
// so, on this machine's clocks moved by what the test moved the service's by.
class DeviceIssuer : public sharing::SharingPermitIssuer {
public:
    // Keeps a reference, not a copy, so the device must outlive the issuer. The device need not be
    // signed in yet at this point, as it is first used when a command is sent.
    explicit DeviceIssuer(const SharingDeviceHome& device) : device_(device) {}
    // Has to be moved together with the fake's clock: advancing one does not move the other, and a
    // permit takes its time from here.
    std::chrono::milliseconds skew{0};

    // Since the authority is current at all times, a refusal in these tests has to come from
    // another check.
    bool isCurrent(const sharing::SharingAuthority&) const override { return true; }
    // The authority is not looked at; the command goes out with the credential of the device the
    // issuer was built for.
    sharing::SharingResponse performSharing(const SharingCommand& command, const sharing::SharingAuthority&) override {
        return device_.send(command);
    }
    // Shifts the wall and the continuous reading by the same amount, so they still agree with each
    // other. The wall clock counts seconds as a double, so a skew of 61s adds 61.0 there.
    sharing::SharingClockStamp now() const override {
        auto stamp = sharing::SharingClockStamp::now();
        stamp.wall.secondsSinceReferenceDate += std::chrono::duration<double>(skew).count();
        stamp.continuous += skew;
        return stamp;
    }

private:
    const SharingDeviceHome& device_;
};

// A new random id for each command, so that two separate commands do not pass for one operation
// sent twice.
std::string newOperation() { return platform::Uuid::random().lowercaseString(); }

// Gives the cause of a SharingServiceFailure, or nothing when the operation went through. An empty
// optional equals no case, so an EXPECT_EQ against a case also fails if the call unexpectedly
// succeeds.
std::optional<SharingServiceErrorCase> serviceFailureOf(const std::function<void()>& operation) {
    const auto failure = tessory::testing::errorOf<SharingServiceFailure>(operation);
    return failure ? std::optional(failure->cause()) : std::nullopt;
}

// The counterpart for SharingError. Keeping the two types apart lets a test say which kind of
// refusal it got: loading a grant already marked revoked gives this one, while a conflict reported
// by the service gives the other.
std::optional<sharing::SharingErrorCase> sharingErrorOf(const std::function<void()>& operation) {
    const auto error = tessory::testing::errorOf<sharing::SharingError>(operation);
    return error ? std::optional(error->errorCase()) : std::nullopt;
}

// GoogleTest builds a new fixture for each test, so each one starts with its own fake service, two
// newly signed-in devices and no grants from another test.
class SharingBetweenDevices : public ::testing::Test {
protected:
    SharingBetweenDevices() {
        // Starts the service at the machine's time because DeviceIssuer reads the machine's
        // clocks. From a different start, deadlines set by the service would not fit the times the
        // permits are checked against.
        fake.pinClock(std::chrono::system_clock::now());
        // The fake gets envelope hashes from the client's own wire code: the JSON is written out,
        // decoded as a SharingEnvelope and hashed. Both sides therefore agree on the hash without
        // the fake having its own version of the rule.
        fake.setEnvelopeHasher([](const Json& envelope) -> std::optional<std::string> {
            try {
                // A named string, because the decoder is given its bytes and they must stay alive
                // for the whole call.
                const std::string text = envelope.dump();
                return sharing::SharingWire::decodeBody<sharing::SharingEnvelope>(
                           platform::asBytes(text), sharing::SharingWire::kMaximumBodyBytes)
                    .envelopeHash();
            } catch (const std::exception&) {
                // An envelope that cannot be decoded has no hash; the exception stops here and
                // does not travel into the fake.
                return std::nullopt;
            }
        });
        prepare(owner, "ada@example.com", "Ada's laptop");
        prepare(friendDevice, "grace@example.com", "Grace's desktop");
        // shareLogin copies the friendship's id and generation into its reservation, so the two
        // accounts have to be friends before a test shares anything.
        fake.befriend(owner.email, friendDevice.email);
    }

    // Brings a device from nothing to ready: sign in with an emailed code, create and store keys,
    // register their public halves. The order matters, since registration over the wire needs the
    // signed-in credential and the device id of the sign-in.
    void prepare(SharingDeviceHome& device, const std::string& email, const std::string& label) {
        // Set first because storeKeys and keys() use it as the account name in the keychain.
        device.email = email;
        // One client serves both executors, with the options the fake supplies for reaching it.
        auto http = std::make_shared<platform::HttpCurlClient>(fake.clientOptions());
        // The last argument makes the client read the fake's clock, so advanceClock moves client
        // and service together. It captures the fixture, so the service object must not be used
        // after the fixture is gone.
        device.service.emplace(AccountHTTPConfiguration{fake.origin(), AccountHTTPConfiguration::environment()},
                               std::make_shared<EphemeralAccountHTTPExecutor>(http),
                               std::make_shared<EphemeralProfileHTTPExecutor>(http),
                               [this] { return platform::SwiftDate::fromSystemTime(fake.now()); });
        auto context = ProtectedLoginContext(email, label, AccountEnvironment::dev2(), platform::Uuid::random(), false,
                                             platform::Uuid::random(), FlowVerifier());
        // The flow that start returns has to be in the context before verify, which continues that
        // same sign-in.
        context.flow = device.service->start(context, {});
        context.verificationOperationID = platform::Uuid::random();
        // The code can be read from the fake only now, after start has asked for one. The result
        // is dereferenced at once, so verify must end in a full authentication.
        device.signedIn =
            *device.service->verify(context, VerificationCode(*fake.latestCode(email)), {}).authentication();
        // A default-constructed SharingDeviceKeys is a new key pair; the rotation test relies on
        // this too when it makes its replacement keys.
        const sharing::SharingDeviceKeys keys;
        device.storeKeys(keys);
        // Lower case is the form the service's device records are compared with and the form that
        // goes into the registration proof.
        device.deviceID = context.deviceID.lowercaseString();
        // Compares addresses, as the parameter refers to one of the fixture's two members. Only
        // the friend goes through challenge and proof; the owner's public keys are put straight
        // into the fake, which leaves the same kind of record for shareLogin to read.
        if (&device == &friendDevice) {
            // The friend's device answers the service's challenge.
            const auto registered = registerKeys(device, keys, std::nullopt, "0");
            EXPECT_EQ(registered.fields().deviceID, device.deviceID);
            EXPECT_EQ(registered.fields().deviceLabel, label);
        } else {
            fake.registerSharingDevice(email, device.deviceID, keys.signingPublicKey(), keys.agreementPublicKey(),
                                       label);
        }
    }

    // The proof the device's keys give for a challenge for them, as the
    // service issued it; `alter` changes it before it is sent.
    sharing::SharingDevice
    registerKeys(SharingDeviceHome& device, const sharing::SharingDeviceKeys& keys,
                 const std::optional<sharing::SharingDeviceKeys>& previous, const std::string& expectedRevision,
                 const std::function<sharing::SharingDeviceProof(const sharing::SharingDeviceProof&)>& alter = {}) {
        // One key id per attempt, used in both the challenge request and the proof, which must
        // speak of the same key.
        const std::string keyID = platform::Uuid::random().lowercaseString();
        const auto challenge =
            std::get<sharing::SharingChallengeResponse>(
                device
                    .send(SharingCommand::Challenge{sharing::SharingChallengeInput{
                        newOperation(), keyID, keys.signingPublicKey(), keys.agreementPublicKey(), expectedRevision}})
                    .value())
                .challenge;
        // With previous set, the proof also carries a signature by the old keys, which a rotation
        // needs; a first registration passes nothing. The time is the fake's, because the
        // challenge was issued on that clock.
        auto proof = sharing::SharingCrypto::registrationProof(challenge, device.signedIn->profile.userID,
                                                               device.deviceID, keyID, expectedRevision, keys, previous,
                                                               platform::SwiftDate::fromSystemTime(fake.now()));
        // Runs on a finished proof, so a test can spoil one value while the others stay as they
        // were correctly made.
        if (alter) proof = alter(proof);
        // If the service refuses the proof, send throws here and no device is returned.
        const auto completed = std::get<sharing::SharingDeviceResponse>(
            device
                .send(SharingCommand::Complete{
                    sharing::SharingCompletionInput{newOperation(), challenge.fields().challengeID, std::move(proof)}})
                .value());
        return *completed.device;
    }

    // The owner reserves, seals to the friend's device key and publishes; the
    // friend accepts. Returns the accepted grant as the friend holds it.
    sharing::SharingGrant shareLogin(std::int64_t durationSeconds = 3600, std::string_view accessToken = kAccessToken) {
        // The owner learns the friend's keys from the service, not from friendDevice directly, as
        // a real sender would.
        const auto peers = std::get<sharing::SharingPeerDevicesResponse>(
            owner.send(SharingCommand::PeerDevices{friendDevice.signedIn->profile.publicID}).value());
        // The friend has signed in on one device and registered one key, so one entry is expected.
        EXPECT_EQ(peers.devices.size(), 1u);
        const auto& target = peers.devices.at(0).fields();
        // Read anew for each share, so the reservation names the key id and epoch the service
        // holds for the owner at this moment.
        const auto sender = owner.device().fields();
        // Ties the grant to one friendship generation and to one key, by id and epoch, on each
        // side, as well as to the friend's device.
        sharing::SharingReservationInput input{newOperation(),
                                               platform::Uuid::random().lowercaseString(),
                                               friendDevice.signedIn->profile.publicID,
                                               peers.friendship.friendshipID,
                                               peers.friendship.friendshipGeneration,
                                               sender.keyID,
                                               sender.keyEpoch,
                                               target.deviceID,
                                               target.keyID,
                                               target.keyEpoch,
                                               durationSeconds,
                                               "Work login"};
        // Reserving comes before sealing because the service's answer holds the context, including
        // the grant id, that the envelope is sealed against.
        const auto reserved =
            std::get<sharing::SharingGrantResponse>(owner.send(SharingCommand::Reserve{input}).value()).grant;
        const sharing::SharingCredentialPayload login(sharing::SharingCredentialSource::oauth, std::nullopt,
                                                      "acct-shared", "user-shared", "id.token", accessToken,
                                                      "refresh-token", "Work");
        // Sealing takes the friend's public agreement key and the owner's own keys from the
        // keychain, so the friend needs the matching private half to open it.
        auto envelope = sharing::SharingCrypto::seal(login.protectedPayload(), reserved.fields().context,
                                                     target.agreementPublicKey, owner.keys());
        const auto grantID = reserved.fields().context.fields().grantID;
        // Names the lifecycle revision the reservation returned, so the publish refers to the
        // state the owner has seen.
        const auto offered = std::get<sharing::SharingGrantResponse>(
                                 owner
                                     .send(SharingCommand::Publish{grantID, newOperation(),
                                                                   reserved.fields().lifecycleRevision, envelope})
                                     .value())
                                 .grant;
        EXPECT_EQ(offered.fields().state, sharing::SharingGrantState::offered);

        // A page size of 2 makes the search follow the cursor once a test has shared more than two
        // logins. The grant is picked by id because earlier shares are in the list as well.
        const auto incoming = friendDevice.grants(sharing::SharingDirection::incoming, 2);
        const auto found = std::ranges::find_if(incoming, [&](const sharing::SharingGrant& grant) {
            return grant.fields().context.fields().grantID == grantID;
        });
        EXPECT_NE(found, incoming.end());
        return std::get<sharing::SharingGrantResponse>(
                   friendDevice
                       .send(SharingCommand::Decide{grantID, sharing::SharingDecision::accept, newOperation(),
                                                    found->fields().lifecycleRevision})
                       .value())
            .grant;
    }

    // Takes the user and device id from the service's record, which costs one request per call.
    // The other values are fixed fillers; DeviceIssuer does not read them.
    sharing::SharingAuthority friendAuthority() const {
        const auto device = friendDevice.device().fields();
        return {device.userID, device.deviceID, {}, 1, 1, {}, {}};
    }

    // Copies the token into an ordinary string, which is handy for EXPECT_EQ but leaves plain text
    // in memory. The remnant test uses opensTo for that reason.
    static std::string accessTokenOf(sharing::ProtectedSharingPayload&& opened) {
        const sharing::SharingCredentialPayload payload(std::move(opened));
        return payload.withMaterial([](const sharing::SharingCredentialMaterial& material) {
            return std::string(material.accessToken.begin(), material.accessToken.end());
        });
    }

    // Whether the opened login carries the token, read in place.
    static bool opensTo(sharing::ProtectedSharingPayload&& opened, std::string_view accessToken) {
        // The payload takes over the opened bytes and lives until the comparison is done. Only a
        // bool leaves, so no string holding the token is created here.
        const sharing::SharingCredentialPayload payload(std::move(opened));
        return payload.withMaterial([&](const sharing::SharingCredentialMaterial& material) {
            return std::string_view(material.accessToken) == accessToken;
        });
    }

    static constexpr const char* kAccessToken = "access-token-for-the-friend";

    // The declaration order is needed: the devices talk to the fake and the issuer refers to
    // friendDevice, so each is built after what it uses and destroyed before it.
    FakeAccountService fake;
    SharingDeviceHome owner;
    SharingDeviceHome friendDevice;
    std::shared_ptr<DeviceIssuer> issuer = std::make_shared<DeviceIssuer>(friendDevice);
};

// Follows one grant through authorising, loading and opening, then repeats each one-time step. The
// last check has the owner ask with the grant's real id, revision, epoch and hash, so only the
// caller is wrong; the answer is notFound, not the conflict that a second load gets.
TEST_F(SharingBetweenDevices, TheFriendsDeviceOpensTheSealedLoginOnceAndOnlyOnce) {
    const auto grant = shareLogin();
    EXPECT_EQ(grant.fields().state, sharing::SharingGrantState::accepted);
    EXPECT_EQ(grant.fields().context.fields().recipientUserID, friendDevice.signedIn->profile.userID);

    // Authorising the load action does not use up the envelope, so the load that follows still
    // succeeds.
    auto action =
        sharing::authorizeSharingAction(issuer, grant, sharing::SharingAuthorizationAction::load, friendAuthority());
    EXPECT_NO_THROW(action.validate(grant, sharing::SharingAuthorizationAction::load));

    auto permit = sharing::loadSharingEnvelope(issuer, grant, friendAuthority());
    EXPECT_EQ(accessTokenOf(permit.open(friendDevice.keys(), friendDevice.device())), kAccessToken);
    // The permit opens once, and the service hands the envelope out once.
    EXPECT_EQ(sharingErrorOf([&] { (void)permit.open(friendDevice.keys(), friendDevice.device()); }),
              sharing::SharingErrorCase::invalidBinding);
    // The friend's copy still says accepted, so the request does reach the service, and the
    // conflict is the service's answer to a second load.
    EXPECT_EQ(serviceFailureOf([&] { (void)sharing::loadSharingEnvelope(issuer, grant, friendAuthority()); }),
              SharingServiceErrorCase::conflict);
    // The envelope is the recipient's alone.
    EXPECT_EQ(serviceFailureOf([&] {
                  (void)owner.send(SharingCommand::Envelope{
                      {grant.fields().context.fields().grantID, newOperation(), grant.fields().lifecycleRevision,
                       grant.fields().currentGrantEpoch, *grant.fields().envelopeHash}});
              }),
              SharingServiceErrorCase::notFound);
}

// Each part shares a new login, because a grant that has expired, been revoked or been altered
// cannot serve the next one.
TEST_F(SharingBetweenDevices, AnExpiredPermitARevokedGrantAndATamperedEnvelopeAreRefused) {
    {
        SCOPED_TRACE("a permit past its deadline");
        const auto grant = shareLogin(60);
        // Loaded while the grant is still valid, so the envelope is already in hand and the later
        // refusal can only concern the opening.
        auto permit = sharing::loadSharingEnvelope(issuer, grant, friendAuthority());
        // 61 seconds on a grant of 60 puts the time one second past the deadline. The issuer's
        // skew follows, since the permit does not see the fake's clock.
        fake.advanceClock(61s);
        issuer->skew = 61s;
        EXPECT_EQ(sharingErrorOf([&] { (void)permit.open(friendDevice.keys(), friendDevice.device()); }),
                  sharing::SharingErrorCase::expired);
        // Asks the service as well: it reaches the expired state by its own clock, without anyone
        // having decided the grant.
        const auto later =
            std::get<sharing::SharingGrantResponse>(
                friendDevice.send(SharingCommand::Grant{grant.fields().context.fields().grantID}).value())
                .grant;
        EXPECT_EQ(later.fields().state, sharing::SharingGrantState::expired);
        EXPECT_EQ(later.fields().reason, "expired");
        // The issuer is shared by the whole test, so the offset must not carry over into the parts
        // below.
        issuer->skew = 0s;
    }
    {
        SCOPED_TRACE("a grant the owner revoked");
        const auto grant = shareLogin();
        const auto& grantID = grant.fields().context.fields().grantID;
        const auto revoked = std::get<sharing::SharingGrantResponse>(
                                 owner
                                     .send(SharingCommand::Decide{grantID, sharing::SharingDecision::revoke,
                                                                  newOperation(), grant.fields().lifecycleRevision})
                                     .value())
                                 .grant;
        EXPECT_EQ(revoked.fields().state, sharing::SharingGrantState::revoked);
        EXPECT_EQ(revoked.fields().reason, "owner_revoked");
        // Uses the copy from before the revocation, still marked accepted, so the local check
        // passes and the service has to refuse.
        EXPECT_EQ(serviceFailureOf([&] { (void)sharing::loadSharingEnvelope(issuer, grant, friendAuthority()); }),
                  SharingServiceErrorCase::conflict);
        // The friend's copy of the revoked grant is no longer accepted: nothing is sent.
        EXPECT_EQ(sharingErrorOf([&] { (void)sharing::loadSharingEnvelope(issuer, revoked, friendAuthority()); }),
                  sharing::SharingErrorCase::invalidBinding);
    }
    struct Tamper {
        const char* name;
        const char* member;
    };
    // One member is altered per round, each on its own grant, so a failure points to a single
    // member through the trace.
    for (const Tamper tamper : {Tamper{"the ciphertext", "ciphertext"}, Tamper{"the encapsulated key", "enc"},
                                Tamper{"the signature", "signature"}}) {
        SCOPED_TRACE(tamper.name);
        const auto grant = shareLogin();
        // Changes the envelope held by the service after the friend has accepted, so everything
        // before the load went normally.
        fake.alterSharingEnvelope(grant.fields().context.fields().grantID, [&](Json& envelope) {
            auto text = envelope[tamper.member].get<std::string>();
            // The replacement always differs from the old character: 'A' becomes 'B', and anything
            // else, say 'x', becomes 'A'. Both are plain letters, so the text keeps its length and
            // stays well formed. It needs at least 11 characters.
            text[10] = text[10] == 'A' ? 'B' : 'A';
            envelope[tamper.member] = text;
        });
        // An answer that does not verify is no answer: the open never happens.
        EXPECT_EQ(serviceFailureOf([&] { (void)sharing::loadSharingEnvelope(issuer, grant, friendAuthority()); }),
                  SharingServiceErrorCase::unknownCommit);
    }
}

TEST_F(SharingBetweenDevices, ARegistrationProofThatDoesNotHoldIsRefusedAndARotationNeedsThePreviousKey) {
    // Supplies the current revision for the attempts below and is the record that must be
    // unchanged after all of them.
    const auto before = friendDevice.device();
    struct Tamper {
        const char* what;
        int field; // 0 possession tag, 1 candidate signature
    };
    for (const Tamper tamper : {Tamper{"the possession tag", 0}, Tamper{"the candidate's signature", 1}}) {
        SCOPED_TRACE(tamper.what);
        const sharing::SharingDeviceKeys next;
        // The previous key and the revision are right here, which leaves the altered value as the
        // only reason to refuse.
        EXPECT_EQ(serviceFailureOf([&] {
                      registerKeys(friendDevice, next, friendDevice.keys(), before.fields().directoryRevision,
                                   [&](const sharing::SharingDeviceProof& proof) {
                                       return proof.withValues([&](std::string_view agreement, std::string_view signing,
                                                                   std::optional<std::string_view> previous) {
                                           // field indexes this array, so 0 alters the agreement
                                           // value and 1 the signing value. The previous key's
                                           // signature is passed on untouched.
                                           std::string texts[] = {std::string(agreement), std::string(signing)};
                                           // Another valid-looking text: the first character moved on.
                                           texts[tamper.field][0] = texts[tamper.field][0] == 'A' ? 'B' : 'A';
                                           return sharing::SharingDeviceProof(
                                               texts[0], texts[1],
                                               previous ? std::optional<std::string>(*previous) : std::nullopt);
                                       });
                                   });
                  }),
                  SharingServiceErrorCase::proofRefused);
    }
    // A rotation signed without the previous key is refused too.
    const sharing::SharingDeviceKeys stranger;
    const sharing::SharingDeviceKeys next;
    // The revision is current, so the answer is proofRefused; with a stale revision, as in the
    // next check, it is conflict.
    EXPECT_EQ(serviceFailureOf([&] { registerKeys(friendDevice, next, stranger, before.fields().directoryRevision); }),
              SharingServiceErrorCase::proofRefused);
    // A first registration's revision no longer fits a device that has keys.
    EXPECT_EQ(serviceFailureOf([&] { registerKeys(friendDevice, next, std::nullopt, "0"); }),
              SharingServiceErrorCase::conflict);
    // None of the refused attempts may leave a trace. The rotation below depends on it, as it
    // still sends the revision read at the start.
    EXPECT_EQ(friendDevice.device(), before);

    // registerKeys does not write to the keychain, so keys() still returns the original pair here,
    // which is just the previous key the rotation has to be signed with.
    const auto rotated = registerKeys(friendDevice, next, friendDevice.keys(), before.fields().directoryRevision);
    EXPECT_EQ(rotated.fields().deviceID, before.fields().deviceID);
    // Only the successful rotation moved the epoch on; the refused attempts did not count.
    EXPECT_EQ(rotated.fields().keyEpoch, "2");
    EXPECT_EQ(rotated.fields().signingPublicKey, next.signingPublicKey());
    EXPECT_EQ(friendDevice.device(), rotated);
}

TEST_F(SharingBetweenDevices, GrantsArePagedAndARevokedDeviceEndsItsGrants) {
    for (int count = 0; count < 3; ++count) shareLogin();
    std::size_t pages = 0;
    const auto incoming = friendDevice.grants(sharing::SharingDirection::incoming, 2, &pages);
    EXPECT_EQ(incoming.size(), 3u);
    // Three grants at two a page arrive as 2 + 1, so the cursor is followed once.
    EXPECT_EQ(pages, 2u);
    // The count alone would miss a grant listed twice in place of another; three distinct ids rule
    // that out.
    std::set<std::string> ids;
    for (const auto& grant : incoming) ids.insert(grant.fields().context.fields().grantID);
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_EQ(owner.grants(sharing::SharingDirection::outgoing, 1).size(), 3u);
    // The owner has only given logins, so the incoming list must be empty even though the outgoing
    // one holds three.
    EXPECT_TRUE(owner.grants(sharing::SharingDirection::incoming, 50).empty());

    // The friend retires this device: its grants end, and it lists as revoked.
    const auto device = friendDevice.device();
    // "9" is not the device's current revision, so the service answers with a conflict and the
    // device stays active for the real revocation below.
    EXPECT_EQ(serviceFailureOf([&] {
                  (void)friendDevice.send(SharingCommand::RevokeDevice{device.fields().deviceID, newOperation(), "9"});
              }),
              SharingServiceErrorCase::conflict);
    const auto revoked = std::get<sharing::SharingDeviceResponse>(
                             friendDevice
                                 .send(SharingCommand::RevokeDevice{device.fields().deviceID, newOperation(),
                                                                    device.fields().directoryRevision})
                                 .value())
                             .device;
    EXPECT_EQ(revoked->fields().state, "revoked");
    // Read from the owner's side, to show that the friend's revocation ended the grants for the
    // other party too. The reason tells this apart from a grant the owner revoked.
    for (const auto& grant : owner.grants(sharing::SharingDirection::outgoing, 50)) {
        EXPECT_EQ(grant.fields().state, sharing::SharingGrantState::revoked);
        EXPECT_EQ(grant.fields().reason, "key_retired");
    }
    // The query still succeeds after the revocation; it just offers no device to seal to.
    const auto peers = std::get<sharing::SharingPeerDevicesResponse>(
        owner.send(SharingCommand::PeerDevices{friendDevice.signedIn->profile.publicID}).value());
    EXPECT_TRUE(peers.devices.empty());
}

// The copies of a random token's tail (past the 16 bytes where the allocator
// keeps a freed block's links) left after `work` in a forked child that made
// the token on its main stack, which the search leaves out; 100 and above for
// a fault of the probe. The service's threads stay in the parent and only
// ever see sealed bytes.
int remnantsOfSharedToken(const std::function<void(std::string_view token)>& work) {
    // The child gets a copy of the parent's memory but only the calling thread. It can still reach
    // the fake over the network, because the service's threads go on running in the parent.
    const pid_t child = ::fork();
    if (child == 0) {
        // A stack array, since a string would put a copy of the token on the heap and be counted
        // by the search.
        char secret[96];
        auto random = platform::secureRandomBytes(sizeof secret);
        for (std::size_t index = 0; index < random.size(); ++index) {
            // Turns each random byte into one hex digit: 47 % 16 is 15, which gives 'f'.
            secret[index] = "0123456789abcdef"[random[index] % 16];
        }
        platform::cleanse(random);
        work(std::string_view(secret, sizeof secret));
        // Searches for the last 80 of the 96 characters. The count is capped at 99 because an exit
        // status keeps only 8 bits, where 256 copies would read as 0, and because 100 and up are
        // reserved for faults. _exit skips destructors, so the child does not remove the home
        // folders the parent still uses.
        const int copies = tessory::testing::copiesInMemory(secret + 16, sizeof secret - 16);
        ::_exit(copies < 0 ? 100 : std::min(copies, 99));
    }
    int status = 0;
    // 101 stands for a failed fork, a failed wait or a child ended by a signal.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 101;
    return WEXITSTATUS(status);
}

// Named as the other freed-memory checks are, which the sanitizer runs skip.
class SharingBetweenDevicesSecretRemnantTests : public SharingBetweenDevices {};

// Runs the probe twice, first with a plain string that must be found and then with a whole share,
// load and open that must leave nothing.
TEST_F(SharingBetweenDevicesSecretRemnantTests, NothingOfTheSharedLoginStaysInFreedMemory) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "this allocator cannot wipe freed blocks (a sanitizer's own allocator)";
#endif
    // An ordinary string leaves its copy behind: the search sees what it must.
    EXPECT_GT(remnantsOfSharedToken([](std::string_view token) { delete new std::string(token); }), 0);
    // The grant and the permit are locals of this lambda, so they are destroyed before the search
    // begins. Exit code 102 marks a login that opened to another token, so a zero also means that
    // the sharing itself worked.
    EXPECT_EQ(remnantsOfSharedToken([&](std::string_view token) {
                  const auto grant = shareLogin(3600, token);
                  auto permit = sharing::loadSharingEnvelope(issuer, grant, friendAuthority());
                  if (!opensTo(permit.open(friendDevice.keys(), friendDevice.device()), token)) ::_exit(102);
              }),
              0);
}

} // namespace
} // namespace tessory::accounthttp::testing
