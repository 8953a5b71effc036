/*
 * Drives SharingProtectedStorage over an in-memory backend and checks its results, its error cases
 * and the exact text it stores. StorageSetup ties one scope, backend, fence and permit together,
 * and the storage handles it builds share that state. Writes and removals form a revision chain:
 * the caller names the revision it expects to find, and a successful write yields a new one.
 * Forged wrappers go straight into the backend, so that loading meets bytes the storage did not
 * write.
 */
#include "TessoryUserAccountStorage/sharing/SharingProtectedStorage.hpp"

#include "TestSupport/ErrorOf.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tessory::useraccounts {
namespace {

using ErrorCase = SharingStorageErrorCase;

const DEV2StagingScope& protectedStaging() {
    static const DEV2StagingScope scope("https://staging.tessory.test", AccountEnvironment::dev2());
    return scope;
}

// kLow sorts before kHigh, which lets a test hand rows over in reverse and see them stored sorted.
// The pair also serves as actor, device and partition.
const Uuid kLow = *Uuid::parse("11111111-1111-4111-8111-111111111111");
const Uuid kHigh = *Uuid::parse("99999999-9999-4999-8999-999999999999");

SharingStorageRow rowOf(const Uuid& id, std::string_view text) {
    return {id, SharingProtectedBytes(platform::asBytes(text))};
}

std::string rowText(const SharingStorageRow& row) {
    return row.value.withData([](platform::ByteView bytes) { return platform::toString(bytes); });
}

// Members are initialised in declaration order, and permit calls fence->authorize(scope), so scope
// and fence must stay declared above it.
struct StorageSetup {
    SharingStorageScope scope{protectedStaging(), kLow, kHigh};
    std::shared_ptr<MemorySharingProtectedBlobBackend> backend = std::make_shared<MemorySharingProtectedBlobBackend>();
    std::shared_ptr<SharingStorageSessionFence> fence =
        SharingStorageSessionFence::make([](const SharingStorageScope&) { return true; });
    SharingStoragePermit permit = fence->authorize(scope);

    // Handles from separate calls share the backend and the fence, so one sees what another wrote.
    // A domain and partition that do not fit together are not refused here but at the first
    // operation.
    SharingProtectedStorage storage(SharingStorageDomain domain = SharingStorageDomain::owned,
                                    std::optional<Uuid> partition = std::nullopt) const {
        return SharingProtectedStorage(scope, domain, backend, fence, partition);
    }
    SharingStorageAddress address(SharingStorageDomain domain = SharingStorageDomain::owned) const {
        return SharingStorageAddress(scope, domain, std::nullopt);
    }
    // The load result is dereferenced unchecked, so call this after a successful write to the
    // owned domain. It bypasses the permit and shows the raw wrapper, not decoded rows.
    std::string storedText() const {
        return backend->load(address())->bytes.withData(
            [](platform::ByteView bytes) { return platform::toString(bytes); });
    }
};

// nullopt means that errorOf found no SharingStorageError, so comparing with an error case also
// fails when the operation succeeds.
std::optional<ErrorCase> storageError(const std::function<void()>& operation) {
    const auto error = tessory::testing::errorOf<SharingStorageError>(operation);
    return error ? std::optional(error->errorCase()) : std::nullopt;
}

TEST(SharingProtectedStorageTest, RowsAreSwappedByRevisionAndStoredInTheCanonicalWrapper) {
    const StorageSetup setup;
    const auto storage = setup.storage();
    EXPECT_FALSE(storage.load(setup.permit));
    // An expected revision of nullopt means that nothing may be stored yet.
    const auto first = storage.replace(std::nullopt, {rowOf(kHigh, "b/+"), rowOf(kLow, "")}, setup.permit);
    EXPECT_EQ(first.rows.front().id, kHigh); // the caller's order
    EXPECT_EQ(storage.currentRevision(setup.permit), first.revision);
    // Keys are in alphabetical order, slashes are escaped, the absent partition is an explicit
    // null and rows are sorted by id. Values are base64: the bytes 62 2F 2B of "b/+" become
    // "Yi8r", and an empty value stays empty.
    EXPECT_EQ(setup.storedText(),
              R"({"actorUserID":"11111111-1111-4111-8111-111111111111","audience":"tessory-user-dev2-v1",)"
              R"("deviceID":"99999999-9999-4999-8999-999999999999","domain":"owned","environment":"dev2",)"
              R"("grantPartition":null,"origin":"https:\/\/staging.tessory.test","revision":")" +
                  first.revision.lowercaseString() +
                  R"(","rows":[{"id":"11111111-1111-4111-8111-111111111111","value":""},)"
                  R"({"id":"99999999-9999-4999-8999-999999999999","value":"Yi8r"}],"schema":"1","scope":")" +
                  setup.scope.identifier() + R"("})");
    const auto loaded = storage.load(setup.permit);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->rows.size(), 2u);
    // Loading returns the stored order, so kLow now leads although the caller put kHigh first.
    EXPECT_EQ(loaded->rows.front().id, kLow);
    EXPECT_EQ(rowText(loaded->rows.front()), "");
    EXPECT_EQ(rowText(loaded->rows.back()), "b/+");

    // An entry exists by now, so expecting none is a conflict.
    EXPECT_EQ(storageError([&] { (void)storage.replace(std::nullopt, {}, setup.permit); }), ErrorCase::conflict);
    // An empty row set is still an entry with its own revision: load returns a snapshot without
    // rows, not the nullopt of an absent entry.
    const auto second = storage.replace(first.revision, {}, setup.permit);
    EXPECT_NE(second.revision, first.revision);
    EXPECT_TRUE(storage.load(setup.permit)->rows.empty());
    // The second write made first.revision stale, so a removal that names it must not take the
    // newer entry away.
    EXPECT_EQ(storageError([&] { storage.remove(first.revision, setup.permit); }), ErrorCase::conflict);
    storage.remove(second.revision, setup.permit);
    EXPECT_FALSE(storage.currentRevision(setup.permit));
}

