// The generation store's reads and commits: compare-and-swap on the exact
// bytes, the folder checks, the flat and segmented layouts, what each refuses,
// pending copies reused or swept, and reads that reuse a verified state.

#include "TessoryFoundation/queue/AccountQueueGenerationTestSupport.hpp"

#include "TessoryPlatform/runtime/Clock.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"

#include <sys/stat.h>
#include <unistd.h>

namespace tessory::foundation {
namespace {

using namespace testing;
using namespace queue_generation;

// Runs the store on real folders: a test commits settings, then compares the directory listing, or
// damages the tree and names the exact error it expects. The bytes of the last commit are passed
// as the expectation of the next, which is how the compare-and-swap is driven. A small generation
// limit takes a chain from the flat layout into segments. Some tests open a session and call the
// reader or the snapshot directly; the session shuts out the store's own operations while it is
// held, so it is usually kept in a block of its own.
class AccountQueueGenerationStoreTests : public ::testing::Test {
protected:
    TemporaryDirectory temporary{"queue-store"};
    // Members are initialised in declaration order, so this must stay below the temporary
    // directory it is built from. Nothing under it exists until a test or a commit creates it.
    std::filesystem::path folder = temporary / "Support" / "AccountQueue" / "v1";

    // Commits a chain of `count` generations through `commitAndRead`; returns the bytes of each.
    std::vector<platform::Bytes> commitChain(Store& store, int count) {
        std::vector<platform::Bytes> chain;
        // Empty for the first commit, which therefore succeeds only on a store without a tip.
        std::optional<platform::Bytes> expected;
        for (int index = 0; index < count; ++index) {
            auto bytes = settingsBytes({index + 1});
            EXPECT_EQ(store.commitAndRead(bytes, expected), bytes);
            // Copied before the bytes are moved into the chain; the other order would leave the
            // next expectation empty of data.
            expected = bytes;
            chain.push_back(std::move(bytes));
        }
        return chain;
    }
};

TEST_F(AccountQueueGenerationStoreTests, InitializerClampsTheLimitAndStandardisesThePath) {
    EXPECT_EQ(Store(folder, 0).maximumGenerations(), 1);
    EXPECT_EQ(Store(folder, -5).maximumGenerations(), 1);
    EXPECT_EQ(Store(folder, 4096).maximumGenerations(), 4096);
    EXPECT_EQ(Store(folder, 10000).maximumGenerations(), 4096);
    // The dots are resolved from the text of the path alone: "a" does not exist, and the
    // constructor creates neither it nor "b".
    EXPECT_EQ(Store(temporary / "a" / ".." / "b" / ".", 4).directory(), temporary.path() / "b");
    EXPECT_FALSE(std::filesystem::exists(temporary / "b"));
}

TEST_F(AccountQueueGenerationStoreTests, ReadOfAMissingFolderCreatesNothingAndCommitMakesItPrivate) {
    Store store(folder, 8);
    EXPECT_FALSE(store.read());
    EXPECT_FALSE(std::filesystem::exists(temporary / "Support"));

    const auto bytes = settingsBytes({1});
    store.commit(bytes, std::nullopt);
    // The missing parents are created as private as the store folder itself. The mask keeps the
    // setuid, setgid and sticky bits in the comparison, and lstat would show a link as a link.
    for (const auto& path : {temporary / "Support", temporary / "Support" / "AccountQueue", folder}) {
        struct stat status {};
        ASSERT_EQ(::lstat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0700u) << path;
    }
    EXPECT_EQ(store.read(), bytes);
    const auto documents = documentsIn(folder);
    ASSERT_EQ(documents.size(), 1u);
    // The file name is the SHA-256 of the file's whole content, not of the settings inside it.
    EXPECT_EQ(documents[0], platform::sha256Hex(platform::toBytes(readFixtureFile(folder / documents[0]))) + ".json");
}

TEST_F(AccountQueueGenerationStoreTests, FlatCommitsFormOneChainNamedByDigest) {
    Store store(folder, 8);
    std::optional<platform::Bytes> expected;
    std::optional<std::string> parent;
    for (int index = 1; index <= 3; ++index) {
        const auto bytes = settingsBytes({index});
        store.commit(bytes, expected);
        // Rebuilds the document the commit should have written, since its name can only be
        // predicted from the parent digest and the settings together.
        const auto document = encode(Generation{1, parent, bytes});
        EXPECT_TRUE(std::filesystem::exists(folder / (digest(document) + ".json")));
        parent = digest(document);
        expected = bytes;
    }
    EXPECT_EQ(documentsIn(folder).size(), 3u);
    // As many entries as documents means that no pending copy outlived its commit.
    EXPECT_EQ(listing(folder).size(), 3u);
    EXPECT_EQ(store.read(), expected);
}

TEST_F(AccountQueueGenerationStoreTests, CompareAndSwapRefusesAnyOtherExpectationAndWritesNothing) {
    Store store(folder, 8);
    const auto first = settingsBytes({1});
    // On an empty store any expectation is wrong, even one equal to the bytes about to be written.
    expectPersistenceError(PersistenceCase::changedExternally, [&] { store.commitAndRead(first, first); });
    EXPECT_EQ(store.commitAndRead(first, std::nullopt), first);
    const auto before = listing(folder);

    const auto second = settingsBytes({2});
    // The two wrong guesses are "nothing stored yet" and the new value itself. The second shows
    // that repeating a write in advance is not taken for a match.
    for (const auto& expectation : {std::optional<platform::Bytes>{}, std::optional<platform::Bytes>{second}}) {
        expectPersistenceError(PersistenceCase::changedExternally, [&] { store.commit(second, expectation); });
        expectPersistenceError(PersistenceCase::changedExternally, [&] { store.commitAndRead(second, expectation); });
    }
    EXPECT_EQ(listing(folder), before);
    EXPECT_EQ(store.read(), first);
}

TEST_F(AccountQueueGenerationStoreTests, SettingsTheRepositoryRefusesAreRefusedBeforeAnythingIsOpened) {
    Store store(folder, 8);
    // An empty array is readable JSON but no valid settings, so it gets the repository's error;
    // the next text is not JSON at all. Neither gets as far as creating the folder.
    expectPersistenceError(PersistenceCase::invalidData, [&] { store.commit(platform::toBytes("[]"), std::nullopt); });
    EXPECT_THROW(store.commitAndRead(platform::toBytes("nope"), std::nullopt), platform::JsonReadError);
    EXPECT_FALSE(std::filesystem::exists(temporary / "Support"));
}

TEST_F(AccountQueueGenerationStoreTests, RefusesUnsafeFolders) {
    Store(folder, 8).commit(settingsBytes({1}), std::nullopt);

    // A symbolic link anywhere in the path.
    std::filesystem::create_directory_symlink(temporary / "Support", temporary / "Linked");
    // The link stands in for a parent directory, not the store folder, and leads to a store that
    // is itself in order.
    expectStoreError(StoreCase::unsafeStorage, [&] { Store(temporary / "Linked" / "AccountQueue" / "v1", 8).read(); });

    // Group bits on the store folder.
    std::filesystem::permissions(folder, static_cast<std::filesystem::perms>(0750));
    expectStoreError(StoreCase::unsafeStorage, [&] { Store(folder, 8).read(); });
    std::filesystem::permissions(folder, static_cast<std::filesystem::perms>(0700));
    EXPECT_NO_THROW(Store(folder, 8).read());

    // Giving a directory to another user needs root, so these checks are skipped for an ordinary
    // user.
    if (::geteuid() == 0) {
        // Another ordinary user owning the store folder, or one of its parents.
        ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
        expectStoreError(StoreCase::unsafeStorage, [&] { Store(folder, 8).read(); });
        ASSERT_EQ(::chown(folder.c_str(), 0, 0), 0);
        // The store folder has its owner back by now, so the parent alone causes the next refusal.
        ASSERT_EQ(::chown((temporary / "Support").c_str(), 65534, 65534), 0);
        expectStoreError(StoreCase::unsafeStorage, [&] { Store(folder, 8).read(); });
        ASSERT_EQ(::chown((temporary / "Support").c_str(), 0, 0), 0);
    }
    expectStoreError(StoreCase::unsafeStorage, [&] { Store("/", 8).read(); });
    expectStoreError(StoreCase::unsafeStorage, [&] { Store("relative/folder", 8).read(); });
}

TEST_F(AccountQueueGenerationStoreTests, PathsOfUpTo64ComponentsOpen) {
    // Iterating an absolute path yields the root as its first element, which is not counted:
    // "/tmp/x" has three elements but a depth of 2.
    const auto depth = std::distance(temporary.path().begin(), temporary.path().end()) - 1;
    auto deep = temporary.path();
    // Fills the path up to exactly 64 components; the "e" added further down is the 65th and is
    // refused.
    for (auto index = depth; index < 64; ++index) deep /= "d";
    const auto bytes = settingsBytes({1});
    EXPECT_NO_THROW(Store(deep, 8).commit(bytes, std::nullopt));
    expectStoreError(StoreCase::unsafeStorage, [&] { Store(deep / "e", 8).commit(bytes, std::nullopt); });
}

TEST_F(AccountQueueGenerationStoreTests, AnOperationInProgressRefusesASecondOneAtOnce) {
    Store store(folder, 8);
    const auto bytes = settingsBytes({1});
    store.commit(bytes, std::nullopt);
    // The open session stands for an operation in progress. Others do not wait for it but fail
    // with changedExternally, the same case as a lost compare-and-swap, and work again after the
    // release.
    auto held = Store::Session::open(folder, false);
    ASSERT_TRUE(held);
    expectPersistenceError(PersistenceCase::changedExternally, [&] { store.read(); });
    expectPersistenceError(PersistenceCase::changedExternally, [&] { store.commitAndRead(settingsBytes({2}), bytes); });
    held->release();
    EXPECT_EQ(store.read(), bytes);
}

TEST_F(AccountQueueGenerationStoreTests, FlatSnapshotRefusesForeignAndBrokenEntries) {
    struct Damage {
        const char* name;
        // Receives the store directory and the settings of the two generations committed before
        // the damage.
        std::function<void(const std::filesystem::path&, const std::vector<platform::Bytes>&)> apply;
        StoreCase expected;
    };
    const auto rootDocument = [](const platform::Bytes& settings) {
        return encode(Generation{1, std::nullopt, settings});
    };
    const Damage damages[] = {
        {"a stray text file", [](auto& dir, auto&) { writePrivateFile(dir / "notes.txt", "x"); },
         StoreCase::unsafeStorage},
        {"a pending name with a lower-case UUID",
         [](auto& dir, auto& chain) {
             writePrivateFile(dir / (".pending-" + platform::Uuid::random().lowercaseString()),
                              platform::toString(encode(Generation{1, std::nullopt, chain[0]})));
         },
         StoreCase::unsafeStorage},
        {"a second root document (two tips)",
         [&](auto& dir, auto&) {
             // The document is well formed and carries its right digest name, so the fault lies
             // only in the graph: it has no parent and nothing follows it.
             const auto document = rootDocument(settingsBytes({9}));
             writePrivateFile(dir / (digest(document) + ".json"), platform::toString(document));
         },
         StoreCase::invalidGraph},
        {"a document under another digest name",
         [](auto& dir, auto&) {
             // The new name has the right shape, 64 hex digits and the extension, but is not the
             // digest of the content.
             const auto first = documentsIn(dir).front();
             std::filesystem::rename(dir / first, dir / (std::string(64, '0') + ".json"));
         },
         StoreCase::invalidGraph},
        {"a pending document of mode 0400",
         [&](auto& dir, auto& chain) {
             writePrivateFile(dir / pendingName(), platform::toString(encode(Generation{1, std::nullopt, chain[0]})),
                              0400);
         },
         StoreCase::unsafeStorage},
        {"a redo log left for the snapshot",
         [](auto& dir, auto&) { writePrivateFile(dir / ".queue-compaction.json", "{}"); }, StoreCase::unsafeStorage},
    };
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.name);
        // Each damage gets a new store of two generations, so one case cannot affect the next.
        TemporaryDirectory scratch("queue-damage");
        const auto directory = scratch / "store";
        Store store(directory, 8);
        std::vector<platform::Bytes> chain{settingsBytes({1}), settingsBytes({2})};
        store.commit(chain[0], std::nullopt);
        store.commit(chain[1], chain[0]);
        damage.apply(directory, chain);
        auto session = Store::Session::open(directory, false);
        ASSERT_TRUE(session);
        // The snapshot is called directly because a commit first sweeps certain leftovers and
        // could remove the damage before it is seen.
        expectStoreError(damage.expected, [&] { Access::snapshot(store, *session); });
    }
}

