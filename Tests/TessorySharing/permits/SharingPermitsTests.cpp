/*
 * Covers how an accepted grant becomes a permit that lasts for a limited time, and how that permit
 * is used up. A fake issuer counts sends, keeps a movable clock and gives the answers, while the
 * setup holds real keys and a really sealed envelope, so that everything fits together until a
 * test alters one part. A test installs an answer, asks for a permit, then changes the clock, the
 * issuer or the arguments before using it. The refusals differ by case: invalidBinding for parts
 * that do not belong together, expired for a permit that has ended, invalidData for a failed
 * decryption.
 */
#include "../SharingTestKeys.hpp"

#include "TessorySharing/permits/SharingPermits.hpp"

#include "TestSupport/ErrorOf.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tessory::sharing {
namespace {

using namespace sharing::testing;
using namespace std::chrono_literals;
using Case = SharingErrorCase;

// The controller's side, with a hand on its clock and its answers.
class FakeIssuer : public SharingPermitIssuer {
public:
    bool current = true;
    // Lets a test show that a refusal came before anything was sent.
    int sends = 0;
    // Moves the wall and the continuous clock by the same amount, so a permit never ends here
    // because the two have drifted apart.
    std::chrono::milliseconds elapsed{0};
    // Must be set before the first send; calling an empty std::function throws.
    std::function<SharingResponse(const SharingCommand&)> answer;

    bool isCurrent(const SharingAuthority&) const override { return current; }
    SharingResponse performSharing(const SharingCommand& command, const SharingAuthority&) override {
        ++sends;
        return answer(command);
    }
    // With nothing elapsed the continuous clock reads 50s, the same instant the answers below give
    // as their sending.
    SharingClockStamp now() const override {
        return {platform::SwiftDate{1000 + std::chrono::duration<double>(elapsed).count()}, 50s + elapsed};
    }
};

// The order of the members matters: the envelope's initialiser uses both key pairs, so they must
// be declared before it. The installed answer points back into this object, so a setup must stay
// in place while its issuer can be asked.
struct PermitSetup {
    SharingDeviceKeys sender;
    SharingDeviceKeys recipient;
    SharingEnvelope envelope =
        SharingCrypto::seal(ProtectedSharingPayload(platform::toBytes("login")), SharingContext(contextFields()),
                            recipient.agreementPublicKey(), sender);
    std::shared_ptr<FakeIssuer> issuer = std::make_shared<FakeIssuer>();
    // The same user and device as the recipient in the envelope's context; a permit is refused to
    // another device.
    SharingAuthority authority{contextFields().recipientUserID, contextFields().recipientDeviceID, {}, 1, 1, {}, {}};
    std::string checkedAt = "2030-01-01T00:00:00.000Z";
    std::string notAfter = contextFields().notAfter;

    // Built anew on each call with the hash of the present envelope, so a test that replaces the
    // envelope gets a grant that matches it.
    SharingGrant grant(SharingGrantState state = SharingGrantState::accepted) const {
        auto fields = grantFields();
        fields.state = state;
        fields.envelopeHash = envelope.envelopeHash();
        return SharingGrant(fields);
    }

    // Has the recipient's real public keys and the context's key ID and epoch, so it passes as the
    // registered device until a test edits a field.
    SharingDevice registered() const {
        const auto context = contextFields();
        return SharingDevice({context.recipientUserID, context.recipientDeviceID, context.recipientKeyID,
                              context.recipientKeyEpoch, "1", recipient.signingPublicKey(),
                              recipient.agreementPublicKey(), "Laptop", "active"});
    }

