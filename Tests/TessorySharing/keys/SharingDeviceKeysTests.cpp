/*
 * Checks how a device's two private keys are written to a 65-byte protected form and read back
 * from it. The form is a version byte, the 32-byte signing scalar and the 32-byte agreement
 * scalar; bytes that break it are refused on construction. The bytes are lent to a callback, whose
 * result or error reaches the caller. Printing is held to fixed texts.
 */
#include "../SharingTestKeys.hpp"

#include "TessorySharing/keys/SharingDeviceKeys.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"

#include "TestSupport/ErrorOf.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace tessory::sharing {
namespace {

using namespace sharing::testing;

TEST(SharingDeviceKeysTest, AProtectedRepresentationOfTheWrongFormOrWithOneScalarTwiceIsRefused) {
    struct Row {
        const char* name;
        platform::Bytes bytes;
    };
    auto versionTwo = representationOf(1, 2);
    versionTwo[0] = 0x02;
    auto orderScalar = representationOf(1, 2);
    // A private scalar must lie below the group order, so the order itself is the smallest value
    // that is too large.
    const auto order = *platform::hexDecode("ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551");
    // Offset 33 skips the version byte and the first scalar, so only the second half becomes
    // invalid.
    std::copy(order.begin(), order.end(), orderScalar.begin() + 33);
    const Row rows[] = {
        {"64 bytes", platform::Bytes(64, 1)},
        {"66 bytes",
         [] {
             auto bytes = representationOf(1, 2);
             bytes.push_back(0);
             return bytes;
         }()},
        {"version 2", versionTwo},
        {"one scalar in both halves", representationOf(7, 7)},
        {"a zero scalar", representationOf(0, 2)},
        {"the group order", orderScalar},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_ERROR_CASE(SharingError, (void)SharingDeviceKeys(row.bytes), SharingErrorCase::invalidKey);
    }
}

TEST(SharingDeviceKeysTest, KeysWrittenAndReadBackHaveTheSamePublicKeys) {
    const SharingDeviceKeys keys;
    const SharingDeviceKeys read = keys.withProtectedRepresentation([](platform::ByteView bytes) {
        EXPECT_EQ(bytes.size(), 65u);
        EXPECT_EQ(bytes[0], 0x01);
        return SharingDeviceKeys(bytes);
    });
    EXPECT_EQ(read.signingPublicKey(), keys.signingPublicKey());
    EXPECT_EQ(read.agreementPublicKey(), keys.agreementPublicKey());
    for (const auto& text : {keys.signingPublicKey(), keys.agreementPublicKey()}) {
        // 65 bytes take 87 base64 characters without padding: 84 for the first 63 bytes and 3 for
        // the last two. The next check leaves just the URL-safe alphabet.
        EXPECT_EQ(text.size(), 87u);
        EXPECT_EQ(text.find_first_of("=+/"), std::string::npos);
    }
    EXPECT_NE(keys.signingPublicKey(), keys.agreementPublicKey());
}

// That the lent buffer is wiped is the remnant test's to show.
TEST(SharingDeviceKeysTest, ABodyKeepsItsOwnCopyAndItsErrorPassesOn) {
    const SharingDeviceKeys keys;
    platform::Bytes copy;
    keys.withProtectedRepresentation([&](platform::ByteView bytes) {
        // The view is for use during the call, so whatever must last longer is copied here.
        copy.assign(bytes.begin(), bytes.end());
        return 0;
    });
    // The copy the body kept is its own.
    EXPECT_EQ(SharingDeviceKeys(copy).signingPublicKey(), keys.signingPublicKey());
    // The return type is spelled out because a body that only throws would otherwise be deduced as
    // void.
    EXPECT_THROW(keys.withProtectedRepresentation([](platform::ByteView) -> int { throw std::runtime_error("body"); }),
                 std::runtime_error);
}

TEST(SharingDeviceKeysTest, KeysAndProofsPrintNoneOfTheirContents) {
    const SharingDeviceKeys keys;
    // Recognisable texts, so that a leaked field would show up in the exact comparison below.
    const SharingDeviceProof proof("agreement-text", "signing-text", std::string("previous-text"));
    std::ostringstream printed;
    printed << keys << ' ' << proof;
    EXPECT_EQ(printed.str(), "<protected-sharing-device-keys> <protected-sharing-device-proof>");
}

} // namespace
} // namespace tessory::sharing