TEST_F(AccountQueueGenerationStoreTests, FlatSnapshotOfPendingOnlyAndEmptyStores) {
    Store store(folder, 8);
    std::filesystem::create_directories(folder);
    // The store refuses group bits on its folder, and create_directories leaves the mode to the
    // umask, so it is set by hand.
    std::filesystem::permissions(folder, static_cast<std::filesystem::perms>(0700));
    {
        auto session = Store::Session::open(folder, false);
        const auto empty = Access::snapshot(store, *session);
        EXPECT_FALSE(empty.tip);
        EXPECT_EQ(empty.generations, 0);
        EXPECT_TRUE(empty.inventory.empty());
    }
    const auto name = pendingName();
    writePrivateFile(folder / name, platform::toString(encode(Generation{1, std::nullopt, settingsBytes({1})})));
    {
        auto session = Store::Session::open(folder, false);
        // A pending document alone does not make a tip, yet the inventory lists it.
        const auto snapshot = Access::snapshot(store, *session);
        EXPECT_FALSE(snapshot.tip);
        ASSERT_EQ(snapshot.inventory.size(), 1u);
        EXPECT_EQ(snapshot.inventory[0].name, name);
    }
    // Overwrites the same pending file with a document whose parent is not in the store, so it can
    // no longer be the next generation of anything here.
    writePrivateFile(folder / name,
                     platform::toString(encode(Generation{1, std::string(64, 'a'), settingsBytes({1})})));
    auto session = Store::Session::open(folder, false);
    expectStoreError(StoreCase::unsafeStorage, [&] { Access::snapshot(store, *session); });
}