    // Answers as the service would, echoing the command's operation.
    void answerHonestly(std::optional<SharingAuthorizationAction> otherAction = std::nullopt,
                        std::optional<std::string> otherOperation = std::nullopt) {
        // The overrides are copied, while the envelope and the two times are read through this
        // when the answer is given, so later changes to them still count. otherAction affects
        // authorizations alone; otherOperation affects both kinds of answer.
        issuer->answer = [this, otherAction, otherOperation](const SharingCommand& command) {
            if (const auto* authorize = std::get_if<SharingCommand::Authorize>(&command.value())) {
                return SharingResponse(
                    SharingResponse::AuthorizationCase{{std::string(SharingWire::contract),
                                                        grant(),
                                                        {otherOperation.value_or(authorize->input.operationID),
                                                         otherAction.value_or(authorize->action), checkedAt, notAfter}},
                                                       50s});
            }
            // A command that is neither an authorization nor an envelope request makes std::get
            // throw.
            const auto& input = std::get<SharingCommand::Envelope>(command.value()).input;
            return SharingResponse(
                SharingResponse::EnvelopeCase{{std::string(SharingWire::contract),
                                               grant(),
                                               envelope,
                                               sender.signingPublicKey(),
                                               {otherOperation.value_or(input.operationID), checkedAt, notAfter}},
                                              50s});
        };
    }
};

std::optional<Case> caseOfPermit(const std::function<void()>& operation) {
    const auto error = tessory::testing::errorOf<SharingError>(operation);
    return error ? std::optional<Case>(error->errorCase()) : std::nullopt;
}

TEST(SharingPermitsTest, OnlyAnAcceptedGrantForThisDeviceIsSentAndItsAnswerMustMatch) {
    PermitSetup setup;
    setup.answerHonestly();
    const auto load = SharingAuthorizationAction::load;
    for (const auto state : {SharingGrantState::offered}) {
        EXPECT_EQ(caseOfPermit(
                      [&] { (void)authorizeSharingAction(setup.issuer, setup.grant(state), load, setup.authority); }),
                  Case::invalidBinding);
    }
    // These fields lack the accepted state and the envelope hash that grant() puts in.
    auto reserved = grantFields();
    EXPECT_EQ(caseOfPermit([&] { (void)loadSharingEnvelope(setup.issuer, SharingGrant(reserved), setup.authority); }),
              Case::invalidBinding);
    auto elsewhere = setup.authority;
    // The user stays the same, so the device alone causes the refusal.
    elsewhere.deviceID = "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa";
    EXPECT_EQ(caseOfPermit([&] { (void)authorizeSharingAction(setup.issuer, setup.grant(), load, elsewhere); }),
              Case::invalidBinding);
    // The refusals so far were decided locally, before the issuer was asked.
    EXPECT_EQ(setup.issuer->sends, 0);

    const auto permit = authorizeSharingAction(setup.issuer, setup.grant(), load, setup.authority);
    EXPECT_EQ(permit.action(), load);
    EXPECT_EQ(setup.issuer->sends, 1);

    // The service answers for bind where load was asked; a well-formed answer to another question
    // gives no permit.
    setup.answerHonestly(SharingAuthorizationAction::bind);
    EXPECT_EQ(caseOfPermit([&] { (void)authorizeSharingAction(setup.issuer, setup.grant(), load, setup.authority); }),
              Case::invalidBinding);
    // Now the action is right but the operation ID belongs to some other request. Loading an
    // envelope makes the same check, as the last expectation shows.
    setup.answerHonestly(std::nullopt, "bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb");
    EXPECT_EQ(caseOfPermit([&] { (void)authorizeSharingAction(setup.issuer, setup.grant(), load, setup.authority); }),
              Case::invalidBinding);
    EXPECT_EQ(caseOfPermit([&] { (void)loadSharingEnvelope(setup.issuer, setup.grant(), setup.authority); }),
              Case::invalidBinding);
}

TEST(SharingPermitsTest, TheServiceWindowMustBePossible) {
    struct Row {
        std::string checkedAt;
        std::string notAfter;
        std::optional<Case> expected;
    };
    // The first window is exactly seven days and passes; the second is one second longer. The fake
    // wall clock is decades away from 2030, so the service's times are measured against each other
    // and not against the local date.
    const Row rows[] = {
        {"2030-01-01T00:10:00.000Z", "2030-01-08T00:10:00.000Z", std::nullopt},
        {"2030-01-01T00:09:59.000Z", "2030-01-08T00:10:00.000Z", Case::invalidBinding},
        {"2030-01-01T00:10:00.000Z", "2030-01-01T00:10:00.000Z", Case::invalidBinding},
        {"2030-01-01T00:10:01.000Z", "2030-01-01T00:10:00.000Z", Case::invalidBinding},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.checkedAt + " " + row.notAfter);
        PermitSetup setup;
        setup.checkedAt = row.checkedAt;
        setup.notAfter = row.notAfter;
        setup.answerHonestly();
        EXPECT_EQ(caseOfPermit([&] {
                      (void)authorizeSharingAction(setup.issuer, setup.grant(), SharingAuthorizationAction::bind,
                                                   setup.authority);
                  }),
                  row.expected);
    }
}

