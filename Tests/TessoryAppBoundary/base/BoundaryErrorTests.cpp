/*
 * Exercises the boundary error value, the text names of its categories and fields, the numeric
 * limits, and the check that guards direct decoding. The error tests build values and compare them
 * through count(), what(), description() and equality, all of which see the count after it has
 * been clamped. The name tests go from enum to text and back, so the enumeration order and the
 * exact spelling are both fixed. The authorization tests pass maps of user info to one predicate,
 * which needs the right key, the right stored type and the address of one shared token.
 */
#include "TessoryAppBoundary/codec/BoundaryDecodingAuthorization.hpp"
#include "TessoryAppBoundary/base/BoundaryError.hpp"
#include "TessoryAppBoundary/base/BoundaryLimits.hpp"

#include <gtest/gtest.h>

namespace tessory::boundary {
namespace {

TEST(BoundaryErrorTests, CountsAreClampedIntoTheReportableRange) {
    // given is what the caller passes to the constructor and held is what count() must return. An
    // absent count stays absent and is not turned into zero.
    struct Case {
        std::optional<std::int64_t> given;
        std::optional<std::int64_t> held;
    };
    // The upper bound is one more than the payload limit, so 16385 still means "over the limit"
    // while 16386 and a million both collapse to it. Negative input, down to the smallest 64-bit
    // value, becomes 0.
    const std::vector<Case> cases = {
        {-5, 0},
        {0, 0},
        {16384, 16384},
        {16385, 16385},
        {16386, 16385},
        {1'000'000, 16385},
        {std::numeric_limits<std::int64_t>::max(), 16385},
        {std::numeric_limits<std::int64_t>::min(), 0},
        {std::nullopt, std::nullopt},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(BoundaryError(BoundaryErrorCategory::schemaLimitExceeded, std::nullopt, testCase.given).count(),
                  testCase.held);
    }
}

TEST(BoundaryErrorTests, DescriptionNamesCategoryThenFieldThenCount) {
    // The text is built from the clamped count, so -5 prints as count=0. With no field given, the
    // field= part is left out altogether.
    EXPECT_STREQ(BoundaryError(BoundaryErrorCategory::schemaLimitExceeded, std::nullopt, -5).what(),
                 "schema.limit_exceeded count=0");
    EXPECT_STREQ(BoundaryError(BoundaryErrorCategory::payloadTooLarge, BoundaryField::payload, 99999).what(),
                 "payload.too_large field=payload count=16385");
    EXPECT_STREQ(BoundaryError(BoundaryErrorCategory::identityMismatch).what(), "identity.mismatch");
    EXPECT_EQ(
        BoundaryError(BoundaryErrorCategory::honestyInvariantViolation, BoundaryField::realPathResolved).description(),
        "honesty.invariant_violation field=realPathResolved");
}

TEST(BoundaryErrorTests, EqualityCoversAllThreeFields) {
    // The counts 9 and 8 lie inside the reportable range on purpose: two different counts above
    // 16385 would be clamped to the same value and compare equal.
    const BoundaryError base(BoundaryErrorCategory::schemaLimitExceeded, BoundaryField::syntheticRoot, 9);
    EXPECT_EQ(base, BoundaryError(BoundaryErrorCategory::schemaLimitExceeded, BoundaryField::syntheticRoot, 9));
    EXPECT_NE(base, BoundaryError(BoundaryErrorCategory::schemaLimitExceeded, BoundaryField::syntheticRoot, 8));
    EXPECT_NE(base,
              BoundaryError(BoundaryErrorCategory::schemaLimitExceeded, BoundaryField::syntheticRootComponent, 9));
    EXPECT_NE(base, BoundaryError(BoundaryErrorCategory::payloadTooLarge, BoundaryField::syntheticRoot, 9));
}

TEST(BoundaryErrorTests, RawValuesRoundTripAndMatchExactly) {
    // The order matters as well as the spelling, because the loop below pairs each text with the
    // category at the same index.
    const std::vector<std::string_view> expected = {"payload.malformed",
                                                    "payload.too_large",
                                                    "schema.unsupported_version",
                                                    "schema.unknown_key",
                                                    "schema.limit_exceeded",
                                                    "identity.mismatch",
                                                    "identity.denied_legacy",
                                                    "synthetic_root.invalid_grammar",
                                                    "synthetic_root.sensitive_marker",
                                                    "honesty.invariant_violation"};
    const auto all = allBoundaryErrorCategories();
    // This must be ASSERT and not EXPECT: the loop runs to the size of one list and indexes the
    // other, so a length mismatch has to stop the test first.
    ASSERT_EQ(all.size(), expected.size());
    for (std::size_t index = 0; index < all.size(); ++index) {
        EXPECT_EQ(toRaw(all[index]), expected[index]);
        EXPECT_EQ(boundaryErrorCategoryFromRaw(expected[index]), all[index]);
    }
    EXPECT_FALSE(boundaryErrorCategoryFromRaw("PAYLOAD.MALFORMED").has_value());
    EXPECT_EQ(boundaryFieldFromRaw("syntheticRootComponent"), BoundaryField::syntheticRootComponent);
    EXPECT_EQ(toRaw(BoundaryField::reservedKeychainService), "reservedKeychainService");
    EXPECT_FALSE(boundaryFieldFromRaw("Payload").has_value());
}

TEST(BoundaryErrorTests, LimitsTable) {
    EXPECT_EQ(BoundaryLimits::maximumPayloadBytes, 16384);
    EXPECT_EQ(BoundaryLimits::maximumStringBytes, 256);
    EXPECT_EQ(BoundaryLimits::maximumSyntheticRootComponents, 8);
    EXPECT_EQ(BoundaryLimits::maximumSyntheticRootComponentBytes, 64);
    // Ties the clamp to the payload limit: 16384 + 1 = 16385. Changing one constant without the
    // other fails here.
    EXPECT_EQ(BoundaryError::maximumCount, BoundaryLimits::maximumPayloadBytes + 1);
}

TEST(BoundaryErrorTests, AuthorizationAcceptsOnlyTheSharedTokenObject) {
    EXPECT_EQ(BoundaryDecodingAuthorization::key, "tessory.boundary.strict-validated");
    // The token is recognised by its address, so repeated calls must return the same object.
    EXPECT_EQ(&BoundaryDecodingAuthorization::token(), &BoundaryDecodingAuthorization::token());
    EXPECT_TRUE(BoundaryDecodingAuthorization::isAuthorized(BoundaryDecodingAuthorization::authorizedUserInfo()));

    BoundaryDecoderUserInfo empty;
    EXPECT_FALSE(BoundaryDecodingAuthorization::isAuthorized(empty));
    BoundaryDecoderUserInfo wrongType{
        {std::string(BoundaryDecodingAuthorization::key), std::any(std::string("token"))}};
    EXPECT_FALSE(BoundaryDecodingAuthorization::isAuthorized(wrongType));
    // A typed null pointer is needed so that std::any holds a Token pointer; a bare nullptr would
    // be stored as std::nullptr_t and only repeat the wrong-type case above.
    const BoundaryDecodingAuthorization::Token* null = nullptr;
    BoundaryDecoderUserInfo otherObject{{std::string(BoundaryDecodingAuthorization::key), std::any(null)}};
    EXPECT_FALSE(BoundaryDecodingAuthorization::isAuthorized(otherObject));
    // The genuine token under a different key does not count, so both key and value must match.
    BoundaryDecoderUserInfo otherKey{{"tessory.boundary", std::any(&BoundaryDecodingAuthorization::token())}};
    EXPECT_FALSE(BoundaryDecodingAuthorization::isAuthorized(otherKey));
}

} // namespace
} // namespace tessory::boundary