TEST_F(AccountQueueGenerationStoreTests, FlatCommitStopsAtTheLimitWithoutWriting) {
    Store store(folder, 3);
    std::optional<platform::Bytes> expected;
    for (int index = 1; index <= 3; ++index) {
        const auto bytes = settingsBytes({index});
        store.commit(bytes, expected);
        expected = bytes;
    }
    const auto before = listing(folder);
    // Unlike commitAndRead, commit does not open a segment when a flat store is full: with a limit
    // of 3 the fourth commit is refused and the folder stays as it was.
    expectStoreError(StoreCase::capacity, [&] { store.commit(settingsBytes({4}), expected); });
    EXPECT_EQ(listing(folder), before);
}

TEST_F(AccountQueueGenerationStoreTests, AnInterruptedFlatCommitIsPublishedFromItsPendingCopy) {
    PointRecorder recorder;
    Store store(folder, 8, recorder.hook());
    const auto first = settingsBytes({1});
    store.commit(first, std::nullopt);
    // Set only after the first commit, so the stop hits the second one when its temporary file is
    // durable but not yet published. The folder then holds one document and one pending copy.
    recorder.stopAt = CompactionPoint::at(PointCase::ordinaryTemporaryDurable);
    const auto second = settingsBytes({2});
    EXPECT_THROW(store.commit(second, first), Stopped);
    const auto pending = listing(folder);
    ASSERT_EQ(pending.size(), 2u);

    // Two more identical copies: the first by name is published, the others removed.
    const auto document = encode(Generation{1, digest(encode(Generation{1, std::nullopt, first})), second});
    for (int copy = 0; copy < 2; ++copy) writePrivateFile(folder / pendingName(), platform::toString(document));
    std::vector<std::string> copies;
    for (const auto& name : listing(folder)) {
        if (name.starts_with(".pending-")) copies.push_back(name);
    }
    ASSERT_EQ(copies.size(), 3u);

    // The points of the first two commits are dropped, so the list compared below belongs to the
    // repeated commit alone.
    recorder.stopAt.reset();
    recorder.points.clear();
    store.commit(second, first);
    // Three copies give two removals, counted from 0, and they come before the remaining copy is
    // published.
    const std::vector<CompactionPoint> expected{CompactionPoint::ordinaryDuplicateRemoved(0),
                                                CompactionPoint::ordinaryDuplicateRemoved(1),
                                                CompactionPoint::at(PointCase::ordinaryTemporaryDurable),
                                                CompactionPoint::at(PointCase::afterNamePublication),
                                                CompactionPoint::at(PointCase::afterPublication),
                                                CompactionPoint::at(PointCase::ordinaryPublished)};
    EXPECT_EQ(recorder.points, expected);
    EXPECT_EQ(documentsIn(folder).size(), 2u);
    // Two entries in all, both documents: the published copy no longer has its pending name.
    EXPECT_EQ(listing(folder).size(), 2u);
    EXPECT_EQ(store.read(), second);
}

