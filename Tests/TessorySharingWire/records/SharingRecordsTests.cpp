/*
 * Pins down what the sharing records accept, which error each refusal gives, and the exact bytes
 * they produce. The refusal tests start from a valid field set, apply one change to a copy and
 * compare the outcome of building the record with an expected name. Other tests fix the framed
 * bytes, digests and JSON, so a change of field order or format fails even when encoder and
 * decoder still agree. The grant and round-trip tests pass records through JSON and back.
 */
#include "SharingRecordFixtures.hpp"

#include "TessorySharingWire/accounts/AccountError.hpp"
#include "TessorySharingWire/wire/SharingBody.hpp"

#include "TessoryPlatform/json/CanonicalJson.hpp"

#include "TestSupport/ErrorOf.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace tessory::sharing {
namespace {

using namespace sharing::testing;

// What building a record from the fields gives: "ok", a sharing case, or "invalidIdentifier".
template <class Record>
std::string outcomeOf(const typename Record::Fields& fields) {
    // Building the record is the whole check, as the constructor throws on bad fields. The two
    // error families are unrelated catches here, and an exception of another type escapes and
    // fails the test.
    try {
        (void)Record(fields);
        return "ok";
    } catch (const SharingError& error) {
        return std::string(platform::toRaw(error.errorCase()));
    } catch (const useraccounts::AccountError& error) {
        // Reached by malformed public identifiers of a grant, whose errors come from the accounts
        // code. When the same grant is decoded from JSON, the error is a SharingError instead.
        return std::string(platform::toRaw(error.errorCase()));
    }
}

// One row of a refusal table: a label for the failure message, an edit and the expected outcome.
// An edit may touch several fields when they have to move together, such as a state and its epoch.
template <class Record>
struct Variation {
    const char* name;
    // A std::function, because some rows capture locals of the test by reference. Those locals
    // must outlive the call to expectVariations, which they do as long as the table is built in
    // the call.
    std::function<void(typename Record::Fields&)> change;
    std::string expected;
};

// Checks the unchanged fields first; if they were already invalid, the refusals below would prove
// nothing. The ASSERT leaves this helper and not the calling test, and it requires a void return
// type.
template <class Record>
void expectVariations(const typename Record::Fields& valid, const std::vector<Variation<Record>>& variations) {
    ASSERT_EQ(outcomeOf<Record>(valid), "ok");
    for (const auto& variation : variations) {
        // A fresh copy for each row keeps one edit from leaking into the next.
        auto fields = valid;
        variation.change(fields);
        EXPECT_EQ(outcomeOf<Record>(fields), variation.expected) << variation.name;
    }
}

using ContextFields = SharingContext::Fields;

// Contract, suite, environment and audience are compared exactly, so one trailing space is enough
// for a refusal. Counters and times have one accepted spelling: "01" and a time without
// milliseconds are refused although their meaning is clear. The last row shows that the record
// checks the form of notAfter and not whether that time has passed; expiry has to be judged
// elsewhere.
TEST(SharingContextTests, RefusesAnythingButTheOneContractAndCanonicalTexts) {
    expectVariations<SharingContext>(
        contextFields(),
        {
            {"same owner and recipient", [](ContextFields& f) { f.recipientUserID = f.ownerUserID; }, "invalidData"},
            {"grant epoch 2", [](ContextFields& f) { f.grantEpoch = "2"; }, "invalidData"},
            {"payload version 01", [](ContextFields& f) { f.payloadVersion = "01"; }, "invalidData"},
            {"envelope revision 2", [](ContextFields& f) { f.envelopeRevision = "2"; }, "invalidData"},
            {"production", [](ContextFields& f) { f.environment = "production"; }, "invalidData"},
            {"other audience", [](ContextFields& f) { f.audience = "tessory-user-production-v1"; }, "invalidData"},
            {"other contract", [](ContextFields& f) { f.sharingContract = "QV_CHATGPT_SHARE_V2"; }, "invalidData"},
            {"other suite", [](ContextFields& f) { f.suite += " "; }, "invalidData"},
            {"upper-case UUID", [](ContextFields& f) { f.grantID = "33333333-3333-4333-A333-333333333333"; },
             "invalidData"},
            {"zero generation", [](ContextFields& f) { f.friendshipGeneration = "0"; }, "invalidData"},
            {"time without milliseconds", [](ContextFields& f) { f.notAfter = "2030-01-01T00:10:00Z"; },
             "invalidData"},
            {"a past lifetime", [](ContextFields& f) { f.notAfter = "2001-01-01T00:00:00.000Z"; }, "ok"},
        });
}

// The frame is a label followed by each field with its length in front. The lengths keep
// neighbouring fields apart: without them "ab", "c" and "a", "bc" would give the same bytes.
TEST(SharingContextTests, AssociatedDataFramesTheTwentyFieldsInOrder) {
    const SharingContext context(contextFields());
    const auto frame = context.authenticatedData();
    const std::string label = "QV_CHATGPT_SHARE_AAD_V1\n";
    ASSERT_GT(frame.size(), label.size() + 4);
    // The label has 23 characters and a line feed, so the first length starts at offset 24. It
    // carries no length of its own.
    EXPECT_EQ(std::string(frame.begin(), frame.begin() + 24), label);
    // The first field: its 4-byte length, then the contract.
    EXPECT_EQ((platform::Bytes(frame.begin() + 24, frame.begin() + 28)), (platform::Bytes{0, 0, 0, 19}));
    // The length 19 is big-endian in four bytes, so the contract fills offsets 28 to 46.
    EXPECT_EQ(std::string(frame.begin() + 28, frame.begin() + 47), "QV_CHATGPT_SHARE_V1");
    // The label, twenty lengths, then contract, suite, environment, audience, nine UUIDs, six
    // one-digit counters and versions, and the time.
    EXPECT_EQ(frame.size(), 24 + 20 * 4 + 19 + 45 + 4 + 20 + 9 * 36 + 6 * 1 + 24);
    // The total of 546 bytes would survive a swap of two UUIDs, as they are equally long. The
    // digest would not, so it fixes the order and the content.
    EXPECT_EQ(SharingWire::digest(frame), "6e26fa78658adc91e86ac2b2c85718629f531272fe777c5536a417ceefc4a522");
}

using DeviceFields = SharingDevice::Fields;

// The two errors separate form from meaning: a key of the wrong length is invalidData, while 65
// well-formed bytes that are no point of the curve are invalidKey. A revoked device is still a
// valid record, so callers must look at the state themselves.
TEST(SharingDeviceTests, RefusesEqualKeysUnknownStatesAndBadLabels) {
    // In the off-curve row, 65 bytes take 87 base64 characters without padding, and the last
    // character holds the low four bits of the last byte. Putting A there clears them, so the
    // final byte of 3G goes from 32 to 30. The text stays well-formed and only the point is wrong.
    expectVariations<SharingDevice>(
        deviceFields(),
        {
            {"equal keys", [](DeviceFields& f) { f.agreementPublicKey = f.signingPublicKey; }, "invalidData"},
            {"64 bytes", [](DeviceFields& f) { f.signingPublicKey = SharingWire::base64(platform::Bytes(64, 4)); },
             "invalidData"},
            {"off the curve", [](DeviceFields& f) { f.agreementPublicKey = point3G().substr(0, 86) + "A"; },
             "invalidKey"},
            {"unknown state", [](DeviceFields& f) { f.state = "retired"; }, "invalidData"},
            {"revoked", [](DeviceFields& f) { f.state = "revoked"; }, "ok"},
            {"empty label", [](DeviceFields& f) { f.deviceLabel.clear(); }, "invalidData"},
            {"81 characters", [](DeviceFields& f) { f.deviceLabel = std::string(81, 'x'); }, "invalidData"},
            {"directory revision 0", [](DeviceFields& f) { f.directoryRevision = "0"; }, "invalidData"},
        });
}

using ChallengeFields = SharingChallenge::Fields;

// Building a challenge recomputes the digest of its transcript and compares it with
// transcriptHash. Equal keys are invalidKey here but invalidData for a device, and revision 0 is
// accepted here although a device refuses it, so the two sets of rules cannot be merged as they
// stand.
TEST(SharingChallengeTests, BindsItsTranscriptDigest) {
    // Form is reported before binding. A 31-byte salt also breaks the digest, yet the answer is
    // invalidData; a 32-byte salt with other content passes the form check and gives
    // invalidBinding.
    expectVariations<SharingChallenge>(
        challengeFields(),
        {
            {"another digest", [](ChallengeFields& f) { f.transcriptHash = std::string(64, 'a'); }, "invalidBinding"},
            {"upper-case digest",
             [](ChallengeFields& f) {
                 // Changes only letters, so the row relies on the fixture's digest containing at
                 // least one of a to f. The fixture is constant, which keeps this true from run to
                 // run.
                 for (auto& c : f.transcriptHash) c = static_cast<char>(std::toupper(c));
             },
             "invalidData"},
            {"equal keys", [](ChallengeFields& f) { f.agreementPublicKey = f.signingPublicKey; }, "invalidKey"},
            {"revision 0 is accepted", [](ChallengeFields& f) { f.expectedDirectoryRevision = "0"; }, "ok"},
            {"31-byte salt", [](ChallengeFields& f) { f.salt = SharingWire::base64(platform::Bytes(31, 1)); },
             "invalidData"},
            {"salt changed, digest kept", [](ChallengeFields& f) { f.salt = SharingWire::base64(platform::Bytes(32, 9)); },
             "invalidBinding"},
        });
    // The digest is not part of the transcript, nor the expected revision.
    auto fields = challengeFields();
    // The transcript is made from plain fields and needs no finished record. That is how the
    // fixture can compute the digest that the constructor later demands.
    const auto transcript = SharingChallenge::transcript(fields);
    fields.expectedDirectoryRevision = "7";
    EXPECT_EQ(SharingChallenge::transcript(fields), transcript);
    // Thirty characters and a line feed. The other transcripts here begin with different labels,
    // so bytes made for one purpose cannot equal those made for another.
    EXPECT_EQ(std::string(transcript.begin(), transcript.begin() + 31), "QV_CHATGPT_SHARE_POSSESSION_V1\n");
    EXPECT_EQ(SharingWire::digest(transcript), "770063f5f1f2d83a46f0fe19e3bc30aef7308323b6372031c6b64bad73e580b8");
}

using EnvelopeFields = SharingEnvelope::Fields;

// Covers the size limits of the ciphertext and the ranges of r and s. A signature of the wrong
// length is invalidData; one of 64 bytes with a number out of range is invalidProof.
TEST(SharingEnvelopeTests, RefusesShortCiphertextsAndHighSignatures) {
    // The first text is n, the order of P-256. As n is odd, the second is (n - 1) / 2 and the
    // third is one more. If (r, s) verifies, so does (r, n - s); accepting s only up to the half
    // leaves one form of each signature.
    const std::string nHex = "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551";
    const std::string halfHex = "7fffffff800000007fffffffffffffffde737d56d38bcf4279dce5617e3192a8";
    const std::string halfPlusOneHex = "7fffffff800000007fffffffffffffffde737d56d38bcf4279dce5617e3192a9";
    // Joins two texts of 64 digits into the 64 bytes of r and s, so both must be padded to full
    // width.
    const auto signature = [](std::string_view rHex, std::string_view sHex) {
        return SharingWire::base64(bytesFromHex(std::string(rHex) + std::string(sHex)));
    };
    // The number 1 with its leading zeros. It fills the half that a row does not test, so the
    // refusal comes from the other half.
    const std::string one = std::string(63, '0') + "1";
    // The upper limit of 32784 is a payload of 32768 bytes and its 16-byte tag; one more byte is
    // refused. At the lower end, 15 bytes could not hold even the tag.
    expectVariations<SharingEnvelope>(
        envelopeFields(),
        {
            {"15-byte ciphertext", [](EnvelopeFields& f) { f.ciphertext = SharingWire::base64(platform::Bytes(15, 1)); },
             "invalidData"},
            {"32785-byte ciphertext",
             [](EnvelopeFields& f) { f.ciphertext = SharingWire::base64(platform::Bytes(32'785, 1)); }, "invalidData"},
            {"32784-byte ciphertext",
             [](EnvelopeFields& f) { f.ciphertext = SharingWire::base64(platform::Bytes(32'784, 1)); }, "ok"},
            {"63-byte signature", [](EnvelopeFields& f) { f.signature = SharingWire::base64(platform::Bytes(63, 1)); },
             "invalidData"},
            {"enc off the curve", [](EnvelopeFields& f) { f.enc = point3G().substr(0, 86) + "A"; }, "invalidKey"},
            {"s at n / 2", [&](EnvelopeFields& f) { f.signature = signature(one, halfHex); }, "ok"},
            {"s above n / 2", [&](EnvelopeFields& f) { f.signature = signature(one, halfPlusOneHex); },
             "invalidProof"},
            {"r zero", [&](EnvelopeFields& f) { f.signature = signature(std::string(64, '0'), one); }, "invalidProof"},
            {"r at n", [&](EnvelopeFields& f) { f.signature = signature(nHex, one); }, "invalidProof"},
            {"s zero", [&](EnvelopeFields& f) { f.signature = signature(one, std::string(64, '0')); }, "invalidProof"},
            {"a context of production",
             [](EnvelopeFields& f) {
                 auto context = contextFields();
                 context.environment = "production";
                 // The context constructor throws while the row is being applied, outside the try
                 // block of outcomeOf, so the row must catch it here. The handler then replaces
                 // enc to turn the refusal into an invalid envelope. If production were ever
                 // accepted, enc would stay valid, the outcome would be "ok" and the row would
                 // fail.
                 try {
                     f.context = SharingContext(context);
                 } catch (const SharingError&) {
                     f.enc = "";
                 }
             },
             "invalidData"},
        });
}

// Changes the context, enc and ciphertext in turn and expects another hash each time, then changes
// the signature and expects the same one.
TEST(SharingEnvelopeTests, TheEnvelopeHashNamesEveryByteItSigns) {
    const SharingEnvelope envelope(envelopeFields());
    const auto transcript = envelope.signatureTranscript();
    // The label has 29 characters and a line feed.
    EXPECT_EQ(std::string(transcript.begin(), transcript.begin() + 30), "QV_CHATGPT_SHARE_SIGNATURE_V1\n");
    EXPECT_EQ(envelope.envelopeHash(), "e0ab05edd78e54859d7995a472c19ce6e351a67d050c1dc221177fff3e69dd6c");
    // Builds a new envelope from the changed fixture. Each change must leave the fields valid, or
    // the constructor throws before there is a hash to compare; hence 2G, a real point, for enc.
    const auto hashAfter = [](const std::function<void(EnvelopeFields&)>& change) {
        auto fields = envelopeFields();
        change(fields);
        return SharingEnvelope(fields).envelopeHash();
    };
    const auto original = envelope.envelopeHash();
    EXPECT_NE(hashAfter([](EnvelopeFields& f) {
                  auto context = contextFields();
                  context.senderKeyEpoch = "2";
                  f.context = SharingContext(context);
              }),
              original);
    EXPECT_NE(hashAfter([](EnvelopeFields& f) { f.enc = point2G(); }), original);
    EXPECT_NE(hashAfter([](EnvelopeFields& f) {
                  auto bytes = platform::Bytes(16, 0xcc);
                  // A difference in just the last byte shows that the ciphertext is covered to its
                  // end.
                  bytes[15] = 0xcd;
                  f.ciphertext = SharingWire::base64(bytes);
              }),
              original);
    // The signature is not part of what it signs.
    EXPECT_EQ(hashAfter([](EnvelopeFields& f) { f.signature = signatureOf(2, 3); }), original);
    // Printing gives a fixed name and no field, so a record that ends up in a log or a test
    // message does not reveal its contents.
    std::ostringstream printed;
    printed << envelope << " " << SharingChallenge(challengeFields());
    EXPECT_EQ(printed.str(), "<sharing-envelope> <sharing-challenge>");
}

using GrantFields = SharingGrant::Fields;

// The state decides what else may be set. Reserved, offered and accepted grants build at epoch 1,
// and offered needs an envelope hash. Revoked builds at epoch 2 and must not carry the hash, and
// declined is refused at epoch 1. A reason is not tied to an ended grant, as the accepted row
// shows.
TEST(SharingGrantTests, StateEpochAndEnvelopeHashAgree) {
    const std::string hash(64, 'e');
    // The time rows sit on the limits. From 00:00:00.000 to 00:05:00.000 is 300 seconds and
    // passes; one millisecond more fails, as does a reservation of zero length. With notAfter at
    // 00:04:59.999 the unchanged reservation ends one millisecond too late.
    expectVariations<SharingGrant>(
        grantFields(),
        {
            {"reservation of exactly 300 s", [](GrantFields&) {}, "ok"},
            {"reservation of 300.001 s",
             [](GrantFields& f) { f.reservationExpiresAt = "2030-01-01T00:05:00.001Z"; }, "invalidData"},
            {"reservation ending at creation", [](GrantFields& f) { f.reservationExpiresAt = f.createdAt; },
             "invalidData"},
            {"reservation after notAfter",
             [](GrantFields& f) {
                 auto context = contextFields();
                 context.notAfter = "2030-01-01T00:04:59.999Z";
                 // The fields hold a finished context, so changing one of its values means
                 // building a new one.
                 f.context = SharingContext(context);
             },
             "invalidData"},
            {"reserved with an envelope hash", [&](GrantFields& f) { f.envelopeHash = hash; }, "ok"},
            {"offered without an envelope hash", [](GrantFields& f) { f.state = SharingGrantState::offered; },
             "invalidData"},
            {"offered with one",
             [&](GrantFields& f) {
                 f.state = SharingGrantState::offered;
                 f.envelopeHash = hash;
             },
             "ok"},
            {"accepted, owner revoked as reason",
             [&](GrantFields& f) {
                 f.state = SharingGrantState::accepted;
                 f.envelopeHash = hash;
                 f.reason = "owner_revoked";
             },
             "ok"},
            {"revoked with an envelope hash",
             [&](GrantFields& f) {
                 f.state = SharingGrantState::revoked;
                 f.currentGrantEpoch = "2";
                 f.envelopeHash = hash;
             },
             "invalidData"},
            {"revoked at epoch 2",
             [](GrantFields& f) {
                 f.state = SharingGrantState::revoked;
                 f.currentGrantEpoch = "2";
             },
             "ok"},
            {"declined at epoch 1", [](GrantFields& f) { f.state = SharingGrantState::declined; }, "invalidData"},
            {"live grant at epoch 2", [](GrantFields& f) { f.currentGrantEpoch = "2"; }, "invalidData"},
            {"unknown reason", [](GrantFields& f) { f.reason = "lost"; }, "invalidData"},
            {"reason in other case", [](GrantFields& f) { f.reason = "Owner_Revoked"; }, "invalidData"},
            {"upper-case envelope hash", [](GrantFields& f) { f.envelopeHash = std::string(64, 'E'); },
             "invalidData"},
            {"81-character label", [](GrantFields& f) { f.resourceLabel = std::string(81, 'x'); }, "invalidData"},
            {"owner of 129 bytes", [](GrantFields& f) { f.ownerPublicID = std::string(129, 'a'); },
             "invalidIdentifier"},
            {"owner with a space", [](GrantFields& f) { f.ownerPublicID = "qv_ a"; }, "invalidIdentifier"},
            {"recipient with a full stop", [](GrantFields& f) { f.recipientPublicID = "qv.a"; }, "invalidIdentifier"},
        });
    EXPECT_TRUE(isTerminal(SharingGrantState::expired));
    EXPECT_FALSE(isTerminal(SharingGrantState::accepted));
}

// Decodes with the general body limit. It throws on refusal, so the tests below use it both for
// results and for errors.
SharingGrant decodedGrant(std::string_view body) {
    return SharingWire::decodeBody<SharingGrant>(platform::asBytes(body), SharingWire::kMaximumBodyBytes);
}

TEST(SharingGrantTests, JsonRoundTripsAndRefusesStrangers) {
    auto fields = grantFields();
    // The slash is there for the encoder: the canonical text writes it as \/, which a default JSON
    // writer would not do.
    fields.resourceLabel = "Team/ops";
    const SharingGrant grant(fields);
    const std::string bytes = platform::canonicalJson(grant.toJson());
    // Sorted keys, every value a text, the context as an object, absent optionals left out.
    EXPECT_EQ(bytes,
              R"({"context":{"audience":"tessory-user-dev2-v1","envelopeRevision":"1","environment":"dev2",)"
              R"("friendshipGeneration":"3","friendshipID":"55555555-5555-4555-8555-555555555555",)"
              R"("grantEpoch":"1","grantID":"33333333-3333-4333-a333-333333333333",)"
              R"("notAfter":"2030-01-01T00:10:00.000Z","ownerUserID":"11111111-1111-4111-8111-111111111111",)"
              R"("payloadVersion":"1","recipientDeviceID":"88888888-8888-4888-8888-888888888888",)"
              R"("recipientKeyEpoch":"2","recipientKeyID":"99999999-9999-4999-8999-999999999999",)"
              R"("recipientUserID":"22222222-2222-4222-9222-222222222222",)"
              R"("resourceID":"44444444-4444-4444-b444-444444444444",)"
              R"("senderDeviceID":"66666666-6666-4666-8666-666666666666","senderKeyEpoch":"1",)"
              R"("senderKeyID":"77777777-7777-4777-8777-777777777777","sharingContract":"QV_CHATGPT_SHARE_V1",)"
              R"("suite":"HPKE_P256_HKDF_SHA256_AES256GCM_ECDSA_P256_V1"},"createdAt":"2030-01-01T00:00:00.000Z",)"
              R"("currentGrantEpoch":"1","lifecycleRevision":"1","ownerPublicID":"qv_0123456789abcdef0123456789abcdef",)"
              R"("recipientPublicID":"qv_fedcba9876543210fedcba9876543210",)"
              R"("reservationExpiresAt":"2030-01-01T00:05:00.000Z","resourceLabel":"Team\/ops","state":"reserved"})");
    // The exact text above would also hold for a lossy encoder, so decoding it must give back an
    // equal grant, optional label included.
    EXPECT_EQ(decodedGrant(bytes), grant);

    // Works on a copy of the grant's JSON. The subscript replaces an existing member or adds a new
    // one, so the same helper makes wrong values and unknown members.
    const auto withMember = [&](std::string_view key, const nlohmann::json& value) {
        auto json = grant.toJson();
        json[std::string(key)] = value;
        return platform::canonicalJson(json);
    };
    // A null reason is no reason, and its encoding leaves the member out.
    const auto nullReason = decodedGrant(withMember("reason", nullptr));
    EXPECT_FALSE(nullReason.fields().reason);
    EXPECT_FALSE(nullReason.toJson().contains("reason"));
    // True only if decoding ends in a SharingError, which is the one error type a caller of
    // decodeBody has to expect for these bodies.
    const auto refused = [](const std::string& body) {
        return tessory::testing::errorOf<SharingError>([&] { (void)decodedGrant(body); }).has_value();
    };
    EXPECT_TRUE(refused(withMember("extra", "x")));
    EXPECT_TRUE(refused(withMember("state", "Reserved")));
    EXPECT_TRUE(refused(withMember("state", 1)));
    // The number 1 is refused where the text "1" is valid: counters travel as texts and are not
    // converted.
    EXPECT_TRUE(refused(withMember("lifecycleRevision", 1)));
    // Null stands for absence only in optional members such as reason; a required one may be
    // neither null nor left out.
    EXPECT_TRUE(refused(withMember("lifecycleRevision", nullptr)));
    EXPECT_TRUE(refused(withMember("ownerPublicID", "qv a"))); // the identifier error becomes invalidData here
    auto withoutCreation = grant.toJson();
    withoutCreation.erase("createdAt");
    EXPECT_TRUE(refused(platform::canonicalJson(withoutCreation)));
    auto contextExtra = grant.toJson();
    // Unknown members are refused inside the nested context as well as at the top level.
    contextExtra["context"]["extra"] = "x";
    EXPECT_TRUE(refused(platform::canonicalJson(contextExtra)));
}

// Compares whole records after encoding and decoding, so a field lost on either side breaks the
// equality. The limit of 4096 bytes suffices because the fixture's ciphertext has 16 bytes; a
// full-sized one would need a larger limit.
TEST(SharingGrantTests, EveryRecordDecodesWhatItEncodes) {
    const SharingDevice device(deviceFields());
    const SharingChallenge challenge(challengeFields());
    const SharingEnvelope envelope(envelopeFields());
    const auto body = [](const nlohmann::json& json) { return platform::canonicalJsonBytes(json); };
    EXPECT_EQ(SharingWire::decodeBody<SharingDevice>(body(device.toJson()), 4096), device);
    EXPECT_EQ(SharingWire::decodeBody<SharingChallenge>(body(challenge.toJson()), 4096), challenge);
    EXPECT_EQ(SharingWire::decodeBody<SharingEnvelope>(body(envelope.toJson()), 4096), envelope);
    EXPECT_EQ(platform::toRaw(SharingAuthorizationAction::verifyAccess), "verify_access");
    EXPECT_EQ(platform::fromRaw<SharingAuthorizationAction>("use_host"), SharingAuthorizationAction::useHost);
    // The wire text is use_host. The enumerator's own spelling is not accepted and gives no value
    // instead of an error, so callers must check the result.
    EXPECT_EQ(platform::fromRaw<SharingAuthorizationAction>("useHost"), std::nullopt);
}

} // namespace
} // namespace tessory::sharing
