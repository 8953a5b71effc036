/*
 * Checks that a sharing blob backend replaces, creates or deletes a blob only when the caller
 * names the revision stored at that moment. The memory backend is tried directly, then the
 * qualifier, which makes trial swaps at a synthetic address and reports the step that failed and
 * what became of its test item. The keychain backend refuses to serve until that qualification has
 * succeeded, so the shared routines qualify it first. Those routines run once on a memory keychain
 * and once on a private Secret Service, and the second run is skipped when no such service can be
 * had.
 */
#include "TessoryUserAccountStorage/sharing/SharingBlobBackends.hpp"

#include "TessoryPlatform/keychain/KeychainMemoryBackend.hpp"
#include "TessoryPlatform/keychain/KeychainSecretService.hpp"
#include "TessoryPlatform/keychain/KeychainSecretServiceSession.hpp"

#include "TestSupport/ErrorOf.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tessory::useraccounts {
namespace {

using Step = SharingCASQualificationStep;
using Cleanup = SharingCASQualificationCleanup;

// Built on first use and then shared, so it does not depend on the order in which globals of other
// translation units are initialised.
const DEV2StagingScope& blobStaging() {
    static const DEV2StagingScope scope("https://staging.tessory.test", AccountEnvironment::dev2());
    return scope;
}

// The UUIDs are fixed, so two calls with the same domain describe the same address and a test can
// come back to its blob.
SharingStorageAddress someAddress(SharingStorageDomain domain = SharingStorageDomain::deviceKeys) {
    const SharingStorageScope scope(blobStaging(), *Uuid::parse("11111111-1111-4111-8111-111111111111"),
                                    *Uuid::parse("66666666-6666-4666-8666-666666666666"));
    return SharingStorageAddress(scope, domain, std::nullopt);
}

SharingStorageRawValue blobOf(const Uuid& revision, std::string_view text) {
    return {revision, SharingProtectedBytes(platform::asBytes(text))};
}

// The bytes are handed out only inside the callback, so the text is copied into a string there.
std::string textOf(const SharingStorageRawValue& value) {
    return value.bytes.withData([](platform::ByteView bytes) { return platform::toString(bytes); });
}

// Nothing means that no SharingStorageError was thrown. A lost swap is such a case: it returns
// false, while a backend that cannot serve throws.
std::optional<SharingStorageErrorCase> storageCase(const std::function<void()>& operation) {
    const auto error = tessory::testing::errorOf<SharingStorageError>(operation);
    return error ? std::optional(error->errorCase()) : std::nullopt;
}

// Returns null when no service can be used, and the callers then skip their test with the reason
// as the message.
std::shared_ptr<platform::Keychain> sharingSecretService(std::string& reason) {
    auto* session = platform::testing::PrivateSecretServiceSession::shared(reason);
    // The session is shared, so items left by an earlier test are removed first; otherwise a
    // create that expects absence could fail.
    if (!session || !session->removeAllKeychainItems()) return nullptr;
    platform::KeychainSecretService::Options options;
    options.busAddress = session->busAddress();
    options.lockFile = session->folder() / "sharing-storage-keychain.lock";
    auto connected = platform::KeychainSecretService::connect(options);
    if (!connected) {
        reason = connected.error();
        return nullptr;
    }
    return std::shared_ptr<platform::Keychain>(std::move(*connected));
}

TEST(SharingBlobBackendsTest, TheMemoryBackendSwapsOnlyOnTheExpectedRevision) {
    MemorySharingProtectedBlobBackend backend;
    const auto address = someAddress();
    const auto r1 = Uuid::random();
    const auto r2 = Uuid::random();
    // Expecting nothing and storing nothing changes nothing, and counts as false rather than as a
    // successful swap.
    EXPECT_FALSE(backend.compareExchange(address, std::nullopt, std::nullopt));
    EXPECT_FALSE(backend.metadataRevision(address));
    // An empty expected revision means "create only if absent": this call succeeds, and the same
    // expectation fails on the next line because r1 is now there.
    EXPECT_TRUE(backend.compareExchange(address, std::nullopt, blobOf(r1, "one")));
    EXPECT_FALSE(backend.compareExchange(address, std::nullopt, blobOf(r2, "two")));
    // The stored revision is r1, so a caller that names r2 loses, and the load below still finds
    // the first text.
    EXPECT_FALSE(backend.compareExchange(address, r2, blobOf(r2, "two")));
    EXPECT_EQ(textOf(*backend.load(address)), "one");
    backend.failReads = true;
    EXPECT_EQ(storageCase([&] { (void)backend.load(address); }), SharingStorageErrorCase::unavailable);
    EXPECT_EQ(storageCase([&] { (void)backend.metadataRevision(address); }), SharingStorageErrorCase::unavailable);
    // The read switch does not affect swaps: this one still compares with r1 and stores r2, here
    // with a blob of 1048576 bytes.
    EXPECT_TRUE(backend.compareExchange(address, r1, blobOf(r2, std::string(1 << 20, 'x'))));
    backend.failReads = false;
    backend.failWrites = true;
    EXPECT_EQ(storageCase([&] { (void)backend.compareExchange(address, r2, std::nullopt); }),
              SharingStorageErrorCase::unavailable);
    // The failed delete left the blob in place under r2, which is why the same call succeeds once
    // writes work again.
    EXPECT_EQ(backend.metadataRevision(address), r2);
    backend.failWrites = false;
    // An empty replacement deletes the blob, under the same revision rule as an update.
    EXPECT_TRUE(backend.compareExchange(address, r2, std::nullopt));
    EXPECT_FALSE(backend.load(address));
}

// Accepts every swap: a keychain that does not check the expected revision.
class CarelessBackend final : public SharingProtectedBlobBackend {
public:
    MemorySharingProtectedBlobBackend inner;
    std::optional<SharingStorageRawValue> load(const SharingStorageAddress& address) override {
        return inner.load(address);
    }
    std::optional<Uuid> metadataRevision(const SharingStorageAddress& address) override {
        return inner.metadataRevision(address);
    }
    bool compareExchange(const SharingStorageAddress& address, const std::optional<Uuid>& expected,
                         const std::optional<SharingStorageRawValue>& replacement) override {
        // Puts the revision really stored in place of the one expected. With r1 stored, an update
        // that expects r2 is passed on as expecting r1 and succeeds. Creates and deletes go
        // through unchanged and are still checked by the inner backend.
        if (expected && replacement)
            return inner.compareExchange(address, inner.metadataRevision(address), replacement);
        return inner.compareExchange(address, expected, replacement);
    }
};

TEST(SharingBlobBackendsTest, TheQualificationNamesTheStepThatFailedAndWhatBecameOfTheTestItem) {
    MemorySharingProtectedBlobBackend honest;
    const auto address = SharingCASSyntheticAddress::make(blobStaging());
    EXPECT_EQ(SharingCASQualifier::run(honest, address), (SharingCASQualificationEvidence{1, true, true, true}));
    // The trial item must be gone after a success, or the next run would find the address
    // occupied.
    EXPECT_FALSE(honest.metadataRevision(address));

    CarelessBackend careless;
    try {
        (void)SharingCASQualifier::run(careless, address);
        // Reached only when no exception was thrown; without it a backend that wrongly qualified
        // would pass this test unnoticed.
        ADD_FAILURE() << "a careless backend qualified";
    } catch (const SharingCASQualificationFailure& failure) {
        // Creation is still checked honestly, so the run gets as far as the update with a wrong
        // revision. There the swap that should lose is accepted.
        EXPECT_EQ(failure.step(), Step::wrongRevisionUpdate);
        EXPECT_EQ(failure.cleanup(), Cleanup::removed);
        EXPECT_STREQ(failure.what(), "SharingCASQualificationFailure(wrongRevisionUpdate,removed)");
    }
    // Looks at the inner backend directly, so that "removed" is confirmed by the store and not
    // only by the report.
    EXPECT_FALSE(careless.inner.metadataRevision(address));

    MemorySharingProtectedBlobBackend occupied;
    const auto foreign = Uuid::random();
    // A blob that the qualifier did not put there. It must stop at its first step, have nothing to
    // clean up and leave this revision untouched.
    ASSERT_TRUE(occupied.compareExchange(address, std::nullopt, blobOf(foreign, "someone's")));
    try {
        (void)SharingCASQualifier::run(occupied, address);
        ADD_FAILURE() << "an occupied address qualified";
    } catch (const SharingCASQualificationFailure& failure) {
        EXPECT_EQ(failure.step(), Step::initialAbsence);
        EXPECT_EQ(failure.cleanup(), Cleanup::notNeeded);
    }
    EXPECT_EQ(occupied.metadataRevision(address), foreign);
}

TEST(SharingBlobBackendsTest, TheKeychainBackendServesOnlyOnceQualifiedAndOnlyOnce) {
    auto keychain = std::make_shared<platform::KeychainMemoryBackend>();
    const auto address = someAddress();
    KeychainSharingProtectedBlobBackend backend(keychain);
    // Before qualification even a read of an absent blob throws, so a caller cannot mistake "not
    // qualified" for "nothing stored".
    EXPECT_EQ(storageCase([&] { (void)backend.load(address); }), SharingStorageErrorCase::unavailable);
    EXPECT_EQ(storageCase([&] { (void)backend.compareExchange(address, std::nullopt, blobOf(Uuid::random(), "x")); }),
              SharingStorageErrorCase::unavailable);
    const auto evidence = backend.qualifySynthetic(blobStaging());
    EXPECT_EQ(evidence, (SharingCASQualificationEvidence{1, true, true, true}));
    // After a success the call may be repeated and gives the same evidence; after a failure, as
    // shown below, it may not.
    EXPECT_EQ(backend.qualifySynthetic(blobStaging()), evidence);
    // Searches the whole service without naming an account, so a trial item left under any account
    // there would be found.
    EXPECT_TRUE(keychain
                    ->copyMatching({"tessory.mac.dev2.sharing-device.v1", std::nullopt, std::nullopt},
                                   platform::KeychainMatchLimit::all, false)
                    .items.empty());

    KeychainSharingProtectedBlobBackend cancelled(keychain);
    std::stop_source stop;
    // The stop is requested before the call, so the run ends at fixtureCreation, the step at which
    // it would make its test item.
    stop.request_stop();
    try {
        (void)cancelled.qualifySynthetic(blobStaging(), stop.get_token());
        ADD_FAILURE() << "a cancelled qualification succeeded";
    } catch (const SharingCASQualificationFailure& failure) {
        EXPECT_EQ(failure.step(), Step::fixtureCreation);
    }
    // No stop token this time, and the keychain is the one that qualified above. The refusal comes
    // only from this backend object having used up its single attempt.
    try {
        (void)cancelled.qualifySynthetic(blobStaging());
        ADD_FAILURE() << "a second qualification ran";
    } catch (const SharingCASQualificationFailure& failure) {
        EXPECT_EQ(failure.step(), Step::alreadyAttempted);
        EXPECT_EQ(failure.cleanup(), Cleanup::notNeeded);
    }
    EXPECT_EQ(storageCase([&] { (void)cancelled.load(address); }), SharingStorageErrorCase::unavailable);
}

// The caller supplies an empty keychain, since the first swap expects absence. A fatal assertion
// in here ends this routine only, not the calling test.
void exerciseKeychainSwaps(const std::shared_ptr<platform::Keychain>& keychain) {
    KeychainSharingProtectedBlobBackend backend(keychain);
    (void)backend.qualifySynthetic(blobStaging());
    const auto address = someAddress();
    const auto r1 = Uuid::random();
    const auto r2 = Uuid::random();
    EXPECT_TRUE(backend.compareExchange(address, std::nullopt, blobOf(r1, "first")));
    EXPECT_FALSE(backend.compareExchange(address, std::nullopt, blobOf(r2, "second")));
    EXPECT_FALSE(backend.compareExchange(address, r2, blobOf(r2, "second")));
    EXPECT_TRUE(backend.compareExchange(address, r1, blobOf(r2, "second")));
    const auto loaded = backend.load(address);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->revision, r2);
    EXPECT_EQ(textOf(*loaded), "second");