TEST_F(AccountQueueGenerationStoreTests, OurOwnTruncatedLeftoversAreSweptBeforeACommit) {
    Store store(folder, 8);
    const auto first = settingsBytes({1});
    store.commit(first, std::nullopt);
    const auto document = platform::toString(encode(Generation{1, std::nullopt, settingsBytes({5})}));
    const auto truncated = pendingName();
    const auto empty = pendingName();
    const auto brokenMarker = pendingName(".pending-erase-");
    writePrivateFile(folder / truncated, document.substr(0, document.size() / 2));
    writePrivateFile(folder / empty, "");
    writePrivateFile(folder / brokenMarker, "{\"version\":");
    {
        auto session = Store::Session::open(folder, false);
        // The leftovers are broken in different ways, so the type of the error is left open. The
        // snapshot refuses them; only the commit sweeps.
        EXPECT_ANY_THROW(Access::snapshot(store, *session));
    }
    const auto second = settingsBytes({2});
    store.commit(second, first);
    // One document from each commit; all three leftovers are gone.
    EXPECT_EQ(listing(folder).size(), 2u);
    EXPECT_EQ(store.read(), second);

    // A leftover that is not verifiably ours stays, and the store keeps refusing it.
    const auto foreign = pendingName();
    // This one is cut short like those swept above, but its mode is 0644 instead of private, so it
    // does not count as the store's own.
    writePrivateFile(folder / foreign, document.substr(0, 10), 0644);
    expectStoreError(StoreCase::unsafeStorage, [&] { store.commit(settingsBytes({3}), second); });
    EXPECT_TRUE(std::filesystem::exists(folder / foreign));
}

