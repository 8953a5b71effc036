// Sealing and opening of protected blobs: the stored byte forms (headers,
// digests, codes and ciphertext checked against independently computed
// values), the tier policy, key handling, tampering and the blob's JSON form.

#include "TestSupport/ErrorOf.hpp"
#include "TessoryAppStorageRuntime/protected/PersistenceProtectionService.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/json/JsonEncoding.hpp"
#include "TessoryPlatform/json/JsonReadError.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <sstream>
#include <vector>

namespace tessory::storage {
namespace {

using PersistenceProtectionServiceCode = PersistenceProtectionError::Case;
using Classification = PersistenceDataClassification;
using Tier = PersistenceProtectionTier;
using platform::Bytes;

// Seals one small JSON value at the integrity-only, authenticated and encrypted tiers, opens the
// results again, and pins the stored bytes as well as the errors for refused input. The helpers
// below supply a fixed key, a fixed value, an open that returns the decoded JSON unchanged, and a
// way to alter one member of a stored blob. Most tests follow the same path: seal under a
// classification, perhaps alter the blob through its JSON form, then open it under an expected
// classification. Where several faults could apply at once, the asserted error also fixes the
// order of the checks, so reordering checks in the service can fail these tests even though bad
// input is still refused.
constexpr std::string_view kReference = "clipboard.history-master.v1";

// Gives 32 consecutive byte values from `start`: 0 yields 0 to 31, 100 yields 100 to 131. The cast
// wraps past 255. The proofs and ciphertext written out as hex in the tests were computed with
// start 0, so changing the default invalidates them.
Bytes keyBytes(std::uint8_t start = 0) {
    Bytes key(32);
    for (std::size_t index = 0; index < key.size(); ++index) key[index] = static_cast<std::uint8_t>(start + index);
    return key;
}

// Name and key bytes vary independently, which lets a test hold one fixed while changing the
// other. With no arguments it gives the key that the fixed hex values depend on.
PersistenceProtectionKeyContext context(std::string_view reference = kReference, std::uint8_t start = 0) {
    return PersistenceProtectionKeyContext(PersistenceProtectionKeyReference(reference), keyBytes(start));
}

// Written with "b" first on purpose for the checks on stored bytes: nlohmann's default object
// keeps its keys sorted, so the serialized body is {"a":"x","b":1}, 15 bytes, whatever the order
// here.
const nlohmann::json kValue = {{"b", 1}, {"a", "x"}};

// Serves as the decode step of open, so a test can compare the opened JSON directly with what was
// sealed.
nlohmann::json identity(const nlohmann::json& value) { return value; }

// `key` may be null, which means opening without a key; that succeeds for an integrity-only blob
// and gives keyRequired for the other tiers.
nlohmann::json openValue(const ProtectedPersistenceBlob& blob, Classification expected,
                         const PersistenceProtectionKeyContext* key) {
    return PersistenceProtectionService::open(blob, expected, key, identity);
}

// The blob with one JSON member replaced (or removed, for null).
ProtectedPersistenceBlob edited(const ProtectedPersistenceBlob& blob, const std::string& key, nlohmann::json value) {
    auto object = blob.toJson();
    if (value.is_null()) {
        object.erase(key);
    } else {
        object[key] = std::move(value);
    }
    return ProtectedPersistenceBlob::fromJson(object);
}

// These bytes are what already stored blobs were sealed over. A change to the header layout, the
// field order or the JSON serialization would make existing blobs fail to open, so a failure here
// means a format change, not a value to refresh.
TEST(PersistenceProtectionService, HeadersAndProofsHaveTheirStoredByteForms) {
    // The header is four fields, each preceded by its length as an 8-byte big-endian number: a
    // 33-byte format name, "1", the 14-byte tier name "integrity_only", and "no-key" in place of a
    // key reference. That makes 8+33 + 8+1 + 8+14 + 8+6 = 86 bytes.
    const Bytes header = PersistenceProtectionService::header(Tier::integrityOnly, std::nullopt);
    EXPECT_EQ(platform::hexLower(header),
              "0000000000000021746573736f72792e70657273697374656e63652e70726f74656374696f6e2e76310000000000000001"
              "31000000000000000e696e746567726974795f6f6e6c7900000000000000066e6f2d6b6579");
    // With a key, the last field holds the reference instead: 8+33 + 8+1 + 8+9 for "encrypted" +
    // 8+27 for kReference = 102 bytes. The key's name and the tier are thus both part of what the
    // proof covers.
    EXPECT_EQ(
        PersistenceProtectionService::header(Tier::encrypted, PersistenceProtectionKeyReference(kReference)).size(),
        102u);

    // Public data needs no key: the body stays readable JSON and the proof is a plain SHA-256,
    // which anyone can recompute. It reveals accidental damage but does not show who wrote the
    // blob.
    const auto integrity =
        PersistenceProtectionService::seal(kValue, Classification::publicOperational, std::nullopt, nullptr);
    EXPECT_EQ(platform::toString(integrity.body()), R"({"a":"x","b":1})");
    EXPECT_EQ(platform::hexLower(integrity.proof()),
              "661145f8950ef63178eb1e421be0e8c1f6d36f1a87c7ac908bb90387ebd44bbf");

    // The same value sealed with a key gets a different proof, since this one depends on the key
    // bytes. The blob records the key's name so that the right key can be found later, and it
    // carries no nonce because nothing is encrypted.
    const auto key = context();
    const auto authenticated =
        PersistenceProtectionService::seal(kValue, Classification::privateOperational, std::nullopt, &key);
    EXPECT_EQ(platform::hexLower(authenticated.proof()),
              "36b963ffd4c9a5fa16ece7229820ee375198c2f826b0bfd63c2bc746d2245ecc");
    EXPECT_EQ(authenticated.keyReference()->rawValue(), kReference);
    EXPECT_FALSE(authenticated.nonce());
}

// Checks decryption against fixed bytes, because sealing picks a new nonce each time and so has no
// fixed output to compare. A round trip alone would miss an error made the same way in both
// sealing and opening, such as a wrong header in the authenticated data.
TEST(PersistenceProtectionService, OpensCiphertextMadeByAnotherAesGcmImplementation) {
    // The nonce runs from 0xA0 to 0xAB, 12 bytes, the length the encrypted tier accepts.
    Bytes nonce(12);
    for (std::size_t index = 0; index < nonce.size(); ++index) nonce[index] = static_cast<std::uint8_t>(0xA0 + index);
    // The body is 15 bytes, exactly as long as the plaintext {"a":"x","b":1}, because GCM adds no
    // padding. The 16-byte tag is kept apart from it as the blob's proof.
    const ProtectedPersistenceBlob blob(1, Tier::encrypted, PersistenceProtectionKeyReference(kReference), nonce,
                                        *platform::hexDecode("9d3a1d0f7fe97a9d4e47e5f13d4bbd"),
                                        *platform::hexDecode("7cc54157cf7b251eeec0088fc49dab76"));
    const auto key = context();
    EXPECT_EQ(openValue(blob, Classification::sensitiveOperational, &key), kValue);
}

// Each classification sets a lowest tier: integrity-only for public, authenticated for private,
// encrypted for sensitive data. A caller may ask for a higher tier but not a lower one, and
// credential material is refused at any tier, even when encryption is requested and a key is
// present.
TEST(PersistenceProtectionService, SealingChoosesTheTierTheClassificationDemands) {
    const auto key = context();
    // Each row fills exactly one of `tier` and `error`. An empty `requested` leaves the choice to
    // the service.
    struct Case {
        Classification classification;
        std::optional<Tier> requested;
        bool withKey;
        std::optional<Tier> tier;
        std::optional<PersistenceProtectionServiceCode> error;
    };
    const Case cases[] = {
        {Classification::publicOperational, std::nullopt, true, Tier::integrityOnly, std::nullopt},
        {Classification::publicOperational, Tier::encrypted, true, Tier::encrypted, std::nullopt},
        {Classification::privateOperational, std::nullopt, true, Tier::authenticated, std::nullopt},
        {Classification::privateOperational, Tier::encrypted, true, Tier::encrypted, std::nullopt},
        {Classification::privateOperational, std::nullopt, false, std::nullopt, PersistenceProtectionServiceCode::keyRequired},
        {Classification::privateOperational, Tier::integrityOnly, true, std::nullopt, PersistenceProtectionServiceCode::policyViolation},
        {Classification::sensitiveOperational, std::nullopt, true, Tier::encrypted, std::nullopt},
        {Classification::sensitiveOperational, Tier::authenticated, true, std::nullopt, PersistenceProtectionServiceCode::policyViolation},
        {Classification::sensitiveOperational, std::nullopt, false, std::nullopt, PersistenceProtectionServiceCode::keyRequired},
        {Classification::credentialMaterial, std::nullopt, true, std::nullopt, PersistenceProtectionServiceCode::credentialMaterialProhibited},
        {Classification::credentialMaterial, Tier::encrypted, true, std::nullopt, PersistenceProtectionServiceCode::credentialMaterialProhibited},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(static_cast<int>(testCase.classification));
        const auto* keyContext = testCase.withKey ? &key : nullptr;
        // Rows that expect a refusal end here, so below this point `tier` is set and may be
        // dereferenced.
        if (testCase.error) {
            EXPECT_ERROR_CASE(
                PersistenceProtectionError,
                PersistenceProtectionService::seal(kValue, testCase.classification, testCase.requested, keyContext),
                *testCase.error);
            continue;
        }
        const auto blob =
            PersistenceProtectionService::seal(kValue, testCase.classification, testCase.requested, keyContext);
        EXPECT_EQ(blob.tier(), *testCase.tier);
        // An integrity-only blob names no key even when one was passed.
        EXPECT_EQ(blob.keyReference().has_value(), blob.tier() != Tier::integrityOnly);
        // A nonce belongs to the encrypted tier alone, so its presence must match the tier
        // exactly. The blob is then opened under the same classification and key context it was
        // sealed with.
        EXPECT_EQ(blob.nonce().has_value(), blob.tier() == Tier::encrypted);
        EXPECT_EQ(openValue(blob, testCase.classification, keyContext), kValue);
    }
}

// The tier is stored inside the blob, so the reader must state what protection it expects rather
// than accept whatever the blob claims. The expected classification sets a minimum here too.
TEST(PersistenceProtectionService, OpeningRefusesTiersBelowTheExpectedClassification) {
    const auto key = context();
    const auto integrity =
        PersistenceProtectionService::seal(kValue, Classification::publicOperational, std::nullopt, nullptr);
    const auto authenticated =
        PersistenceProtectionService::seal(kValue, Classification::privateOperational, std::nullopt, &key);
    const auto encrypted =
        PersistenceProtectionService::seal(kValue, Classification::sensitiveOperational, std::nullopt, &key);

    // The correct key is supplied in these cases, so the refusal comes from the tier alone and not
    // from a failed proof.
    EXPECT_ERROR_CASE(PersistenceProtectionError, openValue(integrity, Classification::privateOperational, &key),
                      PersistenceProtectionServiceCode::policyViolation);
    EXPECT_ERROR_CASE(PersistenceProtectionError, openValue(authenticated, Classification::sensitiveOperational, &key),
                      PersistenceProtectionServiceCode::policyViolation);
    EXPECT_ERROR_CASE(PersistenceProtectionError, openValue(encrypted, Classification::credentialMaterial, &key),
                      PersistenceProtectionServiceCode::credentialMaterialProhibited);
    // More protection than required is accepted: encrypted and authenticated blobs both open where
    // public data is expected.
    EXPECT_EQ(openValue(encrypted, Classification::publicOperational, &key), kValue);
    EXPECT_EQ(openValue(authenticated, Classification::publicOperational, &key), kValue);
    // The blob's own tier decides whether a key is needed, so a low expectation does not remove
    // that need for an encrypted blob.
    EXPECT_ERROR_CASE(PersistenceProtectionError, openValue(encrypted, Classification::publicOperational, nullptr),
                      PersistenceProtectionServiceCode::keyRequired);
}

// The limit applies to the serialized body and is inclusive.
TEST(PersistenceProtectionService, PayloadLimitIsCheckedBeforeAnyKey) {
    constexpr std::size_t kLimit = ProtectedPersistenceBlob::kMaximumBodyBytes;
    // JSON adds two quote characters and 'a' needs no escaping, so kLimit - 2 letters serialize to
    // exactly kLimit bytes.
    const nlohmann::json largest = std::string(kLimit - 2, 'a'); // with its quotes: exactly the limit
    const auto blob =
        PersistenceProtectionService::seal(largest, Classification::publicOperational, std::nullopt, nullptr);
    EXPECT_EQ(blob.body().size(), kLimit);
    EXPECT_EQ(openValue(blob, Classification::publicOperational, nullptr), largest);

    // One letter more gives kLimit + 1 bytes. The call also lacks the key that sensitive data
    // needs, so getting payloadTooLarge rather than keyRequired shows that size is checked first.
    const nlohmann::json tooLarge = std::string(kLimit - 1, 'a');
    EXPECT_ERROR_CASE(
        PersistenceProtectionError,
        PersistenceProtectionService::seal(tooLarge, Classification::sensitiveOperational, std::nullopt, nullptr),
        PersistenceProtectionServiceCode::payloadTooLarge);
}

// A reference is trimmed of surrounding whitespace before it is checked, then must be 1 to 128
// characters long and start with a letter or digit. Dots, colons, underscores and hyphens are
// accepted further in.
TEST(PersistenceProtectionService, KeyReferencesAreTrimmedAndValidated) {
    EXPECT_EQ(PersistenceProtectionKeyReference(" \n clipboard.key:v1_a-b \t").rawValue(), "clipboard.key:v1_a-b");
    EXPECT_EQ(PersistenceProtectionKeyReference(std::string(128, 'k')).rawValue().size(), 128u);
    EXPECT_EQ(PersistenceProtectionKeyReference("7up").rawValue(), "7up");
    // Trimming turns the blank entry into an empty reference, which is refused. The NUL entry is
    // built with an explicit length of 5; without it the string would end at the NUL and become
    // "nul", a valid reference.
    for (const std::string& bad :
         std::vector<std::string>{"", "   ", "-leading", ".leading", "with/slash", "with space", "caf\xC3\xA9",
                                  std::string(129, 'k'), std::string("nul\0l", 5)}) {
        SCOPED_TRACE(bad);
        EXPECT_ERROR_CASE(PersistenceProtectionError, PersistenceProtectionKeyReference{bad},
                          PersistenceProtectionServiceCode::invalidKeyReference);
    }
}

TEST(PersistenceProtectionService, KeyMaterialMustBe256BitsAndNeverPrints) {
    // Keys are neither padded nor cut to size: one byte under or over 32 is refused just like an
    // empty key.
    for (const std::size_t length : {0u, 31u, 33u}) {
        EXPECT_ERROR_CASE(
            PersistenceProtectionError,
            PersistenceProtectionKeyContext(PersistenceProtectionKeyReference(kReference), Bytes(length, 7)),
            PersistenceProtectionServiceCode::invalidKeyLength);
    }
    const auto key = context();
    std::ostringstream printed;
    // The printed form leaves out the reference as well as the key bytes, so a context that ends
    // up in a log or a failed assertion reveals neither.
    printed << key;
    EXPECT_EQ(printed.str(), "PersistenceProtectionKeyContext(reference: opaque)");
    // This loader answers even a well-formed reference with an error rather than an empty key, so
    // a caller cannot go on to seal with nothing.
    UnavailablePersistenceProtectionKeyLoader loader;
    EXPECT_ERROR_CASE(PersistenceProtectionError, loader.load(PersistenceProtectionKeyReference(kReference)),
                      PersistenceProtectionServiceCode::keyUnavailable);
}

// Two separate checks are told apart by their errors: the name in the blob must equal the name of
// the supplied key, and the key bytes must then reproduce the proof. Equal bytes under another
// name are refused as a mismatch; the right name with bytes 100 to 131 fails authentication.
TEST(PersistenceProtectionService, OpeningNeedsTheSameKeyUnderTheSameName) {
    const auto key = context();
    const auto otherName = context("clipboard.other.v1"); // same key bytes
    const auto otherBytes = context(kReference, 100);
    for (const auto classification : {Classification::privateOperational, Classification::sensitiveOperational}) {
        const auto blob = PersistenceProtectionService::seal(kValue, classification, std::nullopt, &key);
        EXPECT_ERROR_CASE(PersistenceProtectionError, openValue(blob, classification, &otherName),
                          PersistenceProtectionServiceCode::keyReferenceMismatch);
        EXPECT_ERROR_CASE(PersistenceProtectionError, openValue(blob, classification, &otherBytes),
                          PersistenceProtectionServiceCode::authenticationFailed);
        EXPECT_ERROR_CASE(PersistenceProtectionError, openValue(blob, classification, nullptr), PersistenceProtectionServiceCode::keyRequired);
    }
}

// Flips a single bit in each stored part. The keyless tier reports integrityMismatch, the two
// keyed tiers authenticationFailed.
TEST(PersistenceProtectionService, AnyChangedByteOfBodyOrProofIsRefused) {
    const auto key = context();
    struct Case {
        Classification classification;
        PersistenceProtectionServiceCode error;
    };
    for (const auto& [classification, expectedError] :
         {Case{Classification::publicOperational, PersistenceProtectionServiceCode::integrityMismatch},
          Case{Classification::privateOperational, PersistenceProtectionServiceCode::authenticationFailed},
          Case{Classification::sensitiveOperational, PersistenceProtectionServiceCode::authenticationFailed}}) {
        const auto blob = PersistenceProtectionService::seal(kValue, classification, std::nullopt, &key);
        for (const std::string field : {"body", "proof", "nonce"}) {
            // The nonce is absent below the encrypted tier, and dereferencing it there would be
            // undefined behaviour.
            if (field == "nonce" && !blob.nonce()) continue;
            SCOPED_TRACE(field);
            Bytes bytes = field == "body" ? blob.body() : field == "proof" ? blob.proof() : *blob.nonce();
            // XOR with 1 always changes the byte. In the 15-byte readable body this hits index 7,
            // the quote after x, turning it into '#'. The body is then no longer JSON, yet the
            // expected error is integrityMismatch, so the proof must be checked before the body is
            // parsed.
            bytes[bytes.size() / 2] ^= 0x01;
            EXPECT_ERROR_CASE(PersistenceProtectionError,
                              openValue(edited(blob, field, platform::dataJson(bytes)), classification, &key),
                              expectedError);
        }
    }
}

// One opener for many blobs answers as a fresh open does for each: a refused
// blob leaves nothing behind that changes the next answer.
TEST(PersistenceProtectionService, AnOpenerAnswersEveryBlobAsAFreshOpenWould) {
    // `otherName` has the same key bytes as `key`, so the blob sealed with it is foreign by name
    // alone.
    const auto key = context();
    const auto otherName = context("clipboard.other.v1");
    const auto sealed = [&](const nlohmann::json& value, Classification classification) {
        return PersistenceProtectionService::seal(value, classification, std::nullopt, &key);
    };
    const auto good = sealed({{"n", 1}}, Classification::sensitiveOperational);
    Bytes tag = good.proof();
    tag[0] ^= 0x01;
    const auto forged = edited(good, "proof", platform::dataJson(tag));
    const auto foreign =
        PersistenceProtectionService::seal({{"n", 3}}, Classification::sensitiveOperational, std::nullopt, &otherName);
    // The good blob comes first, again straight after a forged one and a different valid one, and
    // last after another forged one. The foreign blob sits between two valid ones, and an
    // authenticated blob interrupts the encrypted ones, so a leftover nonce, tag or tier from one
    // call would show in the next.
    const std::vector<ProtectedPersistenceBlob> blobs = {
        good,   forged,  sealed({{"n", 2}}, Classification::sensitiveOperational),
        good,   foreign, sealed({{"n", 4}}, Classification::privateOperational),
        forged, good,
    };

    // One opener serves the whole loop; creating it inside the loop would make the comparison
    // pointless.
    PersistenceProtectionOpener opener(&key);
    for (std::size_t index = 0; index < blobs.size(); ++index) {
        SCOPED_TRACE(index);
        std::optional<Bytes> fresh;
        std::optional<PersistenceProtectionServiceCode> freshError;
        try {
            // The one-shot open provides the expected answer, either a payload or an error case,
            // and the shared opener must match it. Expecting private data lets both the encrypted
            // and the authenticated blobs pass the tier check.
            fresh = PersistenceProtectionService::openPayload(blobs[index], Classification::privateOperational, &key);
        } catch (const PersistenceProtectionError& error) {
            freshError = error.errorCase();
        }
        if (freshError) {
            EXPECT_ERROR_CASE(PersistenceProtectionError,
                              opener.openPayload(blobs[index], Classification::privateOperational), *freshError);
        } else {
            EXPECT_EQ(opener.openPayload(blobs[index], Classification::privateOperational), *fresh);
        }
    }
    EXPECT_ERROR_CASE(PersistenceProtectionError,
                      PersistenceProtectionOpener(nullptr).openPayload(good, Classification::sensitiveOperational),
                      PersistenceProtectionServiceCode::keyRequired);
}

// Two seals of the same value under the same key must use different nonces, since repeating a
// nonce in GCM breaks both secrecy and the tag's protection. The other tiers have nothing random
// in them, so equal input gives equal stored JSON.
TEST(PersistenceProtectionService, OnlyTheEncryptedTierDiffersBetweenTwoSeals) {
    const auto key = context();
    const auto first =
        PersistenceProtectionService::seal(kValue, Classification::sensitiveOperational, std::nullopt, &key);
    const auto second =
        PersistenceProtectionService::seal(kValue, Classification::sensitiveOperational, std::nullopt, &key);
    EXPECT_NE(first.nonce(), second.nonce());
    EXPECT_NE(first.body(), second.body());
    // Guards against a seal that labels the blob encrypted but leaves the plaintext in the body.
    EXPECT_NE(first.body(), platform::toBytes(R"({"a":"x","b":1})"));
    for (const auto classification : {Classification::publicOperational, Classification::privateOperational}) {
        EXPECT_EQ(PersistenceProtectionService::seal(kValue, classification, std::nullopt, &key).encodedJson(),
                  PersistenceProtectionService::seal(kValue, classification, std::nullopt, &key).encodedJson());
    }
}

// Reading JSON checks the form of a blob without needing a key: which members are present for its
// tier, their lengths and the schema version. Whether the proof is genuine is settled on opening.
TEST(PersistenceProtectionService, BlobJsonRoundTripsAndRefusesBrokenForms) {
    const auto key = context();
    const auto encrypted =
        PersistenceProtectionService::seal(kValue, Classification::sensitiveOperational, std::nullopt, &key);
    const auto authenticated =
        PersistenceProtectionService::seal(kValue, Classification::privateOperational, std::nullopt, &key);
    const auto integrity =
        PersistenceProtectionService::seal(kValue, Classification::publicOperational, std::nullopt, nullptr);

    // Equal blobs must also hash equally, or lookups in unordered containers would miss them.
    for (const auto* blob : {&encrypted, &authenticated, &integrity}) {
        const auto read = ProtectedPersistenceBlob::decodeJson(blob->encodedJson(), 1 << 20);
        EXPECT_EQ(read, *blob);
        EXPECT_EQ(std::hash<ProtectedPersistenceBlob>{}(read), std::hash<ProtectedPersistenceBlob>{}(*blob));
    }
    const auto integrityJson = integrity.toJson();
    EXPECT_FALSE(integrityJson.contains("keyReference"));
    EXPECT_FALSE(integrityJson.contains("nonce"));

    // An unknown member is refused rather than ignored, and a higher schema version has its own
    // error, so a caller can tell newer data from damaged data.
    EXPECT_ERROR_CASE(PersistenceProtectionError, edited(encrypted, "extra", 1), PersistenceProtectionServiceCode::invalidEncoding);
    EXPECT_ERROR_CASE(PersistenceProtectionError, edited(encrypted, "schemaVersion", 2), PersistenceProtectionServiceCode::futureUnsupported);
    // The members must fit the tier exactly: a key name is wrong on an integrity-only blob, and a
    // nonce is wrong on an authenticated one even at the correct 12 bytes. An encrypted blob needs
    // its nonce, at that length.
    EXPECT_ERROR_CASE(PersistenceProtectionError, edited(integrity, "keyReference", "clipboard.k"),
                      PersistenceProtectionServiceCode::invalidEncoding);
    EXPECT_ERROR_CASE(PersistenceProtectionError, edited(authenticated, "nonce", platform::dataJson(Bytes(12))),
                      PersistenceProtectionServiceCode::invalidEncoding);
    EXPECT_ERROR_CASE(PersistenceProtectionError, edited(encrypted, "nonce", platform::dataJson(Bytes(11))),
                      PersistenceProtectionServiceCode::invalidEncoding);
    EXPECT_ERROR_CASE(PersistenceProtectionError, edited(encrypted, "nonce", nullptr), PersistenceProtectionServiceCode::invalidEncoding);
    // 32 bytes is the length of the integrity-only digest, but an encrypted blob's proof is a
    // 16-byte GCM tag.
    EXPECT_ERROR_CASE(PersistenceProtectionError, edited(encrypted, "proof", platform::dataJson(Bytes(32))),
                      PersistenceProtectionServiceCode::invalidEncoding);
    EXPECT_ERROR_CASE(PersistenceProtectionError, edited(authenticated, "keyReference", "-bad"),
                      PersistenceProtectionServiceCode::invalidKeyReference);
    EXPECT_ERROR_CASE(
        PersistenceProtectionError,
        edited(integrity, "body", platform::dataJson(Bytes(ProtectedPersistenceBlob::kMaximumBodyBytes + 1))),
        PersistenceProtectionServiceCode::payloadTooLarge);
    // Missing members and wrong types are the reader's own errors.
    EXPECT_THROW(edited(encrypted, "proof", nullptr), platform::JsonReadError);
    EXPECT_THROW(edited(encrypted, "tier", "sealed"), platform::JsonReadError);
    EXPECT_THROW(edited(encrypted, "schemaVersion", "1"), platform::JsonReadError);

    // Relabelling an authenticated blob as integrity-only: refused at reading
    // while it still names its key, and by the digest once the name is gone.
    EXPECT_ERROR_CASE(PersistenceProtectionError, edited(authenticated, "tier", "integrity_only"),
                      PersistenceProtectionServiceCode::invalidEncoding);
    // Removing the key name as well gives a well-formed integrity-only blob, so reading succeeds.
    // Its proof was made with a key and over a header naming the authenticated tier, so it cannot
    // match the plain digest computed on opening.
    auto relabelled = authenticated.toJson();
    relabelled["tier"] = "integrity_only";
    relabelled.erase("keyReference");
    const auto forged = ProtectedPersistenceBlob::fromJson(relabelled);
    EXPECT_ERROR_CASE(PersistenceProtectionError, openValue(forged, Classification::publicOperational, &key),
                      PersistenceProtectionServiceCode::integrityMismatch);
    // The same blob gives a different error when private data is expected, because the tier is
    // compared with the expectation before the digest is checked.
    EXPECT_ERROR_CASE(PersistenceProtectionError, openValue(forged, Classification::privateOperational, &key),
                      PersistenceProtectionServiceCode::policyViolation);
}

// A caller's decode function runs inside open. An exception such as nlohmann's out_of_range for a
// missing member comes out as invalidEncoding, while a PersistenceProtectionError thrown there
// keeps its own case, so a more exact cause is not hidden.
TEST(PersistenceProtectionService, DecodingFailuresBecomeInvalidEncodingExceptNestedProtectionErrors) {
    const auto blob =
        PersistenceProtectionService::seal(kValue, Classification::publicOperational, std::nullopt, nullptr);
    EXPECT_ERROR_CASE(
        PersistenceProtectionError,
        PersistenceProtectionService::open(blob, Classification::publicOperational, nullptr,
                                           [](const nlohmann::json& value) { return value.at("missing").get<int>(); }),
        PersistenceProtectionServiceCode::invalidEncoding);
    EXPECT_ERROR_CASE(PersistenceProtectionError,
                      PersistenceProtectionService::open(
                          blob, Classification::publicOperational, nullptr,
                          [](const nlohmann::json&) -> int { throw PersistenceProtectionError(PersistenceProtectionServiceCode::keyUnavailable); }),
                      PersistenceProtectionServiceCode::keyUnavailable);
    // A body that is not JSON at all.
    const auto digest = platform::sha256(PersistenceProtectionService::framed(
        {PersistenceProtectionService::header(Tier::integrityOnly, std::nullopt), platform::asBytes("not json")}));
    const ProtectedPersistenceBlob garbage(1, Tier::integrityOnly, std::nullopt, std::nullopt,
                                           platform::toBytes("not json"), Bytes(digest.begin(), digest.end()));
    EXPECT_ERROR_CASE(PersistenceProtectionError, openValue(garbage, Classification::publicOperational, nullptr),
                      PersistenceProtectionServiceCode::invalidEncoding);
}

// Printing a blob shows its schema and tier but none of the body, so it can appear in logs.
TEST(PersistenceProtectionService, DescriptionsShowNothingSealed) {
    const auto key = context();
    const auto blob =
        PersistenceProtectionService::seal(kValue, Classification::sensitiveOperational, std::nullopt, &key);
    std::ostringstream printed;
    printed << blob;
    EXPECT_EQ(printed.str(), "ProtectedPersistenceBlob(schema: 1, tier: encrypted, body: redacted)");
    // Tier names are matched exactly, including case, and an unknown name gives an empty optional
    // instead of an exception.
    EXPECT_EQ(persistenceProtectionTierFromRaw("integrity_only"), Tier::integrityOnly);
    EXPECT_EQ(persistenceProtectionTierFromRaw("Encrypted"), std::nullopt);
}

} // namespace
} // namespace tessory::storage