TEST(SharingPermitsTest, AFailedCheckEndsAnActionPermitForGood) {
    PermitSetup setup;
    setup.answerHonestly();
    auto permit =
        authorizeSharingAction(setup.issuer, setup.grant(), SharingAuthorizationAction::useHost, setup.authority);
    EXPECT_EQ(caseOfPermit([&] { permit.validate(setup.grant(), SharingAuthorizationAction::useHost); }), std::nullopt);
    EXPECT_EQ(caseOfPermit([&] { permit.validate(setup.grant(), SharingAuthorizationAction::bind); }),
              Case::invalidBinding);
    // The right action no longer helps, and the case has changed from invalidBinding to expired:
    // the mismatch above ended the permit itself.
    EXPECT_EQ(caseOfPermit([&] { permit.validate(setup.grant(), SharingAuthorizationAction::useHost); }),
              Case::expired);

    auto timed =
        authorizeSharingAction(setup.issuer, setup.grant(), SharingAuthorizationAction::useHost, setup.authority);
    setup.issuer->elapsed = 600s; // the ten-minute window, counted from the sending
    // At exactly 600s the window is already over, because its end is not part of it.
    EXPECT_EQ(caseOfPermit([&] { timed.validate(setup.grant(), SharingAuthorizationAction::useHost); }), Case::expired);

    // The clock has to go back before a new permit is asked for: the answers always give 50s as
    // the sending, so at 600s the new window would have run out on arrival.
    setup.issuer->elapsed = 0s;
    auto released =
        authorizeSharingAction(setup.issuer, setup.grant(), SharingAuthorizationAction::useHost, setup.authority);
    // This drops the setup's reference to the issuer. The permit does not keep the issuer alive,
    // and without it a check fails as invalidBinding even though time is left.
    setup.issuer.reset();
    EXPECT_EQ(caseOfPermit([&] { released.validate(setup.grant(), SharingAuthorizationAction::useHost); }),
              Case::invalidBinding);
}

TEST(SharingPermitsTest, AnEnvelopePermitOpensOnceForTheRegisteredDevice) {
    PermitSetup setup;
    setup.answerHonestly();
    auto permit = loadSharingEnvelope(setup.issuer, setup.grant(), setup.authority);
    auto revoked = setup.registered().fields();
    revoked.state = "revoked";
    // Unlike a failed check of an action permit, a refused device neither ends this permit nor
    // uses up its opening.
    EXPECT_EQ(caseOfPermit([&] { (void)permit.open(setup.recipient, SharingDevice(revoked)); }), Case::invalidBinding);
    auto otherEpoch = setup.registered().fields();
    otherEpoch.keyEpoch = "3";
    EXPECT_EQ(caseOfPermit([&] { (void)permit.open(setup.recipient, SharingDevice(otherEpoch)); }),
              Case::invalidBinding);
    // Still unopened: the right device opens it, once.
    const auto payload = permit.open(setup.recipient, setup.registered());
    EXPECT_EQ(payload.withValue([](platform::ByteView bytes) { return platform::toString(bytes); }), "login");
    // The same arguments that just worked are refused, because the single opening has been spent.
    EXPECT_EQ(caseOfPermit([&] { (void)permit.open(setup.recipient, setup.registered()); }), Case::invalidBinding);
    permit.finish();
    // After finish the answer is expired and no longer invalidBinding, so the ended permit is
    // noticed before the spent opening.
    EXPECT_EQ(caseOfPermit([&] { (void)permit.open(setup.recipient, setup.registered()); }), Case::expired);

    // The grant and the authority are the ones that worked above; the issuer no longer holding the
    // authority current is enough to refuse them.
    setup.issuer->current = false;
    EXPECT_EQ(caseOfPermit([&] { (void)loadSharingEnvelope(setup.issuer, setup.grant(), setup.authority); }),
              Case::invalidBinding);
}

TEST(SharingPermitsTest, ADecryptionThatFailsAfterTheChecksStillCountsAsTheOneOpening) {
    PermitSetup setup;
    // The service delivers an envelope sealed to a key the device never registered.
    const SharingDeviceKeys stranger;
    // The sender and the context are unchanged and grant() picks up the new hash, so the checks
    // before decryption pass and the wrong recipient key shows up only in the decryption.
    setup.envelope = SharingCrypto::seal(ProtectedSharingPayload(platform::toBytes("login")),
                                         SharingContext(contextFields()), stranger.agreementPublicKey(), setup.sender);
    setup.answerHonestly();
    auto permit = loadSharingEnvelope(setup.issuer, setup.grant(), setup.authority);
    EXPECT_EQ(caseOfPermit([&] { (void)permit.open(setup.recipient, setup.registered()); }), Case::invalidData);
    // The second try is refused as already opened instead of failing to decrypt again, so the
    // opening is marked as spent even when no payload comes out.
    EXPECT_EQ(caseOfPermit([&] { (void)permit.open(setup.recipient, setup.registered()); }), Case::invalidBinding);
}

} // namespace
} // namespace tessory::sharing