TEST_F(AccountQueueGenerationStoreTests, APendingCopyOfAPublishedDocumentIsSwept) {
    Store store(folder, 8);
    const auto first = settingsBytes({1});
    store.commit(first, std::nullopt);
    const auto published = documentsIn(folder).front();
    // The copy has the very bytes of the published document. The snapshot still refuses it, while
    // a commit removes it and goes on.
    writePrivateFile(folder / pendingName(), readFixtureFile(folder / published));
    {
        auto session = Store::Session::open(folder, false);
        expectStoreError(StoreCase::unsafeStorage, [&] { Access::snapshot(store, *session); });
    }
    EXPECT_NO_THROW(store.commit(settingsBytes({2}), first));
    EXPECT_EQ(listing(folder).size(), 2u);
}

TEST_F(AccountQueueGenerationStoreTests, SegmentedLayoutWithOneGenerationPerDirectory) {
    Store store(folder, 1);
    // With a limit of 1 the first generation stays flat and each later one opens a segment, so
    // four commits give one document and segments 1 to 3.
    const auto chain = commitChain(store, 4);
    const auto firstDocument = documentsIn(folder);
    ASSERT_EQ(firstDocument.size(), 1u);
    // The layout name carries the capacity in four digits and the digest of the flat tip it
    // continues from; the first 64 characters of the file name are that digest.
    const std::string layout = "segments-v2-0001-" + firstDocument[0].substr(0, 64);
    EXPECT_EQ(listing(folder), (std::vector<std::string>{firstDocument[0], layout}));
    EXPECT_EQ(listing(folder / layout), (std::vector<std::string>{segmentName(1), segmentName(2), segmentName(3)}));
    for (int ordinal = 1; ordinal <= 3; ++ordinal)
        EXPECT_EQ(documentsIn(folder / layout / segmentName(ordinal)).size(), 1u);
    EXPECT_EQ(store.read(), chain.back());
    // commit() follows the layout once it exists.
    const auto next = settingsBytes({9});
    // In the segmented layout commit goes past the limit as commitAndRead does, here by opening a
    // fourth segment.
    store.commit(next, chain.back());
    EXPECT_EQ(listing(folder / layout).size(), 4u);
    EXPECT_EQ(store.read(), next);
}