    // The domain's blob limit, exactly and one byte over.
    const auto limit = limitsOf(SharingStorageDomain::deviceKeys).blobByteLimit;
    const auto r3 = Uuid::random();
    // An oversized blob throws capacity instead of returning false, and it leaves r2 stored. That
    // is why the next swap, at exactly the limit, can still expect r2.
    EXPECT_EQ(storageCase([&] { (void)backend.compareExchange(address, r2, blobOf(r3, std::string(limit + 1, 'x'))); }),
              SharingStorageErrorCase::capacity);
    EXPECT_TRUE(backend.compareExchange(address, r2, blobOf(r3, std::string(limit, 'x'))));
    EXPECT_EQ(backend.metadataRevision(address), r3);
    EXPECT_TRUE(backend.compareExchange(address, r3, std::nullopt));
    EXPECT_FALSE(backend.load(address));

    // A revision stored in upper case is not this backend's.
    const auto r4 = Uuid::random();
    ASSERT_TRUE(backend.compareExchange(address, std::nullopt, blobOf(r4, "fourth")));
    // Only the third field, the stored revision attribute, is changed; the secret bytes stay as
    // they are. The backend writes revisions in lower case, and it rejects the item rather than
    // treating both spellings as equal.
    platform::KeychainChanges upper{std::nullopt, std::nullopt, platform::toBytes(r4.uuidString())};
    ASSERT_EQ(keychain->update({std::string(address.service()), address.account, std::nullopt}, upper),
              platform::KeychainStatus::success);
    EXPECT_EQ(storageCase([&] { (void)backend.load(address); }), SharingStorageErrorCase::unavailable);
}

