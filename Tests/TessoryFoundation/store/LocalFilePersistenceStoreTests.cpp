// The record store's file protocol: revisions, backups, modes, links and the
// outcomes a load reports instead of failing.

#include "TessoryFoundation/FoundationTestSupport.hpp"

#include "TessoryFoundation/store/FoundationLedgerSnapshot.hpp"
#include "TessoryFoundation/store/LocalFilePersistenceStore.hpp"

#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/files/FileSystemError.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace tessory::foundation {
namespace {

using namespace testing;
using LocalFilePersistenceStoreCase = DurableStoreError::Case;

// Drives the store against real files in a temporary folder and checks both what a call returns or
// throws and what is left on disk. Many tests save through the store, then change the files behind
// its back (links, modes, bytes, version numbers) and load or save again. A load reports a damaged
// primary, or one of another format, as an outcome, while a save over the same file throws and
// leaves its bytes alone. Some tests open a second store on the same root, where the files must
// carry what one store has to learn of the other's saves.
const DomainID<RecordDomain> kLocalFilePersistenceStoreRecord("note-1");

// Turns a thrown store error into a value that can be compared. The result is empty when nothing
// was thrown, so comparing it with an expected error also fails if the operation went through.
const auto storeError = [](auto&& operation) { return errorOf<DurableStoreError>(operation); };

// The members build on each other in declaration order, so the directory must stay first and the
// root must come before the store. Tests may delete the root and go on with the same store, since
// its next operation makes the folders again.
class LocalFilePersistenceStoreTests : public ::testing::Test {
protected:
    TemporaryDirectory directory;
    std::filesystem::path root = directory / "root";
    std::filesystem::path records = root / "records";
    std::filesystem::path primary = records / "note-1.json";
    std::filesystem::path backup = records / "note-1.backup.json";

    LocalFilePersistenceStore store{root};