TEST_F(AccountQueueGenerationStoreTests, TheFourthCommitOfThreeOpensTheFirstSegment) {
    Store store(folder, 3);
    const auto chain = commitChain(store, 3);
    EXPECT_EQ(listing(folder).size(), 3u);
    const auto bytes = settingsBytes({4});
    // Three generations fill the flat folder, so the fourth starts segment 1 and is its only
    // document, with the flat limit as the layout's capacity.
    store.commitAndRead(bytes, chain.back());
    auto session = Store::Session::open(folder, false);
    const auto state = Access::segmentedState(store, session->descriptor());
    ASSERT_TRUE(state.layout);
    EXPECT_EQ(state.layout->capacity, 3);
    EXPECT_EQ(state.lastOrdinal, 1u);
    EXPECT_EQ(state.lastCount, 1);
    EXPECT_EQ(state.data, bytes);
}

TEST_F(AccountQueueGenerationStoreTests, SegmentedReaderRefusesBrokenLayouts) {
    struct Damage {
        const char* name;
        std::function<void(const std::filesystem::path& store, const std::filesystem::path& layout)> apply;
        StoreCase expected;
    };
    // The directory is made private so that its name or place gets it refused, not its mode.
    const auto make = [](const std::filesystem::path& path) {
        std::filesystem::create_directory(path);
        std::filesystem::permissions(path, static_cast<std::filesystem::perms>(0700));
    };
    const Damage damages[] = {
        {"a layout of capacity 0000",
         [](auto& store, auto& layout) {
             // The first 17 characters are "segments-v2-0001-", so the digest after them is kept
             // and only the capacity changes.
             const auto name = layout.filename().string();
             std::filesystem::rename(layout, store / ("segments-v2-0000-" + name.substr(17)));
         },
         StoreCase::invalidGraph},
        {"a second layout directory",
         [&](auto& store, auto&) { make(store / ("segments-v2-0002-" + std::string(64, 'f'))); },
         StoreCase::invalidGraph},
        {"a gap between segments",
         [](auto&, auto& layout) { std::filesystem::rename(layout / segmentName(2), layout / segmentName(3)); },
         StoreCase::invalidGraph},
        {"a stray file in a segment",
         [](auto&, auto& layout) { writePrivateFile(layout / segmentName(1) / "stray", "x"); },
         StoreCase::invalidGraph},
        {"a malformed redo log beside a layout (recovery refuses it first)",
         [](auto& store, auto&) { writePrivateFile(store / ".queue-compaction.json", "{}"); },
         StoreCase::unsafeStorage},
        {"a segment reached through a link",
         [](auto&, auto& layout) {
             // The segment moves out of the store with its content intact, so the link left in its
             // place is the only thing wrong.
             const auto outside = layout.parent_path().parent_path() / "real";
             std::filesystem::rename(layout / segmentName(2), outside);
             std::filesystem::create_directory_symlink(outside, layout / segmentName(2));
         },
         StoreCase::unsafeStorage},
        {"a document with a second hard link",
         [](auto& store, auto& layout) {
             const auto document = documentsIn(layout / segmentName(1)).front();
             // The second link lies outside the store, so no listing of the store shows it; the
             // document's link count does.
             std::filesystem::create_hard_link(layout / segmentName(1) / document, store.parent_path() / "linked");
         },
         StoreCase::unsafeStorage},
        {"a copy of the previous segment's tip",
         [](auto&, auto& layout) {
             // The document is genuine and keeps its own digest name, but it belongs to segment 1
             // and not to segment 2.
             const auto document = documentsIn(layout / segmentName(1)).front();
             std::filesystem::copy_file(layout / segmentName(1) / document, layout / segmentName(2) / document);
         },
         StoreCase::invalidGraph},
    };
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.name);
        TemporaryDirectory scratch("queue-segments");
        const auto directory = scratch / "store";
        Store store(directory, 1);
        // Three commits with a limit of 1 give the flat document and segments 1 and 2, which the
        // damages above rely on.
        commitChain(store, 3);
        std::filesystem::path layout;
        // The layout name contains a digest, so it is looked up by its prefix.
        for (const auto& name : listing(directory)) {
            if (name.starts_with("segments-v2-")) layout = directory / name;
        }
        damage.apply(directory, layout);
        expectStoreError(damage.expected, [&] { store.read(); });
    }
}