TEST(SharingBlobBackendsTest, KeychainSwapsMatchTheRevisionInTheMemoryKeychain) {
    exerciseKeychainSwaps(std::make_shared<platform::KeychainMemoryBackend>());
}

TEST(SharingBlobBackendsTest, KeychainSwapsMatchTheRevisionInARealSecretService) {
    std::string reason;
    const auto keychain = sharingSecretService(reason);
    if (!keychain) GTEST_SKIP() << "no private Secret Service: " << reason;
    exerciseKeychainSwaps(keychain);
}

// The Secret Service writes an update's data, then its attributes: a crash in
// between leaves the new data under the old revision. The next read must give
// the newer bytes with their own revision, and a swap that expects the old
// revision must lose.
void interruptedUpdateSettlesToTheNewerBytes(const std::shared_ptr<platform::Keychain>& keychain) {
    KeychainSharingProtectedBlobBackend backend(keychain);
    (void)backend.qualifySynthetic(blobStaging());
    const auto address = someAddress();
    const auto r1 = Uuid::random();
    const auto r2 = Uuid::random();
    ASSERT_TRUE(backend.compareExchange(address, std::nullopt, blobOf(r1, "older")));
    // What the update's first call leaves: the new data (with its revision), the old attribute.
    const std::string newer = r2.lowercaseString() + "newer";
    ASSERT_EQ(keychain->update({std::string(address.service()), address.account, std::nullopt},
                               {platform::KeychainSecretBytes(newer), std::nullopt, std::nullopt}),
              platform::KeychainStatus::success);

    // The attribute still says r1, so a swap that trusted it alone would win here and overwrite
    // the newer bytes.
    EXPECT_FALSE(backend.compareExchange(address, r1, blobOf(Uuid::random(), "lost")));
    const auto loaded = backend.load(address);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->revision, r2);
    EXPECT_EQ(textOf(*loaded), "newer");
    // Reads the keychain item itself, past the backend, to see whether the attribute was brought
    // up to date as well.
    const auto stored = keychain->copyMatching({std::string(address.service()), address.account, std::nullopt},
                                               platform::KeychainMatchLimit::one, false);
    ASSERT_EQ(stored.items.size(), 1u);
    // By now the attribute must name r2 like the secret does: the calls above settled the item for
    // good and did not merely hide the difference in their answers.
    EXPECT_EQ(stored.items.front().generic, platform::toBytes(r2.lowercaseString()));
    // The settled item behaves like any other, and its new revision is the one that permits the
    // delete.
    EXPECT_TRUE(backend.compareExchange(address, r2, std::nullopt));
}

TEST(SharingBlobBackendsTest, AnInterruptedUpdateSettlesToTheNewerBytesInTheMemoryKeychain) {
    interruptedUpdateSettlesToTheNewerBytes(std::make_shared<platform::KeychainMemoryBackend>());
}

TEST(SharingBlobBackendsTest, AnInterruptedUpdateSettlesToTheNewerBytesInARealSecretService) {
    std::string reason;
    const auto keychain = sharingSecretService(reason);
    if (!keychain) GTEST_SKIP() << "no private Secret Service: " << reason;
    interruptedUpdateSettlesToTheNewerBytes(keychain);
}

} // namespace
} // namespace tessory::useraccounts
