// The notes deletion records: a reserved target is blocked for good, one
// reservation at a time under the folder's lock, qualifications per account,
// and refusals of bad arguments, damaged files, full and unsafe folders.

#include "TestSupport/ErrorOf.hpp"
#include "TessoryPlatform/files/PrivateDirectory.hpp"
#include "TessoryAppStorageRuntime/protected/NotesDeletionStore.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::storage {
namespace {

using NotesDeletionStoreCode = NotesDeletionStoreError::Case;
using State = NotesDeletionState;
using tessory::testing::readFixtureFile;
using tessory::testing::writeFixtureFile;

// The tests follow the two steps of a deletion: reserve writes a pending record named after the
// target and keeps the folder locked, then finish compares the reservation with that record,
// stores the final state and releases the lock. In between, the same store can still answer state,
// while its other operations and other stores are turned away. Qualifications take a separate
// path, with one file per account tied to a default folder and a platform. Identifiers are SHA-256
// hex of short seeds because the store accepts no other form, and each NotesFixture has its own
// temporary directory, so tests share no records.
std::string digest(std::string_view seed) { return platform::sha256Hex(seed); }

// Lies inside the accepted range. Tests change one field at a time to show that a qualification no
// longer holds.
const NotesDeletionPlatform kPlatform{"4.11", 15};

struct NotesFixture {
    // The last path component has to be exactly this name, or the store refuses to work. Building
    // the store does not create the folder; the first reservation does.
    NotesFixture() : folder(temporary / "NotesDeletion-v1"), store(folder) {}

    std::filesystem::path recordPath(const std::string& target) const { return folder / (target + ".json"); }