TEST_F(AccountQueueGenerationStoreTests, SegmentedReaderToleratesAnEmptyLastSegmentAndTemporaries) {
    Store store(folder, 1);
    const auto chain = commitChain(store, 2);
    std::filesystem::path layout;
    for (const auto& name : listing(folder)) {
        if (name.starts_with("segments-v2-")) layout = folder / name;
    }
    std::filesystem::create_directory(layout / segmentName(2));
    std::filesystem::permissions(layout / segmentName(2), static_cast<std::filesystem::perms>(0700));
    // Within a segment the prefix is enough to be passed over, even without a UUID. In the flat
    // folder a pending name without a canonical UUID is refused.
    writePrivateFile(layout / segmentName(1) / ".pending-anything", "partial");
    {
        auto session = Store::Session::open(folder, false);
        // The empty segment 2 counts as the last one with no documents, while the data still comes
        // from the tip in segment 1.
        const auto state = Access::segmentedState(store, session->descriptor());
        EXPECT_EQ(state.lastOrdinal, 2u);
        EXPECT_EQ(state.lastCount, 0);
        EXPECT_EQ(state.data, chain.back());
        // The reader itself takes a redo log beside the layout for a foreign entry.
        writePrivateFile(folder / ".queue-compaction.json", "{}");
        // Through store.read() the same file ends as unsafeStorage, because recovery sees it
        // first; here only the reader runs.
        expectStoreError(StoreCase::invalidGraph, [&] { Access::segmentedState(store, session->descriptor()); });
        // Must go before the commit below, which would otherwise be refused because of it.
        std::filesystem::remove(folder / ".queue-compaction.json");
    }
    // The next commit goes into the empty segment.
    const auto next = settingsBytes({7});
    store.commitAndRead(next, chain.back());
    EXPECT_EQ(documentsIn(layout / segmentName(2)).size(), 1u);
    // An empty first segment before a second one is refused.
    std::filesystem::remove_all(layout / segmentName(1));
    std::filesystem::create_directory(layout / segmentName(1));
    std::filesystem::permissions(layout / segmentName(1), static_cast<std::filesystem::perms>(0700));
    expectStoreError(StoreCase::invalidGraph, [&] { store.read(); });
}

TEST_F(AccountQueueGenerationStoreTests, ALoweredLimitMakesAFullFlatStoreUnreadable) {
    Store store(folder, 3);
    commitChain(store, 3);
    // Three flat documents exceed a limit of 2 and are refused as a broken graph, not as a lack of
    // capacity, so the limit must not be lowered below what a folder holds.
    expectStoreError(StoreCase::invalidGraph, [&] { Store(folder, 2).read(); });
}

// Reads within the settled window reuse the verified state: a damaged older
// document is not read again, but any change of the tree or the tip is seen.
TEST_F(AccountQueueGenerationStoreTests, SettledReadsReuseTheVerifiedStateUntilSomethingChanges) {
    // With the clock an hour ahead, files written just now look long settled, so the store may
    // reuse its state without the test having to wait.
    platform::ManualClock future(platform::SystemClock().wallNow() + std::chrono::hours(1));
    // The limit of 64 keeps all 20 generations flat, so the oldest document lies directly in the
    // folder.
    Store store(folder, 64, nullptr, future);
    const auto chain = commitChain(store, 20);
    EXPECT_EQ(store.read(), chain.back());

    const auto oldest = encode(Generation{1, std::nullopt, chain.front()});
    const auto oldestPath = folder / (digest(oldest) + ".json");
    // Group read access would fail a full check. Changing a file's mode touches neither the
    // folder's modification time nor the tip, so the settled read does not notice it.
    std::filesystem::permissions(oldestPath, static_cast<std::filesystem::perms>(0640));
    EXPECT_EQ(store.read(), chain.back()); // the history is not read again

    // A commit through another object changes the folder: the next read verifies all.
    Store other(folder, 64);
    // The other store checks the history, finds the loosened mode and refuses without committing,
    // so the same expectation still holds once the mode is restored.
    expectStoreError(StoreCase::unsafeStorage, [&] { other.commitAndRead(settingsBytes({99}), chain.back()); });
    std::filesystem::permissions(oldestPath, static_cast<std::filesystem::perms>(0600));
    const auto next = settingsBytes({99});
    other.commitAndRead(next, chain.back());
    EXPECT_EQ(store.read(), next);

    // A store whose files just changed is read in full every time.
    Store fresh(folder, 64);
    EXPECT_EQ(fresh.read(), next);
    std::filesystem::permissions(oldestPath, static_cast<std::filesystem::perms>(0640));
    expectStoreError(StoreCase::unsafeStorage, [&] { fresh.read(); });
}

} // namespace
} // namespace tessory::foundation
