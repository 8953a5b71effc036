/*
 * Checks the values that sharing storage is addressed and guarded by: the scope's digest, the
 * keychain names for a domain, and the permits a session fence issues. The digest is rebuilt by
 * hand from its frame, so a change in field order or encoding shows up as a different identifier.
 * The account name comes from the scope, and some domains add a suffix to it. Permits are tested
 * by changing one condition at a time: scope, fence, epoch, then the session's own answer.
 */
#include "TessoryUserAccountStorage/sharing/SharingStorage.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"

#include "TestSupport/ErrorOf.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace tessory::useraccounts {
namespace {

const DEV2StagingScope& stagingScope() {
    static const DEV2StagingScope scope("https://staging.tessory.test", AccountEnvironment::dev2());
    return scope;
}

const Uuid kActor = *Uuid::parse("11111111-1111-4111-8111-111111111111");
const Uuid kDevice = *Uuid::parse("66666666-6666-4666-8666-666666666666");

TEST(SharingStorageTest, AScopeIsNamedByTheDigestOfItsFiveTexts) {
    const SharingStorageScope scope(stagingScope(), kActor, kDevice);
    // The frame: the label and a line feed, then each text behind its 4-byte length.
    platform::Bytes frame = platform::toBytes("QV_DEV2_SHARING_STORAGE_V1\n");
    for (const std::string& text :
         {std::string("https://staging.tessory.test"), std::string("dev2"), std::string("tessory-user-dev2-v1"),
          kActor.lowercaseString(), kDevice.lowercaseString()}) {
        // Writes the length with its highest byte first: "dev2" has size 4 and gives 00 00 00 04.
        // The lengths keep neighbouring texts apart, as "ab" then "c" would otherwise frame like
        // "a" then "bc".
        for (int shift = 24; shift >= 0; shift -= 8) frame.push_back(static_cast<std::uint8_t>(text.size() >> shift));
        frame.insert(frame.end(), text.begin(), text.end());
    }
    EXPECT_EQ(scope.identifier(), platform::sha256Hex(frame));
    EXPECT_EQ(scope, SharingStorageScope(stagingScope(), kActor, kDevice));
    // Actor and device trade places here, so the same five texts in another order must give
    // another digest.
    EXPECT_NE(scope.identifier(), SharingStorageScope(stagingScope(), kDevice, kActor).identifier());
    // This is the length without a domain suffix; ".operations" adds 11 characters and makes it
    // 102.
    EXPECT_EQ(scope.keychainAccount().size(), 91u);
}

TEST(SharingStorageTest, EachDomainHasItsServiceAndAddressSuffix) {
    const SharingStorageScope scope(stagingScope(), kActor, kDevice);
    const Uuid partition = *Uuid::parse("33333333-3333-4333-a333-333333333333");
    using Domain = SharingStorageDomain;
    EXPECT_EQ(SharingStorageAddress(scope, Domain::deviceKeys, std::nullopt).account, scope.keychainAccount());
    // The partition passed here leaves no mark on the account. For sharedGrant below it becomes
    // part of the name, which gives each partition its own item.
    EXPECT_EQ(SharingStorageAddress(scope, Domain::sharingOperations, partition).account,
              scope.keychainAccount() + ".operations");
    EXPECT_EQ(SharingStorageAddress(scope, Domain::ownedSharingLinks, std::nullopt).account,
              scope.keychainAccount() + ".source-links");
    EXPECT_EQ(SharingStorageAddress(scope, Domain::sharedGrant, partition).account,
              scope.keychainAccount() + ".grant.33333333-3333-4333-a333-333333333333");
    EXPECT_EQ(SharingStorageAddress(scope, Domain::sharedMetadata, std::nullopt).service(),
              "tessory.mac.dev2.sharing-grant.v1");
    // 16,777,216 bytes is 16 * 1024 * 1024, or 16 MiB.
    EXPECT_EQ(limitsOf(Domain::ownedDeletion).blobByteLimit, 16'777'216u);
    EXPECT_EQ(limitsOf(Domain::deviceKeys).service, "tessory.mac.dev2.sharing-device.v1");
    EXPECT_EQ(platform::fromRaw<Domain>("ownedImport"), Domain::ownedImport);
    EXPECT_FALSE(platform::fromRaw<Domain>("grants"));
}

TEST(SharingStorageTest, APermitHoldsOnlyForItsFenceEpochAndScope) {
    // The fence's predicate captures this flag by reference, so flipping it later changes the
    // answer for permits already issued.
    bool accepting = true;
    auto fence = SharingStorageSessionFence::make([&](const SharingStorageScope&) { return accepting; });
    auto other = SharingStorageSessionFence::make([](const SharingStorageScope&) { return true; });
    const SharingStorageScope scope(stagingScope(), kActor, kDevice);
    const SharingStorageScope elsewhere(stagingScope(), kDevice, kActor);
    const auto unauthorized = [](const std::function<void()>& check) {
        const auto error = tessory::testing::errorOf<SharingStorageError>(check);
        return error && error->errorCase() == SharingStorageErrorCase::unauthorized;
    };

    const auto permit = fence->authorize(scope);
    EXPECT_FALSE(unauthorized([&] { fence->validate(permit, scope); }));
    // The predicate ignores the scope it is given, so this refusal comes from the scope bound into
    // the permit.
    EXPECT_TRUE(unauthorized([&] { fence->validate(permit, elsewhere); }));
    EXPECT_TRUE(unauthorized([&] { other->validate(permit, scope); }));
    fence->invalidate();
    EXPECT_TRUE(unauthorized([&] { fence->validate(permit, scope); }));
    // Invalidating ends the permits issued before it, not the fence itself, which can authorize
    // the same scope again.
    const auto renewed = fence->authorize(scope);
    EXPECT_FALSE(unauthorized([&] { fence->validate(renewed, scope); }));
    accepting = false;
    // The predicate is asked again on validation, so a permit loses its force as soon as the
    // session stops accepting, without an invalidate().
    EXPECT_TRUE(unauthorized([&] { fence->validate(renewed, scope); }));
    EXPECT_TRUE(unauthorized([&] { (void)fence->authorize(scope); }));
    accepting = true;
    const auto orphan = fence->authorize(scope);
    const auto* raw = fence.get();
    fence.reset();
    (void)raw;
    // The other fence accepts any scope, so what it refuses here is a permit it did not issue.
    EXPECT_TRUE(unauthorized([&] { other->validate(orphan, scope); }));

    std::ostringstream printed;
    // Printing must give the type names alone, so that neither ids nor the bytes of "secret" reach
    // a log or a failed test's output.
    printed << orphan << ' ' << SharingStorageRow{kActor, SharingProtectedBytes(platform::toBytes("secret"))} << ' '
            << SharingStorageSnapshot{kActor, {}} << ' '
            << SharingStorageRawValue{kActor, SharingProtectedBytes(platform::toBytes("secret"))};
    EXPECT_EQ(printed.str(),
              "SharingStoragePermit(redacted) SharingStorageRow(redacted) "
              "SharingStorageSnapshot(redacted) SharingStorageRawValue(redacted)");
}

} // namespace
} // namespace tessory::useraccounts