TEST(SharingProtectedStorageTest, RowsOverTheDomainsLimitsAreRefusedAndNothingIsWritten) {
    const StorageSetup setup;
    const auto devices = setup.storage(SharingStorageDomain::deviceKeys);
    // Two rows are already too many for deviceKeys, while the owned domain takes two in the tests
    // around this one.
    EXPECT_EQ(storageError([&] {
                  (void)devices.replace(std::nullopt, {rowOf(kLow, "a"), rowOf(kHigh, "b")}, setup.permit);
              }),
              ErrorCase::capacity);
    const auto owned = setup.storage();
    // A repeated id within one write is reported as capacity too, not as a conflict.
    EXPECT_EQ(storageError([&] {
                  (void)owned.replace(std::nullopt, {rowOf(kLow, "a"), rowOf(kLow, "b")}, setup.permit);
              }),
              ErrorCase::capacity);
    EXPECT_EQ(
        storageError([&] { (void)owned.replace(std::nullopt, {rowOf(kLow, std::string(65537, 'x'))}, setup.permit); }),
        ErrorCase::capacity);
    const auto grant = setup.storage(SharingStorageDomain::sharedGrant, kHigh);
    // The row id kLow differs from the partition kHigh. The partition test writes the same row id
    // under partition kLow and succeeds.
    EXPECT_EQ(storageError([&] { (void)grant.replace(std::nullopt, {rowOf(kLow, "a")}, setup.permit); }),
              ErrorCase::capacity);
    // The permit is still valid, so an empty answer means that neither refused owned write left an
    // entry.
    EXPECT_FALSE(owned.currentRevision(setup.permit));
}

TEST(SharingProtectedStorageTest, APartitionBelongsToSharedGrantsAloneAndPurgeToo) {
    const StorageSetup setup;
    const auto unpartitioned = setup.storage(SharingStorageDomain::sharedGrant);
    const auto partitioned = setup.storage(SharingStorageDomain::owned, kLow);
    // One handle lacks the partition a shared grant needs, the other has one its domain does not
    // take. Both can be constructed; the operations refuse them.
    for (const auto* storage : {&unpartitioned, &partitioned}) {
        EXPECT_EQ(storageError([&] { (void)storage->load(setup.permit); }), ErrorCase::invalidScope);
        EXPECT_EQ(storageError([&] { (void)storage->currentRevision(setup.permit); }), ErrorCase::invalidScope);
    }
    EXPECT_EQ(storageError([&] { setup.storage().purgeCurrentPayload(setup.permit); }), ErrorCase::invalidScope);
    const auto grant = setup.storage(SharingStorageDomain::sharedGrant, kLow);
    // Purging takes no expected revision and must also succeed when nothing is stored.
    grant.purgeCurrentPayload(setup.permit);
    (void)grant.replace(std::nullopt, {rowOf(kLow, "grant")}, setup.permit);
    grant.purgeCurrentPayload(setup.permit);
    EXPECT_FALSE(grant.currentRevision(setup.permit));
}