    // Starts at revision 1 with no expected revision, so it needs a root that has no note-1 yet;
    // over an existing record its first save is a conflict. A count of 2 saves revision 1 against
    // nothing and then 2 against 1, which leaves "rev2" in the primary and "rev1" in the backup.
    void saveRevisions(std::uint64_t count) {
        for (std::uint64_t revision = 1; revision <= count; ++revision) {
            store.save(makeEnvelope("note-1", revision, {"rev" + std::to_string(revision), 1, std::nullopt}),
                       revision == 1 ? std::nullopt : std::optional<std::uint64_t>(revision - 1));
        }
    }
};

TEST_F(LocalFilePersistenceStoreTests, ConstructionRefusesRelativeRootsAndCreatesNothing) {
    EXPECT_EQ(storeError([] { LocalFilePersistenceStore("relative/root"); }), DurableStoreError(LocalFilePersistenceStoreCase::invalidRoot));
    // Read as a path, a URL does not begin with a slash, so it is a relative root too.
    EXPECT_EQ(storeError([] { LocalFilePersistenceStore("https://example.com/root"); }),
              DurableStoreError(LocalFilePersistenceStoreCase::invalidRoot));
    // Neither folder exists. The constructor accepts any such absolute path without touching the
    // disk; a missing parent shows only at the first load or save.
    LocalFilePersistenceStore unused(directory / "never" / "created");
    EXPECT_FALSE(entryExists(directory / "never"));
    EXPECT_EQ(unused.description(), "LocalFilePersistenceStore(root: opaque)");
}

TEST_F(LocalFilePersistenceStoreTests, FirstLoadCreatesPrivateDirectoriesThenReportsNotFound) {
    // A load makes the folders before it looks for the record, so even one that finds nothing
    // leaves them behind.
    EXPECT_EQ(storeError([&] { store.load<NotePayload>(kLocalFilePersistenceStoreRecord); }), DurableStoreError(LocalFilePersistenceStoreCase::notFound));
    EXPECT_EQ(modeOf(root), 0700u);
    EXPECT_EQ(modeOf(records), 0700u);

    ::chmod(records.c_str(), 0755);
    // This still throws because there is no record, but the folders are put right before the
    // lookup, so the mode is narrowed all the same.
    EXPECT_THROW(store.load<NotePayload>(kLocalFilePersistenceStoreRecord), DurableStoreError);
    EXPECT_EQ(modeOf(records), 0700u) << "every operation narrows the mode again";
    ::chmod(root.c_str(), 0750);
    saveRevisions(1);
    EXPECT_EQ(modeOf(root), 0700u);

    // A folder already the owner's is left as it is: a mode set again would
    // still change its status, a write of the folder on every save.
    const auto changed = [](const std::filesystem::path& folder) {
        struct stat status {};
        EXPECT_EQ(::stat(folder.c_str(), &status), 0);
        return std::pair(status.st_ctim.tv_sec, status.st_ctim.tv_nsec);
    };
    // The root is the folder to watch: a save renames files inside records, which changes the
    // status of records but not that of its parent.
    const auto before = changed(root);
    // Past the clock's step, so that a change of status would show.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    store.save(makeEnvelope("note-1", 2, {"rev2", 1, std::nullopt}), 1);
    EXPECT_THROW(store.load<NotePayload>(DomainID<RecordDomain>("absent")), DurableStoreError);
    EXPECT_EQ(changed(root), before);
}

TEST_F(LocalFilePersistenceStoreTests, RootIsNeverCreatedWithIntermediates) {
    LocalFilePersistenceStore orphan(directory / "missing" / "root");
    // Only the last part of the root's path is ever created. With its parent missing, that one
    // step fails with ENOENT, for a load and a save alike.
    EXPECT_EQ(storeError([&] { orphan.load<NotePayload>(kLocalFilePersistenceStoreRecord); }), DurableStoreError::ioFailure(ENOENT));
    EXPECT_EQ(storeError([&] { orphan.save(makeEnvelope("note-1", 1), std::nullopt); }),
              DurableStoreError::ioFailure(ENOENT));
}

TEST_F(LocalFilePersistenceStoreTests, SymbolicLinksAreRefusedEverywhere) {
    const auto realRoot = directory / "real";
    std::filesystem::create_directory(realRoot);
    std::filesystem::create_directory_symlink(realRoot, directory / "alias");
    // Here the link is a parent of the root and not the root itself, so checking the last part of
    // the path alone would let it through.
    LocalFilePersistenceStore throughLink(directory / "alias" / "inner");
    EXPECT_EQ(storeError([&] { throughLink.load<NotePayload>(kLocalFilePersistenceStoreRecord); }),
              DurableStoreError(LocalFilePersistenceStoreCase::symbolicLinkRejected));
    LocalFilePersistenceStore linkRoot(directory / "alias");
    EXPECT_EQ(storeError([&] { linkRoot.load<NotePayload>(kLocalFilePersistenceStoreRecord); }), DurableStoreError(LocalFilePersistenceStoreCase::symbolicLinkRejected));

    saveRevisions(1);
    // A link in place of the primary, the backup or the records directory.
    const auto other = directory / "elsewhere.json";
    writeFixtureFile(other, "{}");
    // The real file has to go first, because a link cannot be created at a name already taken.
    std::filesystem::remove(primary);
    std::filesystem::create_symlink(other, primary);
    EXPECT_EQ(storeError([&] { store.load<NotePayload>(kLocalFilePersistenceStoreRecord); }), DurableStoreError(LocalFilePersistenceStoreCase::symbolicLinkRejected));
    std::filesystem::remove(primary);
    // With the primary gone this is a first save, which writes no backup, yet a link waiting at
    // the backup's name is refused all the same.
    std::filesystem::create_symlink(other, backup);
    EXPECT_EQ(storeError([&] { store.save(makeEnvelope("note-1", 1), std::nullopt); }),
              DurableStoreError(LocalFilePersistenceStoreCase::symbolicLinkRejected));
    EXPECT_EQ(readFixtureFile(other), "{}");

    std::filesystem::remove_all(records);
    std::filesystem::create_directory_symlink(realRoot, records);
    EXPECT_EQ(storeError([&] { store.load<NotePayload>(kLocalFilePersistenceStoreRecord); }), DurableStoreError(LocalFilePersistenceStoreCase::symbolicLinkRejected));
    // The links led here in three ways: as the root's parent, as the root and as the records
    // folder. An empty folder shows that no attempt created anything through them.
    EXPECT_TRUE(std::filesystem::is_empty(realRoot));
}

TEST_F(LocalFilePersistenceStoreTests, RevisionRules) {
    store.save(makeEnvelope("note-1", 1), std::nullopt);
    EXPECT_TRUE(entryExists(primary));
    EXPECT_FALSE(entryExists(backup)) << "the first revision has no backup";

    // Two rules are at work. The expected revision must be the stored one: saving 3 against 2 over
    // a stored 1 is a conflict that reports both 2 and 1. The new revision must also be the next
    // one: saving 3 against 1 matches the file but skips 2, so the transition is invalid. For an
    // absent record the stored revision is nullopt, and only revision 1 may follow it.
    const struct {
        std::string recordID;
        std::uint64_t revision;
        std::optional<std::uint64_t> expected;
        DurableStoreError error;
    } cases[] = {
        {"note-1", 1, std::nullopt, DurableStoreError::revisionConflict(std::nullopt, 1)},
        {"note-1", 3, 2, DurableStoreError::revisionConflict(2, 1)},
        {"note-1", 3, 1, DurableStoreError(LocalFilePersistenceStoreCase::invalidRevisionTransition)},
        {"note-1", 1, 1, DurableStoreError(LocalFilePersistenceStoreCase::invalidRevisionTransition)},
        {"absent", 5, 4, DurableStoreError::revisionConflict(4, std::nullopt)},
        {"absent", 2, std::nullopt, DurableStoreError(LocalFilePersistenceStoreCase::invalidRevisionTransition)},
    };
    const auto before = readFixtureFile(primary);
    for (const auto& c : cases) {
        EXPECT_EQ(storeError([&] { store.save(makeEnvelope(c.recordID, c.revision), c.expected); }), c.error)
            << c.recordID << " r" << c.revision;
    }
    // The refusals come before any write: the old bytes stay, no backup appears and the absent
    // record gets no file.
    EXPECT_EQ(readFixtureFile(primary), before);
    EXPECT_FALSE(entryExists(backup));
    EXPECT_FALSE(entryExists(records / "absent.json"));
}

// The old primary is flushed before it is linked as the backup, unless this
// store wrote it and flushed it then; a file it only read, or one put at the
// name since, is flushed.
TEST_F(LocalFilePersistenceStoreTests, TheBackupFlushesOnlyAPrimaryThisStoreDidNotFlush) {
    // Adds one when the reached point is the backup's flush and zero otherwise. It never throws,
    // so the save it watches runs to its end.
    struct Counting final : platform::FaultHandler {
        int flushes = 0;
        void reached(std::string_view name) override { flushes += name == DurableStoreFaultPointNames::backupFlush; }
    };
    // Expects the revision just below the one it saves, so calls on the same record must go up by
    // one. The handler is installed only for the length of this save.
    const auto flushesOfSave = [&](LocalFilePersistenceStore& writer, std::uint64_t revision) {
        Counting counting;
        const platform::ScopedFaultHandler installed(counting);
        writer.save(makeEnvelope("note-1", revision), revision - 1);
        return counting.flushes;
    };
    store.save(makeEnvelope("note-1", 1), std::nullopt);
    EXPECT_EQ(flushesOfSave(store, 2), 0) << "the store flushed revision 1 when it wrote it";
    EXPECT_EQ(flushesOfSave(store, 3), 0);
    LocalFilePersistenceStore other(root);
    ASSERT_NE(other.load<NotePayload>(kLocalFilePersistenceStoreRecord).loaded(), nullptr);
    EXPECT_EQ(flushesOfSave(other, 4), 1) << "a store that only read the file flushes it";
    // The bytes it wrote, at the name in a file of another's making.
    const auto bytes = readFixtureFile(primary);
    std::filesystem::remove(primary);
    writeFixtureFile(primary, bytes);
    // Owner-only mode matters here, since a primary open to others would be copied and not linked,
    // and this test is about the flush before a link.
    std::filesystem::permissions(primary, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace);
    EXPECT_EQ(flushesOfSave(other, 5), 1) << "the file it flushed is no longer there";
    EXPECT_EQ(flushesOfSave(other, 6), 0);
    EXPECT_EQ(store.load<NotePayload>(kLocalFilePersistenceStoreRecord).loaded()->revision(), 6u);
    EXPECT_EQ(FoundationPersistenceCodec::decode<NotePayload>(platform::asBytes(readFixtureFile(backup))).revision(), 5u);
}

// The store ignores a failed folder flush: the renamed record is what every
// reader already sees, so the save counts.
TEST_F(LocalFilePersistenceStoreTests, AFailedFolderFlushDoesNotFailTheSave) {
    // Fails the folder flush from inside the platform's durable write, at a point that comes after
    // the primary's rename. The count goes up before the throw, so a failure that the store
    // swallows is still seen.
    struct FlushFails final : platform::FaultHandler {
        int reached_ = 0;
        void reached(std::string_view name) override {
            if (name == "atomicWrite.syncDirectory") {
                ++reached_;
                throw platform::FileSystemError("flush directory", EIO);
            }
        }
    } flushFails;
    {
        const platform::ScopedFaultHandler installed(flushFails);
        store.save(makeEnvelope("note-1", 1), std::nullopt);
        store.save(makeEnvelope("note-1", 2), 1);
    }
    // Once a save: the flush after the primary's rename covers the backup's.
    EXPECT_EQ(flushFails.reached_, 2) << "every save flushes the folder once";
    EXPECT_EQ(store.load<NotePayload>(kLocalFilePersistenceStoreRecord).loaded()->revision(), 2u);
    EXPECT_TRUE(entryExists(backup));
}

TEST_F(LocalFilePersistenceStoreTests, SaveKeepsThePreviousBytesAsBackup) {
    saveRevisions(1);
    const auto first = readFixtureFile(primary);
    saveRevisions(0);
    store.save(makeEnvelope("note-1", 2, {"second", 2, 0.25}), 1);
    // The backup must match byte for byte, not merely decode to the same revision.
    EXPECT_EQ(readFixtureFile(backup), first);
    EXPECT_EQ(modeOf(primary), 0600u);
    EXPECT_EQ(modeOf(backup), 0600u);
    const auto outcome = store.load<NotePayload>(kLocalFilePersistenceStoreRecord);
    ASSERT_NE(outcome.loaded(), nullptr);
    EXPECT_EQ(outcome.loaded()->revision(), 2u);
    EXPECT_EQ(outcome.loaded()->payload().text, "second");
    // The whole folder listing is compared, so a temporary file left by either save would show as
    // well.
    EXPECT_EQ(entryNames(records), (std::vector<std::string>{"note-1.backup.json", "note-1.json"}));
}

// The backup is the old primary by a second name only when no one else can
// write that file: a primary with another name, or open to others, is
// copied, so the backup stays owner-only and keeps the bytes it had.
TEST_F(LocalFilePersistenceStoreTests, ABackupIsACopyWhereTheOldFileIsNotTheStoresAlone) {
    // This name lies outside the root, so deleting the root between cases does not remove it. It
    // is deleted on its own, or the next hard link could not be made.
    const auto otherName = directory / "other-name.json";
    const struct {
        const char* name;
        std::function<void()> arrange;
    } cases[] = {
        {"another name", [&] { std::filesystem::create_hard_link(primary, otherName); }},
        {"readable by the group", [&] { ::chmod(primary.c_str(), 0640); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(root);
        std::filesystem::remove(otherName);
        LocalFilePersistenceStore fresh{root};
        fresh.save(makeEnvelope("note-1", 1), std::nullopt);
        const auto first = readFixtureFile(primary);
        // The change comes after the store's own save, so the store must look at the file's links
        // and mode at the next save and cannot rely on how it made the file.
        c.arrange();
        fresh.save(makeEnvelope("note-1", 2), 1);
        EXPECT_EQ(modeOf(backup), 0600u);
        // Only the first case has this name. Opening with the in flag keeps the old content, so
        // "damage" replaces just the first six bytes of the old file. A backup linked to that file
        // would show the change at once.
        if (std::filesystem::exists(otherName)) {
            // Written in place through its other name, the old file changes; the backup does not.
            std::ofstream(otherName, std::ios::binary | std::ios::in) << "damage";
        }
        EXPECT_EQ(readFixtureFile(backup), first);
        EXPECT_EQ(fresh.load<NotePayload>(kLocalFilePersistenceStoreRecord).loaded()->revision(), 2u);
    }
}

// What the store wrote is known by its content: a file changed afterwards
// before, inside or after its payload, even keeping its length, is read and
// checked afresh by the store that wrote it.
TEST_F(LocalFilePersistenceStoreTests, AFileChangedAfterTheStoreWroteItIsCheckedAgain) {
    using Outcome = DurableReadOutcome<NotePayload>;
    // The digest speaks for the payload and not for the revision beside it. A changed digest or
    // text no longer matches and needs recovery, while a revision changed from 1 to 7 passes the
    // check and loads as 7.
    const struct {
        const char* name;
        std::string from;
        std::string to;
        std::optional<std::uint64_t> loadedRevision; // nullopt: recovery required
    } cases[] = {
        {"before the payload", "\"digest\":\"", "\"digest\":\"0", std::nullopt},
        {"inside the payload", "\"text\":\"hello\"", "\"text\":\"jello\"", std::nullopt},
        {"after the payload", "\"revision\":1", "\"revision\":7", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(root);
        LocalFilePersistenceStore writer{root};
        writer.save(makeEnvelope("note-1", 1), std::nullopt);
        auto text = readFixtureFile(primary);
        ASSERT_NE(text.find(c.from), std::string::npos);
        text.replace(text.find(c.from), c.from.size(), c.to);
        // Keeps the file's length. The first case inserts a 0 and makes the text one character
        // longer, so the character after it, the digest's old first one, is dropped. The other two
        // cases replace like for like and skip this.
        if (c.to.size() > c.from.size()) text.erase(text.find(c.to) + c.to.size(), c.to.size() - c.from.size());
        writeFixtureFile(primary, text);

        const auto outcome = writer.load<NotePayload>(kLocalFilePersistenceStoreRecord);
        if (c.loadedRevision) {
            ASSERT_NE(outcome.loaded(), nullptr);
            EXPECT_EQ(outcome.loaded()->revision(), *c.loadedRevision);
            // The store wrote revision 1 itself, but it compares against what the file says now,
            // so a save expecting 1 conflicts with 7.
            EXPECT_EQ(storeError([&] { writer.save(makeEnvelope("note-1", 2), 1); }),
                      DurableStoreError::revisionConflict(1, *c.loadedRevision));
        } else {
            EXPECT_NE(outcome.as<Outcome::RecoveryRequired>(), nullptr);
            EXPECT_EQ(storeError([&] { writer.save(makeEnvelope("note-1", 2), 1); }),
                      DurableStoreError(LocalFilePersistenceStoreCase::recoveryRequired));
        }
    }
}

// A save encodes its payload once and writes the envelope around those
// bytes: the file must be exactly the envelope's canonical form, which older
// builds wrote and read.
TEST_F(LocalFilePersistenceStoreTests, TheFileOfASaveIsTheEnvelopesCanonicalBytes) {
    // A slash, a non-ASCII letter, a line feed and a fraction are places where JSON writers may
    // differ, so two ways of encoding that disagree are likely to show it here.
    const auto envelope = makeEnvelope("note-1", 1, {"a/b \u00E9\n", 3, 0.5});
    store.save(envelope, std::nullopt);
    EXPECT_EQ(readFixtureFile(primary), platform::toString(FoundationPersistenceCodec::encode(envelope)));
}

// The store takes a primary it wrote or checked itself as sound without
// decoding it again, but only the same bytes checked as the same payload
// type: a record of another type, and one another store wrote, are decoded
// in full before anything replaces them.
TEST_F(LocalFilePersistenceStoreTests, APrimaryIsTakenAsSoundOnlyForItsBytesAndItsType) {
    saveRevisions(1);
    // The revisions fit, 2 after 1, so only the type stands in the way: the stored bytes were
    // checked as a note and do not hold a ledger.
    EXPECT_EQ(storeError([&] {
                  store.saveLedger(FoundationLedgerSnapshot::validating(FoundationLedger{}), kLocalFilePersistenceStoreRecord,
                                   2, 1, millis(1'700'000'000'000), millis(1'700'000'000'000));
              }),
              DurableStoreError(LocalFilePersistenceStoreCase::recoveryRequired));
    EXPECT_FALSE(entryExists(backup)) << "nothing was written";

    // A second store over the same root (another process) checks the file
    // itself; its save and its load go through, and so do the first store's
    // over what the second wrote.
    LocalFilePersistenceStore other{root};
    // After this the first store's knowledge of the file is out of date: it wrote revision 1 and
    // the file holds 2. Its next save, against 2, can succeed only because it goes by the file.
    other.save(makeEnvelope("note-1", 2, {"second", 2, std::nullopt}), 1);
    store.save(makeEnvelope("note-1", 3, {"third", 3, std::nullopt}), 2);
    const auto outcome = other.load<NotePayload>(kLocalFilePersistenceStoreRecord);
    ASSERT_NE(outcome.loaded(), nullptr);
    EXPECT_EQ(outcome.loaded()->payload().text, "third");
    EXPECT_EQ(storeError([&] { store.save(makeEnvelope("note-1", 4), 2); }),
              DurableStoreError::revisionConflict(2, 3));
}

TEST_F(LocalFilePersistenceStoreTests, AMismatchedDigestIsRefusedBeforeAnythingIsCreated) {
    const auto good = makeEnvelope("note-1", 1);
    // Pairs the integrity of one payload with a different payload. Everything else in the envelope
    // is valid, so only recomputing the digest can tell.
    const PersistenceEnvelope<NotePayload> forged(good.recordID(), 1, good.createdAt(), good.updatedAt(),
                                                  good.provenance(), good.integrity(), NotePayload{"other", 1, {}});
    EXPECT_EQ(storeError([&] { store.save(forged, std::nullopt); }), DurableStoreError(LocalFilePersistenceStoreCase::integrityMismatch));
    // The digest is checked before the folders are made, so even the root is missing after the
    // refusal.
    EXPECT_FALSE(entryExists(root));
}

TEST_F(LocalFilePersistenceStoreTests, IdentifiersThatNameABackupFileAreRefused) {
    saveRevisions(2);
    // With ".json" added, this identifier would name note-1.backup.json, the backup of note-1. Two
    // revisions are saved first so that this file exists and could be read or overwritten by
    // mistake.
    const DomainID<RecordDomain> clash("note-1.backup");
    EXPECT_EQ(storeError([&] { store.load<NotePayload>(clash); }), DurableStoreError(LocalFilePersistenceStoreCase::pathEscapesRoot));
    EXPECT_EQ(storeError([&] { store.save(makeEnvelope("note-1.backup", 1), std::nullopt); }),
              DurableStoreError(LocalFilePersistenceStoreCase::pathEscapesRoot));
    EXPECT_EQ(store.load<NotePayload>(kLocalFilePersistenceStoreRecord).loaded()->revision(), 2u);
}

TEST_F(LocalFilePersistenceStoreTests, APrimaryNamingAnotherRecord) {
    saveRevisions(1);
    // A whole and valid envelope, with a digest that fits, but for another record than the file's
    // name says. A save throws for it, while a load reports the primary as corrupt.
    const auto other = platform::toString(FoundationPersistenceCodec::encode(makeEnvelope("note-2", 1)));
    writeFixtureFile(primary, other);
    EXPECT_EQ(storeError([&] { store.save(makeEnvelope("note-1", 2), 1); }), DurableStoreError(LocalFilePersistenceStoreCase::pathEscapesRoot));
    const auto outcome = store.load<NotePayload>(kLocalFilePersistenceStoreRecord);
    const auto* recovery = outcome.as<DurableReadOutcome<NotePayload>::RecoveryRequired>();
    ASSERT_NE(recovery, nullptr);
    EXPECT_EQ(recovery->diagnostic.code, PersistenceDiagnostic::Code::corruptPrimary);
}

TEST_F(LocalFilePersistenceStoreTests, DamagedPrimariesLoadAsRecoveryRequired) {
    const auto valid = platform::toString(FoundationPersistenceCodec::encode(makeEnvelope("note-1", 1)));
    auto wrongDigest = valid;
    // "jello" is as long as "hello" and the JSON stays valid, so only the digest gives the change
    // away.
    wrongDigest.replace(wrongDigest.find("hello"), 5, "jello");
    auto badPayload = valid;
    badPayload.replace(badPayload.find("\"count\":1"), 9, "\"count\":\"1\"");
    // The duplicate case cuts the closing brace and appends a second recordID with a new brace.
    // The text is still an object by its syntax, and the repeated name is what is wrong with it.
    const std::string cases[] = {
        valid.substr(0, valid.size() / 2), // truncated
        "", // empty
        "not json at all", // garbage
        "[1,2,3]", // not an object
        wrongDigest, // payload changed after digesting
        badPayload, // payload of another shape
        valid.substr(0, valid.size() - 1) + ",\"recordID\":\"x\"}", // duplicate member
        std::string("\xFF\xFE", 2) + valid, // not UTF-8
    };
    for (const auto withBackup : {false, true}) {
        for (const auto& content : cases) {
            std::filesystem::remove_all(root);
            // Two revisions leave a backup and one does not, which is what backupAvailable must
            // report. Even with a backup there, the load does not return it in place of the
            // damaged file.
            saveRevisions(withBackup ? 2 : 1);
            writeFixtureFile(primary, content);
            const auto outcome = store.load<NotePayload>(kLocalFilePersistenceStoreRecord);
            const auto* recovery = outcome.as<DurableReadOutcome<NotePayload>::RecoveryRequired>();
            ASSERT_NE(recovery, nullptr) << content;
            EXPECT_EQ(recovery->diagnostic.code, PersistenceDiagnostic::Code::corruptPrimary);
            // This digest is taken over the raw bytes of the whole file, so it exists even for
            // empty or unreadable content. It is not the payload digest stored in the envelope.
            EXPECT_EQ(recovery->diagnostic.digest, platform::sha256Hex(content));
            EXPECT_EQ(recovery->diagnostic.formatVersion, std::nullopt);
            EXPECT_EQ(recovery->backupAvailable, withBackup);

            // The damaged texts were made from revision 1, so saving 2 against 1 would fit them.
            // The damage alone stops the save.
            const auto saveError = storeError([&] { store.save(makeEnvelope("note-1", 2), 1); });
            ASSERT_TRUE(saveError.has_value());
            EXPECT_EQ(saveError->errorCase(), LocalFilePersistenceStoreCase::recoveryRequired) << content;
            EXPECT_EQ(readFixtureFile(primary), content) << "no save may hide the damage";
        }
    }
}

TEST_F(LocalFilePersistenceStoreTests, OversizedPrimaryLoadsAsRecoveryRequiredWithoutDigest) {
    saveRevisions(1);
    {
        std::FILE* file = std::fopen(primary.c_str(), "w");
        ASSERT_NE(file, nullptr);
        // Opening with "w" empties the file, and ftruncate then extends it with zeros to one byte
        // over the limit, without writing that much data.
        ASSERT_EQ(::ftruncate(::fileno(file), LocalFilePersistenceStore::kMaximumRecordBytes + 1), 0);
        std::fclose(file);
    }
    const auto outcome = store.load<NotePayload>(kLocalFilePersistenceStoreRecord);
    const auto* recovery = outcome.as<DurableReadOutcome<NotePayload>::RecoveryRequired>();
    ASSERT_NE(recovery, nullptr);
    // Zeros would count as damage at any size. The absent digest is what shows that the size limit
    // stopped the file, since smaller damaged files report one.
    EXPECT_EQ(recovery->diagnostic.digest, std::nullopt);
    EXPECT_EQ(storeError([&] { store.save(makeEnvelope("note-1", 2), 1); }), DurableStoreError(LocalFilePersistenceStoreCase::recoveryRequired));
}

TEST_F(LocalFilePersistenceStoreTests, OlderAndNewerFormatsAreReportedAndNeverOverwritten) {
    // A number above 1 in either place means a newer format, and one below 1 an older format.
    // Where they disagree, as in format 2 with major 0, the newer one decides, so the file is not
    // offered for migration.
    const struct {
        std::int64_t format;
        std::int64_t major;
        PersistenceDiagnostic::Code code;
    } cases[] = {
        {0, 1, PersistenceDiagnostic::Code::migrationRequired}, {1, 0, PersistenceDiagnostic::Code::migrationRequired},
        {2, 1, PersistenceDiagnostic::Code::futureUnsupported}, {1, 2, PersistenceDiagnostic::Code::futureUnsupported},
        {2, 0, PersistenceDiagnostic::Code::futureUnsupported},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(root);
        saveRevisions(1);
        auto text = readFixtureFile(primary);
        // The 28 and the 9 below are the lengths of the searched texts, with their quotes, colon
        // and digit. They must change together with those texts, or the edit would leave or eat
        // characters beside them.
        text.replace(text.find("\"persistenceFormatVersion\":1"), 28,
                     "\"persistenceFormatVersion\":" + std::to_string(c.format));
        text.replace(text.find("\"major\":1"), 9, "\"major\":" + std::to_string(c.major));
        writeFixtureFile(primary, text);

        const auto outcome = store.load<NotePayload>(kLocalFilePersistenceStoreRecord);
        const PersistenceDiagnostic expected{c.code, kLocalFilePersistenceStoreRecord, c.format, c.major, std::nullopt};
        if (c.code == PersistenceDiagnostic::Code::migrationRequired) {
            ASSERT_NE(outcome.as<DurableReadOutcome<NotePayload>::MigrationRequired>(), nullptr);
            EXPECT_EQ(outcome.as<DurableReadOutcome<NotePayload>::MigrationRequired>()->diagnostic, expected);
        } else {
            ASSERT_NE(outcome.as<DurableReadOutcome<NotePayload>::FutureUnsupported>(), nullptr);
            EXPECT_EQ(outcome.as<DurableReadOutcome<NotePayload>::FutureUnsupported>()->diagnostic, expected);
        }
        // A save gives the same error for older, newer and damaged files. Only a load tells the
        // caller which of them it is.
        EXPECT_EQ(storeError([&] { store.save(makeEnvelope("note-1", 2), 1); }),
                  DurableStoreError(LocalFilePersistenceStoreCase::recoveryRequired));
        EXPECT_EQ(readFixtureFile(primary), text);
    }
}

TEST_F(LocalFilePersistenceStoreTests, AFailedRenameLeavesNoTemporaryFileAndTheRecordIntact) {
    saveRevisions(1);
    const auto first = readFixtureFile(primary);
    // A file cannot be renamed onto a folder, so the backup's commit fails. That comes before the
    // primary is replaced, which is why the record must still be at its first revision.
    std::filesystem::create_directory(backup);
    writeFixtureFile(backup / "occupied", "x");
    const auto error = storeError([&] { store.save(makeEnvelope("note-1", 2), 1); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->errorCase(), LocalFilePersistenceStoreCase::ioFailure);
    EXPECT_EQ(readFixtureFile(primary), first);
    // The backup name listed here is the folder made above. The temporary file that could not be
    // renamed is gone.
    EXPECT_EQ(entryNames(records), (std::vector<std::string>{"note-1.backup.json", "note-1.json"}));
}

TEST_F(LocalFilePersistenceStoreTests, LoadsNeverWrite) {
    saveRevisions(2);
    const auto names = entryNames(records);
    const auto first = store.load<NotePayload>(kLocalFilePersistenceStoreRecord);
    // Two loads in a row must give equal outcomes, so the first may leave nothing behind that
    // changes the second.
    EXPECT_EQ(store.load<NotePayload>(kLocalFilePersistenceStoreRecord), first);
    EXPECT_EQ(entryNames(records), names);
    // The backup still holds revision 1 whole, so a fallback would have something to return.
    // Reporting notFound keeps an old revision from passing as the current one.
    std::filesystem::remove(primary);
    EXPECT_EQ(storeError([&] { store.load<NotePayload>(kLocalFilePersistenceStoreRecord); }), DurableStoreError(LocalFilePersistenceStoreCase::notFound))
        << "a load never falls back to the backup";
}

} // namespace
} // namespace tessory::foundation

namespace tessory::foundation {
// Checked while compiling: if the store stops meeting the concept for this payload type, the build
// fails before any test runs.
static_assert(DurablePersistenceStore<LocalFilePersistenceStore, testing::NotePayload>);
} // namespace tessory::foundation
