// Account erasure and the recovery that carries its redo log to the end: what
// remains afterwards, where an interrupted erasure resumes, what recovery
// refuses to touch, redo records that do not validate, a redo log that came
// with a copied store, and the reset that clears it.

#include "TessoryFoundation/queue/AccountQueueGenerationTestSupport.hpp"

#include <fcntl.h>
#include <sys/stat.h>

namespace tessory::foundation {
namespace {

using namespace testing;
using namespace queue_generation;

// The fixture runs a Store over a folder in a temporary directory and can break off its work
// through the recorder's hook: when a reported compaction point equals stopAt, the store call ends
// with Stopped and the folder stays as a crash at that point would leave it. Helpers build a
// history, halt an erasure just after its marker is published and decode that marker. Most tests
// then open another Store on the same folder, so the files on disk carry the state over, and judge
// the outcome by read(), by the folder listing or by the recorded points.
class AccountQueueGenerationErasureTests : public ::testing::Test {
protected:
    TemporaryDirectory temporary{"queue-erasure"};
    std::filesystem::path folder = temporary / "queue";
    // Shared by the stores that are given hook(). A store opened without it runs through even
    // while stopAt is still set, which some tests below rely on.
    PointRecorder recorder;

    // `count` flat generations; generation i holds accounts 1 ... i.
    platform::Bytes commitFlat(Store& store, int count) {
        // Each commit names the bytes it expects to replace; nullopt stands for a store that holds
        // nothing yet.
        std::optional<platform::Bytes> expected;
        std::vector<int> accounts;
        for (int index = 1; index <= count; ++index) {
            accounts.push_back(index);
            auto bytes = settingsBytes(accounts);
            store.commit(bytes, expected);
            expected = std::move(bytes);
        }
        // count has to be at least 1: with 0 the loop never runs and there is no value to
        // dereference.
        return *expected;
    }

    // Publishes an erasure of account 1 and stops right after it.
    platform::Bytes publishErasure(int generations) {
        // With 8 here, the up to five generations asked for stay flat documents in the folder.
        // Tests that need segments pass 1 instead.
        Store store(folder, 8, recorder.hook());
        const auto current = commitFlat(store, generations);
        recorder.stopAt = CompactionPoint::at(PointCase::markerPublished);
        EXPECT_THROW(store.eraseAccount(accountID(1), current), Stopped);
        // Both are cleared because the recorder outlives this store: a later store with the hook
        // must not stop here again, and tests compare points as a whole list.
        recorder.stopAt.reset();
        recorder.points.clear();
        return current;
    }