TEST(SharingProtectedStorageTest, AnInvalidatedPermitTouchesNothing) {
    StorageSetup setup;
    const auto storage = setup.storage();
    // Scope and predicate stay as they were, so the refusals below come from the invalidation
    // alone.
    setup.fence->invalidate();
    setup.backend->failReads = true; // a touched store would answer unavailable instead
    setup.backend->failWrites = true;
    EXPECT_EQ(storageError([&] { (void)storage.load(setup.permit); }), ErrorCase::unauthorized);
    EXPECT_EQ(storageError([&] { (void)storage.replace(std::nullopt, {}, setup.permit); }), ErrorCase::unauthorized);
    EXPECT_EQ(storageError([&] { (void)storage.currentRevision(setup.permit); }), ErrorCase::unauthorized);
}

TEST(SharingProtectedStorageTest, OnlyTheExactBytesThisStorageWritesAreRead) {
    const StorageSetup setup;
    const auto storage = setup.storage();
    // kLow has no letters, so the upper-case case needs an id that does. This one also sorts after
    // kLow.
    const Uuid letters = *Uuid::parse("bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb");
    const auto stored = storage.replace(std::nullopt, {rowOf(kLow, "b?"), rowOf(letters, "b")}, setup.permit);
    const auto original = setup.storedText();
    // Changes the first match. If the searched text is absent, the original comes back and
    // ASSERT_NE in the loop stops the test, so no case can pass without its alteration.
    const auto replaced = [](std::string text, std::string_view from, std::string_view to) {
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    };
    const std::string lowRow = R"({"id":"11111111-1111-4111-8111-111111111111","value":"Yj8"})";
    const std::string lettersRow = R"({"id":"bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb","value":"Yg"})";
    // Several cases would mean the same to a lenient reader, such as the added space or the moved
    // key. "Yg" is the byte 62 with four zero bits left over; "Yh" sets the last of them, and a
    // lax decoder would still give "b". Demanding the exact text keeps one stored form for one set
    // of values.
    const std::pair<const char*, std::string> refused[] = {
        {"an extra key", replaced(original, R"("schema":"1")", R"("schema":"1","x":1)")},
        {"a missing key", replaced(original, R"("schema":"1",)", "")},
        {"a space", replaced(original, R"("schema":"1")", R"("schema": "1")")},
        {"unsorted keys",
         replaced(replaced(original, R"("schema":"1",)", ""), R"({"actorUserID")", R"({"schema":"1","actorUserID")")},
        {"an upper-case id",
         replaced(original, "bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb", "BBBBBBBB-BBBB-4BBB-8BBB-BBBBBBBBBBBB")},
        {"an unescaped slash", replaced(original, R"(https:\/\/)", "https://")},
        {"padded base64", replaced(original, R"("value":"Yg")", R"("value":"Yg==")")},
        {"standard base64", replaced(original, R"("value":"Yj8")", R"("value":"Yj+")")},
        {"stray trailing bits", replaced(original, R"("value":"Yg")", R"("value":"Yh")")},
        {"rows out of order", replaced(original, lowRow + "," + lettersRow, lettersRow + "," + lowRow)},
        {"another domain", replaced(original, R"("domain":"owned")", R"("domain":"ownedImport")")},
        {"another scope", replaced(original, setup.scope.identifier(), std::string(64, 'a'))},
        {"another partition",
         replaced(original, R"("grantPartition":null)", R"("grantPartition":"11111111-1111-4111-8111-111111111111")")},
    };
    for (const auto& [name, text] : refused) {
        SCOPED_TRACE(name);
        ASSERT_NE(text, original);
        // The revision beside the bytes stays the same, so the altered text is the sole difference
        // and the next turn can exchange against stored.revision again.
        const SharingStorageRawValue forged{stored.revision, SharingProtectedBytes(platform::asBytes(text))};
        ASSERT_TRUE(setup.backend->compareExchange(setup.address(), stored.revision, forged));
        EXPECT_EQ(storageError([&] { (void)storage.load(setup.permit); }), ErrorCase::invalidWrapper);
    }
    // The right bytes under another revision than the one beside them.
    const SharingStorageRawValue moved{Uuid::random(), SharingProtectedBytes(platform::asBytes(original))};
    // The text still names stored.revision while the entry now carries a random one, so this load
    // passes only if the two are not compared.
    ASSERT_TRUE(setup.backend->compareExchange(setup.address(), stored.revision, moved));
    EXPECT_EQ(storageError([&] { (void)storage.load(setup.permit); }), ErrorCase::invalidWrapper);
}

} // namespace
} // namespace tessory::useraccounts