    // The order of these members matters: folder is built from temporary and store from folder.
    // Destruction runs in reverse, so the store goes before its directory.
    tessory::testing::TemporaryDirectory temporary{"notes-deletion"};
    std::filesystem::path folder;
    NotesDeletionStore store;
};

TEST(NotesDeletionStore, AReservedTargetIsBlockedForGood) {
    NotesFixture fixture;
    const auto target = digest("note");
    // An unknown target is std::nullopt and not an error, and asking about it leaves the disk
    // untouched.
    EXPECT_EQ(fixture.store.state(target), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(fixture.folder));

    const auto reservation = fixture.store.reserve(target, digest("folder"), digest("account"));
    EXPECT_EQ(reservation.target, target);
    EXPECT_EQ(fixture.store.state(target), State::pending); // read through the reservation
    // The target is a new one, so it is the open reservation that causes unavailable here, not an
    // earlier record, which would give blocked.
    EXPECT_ERROR_CASE(NotesDeletionStoreError,
                      fixture.store.reserve(digest("other"), digest("folder"), digest("account")), NotesDeletionStoreCode::unavailable);
    // Finishing as pending leaves the state as it was but still ends the reservation and frees the
    // lock.
    fixture.store.finish(reservation, State::pending);

    EXPECT_EQ(fixture.store.state(target), State::pending);
    // No reservation is open now, so the record on disk is what blocks the target. Pending and
    // retained block alike, as the second target shows.
    EXPECT_ERROR_CASE(NotesDeletionStoreError, fixture.store.reserve(target, digest("folder"), digest("account")),
                      NotesDeletionStoreCode::blocked);

    const auto second = fixture.store.reserve(digest("second"), digest("folder"), digest("account"));
    fixture.store.finish(second, State::retained);
    EXPECT_EQ(fixture.store.state(digest("second")), State::retained);
    EXPECT_ERROR_CASE(NotesDeletionStoreError,
                      fixture.store.reserve(digest("second"), digest("folder"), digest("account")), NotesDeletionStoreCode::blocked);

    // A new store instance (a restart) sees the same records.
    NotesDeletionStore restarted(fixture.folder);
    EXPECT_EQ(restarted.state(digest("second")), State::retained);

    struct stat status {};
    ASSERT_EQ(::stat(fixture.recordPath(target).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(fixture.folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    // The operation is a random UUID, so the text is checked in two parts around it. The second
    // argument of reserve is stored as origin and the third as account, and a pending state is
    // written as 1. Key order and the lack of spaces are fixed too.
    const std::string record = readFixtureFile(fixture.recordPath(target));
    EXPECT_TRUE(record.starts_with("{\"account\":\"" + digest("account") + "\",\"operation\":\"")) << record;
    EXPECT_NE(
        record.find("\"origin\":\"" + digest("folder") + "\",\"state\":1,\"target\":\"" + target + "\",\"version\":1}"),
        std::string::npos)
        << record;
}

TEST(NotesDeletionStore, FinishMustMatchTheReservationAndTheRecordOnDisk) {
    NotesFixture fixture;
    const auto reservation = fixture.store.reserve(digest("a"), digest("f"), digest("u"));
    // The target is right and only the operation id is wrong, so knowing the target is not enough
    // to finish a reservation.
    EXPECT_ERROR_CASE(NotesDeletionStoreError,
                      fixture.store.finish({platform::Uuid::random(), reservation.target}, State::retained),
                      NotesDeletionStoreCode::conflict);
    // The lease is still held: nothing else may be reserved, and the right
    // reservation still finishes.
    EXPECT_ERROR_CASE(NotesDeletionStoreError, fixture.store.reserve(digest("b"), digest("f"), digest("u")),
                      NotesDeletionStoreCode::unavailable);
    fixture.store.finish(reservation, State::retained);
    // A reservation can be finished once; repeating the call is a conflict even with the same
    // state.
    EXPECT_ERROR_CASE(NotesDeletionStoreError, fixture.store.finish(reservation, State::retained), NotesDeletionStoreCode::conflict);

    const auto changed = fixture.store.reserve(digest("c"), digest("f"), digest("u"));
    std::string record = readFixtureFile(fixture.recordPath(digest("c")));
    // Swaps the origin for another digest of equal length, so the record stays well formed and
    // keeps its operation and target. Finish must therefore compare the whole reserved record with
    // the disk, not just the two fields in the reservation.
    record.replace(record.find(digest("f")), 64, digest("g"));
    writeFixtureFile(fixture.recordPath(digest("c")), record);
    EXPECT_ERROR_CASE(NotesDeletionStoreError, fixture.store.finish(changed, State::retained), NotesDeletionStoreCode::conflict);
    // The lease is gone: another reservation may begin.
    fixture.store.finish(fixture.store.reserve(digest("d"), digest("f"), digest("u")), State::pending);
}

TEST(NotesDeletionStore, OnlyDigestTextAndValidPlatformsAreAccepted) {
    NotesFixture fixture;
    const auto good = digest("x");
    // In order: one character short, one too long, an uppercase first letter, a final letter
    // outside hex, and empty. The third and fourth have the right length, so a length check alone
    // would let them through.
    for (const std::string& bad :
         {std::string(63, 'a'), std::string(65, 'a'), "A" + good.substr(1), good.substr(0, 63) + "g", std::string()}) {
        SCOPED_TRACE(bad);
        // The bad text takes a different role in each call: target, origin, account and observed
        // folder. The other arguments are valid, so the bad one must be the cause.
        EXPECT_ERROR_CASE(NotesDeletionStoreError, fixture.store.state(bad), NotesDeletionStoreCode::unavailable);
        EXPECT_ERROR_CASE(NotesDeletionStoreError, fixture.store.reserve(good, bad, good), NotesDeletionStoreCode::unavailable);
        EXPECT_ERROR_CASE(NotesDeletionStoreError, fixture.store.qualified(bad, good, kPlatform), NotesDeletionStoreCode::unavailable);
        EXPECT_ERROR_CASE(NotesDeletionStoreError, fixture.store.qualify(good, good, kPlatform, good, bad),
                          NotesDeletionStoreCode::unavailable);
    }
    // Arguments are checked before the folder is created.
    EXPECT_FALSE(std::filesystem::exists(fixture.folder));

    struct Case {
        NotesDeletionPlatform platform;
        bool valid;
    };
    // The version needs 1 to 128 characters, and a letter makes it invalid. The major number runs
    // from 15 to 99 inclusive, so 14 and 100 fall just outside. Rows with a bad version use 20,
    // and rows with a bad major number use "4", so each has one fault.
    const Case cases[] = {
        {{"4.11.1", 15}, true},
        {{"1", 99}, true},
        {{"", 20}, false},
        {{"4a", 20}, false},
        {{std::string(128, '9'), 20}, true},
        {{std::string(129, '9'), 20}, false},
        {{"4", 14}, false},
        {{"4", 100}, false},
    };
    for (const auto& [platform, valid] : cases) {
        EXPECT_EQ(platform.valid(), valid) << platform.notesVersion << " " << platform.osMajor;
        // An invalid platform is an error, not a plain "not qualified", so callers cannot mistake
        // one for the other.
        if (!valid)
            EXPECT_ERROR_CASE(NotesDeletionStoreError, fixture.store.qualified(good, good, platform),
                              NotesDeletionStoreCode::unavailable);
    }
}

TEST(NotesDeletionStore, QualificationsHoldForExactlyTheirValues) {
    NotesFixture fixture;
    const auto account = digest("account");
    const auto defaultFolder = digest("default");
    // Without a qualification file the answer is false, even though the folder does not exist yet.
    EXPECT_FALSE(fixture.store.qualified(account, defaultFolder, kPlatform));

    // The observed target needs a finished record first, so that its bytes can be compared after
    // qualify.
    const auto existing = fixture.store.reserve(digest("seen"), digest("origin"), account);
    fixture.store.finish(existing, State::retained);
    const std::string before = readFixtureFile(fixture.recordPath(digest("seen")));

    fixture.store.qualify(account, defaultFolder, kPlatform, digest("seen"), digest("observed-folder"));
    // Qualify names a different folder from the record's origin, yet the record stays byte for
    // byte the same: an existing retained state is not turned back into pending.
    EXPECT_EQ(readFixtureFile(fixture.recordPath(digest("seen"))), before);
    EXPECT_TRUE(fixture.store.qualified(account, defaultFolder, kPlatform));
    // Each of these four checks changes one value (version, major number, default folder,
    // account), and one difference is enough to lose the qualification.
    EXPECT_FALSE(fixture.store.qualified(account, defaultFolder, {"4.12", 15}));
    EXPECT_FALSE(fixture.store.qualified(account, defaultFolder, {"4.11", 16}));
    EXPECT_FALSE(fixture.store.qualified(account, digest("other"), kPlatform));
    EXPECT_FALSE(fixture.store.qualified(digest("other account"), defaultFolder, kPlatform));

    // An observed target without a record gets a pending one.
    fixture.store.qualify(account, defaultFolder, {"5", 16}, digest("new"), digest("observed-folder"));
    EXPECT_EQ(fixture.store.state(digest("new")), State::pending);
    EXPECT_TRUE(fixture.store.qualified(account, defaultFolder, {"5", 16}));
    // An account holds one qualification at a time, so qualifying for version 5 replaced the one
    // for 4.11.
    EXPECT_FALSE(fixture.store.qualified(account, defaultFolder, kPlatform));

    // Unlike state, neither qualification call works through an open reservation, even in the
    // store that holds it.
    const auto reservation = fixture.store.reserve(digest("held"), digest("f"), account);
    EXPECT_ERROR_CASE(NotesDeletionStoreError, fixture.store.qualified(account, defaultFolder, kPlatform),
                      NotesDeletionStoreCode::unavailable);
    EXPECT_ERROR_CASE(NotesDeletionStoreError,
                      fixture.store.qualify(account, defaultFolder, kPlatform, digest("x"), digest("y")),
                      NotesDeletionStoreCode::unavailable);
    fixture.store.finish(reservation, State::pending);

    // A qualification file that cannot be accepted raises an error instead of reading as false.
    writeFixtureFile(fixture.folder / ("qualified-" + account + ".json"), "{\"version\":2}");
    EXPECT_ERROR_CASE(NotesDeletionStoreError, fixture.store.qualified(account, defaultFolder, kPlatform),
                      NotesDeletionStoreCode::unavailable);
}

TEST(NotesDeletionStore, DamagedRecordsAreUnavailable) {
    // The contents come from a function because a well-formed record has to carry the target its
    // file is named after, which is known only inside the loop.
    struct Case {
        const char* name;
        std::function<std::string(const std::string& target)> contents;
    };
    // The first row is 1 + 1,022 + 2 = 1,025 bytes, counting the brace, the spaces, and the
    // closing brace with its newline.
    const Case cases[] = {
        {"1,025 bytes", [](const std::string&) { return "{" + std::string(1'022, ' ') + "}\n"; }},
        {"target of another file",
         [](const std::string&) {
             // Valid in every field, but it names another target than its file does, so a record
             // copied to a different name is not accepted.
             return "{\"account\":\"" + digest("u") + "\",\"operation\":\"" + platform::Uuid::random().uuidString() +
                 "\",\"origin\":\"" + digest("f") + "\",\"state\":1,\"target\":\"" + digest("other") +
                 "\",\"version\":1}";
         }},
        {"unknown state",
         [](const std::string& target) {
             // The target matches here, which leaves the state value 3 as the sole reason for
             // refusal.
             return "{\"account\":\"" + digest("u") + "\",\"operation\":\"" + platform::Uuid::random().uuidString() +
                 "\",\"origin\":\"" + digest("f") + "\",\"state\":3,\"target\":\"" + target + "\",\"version\":1}";
         }},
        {"not JSON", [](const std::string&) { return std::string("pending"); }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        NotesFixture fixture;
        // A complete first reservation creates the folder with the right mode, so the damaged file
        // can then be placed in it.
        fixture.store.finish(fixture.store.reserve(digest("seed"), digest("f"), digest("u")), State::pending);
        const auto target = digest("damaged");
        // The file also needs mode 0600, set next; otherwise its permissions could be refused
        // first, with a different error type.
        writeFixtureFile(fixture.recordPath(target), testCase.contents(target));
        ::chmod(fixture.recordPath(target).c_str(), 0600);
        EXPECT_ERROR_CASE(NotesDeletionStoreError, fixture.store.state(target), NotesDeletionStoreCode::unavailable);
        // A damaged record counts neither as missing nor as blocked: the target cannot be reserved
        // over it.
        EXPECT_ERROR_CASE(NotesDeletionStoreError, fixture.store.reserve(target, digest("f"), digest("u")),
                          NotesDeletionStoreCode::unavailable);
    }
    // A record readable by others is refused by the folder primitive.
    NotesFixture open;
    open.store.finish(open.store.reserve(digest("seed"), digest("f"), digest("u")), State::pending);
    ::chmod(open.recordPath(digest("seed")).c_str(), 0644);
    // This comes out as a PrivateDirectoryError, not a NotesDeletionStoreError, so callers of
    // state must handle both types.
    EXPECT_ERROR_CASE(platform::PrivateDirectoryError, open.store.state(digest("seed")),
                      platform::PrivateDirectoryError::Case::unsafePath);
}

TEST(NotesDeletionStore, AFullFolderRefusesNewRecordsAndReleasesTheLock) {
    NotesFixture fixture;
    fixture.store.finish(fixture.store.reserve(digest("first"), digest("f"), digest("u")), State::pending);
    // ".", "..", "lock" and the first record: 4 entries. Fill up to 4,092.
    for (int index = 0; index < 4'088; ++index) {
        // The fillers are empty and are not named like records, which shows that the limit counts
        // directory entries of any kind.
        const int file = ::open((fixture.folder / ("filler-" + std::to_string(index))).c_str(),
                                O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        // ASSERT stops the test at the first failure, since a missing filler would shift the count
        // and make the boundary check meaningless.
        ASSERT_GE(file, 0);
        ::close(file);
    }
    // At 4,092 entries a new record is still accepted, and it brings the folder to 4,093, where
    // the next one is refused.
    fixture.store.finish(fixture.store.reserve(digest("fits"), digest("f"), digest("u")), State::pending);
    // Now 4,093 entries: the next record is refused before anything is written.
    EXPECT_ERROR_CASE(NotesDeletionStoreError, fixture.store.reserve(digest("too many"), digest("f"), digest("u")),
                      NotesDeletionStoreCode::unavailable);
    EXPECT_FALSE(std::filesystem::exists(fixture.recordPath(digest("too many"))));
    EXPECT_EQ(fixture.store.state(digest("fits")), State::pending); // the lock was released
}

TEST(NotesDeletionStore, UnsafeFoldersAndAHeldLockAreRefused) {
    NotesFixture fixture;
    fixture.store.finish(fixture.store.reserve(digest("a"), digest("f"), digest("u")), State::pending);

    // A reservation in one store holds the lock against every other holder.
    const auto reservation = fixture.store.reserve(digest("b"), digest("f"), digest("u"));
    // This store has no reservation of its own to read through, so even state needs the lock and
    // fails with busy straight away.
    NotesDeletionStore other(fixture.folder);
    EXPECT_ERROR_CASE(platform::PrivateDirectoryError, other.state(digest("a")),
                      platform::PrivateDirectoryError::Case::busy);
    fixture.store.finish(reservation, State::pending);
    EXPECT_EQ(other.state(digest("a")), State::pending);

    ::chmod(fixture.folder.c_str(), 0750);
    // With a wrong folder mode the store reports its own unavailable error, whereas the linked
    // folder at the end gives a PrivateDirectoryError.
    EXPECT_ERROR_CASE(NotesDeletionStoreError, fixture.store.state(digest("a")), NotesDeletionStoreCode::unavailable);
    ::chmod(fixture.folder.c_str(), 0700);

    // A missing folder with the right name would give std::nullopt, so the error here comes from
    // the name.
    NotesDeletionStore misnamed(fixture.temporary / "NotesDeletion-v2");
    EXPECT_ERROR_CASE(NotesDeletionStoreError, misnamed.state(digest("a")), NotesDeletionStoreCode::unavailable);
    // The name is right but the path is relative, and the store does not resolve it against the
    // working directory.
    NotesDeletionStore relative(std::filesystem::path("NotesDeletion-v1"));
    EXPECT_ERROR_CASE(NotesDeletionStoreError, relative.state(digest("a")), NotesDeletionStoreCode::unavailable);

    tessory::testing::TemporaryDirectory elsewhere("notes-link");
    // The link has the required name and leads to a real folder whose mode is 0700 again, so only
    // the link can be the reason for unsafePath.
    std::filesystem::create_directory_symlink(fixture.folder, elsewhere / "NotesDeletion-v1");
    NotesDeletionStore linked(elsewhere / "NotesDeletion-v1");
    EXPECT_ERROR_CASE(platform::PrivateDirectoryError, linked.state(digest("a")),
                      platform::PrivateDirectoryError::Case::unsafePath);
}

} // namespace
} // namespace tessory::storage