    // Call this between publishErasure and the read that completes the erasure, since the last
    // step of recovery removes the marker file.
    Redo publishedRedo() {
        return decodeRedo(platform::toBytes(tessory::testing::readFixtureFile(folder / ".queue-compaction.json")));
    }
};

TEST_F(AccountQueueGenerationErasureTests, RefusesAnAccountIdentifierBeforeOpeningAnything) {
    Store store(folder, 8);
    // Three ways to miss 64 lowercase hexadecimal digits: one character short, an uppercase letter
    // at the end, and a letter beyond f.
    for (const auto& bad : {std::string(63, 'a'), std::string(63, 'a') + "A", std::string(64, 'g')}) {
        expectPersistenceError(PersistenceCase::invalidData, [&] { store.eraseAccount(bad, std::nullopt); });
    }
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(AccountQueueGenerationErasureTests, LeavesOneRootGenerationWithoutTheAccount) {
    Store store(folder, 8);
    const auto current = commitFlat(store, 4);
    store.eraseAccount(accountID(2), current);
    const auto names = listing(folder);
    ASSERT_EQ(names.size(), 1u);
    const auto bytes = store.read();
    ASSERT_TRUE(bytes);
    const auto settings = decoded(*bytes);
    // Generation 4 holds accounts 1 to 4. Without account 2 the order stays 1, 3, 4, so index 1 is
    // account 3.
    ASSERT_EQ(settings.members.size(), 3u);
    EXPECT_EQ(settings.members[0].accountID, accountID(1));
    EXPECT_EQ(settings.members[1].accountID, accountID(3));
    // A document is named after the digest of its encoded generation, so this also proves that the
    // checkpoint has no parent: a link back to the removed history would give another name.
    EXPECT_EQ(names[0], digest(encode(Generation{1, std::nullopt, *bytes})) + ".json");
}

TEST_F(AccountQueueGenerationErasureTests, ErasingANonMemberStillRemovesTheHistory) {
    Store store(folder, 8);
    const auto current = commitFlat(store, 3);
    // Account 77 is not in the current settings, but the erasure cannot stop there: it still has
    // to reduce the three generations to one.
    store.eraseAccount(accountID(77), current);
    EXPECT_EQ(listing(folder).size(), 1u);
    const auto before = decoded(current);
    const auto after = decoded(*store.read());
    EXPECT_EQ(after.members, before.members);
    EXPECT_EQ(after.mode, before.mode);
    // The revision changes although no member left, so the new settings never equal the bytes that
    // were passed in as expected.
    EXPECT_NE(after.revision, before.revision);
}

TEST_F(AccountQueueGenerationErasureTests, ErasingFromAnEmptyStoreWritesADefaultQueue) {
    Store store(folder, 8);
    // nullopt matches the empty store, so the erasure goes ahead and leaves one written generation
    // rather than an empty folder.
    store.eraseAccount(accountID(1), std::nullopt);
    const auto settings = decoded(*store.read());
    EXPECT_TRUE(settings.members.empty());
    EXPECT_EQ(settings.mode, AccountQueueMode::prompt);
    EXPECT_EQ(listing(folder).size(), 1u);
}

TEST_F(AccountQueueGenerationErasureTests, AMismatchedExpectationWritesNothing) {
    Store store(folder, 8);
    // The expectation can miss in two directions: bytes where the store holds nothing, and further
    // down nullopt where it holds two generations. Neither may leave a marker or a temporary
    // behind.
    expectPersistenceError(PersistenceCase::changedExternally,
                           [&] { store.eraseAccount(accountID(1), settingsBytes({1})); });
    EXPECT_TRUE(listing(folder).empty());
    const auto current = commitFlat(store, 2);
    const auto before = listing(folder);
    expectPersistenceError(PersistenceCase::changedExternally, [&] { store.eraseAccount(accountID(1), std::nullopt); });
    EXPECT_EQ(listing(folder), before);
}

TEST_F(AccountQueueGenerationErasureTests, ASegmentedStoreBecomesFlatAgain) {
    Store store(folder, 1);
    std::optional<platform::Bytes> expected;
    for (int index = 1; index <= 4; ++index) {
        // Account 1 is in all four generations, next to accounts 2 to 5 in turn. The last one is
        // {1, 5}, so account 5 alone remains after the erasure.
        auto bytes = settingsBytes({1, index + 1});
        store.commitAndRead(bytes, expected);
        expected = std::move(bytes);
    }
    ASSERT_EQ(listing(folder).size(), 2u); // the first document and the layout
    store.eraseAccount(accountID(1), expected);
    const auto names = listing(folder);
    ASSERT_EQ(names.size(), 1u);
    // One entry alone would not prove a flat store, since a layout directory is one entry too. The
    // name shows that it is a generation document.
    EXPECT_TRUE(isGenerationDocumentName(names[0]));
    const auto settings = decoded(*store.read());
    ASSERT_EQ(settings.members.size(), 1u);
    EXPECT_EQ(settings.members[0].accountID, accountID(5));
    // And it grows again.
    EXPECT_NO_THROW(store.commitAndRead(settingsBytes({6}), store.read()));
}

TEST_F(AccountQueueGenerationErasureTests, AReadAfterThePublishedMarkerCompletesTheErasure) {
    publishErasure(3);
    // Decoded before the read below, which removes the marker.
    const auto redo = publishedRedo();
    Store store(folder, 8);
    const auto bytes = store.read();
    ASSERT_TRUE(bytes);
    // The result equals the recorded checkpoint byte for byte, so recovery delivers exactly the
    // settings that were fixed when the marker was published.
    EXPECT_EQ(encode(Generation{1, std::nullopt, *bytes}), redo.checkpoint);
    EXPECT_EQ(listing(folder), std::vector<std::string>{digest(redo.checkpoint) + ".json"});
}

TEST_F(AccountQueueGenerationErasureTests, RecoveryResumesAfterTheEntriesAlreadyRemoved) {
    publishErasure(5);
    {
        Store store(folder, 8, recorder.hook());
        // Entries are counted from 0, so this stops with entries 0, 1 and 2 of the five gone.
        recorder.stopAt = CompactionPoint::oldEntryRemoved(2);
        EXPECT_THROW(store.read(), Stopped);
    }
    recorder.stopAt.reset();
    recorder.points.clear();
    Store store(folder, 8, recorder.hook());
    EXPECT_TRUE(store.read());
    // The number is the entry's place in the recorded inventory, not a count for this run, so the
    // second run reports 3 and 4. Old entries go before the checkpoint is written. Between the
    // last removal and checkpointPublished the marker is what still carries the settings, which is
    // why it is removed last, after the checkpoint has been read back.
    const std::vector<CompactionPoint> expected{CompactionPoint::oldEntryRemoved(3),
                                                CompactionPoint::oldEntryRemoved(4),
                                                CompactionPoint::at(PointCase::checkpointTemporaryDurable),
                                                CompactionPoint::at(PointCase::checkpointPublished),
                                                CompactionPoint::at(PointCase::checkpointReadBack),
                                                CompactionPoint::at(PointCase::markerRemoved)};
    EXPECT_EQ(recorder.points, expected);
}

TEST_F(AccountQueueGenerationErasureTests, AnEmptyScratchFileIsWrittenAgain) {
    publishErasure(2);
    const auto redo = publishedRedo();
    // The scratch name contains the operation identifier from the record, which ties the file to
    // this one erasure.
    const auto scratch = folder / (".pending-root-" + redo.operation.uuidString());
    // An empty file is what a crash between creating and filling it leaves. It counts as a prefix
    // of the checkpoint, so recovery may replace it; content that is no prefix is refused in
    // RecoveryTouchesNothingItCannotAccountFor.
    writePrivateFile(scratch, "");
    Store store(folder, 8);
    EXPECT_TRUE(store.read());
    EXPECT_EQ(listing(folder).size(), 1u);
}

TEST_F(AccountQueueGenerationErasureTests, APublishedCheckpointIsNotWrittenAgain) {
    publishErasure(2);
    {
        Store store(folder, 8, recorder.hook());
        recorder.stopAt = CompactionPoint::at(PointCase::checkpointPublished);
        EXPECT_THROW(store.read(), Stopped);
    }
    recorder.stopAt.reset();
    recorder.points.clear();
    Store store(folder, 8, recorder.hook());
    EXPECT_TRUE(store.read());
    // Neither a removal nor checkpointTemporaryDurable shows up again. With the checkpoint already
    // under its final name, the run goes on to read it back and drop the marker.
    const std::vector<CompactionPoint> expected{CompactionPoint::at(PointCase::checkpointReadBack),
                                                CompactionPoint::at(PointCase::markerRemoved)};
    EXPECT_EQ(recorder.points, expected);
    EXPECT_EQ(listing(folder).size(), 1u);
}

TEST_F(AccountQueueGenerationErasureTests, RecoveryTouchesNothingItCannotAccountFor) {
    // One way to disturb a published erasure. changedExternally selects between the two error
    // types: true for a recorded file that no longer matches, false for files that do not fit the
    // record.
    struct Damage {
        const char* name;
        std::function<void(const Redo&)> apply;
        bool changedExternally;
    };
    const Damage damages[] = {
        {"a checkpoint beside its scratch file",
         [&](const Redo& redo) {
             // An empty scratch file is accepted when it stands alone, as tested above. Beside the
             // finished checkpoint it is refused.
             writePrivateFile(folder / (digest(redo.checkpoint) + ".json"), platform::toString(redo.checkpoint));
             writePrivateFile(folder / (".pending-root-" + redo.operation.uuidString()), "");
         },
         false},
        {"a new temporary the record does not list",
         [&](const Redo&) { writePrivateFile(folder / pendingName(), "x"); }, false},
        {"a scratch file that is no prefix of the checkpoint",
         [&](const Redo& redo) { writePrivateFile(folder / (".pending-root-" + redo.operation.uuidString()), "nope"); },
         false},
        {"an inventory file touched since the record was made",
         [&](const Redo& redo) {
             const auto path = folder / redo.inventory.front().name;
             // Only the modification time moves; the access time is left out and the bytes stay
             // the same. The recorded signature covers more than content, so this is enough for a
             // refusal.
             const timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
             ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
         },
         true},
    };
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.name);
        // Every case needs its own record, because the previous one leaves its marker and its
        // damage in the folder.
        std::filesystem::remove_all(folder);
        publishErasure(3);
        const auto redo = publishedRedo();
        damage.apply(redo);
        // Taken after the damage, so the comparison below covers what recovery does and not what
        // the case did.
        const auto before = listing(folder);
        Store store(folder, 8);
        if (damage.changedExternally) {
            expectPersistenceError(PersistenceCase::changedExternally, [&] { store.read(); });
        } else {
            expectStoreError(StoreCase::unsafeStorage, [&] { store.read(); });
        }
        // The marker and the old documents are all still listed, so the refusal came before the
        // first removal.
        EXPECT_EQ(listing(folder), before);
    }
}

TEST_F(AccountQueueGenerationErasureTests, ATemporaryInASegmentAfterTheRecordStopsRecovery) {
    // With 1 the store moves to segments within three commits, so the record has to account for
    // files below the root as well.
    Store store(folder, 1, recorder.hook());
    std::optional<platform::Bytes> expected;
    for (int index = 1; index <= 3; ++index) {
        auto bytes = settingsBytes({index});
        store.commitAndRead(bytes, expected);
        expected = std::move(bytes);
    }
    recorder.stopAt = CompactionPoint::at(PointCase::markerPublished);
    EXPECT_THROW(store.eraseAccount(accountID(1), expected), Stopped);
    std::filesystem::path segment;
    for (const auto& name : listing(folder)) {
        if (name.starts_with("segments-v2-")) segment = folder / name / segmentName(1);
    }
    // The planted file is a properly encoded generation, so its content gives no reason to refuse
    // it. What counts is that it appeared after the inventory was recorded.
    writePrivateFile(segment / pendingName(), platform::toString(encode(Generation{1, std::nullopt, *expected})));
    // This store has no hook, so the stopAt left set above cannot end the read; the error comes
    // from recovery itself.
    expectStoreError(StoreCase::unsafeStorage, [&] { Store(folder, 1).read(); });
    EXPECT_EQ(documentsIn(segment).size(), 1u);
}

TEST_F(AccountQueueGenerationErasureTests, AnUnpublishedMarkerIsLeftForTheNextErasure) {
    Store store(folder, 8, recorder.hook());
    const auto current = commitFlat(store, 2);
    recorder.stopAt = CompactionPoint::at(PointCase::markerTemporaryDurable);
    EXPECT_THROW(store.eraseAccount(accountID(1), current), Stopped);
    recorder.stopAt.reset();
    // Two generations and the marker's temporary file.
    EXPECT_EQ(listing(folder).size(), 3u);
    // Until the marker has its final name the erasure has not begun: a read returns the old
    // settings, account 1 included, and completes nothing.
    EXPECT_EQ(store.read(), current);
    store.eraseAccount(accountID(1), current);
    EXPECT_EQ(listing(folder).size(), 1u);
}

TEST_F(AccountQueueGenerationErasureTests, RedoRecordsThatBreakARuleAreRefused) {
    Store store(folder, 8);
    // Two generations are needed because the breaches below change inventory entries 0 and 1.
    const auto current = commitFlat(store, 2);
    auto session = Store::Session::open(folder, false);
    ASSERT_TRUE(session);
    // Root identity, tip and inventory come from the live folder, so the record matches it in
    // every field before a breach is applied.
    const auto snapshot = Access::snapshot(store, *session);
    Redo valid;
    valid.operation = platform::Uuid::random();
    valid.root = session->rootIdentity();
    valid.oldTip = snapshot.tip;
    valid.inventory = snapshot.inventory;
    valid.checkpoint = encode(Generation{1, std::nullopt, current});
    // The unbroken record has to pass first. Otherwise a breach could be refused for something
    // other than the rule it breaks.
    EXPECT_NO_THROW(Access::validate(store, valid, *session));

    struct Breach {
        const char* name;
        std::function<void(Redo&)> apply;
        StoreCase expected;
    };
    // Each entry breaks one rule. A flat store leaves directories unset, so an empty list is
    // refused as a second way to say the same thing.
    const Breach breaches[] = {
        {"directories present but empty", [](Redo& redo) { redo.directories = std::vector<ErasureDirectory>{}; },
         StoreCase::unsafeStorage},
        {"inventory out of order", [](Redo& redo) { std::swap(redo.inventory[0], redo.inventory[1]); },
         StoreCase::unsafeStorage},
        {"a name twice", [](Redo& redo) { redo.inventory[1].name = redo.inventory[0].name; }, StoreCase::unsafeStorage},
        {"an entry named like the checkpoint",
         [](Redo& redo) { redo.inventory[1].name = digest(redo.checkpoint) + ".json"; }, StoreCase::unsafeStorage},
        {"a checkpoint with a parent",
         [&](Redo& redo) {
             // This is the one case reported as invalidGraph: a checkpoint must be a root, and a
             // parent would point into the history being erased.
             redo.checkpoint = encode(Generation{1, std::string(64, 'a'), current});
         },
         StoreCase::invalidGraph},
        {"another root", [](Redo& redo) { redo.root.inode += 1; }, StoreCase::unsafeStorage},
        {"an old tip not in the inventory", [](Redo& redo) { redo.oldTip = std::string(64, 'f'); },
         StoreCase::unsafeStorage},
        {"a file with two links", [](Redo& redo) { redo.inventory[0].signature.links = 2; }, StoreCase::unsafeStorage},
    };
    for (const auto& breach : breaches) {
        SCOPED_TRACE(breach.name);
        // A fresh copy for each case, so that breaches do not add up.
        auto redo = valid;
        breach.apply(redo);
        expectStoreError(breach.expected, [&] { Access::validate(store, redo, *session); });
    }
}

// A store copied (or restored) while an erasure was under way: the log's
// identities can never match again. It is refused with a clear error until the
// user resets the queue store; then the store works again.
TEST_F(AccountQueueGenerationErasureTests, ARedoLogFromAnotherCopyIsRefusedUntilTheStoreIsReset) {
    publishErasure(3);
    const auto copy = temporary / "restored";
    // The copied files and the folder are new file system objects, while the copied marker still
    // names the identities of the originals.
    std::filesystem::copy(folder, copy, std::filesystem::copy_options::recursive);
    // Modes are set explicitly so that the refusal below comes from the redo log and not from
    // permissions that are too open.
    std::filesystem::permissions(copy, static_cast<std::filesystem::perms>(0700));
    for (const auto& name : listing(copy))
        std::filesystem::permissions(copy / name, static_cast<std::filesystem::perms>(0600));

    Store restored(copy, 8);
    // The second attempt shows that a refusal changes nothing: it neither removes the log nor lets
    // the next read through.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            restored.read();
            ADD_FAILURE() << "the copied redo log was accepted";
        } catch (const AccountQueueGenerationStoreError& error) {
            EXPECT_EQ(error.errorCase(), StoreCase::foreignRedoLog);
            EXPECT_NE(std::string(error.what()).find("reset the queue store"), std::string::npos);
        }
    }
    expectStoreError(StoreCase::foreignRedoLog, [&] { restored.commitAndRead(settingsBytes({9}), std::nullopt); });
    // Both folders still hold the same names, so neither the reads nor the refused commit removed
    // or added a file in the copy.
    EXPECT_EQ(listing(copy), listing(folder));

    restored.reset();
    EXPECT_TRUE(listing(copy).empty());
    // After the reset the store counts as empty, so the commit below has to expect nullopt.
    EXPECT_FALSE(restored.read());
    const auto fresh = settingsBytes({9});
    EXPECT_EQ(restored.commitAndRead(fresh, std::nullopt), fresh);
    // The original is untouched and still completes its own erasure.
    EXPECT_TRUE(Store(folder, 8).read());
}

