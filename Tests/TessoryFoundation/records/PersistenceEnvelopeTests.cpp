// Envelope invariants, provenance and integrity rules, and the exact bytes of
// the canonical record form that every digest depends on.

#include "TessoryFoundation/FoundationTestSupport.hpp"

#include "TessoryFoundation/records/FoundationPersistenceCodec.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tessory::foundation {
namespace {

using namespace testing;
using Error = FoundationValidationError;

// Builds an envelope whose id, provenance and payload are fixed and whose digest truly matches the
// payload, so a refusal can only come from the five arguments the caller varies.
PersistenceEnvelope<NotePayload> envelopeWith(std::uint64_t revision, FoundationDate created, FoundationDate updated,
                                              FoundationSchemaVersion schema, std::int64_t format) {
    NotePayload payload{"x", 1, std::nullopt};
    return PersistenceEnvelope<NotePayload>(DomainID<RecordDomain>("r1"), revision, created, updated,
                                            RecordProvenance(FoundationComponent::foundation, std::nullopt),
                                            FoundationIntegrity::payloadDigest(payload), payload, schema, format);
}

TEST(PersistenceEnvelopeTests, ConstructionChecksInOrder) {
    const auto t = millis(1000);
    const auto earlier = millis(999);
    // NaN compares false with every number, so a plain "updated is before created" test would let
    // it through; the third row below pins that it is refused.
    const auto nan = millis(std::numeric_limits<double>::quiet_NaN());
    // Several rows break two rules at once, and the expected error shows which check runs first:
    // revision, then timestamps, then schema, then format. Row one has revision 0 and also 999
    // before 1000, yet reports the revision. Equal timestamps are allowed, and a higher minor
    // version such as 1.7 passes while major 2 does not.
    const struct {
        std::uint64_t revision;
        FoundationDate created, updated;
        FoundationSchemaVersion schema;
        std::int64_t format;
        std::optional<Error> expected;
    } cases[] = {
        {0, t, earlier, {1, 0}, 1, Error::invalidRevision()},
        {1, t, earlier, {2, 0}, 1, Error::invalidTimestampOrder()},
        {1, nan, t, {1, 0}, 1, Error::invalidTimestampOrder()},
        {1, t, t, {1, 0}, 1, std::nullopt},
        {1, t, t, {1, 7}, 1, std::nullopt},
        {1, t, t, {2, 0}, 0, Error::unsupportedSchemaVersion(2)},
        {1, t, t, {1, 0}, 0, Error::unsupportedPersistenceVersion(0)},
    };
    for (const auto& c : cases) {
        // A row without an expected error passes only if construction throws nothing, since
        // errorOf then yields nullopt.
        EXPECT_EQ(errorOf<Error>([&] { envelopeWith(c.revision, c.created, c.updated, c.schema, c.format); }),
                  c.expected);
    }
}

// A source is optional, but one that is given must be non-empty, at most 128 characters long and
// free of words that hint at credentials. Those words are found anywhere in the text and in any
// letter case, as "BigCookieJar" and "SECRET" show.
TEST(PersistenceEnvelopeTests, ProvenanceSourceRule) {
    const struct {
        std::optional<std::string> source;
        bool accepted;
    } cases[] = {
        {std::nullopt, true},
        {std::string(128, 'a'), true},
        {std::string(129, 'a'), false},
        {" padded ", true},
        {"", false},
        {"MyToken", false},
        {"BigCookieJar", false},
        {"CREDENTIALS", false},
        {"keychain-item", false},
        {"a-password", false},
        {"SECRET", false},
        {"to\u212Aen", false}, // the Kelvin sign lower-cases to k
        {"ledger-snapshot-r12", true},
    };
    for (const auto& c : cases) {
        const auto error = errorOf<Error>([&] { RecordProvenance(FoundationComponent::runtime, c.source); });
        if (c.accepted) {
            EXPECT_EQ(error, std::nullopt) << *c.source;
        } else {
            EXPECT_EQ(error, Error::invalidIdentifier(*c.source));
        }
    }
    // Unlike a DomainID, the source is kept exactly as passed, outer spaces included.
    EXPECT_EQ(RecordProvenance(FoundationComponent::runtime, " padded ").sourceRecordID(), " padded ");
}

TEST(PersistenceEnvelopeTests, IntegrityDigestRule) {
    const std::string lower(64, 'a');
    EXPECT_EQ(IntegrityMetadata(IntegrityMetadata::Algorithm::sha256, std::string(64, 'A')).digest(), lower);
    // The bad values are one character short, one too long, and the right length of 64 with a
    // letter that is not hexadecimal.
    for (const auto& bad : {std::string(63, 'a'), std::string(65, 'a'), std::string(63, 'a') + "g"}) {
        EXPECT_EQ(errorOf<Error>([&] { IntegrityMetadata(IntegrityMetadata::Algorithm::sha256, bad); }),
                  Error::invalidDigest());
    }
}

TEST(PersistenceEnvelopeTests, EncodesTheCanonicalBytes) {
    NotePayload payload{"a/b \u00E9\n", 3, 0.5};
    const auto envelope = makeEnvelope("note-1", 2, payload, millis(1'700'000'000'000), millis(1'700'000'000'123.5));
    const auto bytes = platform::toString(FoundationPersistenceCodec::encode(envelope));
    // The keys come out as count, ratio, text although the payload is built in the order text,
    // count, ratio.
    const std::string payloadBytes = "{\"count\":3,\"ratio\":0.5,\"text\":\"a\\/b \u00E9\\n\"}";
    // The digest is computed from the handwritten payload bytes and not taken from the envelope,
    // so an encoder error cannot confirm itself.
    const std::string expected = "{\"createdAt\":1700000000000,\"integrity\":{\"algorithm\":\"sha256\",\"digest\":\"" +
        platform::sha256Hex(payloadBytes) + "\"},\"payload\":" + payloadBytes +
        ",\"persistenceFormatVersion\":1,\"provenance\":{\"producer\":\"foundation\","
        "\"sourceRecordID\":\"note-r2\"},\"recordID\":\"note-1\",\"revision\":2,"
        "\"schemaVersion\":{\"major\":1,\"minor\":0},\"updatedAt\":1700000000123.5}";
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(envelope.integrity().digest(), platform::sha256Hex(payloadBytes));

    const auto decoded = FoundationPersistenceCodec::decode<NotePayload>(platform::asBytes(bytes));
    EXPECT_EQ(decoded, envelope);
    // Encoding the decoded envelope again must give identical bytes, so a record can be read and
    // rewritten without changing.
    EXPECT_EQ(platform::toString(FoundationPersistenceCodec::encode(decoded)), bytes);
}

TEST(PersistenceEnvelopeTests, ProvenanceWithoutSourceIsLeftOutAndNullReadsAsAbsent) {
    const auto envelope = envelopeWith(1, millis(5), millis(5), {1, 0}, 1);
    auto text = platform::toString(FoundationPersistenceCodec::encode(envelope));
    const std::string bare = "{\"producer\":\"foundation\"}";
    // Stops the test here if the bare form is absent, because replace throws when given npos as
    // its position.
    ASSERT_NE(text.find(bare), std::string::npos);
    // An explicit null is never written by the encoder in this case, but the decoder must read it
    // like a missing key.
    const auto withNull =
        text.replace(text.find(bare), bare.size(), "{\"producer\":\"foundation\",\"sourceRecordID\":null}");
    EXPECT_EQ(
        FoundationPersistenceCodec::decode<NotePayload>(platform::asBytes(withNull)).provenance().sourceRecordID(),
        std::nullopt);
}

TEST(PersistenceEnvelopeTests, ValidationCoversThePayloadOnly) {
    const auto envelope = makeEnvelope("note-1", 1, {"hello", 1, std::nullopt}, millis(10), millis(20));
    const auto bytes = platform::toString(FoundationPersistenceCodec::encode(envelope));

    auto tampered = bytes;
    // One letter changes and the length stays the same, so the JSON remains valid and only the
    // digest can reveal the edit.
    tampered.replace(tampered.find("hello"), 5, "hellp");
    // Decoding sits outside the throw check on purpose: it succeeds on a mismatched digest, and
    // only the separate validate call compares the two. Readers that need integrity must make that
    // call.
    const auto changedPayload = FoundationPersistenceCodec::decode<NotePayload>(platform::asBytes(tampered));
    EXPECT_THROW(FoundationIntegrity::validate(changedPayload), DurableStoreError);

    auto retimed = bytes;
    // Replaces the 14 characters of the key, colon and value. The new time 30 is still after the
    // creation time 10, so the envelope rules hold, and validation passes because the digest does
    // not cover timestamps.
    retimed.replace(retimed.find("\"updatedAt\":20"), 14, "\"updatedAt\":30");
    EXPECT_NO_THROW(
        FoundationIntegrity::validate(FoundationPersistenceCodec::decode<NotePayload>(platform::asBytes(retimed))));
}

TEST(PersistenceEnvelopeTests, SchemaVersionReading) {
    const auto read = [](const std::string& text) {
        const auto tree = platform::parseStrictJson(text);
        return decodeJson<FoundationSchemaVersion>(JsonValueReader(tree));
    };
    // Unknown keys are ignored, and major version 2 can be read here; refusing it is the job of
    // the envelope constructor.
    EXPECT_EQ(read(R"({"major":2,"minor":0,"extra":1})"), (FoundationSchemaVersion{2, 0}));
    // A negative number has the right JSON type but a bad value, so it gives a validation error;
    // the missing key and the string below fail earlier, in the reader.
    EXPECT_EQ(errorOf<Error>([&] { read(R"({"major":1,"minor":-1})"); }), Error::corruptPayload());
    EXPECT_THROW(read(R"({"major":1})"), platform::JsonReadError);
    EXPECT_THROW(read(R"({"major":"1","minor":0})"), platform::JsonReadError);
}

TEST(PersistenceEnvelopeTests, IdentifiersInJson) {
    const auto read = [](const std::string& text) {
        const auto tree = platform::parseStrictJson(text);
        return decodeJson<DomainID<RecordDomain>>(JsonValueReader(tree));
    };
    // Ids read from JSON pass through the same trimming and checks as ids built in code, so the
    // stored value has no outer spaces.
    EXPECT_EQ(read(R"(" a-1 ")").rawValue(), "a-1");
    EXPECT_EQ(errorOf<Error>([&] { read(R"("")"); }), Error::emptyIdentifier());
    // A value that is not a string is a reader error, while the empty string above is a string and
    // fails as an empty identifier.
    EXPECT_THROW(read("7"), platform::JsonReadError);
    EXPECT_THROW(read("null"), platform::JsonReadError);
}

} // namespace
} // namespace tessory::foundation