TEST_F(AccountQueueGenerationErasureTests, AnUnpublishedMarkerFromAnotherCopyIsSwept) {
    Store store(folder, 8, recorder.hook());
    const auto current = commitFlat(store, 2);
    recorder.stopAt = CompactionPoint::at(PointCase::markerTemporaryDurable);
    EXPECT_THROW(store.eraseAccount(accountID(1), current), Stopped);
    const auto copy = temporary / "restored";
    std::filesystem::copy(folder, copy, std::filesystem::copy_options::recursive);
    std::filesystem::permissions(copy, static_cast<std::filesystem::perms>(0700));
    for (const auto& name : listing(copy))
        std::filesystem::permissions(copy / name, static_cast<std::filesystem::perms>(0600));
    // Opened without the hook, because stopAt is still set to the point this erasure has to pass.
    Store restored(copy, 8);
    // A marker that was never published is not treated as a redo log, so its foreign identities do
    // not block the copy.
    EXPECT_EQ(restored.read(), current);
    restored.eraseAccount(accountID(1), current);
    // The one remaining entry is the new checkpoint, so the erasure also cleared away the copied
    // marker temporary.
    EXPECT_EQ(listing(copy).size(), 1u);
}

TEST_F(AccountQueueGenerationErasureTests, ResetRefusesATreeWithForeignEntriesAndRemovesNothing) {
    // A limit of 1 produces a layout directory, so the reset has to deal with a nested tree and
    // not just flat files.
    Store store(folder, 1);
    std::optional<platform::Bytes> expected;
    for (int index = 1; index <= 3; ++index) {
        auto bytes = settingsBytes({index});
        store.commitAndRead(bytes, expected);
        expected = std::move(bytes);
    }
    writePrivateFile(folder / "keep-me.txt", "mine");
    const auto before = listing(folder);
    // One unknown name stops the whole reset. The tree has to be checked before anything is
    // removed, or the listing below would already be shorter.
    expectStoreError(StoreCase::unsafeStorage, [&] { store.reset(); });
    EXPECT_EQ(listing(folder), before);
    std::filesystem::remove(folder / "keep-me.txt");
    store.reset();
    EXPECT_TRUE(listing(folder).empty());
    // Resetting a store whose folder does not exist is no error.
    EXPECT_NO_THROW(Store(temporary / "absent", 8).reset());
}

} // namespace
} // namespace tessory::foundation
