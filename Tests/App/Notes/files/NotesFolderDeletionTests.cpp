// Deletion records and the soft delete of the notes folder: what a record
// makes read-only, that nothing is deleted without a qualification on record,
// and that a deletion in doubt leaves its record pending for good.

#include "../support/NotesFolderFixture.hpp"

#include "Notes/provider/NotesProtectionDigest.hpp"
#include "TestSupport/CrashHarness.hpp"

#include <gtest/gtest.h>

namespace tessory::notes::testing {
namespace {

using Code = WorkspaceNotesError::Case;
using storage::NotesDeletionState;

// The fixture and qualify() have to use the same value, because the store is asked about a
// qualification for an account, a folder and a platform together.
const storage::NotesDeletionPlatform kPlatform{"1.0", 15};

// Writes the qualification for the fixture's folder, as nothing in the
// application does.
void qualify(NotesFolderFixture& fixture) {
    // The digests must be made from the same prefixes and path the provider uses for its own
    // folder. With any other text the provider would not find the qualification and the notes
    // would stay deletionUnqualified.
    const std::string folder = fixture.folder.string();
    fixture.deletionStore->qualify(deletionDigest(kAccountDomain, "account:" + folder),
                                   deletionDigest(kFolderDomain, "folder:" + folder), kPlatform,
                                   deletionDigest(kTargetDomain, "observed"), deletionDigest(kFolderDomain, "folder:" + folder));
}

TEST(NotesFolderDeletionTest, WithoutQualificationNotesStayEditableButAreNotDeleted) {
    struct Case {
        const char* name;
        std::optional<storage::NotesDeletionPlatform> platform;
    };
    // Either gap alone is enough: the first case gives the provider no platform, the second gives
    // one but never calls qualify().
    for (const Case& c : {Case{"no platform", std::nullopt}, Case{"platform, no qualification", kPlatform}}) {
        NotesFolderFixture fixture(true, c.platform);
        fixture.writeNote("n", "text");
        const WorkspaceNote note = fixture.provider->read("n", {});
        EXPECT_TRUE(note.editable) << c.name;
        EXPECT_FALSE(note.deletable) << c.name;
        EXPECT_EQ(note.mutationProtection, WorkspaceNoteMutationProtection::deletionUnqualified) << c.name;
        WorkspaceNote asked = note;
        // Forces the flag on a copy to show that the provider checks the qualification itself and
        // does not rely on what the caller's note claims.
        asked.deletable = true;
        EXPECT_EQ(notesErrorOf([&] { fixture.provider->deleteNote(asked, {}); }), Code::deletionLocationUnverified)
            << c.name;
        // The refusal comes before a record is reserved. A record left here would make the note
        // read-only, and the save below would fail.
        EXPECT_EQ(fixture.deletionStore->state(deletionDigest(kTargetDomain, "n")), std::nullopt) << c.name;
        EXPECT_EQ(fixture.fileText("n"), "text") << c.name;
        EXPECT_EQ(fixture.provider->save(note, "edited", {}).plaintext, "edited") << c.name;
    }
}

// The application's own folder records its qualification on its first
// operation, so its notes are deleted into ".Recently Deleted"; the record
// of the qualification's observed note holds no note. Without a platform,
// or with a store that cannot write, the folder is not qualified and its
// notes stay undeletable.
TEST(NotesFolderDeletionTest, TheOwnFolderIsQualifiedOnItsFirstOperation) {
    struct Case {
        const char* name;
        std::optional<storage::NotesDeletionPlatform> platform;
        bool storeWritable;
        bool deletes;
    } const cases[] = {
        {"the own folder", NotesFolderProvider::ownFolderPlatform(), true, true},
        {"no platform", std::nullopt, true, false},
        {"a store that cannot write", NotesFolderProvider::ownFolderPlatform(), false, false},
    };
    for (const Case& c : cases) {
        NotesFolderFixture fixture(true, c.platform);
        fixture.qualifiesOwnFolder = true;
        // The fixture built its provider before the flag was set, so a new one is made over the
        // same store.
        fixture.provider = fixture.makeProvider(fixture.deletionStore);
        fixture.writeNote("n", "text");
        if (!c.storeWritable) {
            // A file where the store's folder belongs: nothing can be recorded.
            tessory::testing::writeFixtureFile(fixture.temporary / "NotesDeletion-v1", "");
        }
        // This read is the first operation and so the one that records the qualification; the note
        // it returns already shows the outcome.
        const WorkspaceNote note = fixture.provider->read("n", {});
        EXPECT_EQ(note.deletable, c.deletes) << c.name;
        if (!c.deletes) {
            WorkspaceNote asked = note;
            asked.deletable = true;
            // Which error comes back is left open, since the two refused cases fail for different
            // reasons. What counts is that the call fails and the file stays.
            EXPECT_NE(notesErrorOf([&] { fixture.provider->deleteNote(asked, {}); }), std::nullopt) << c.name;
            EXPECT_EQ(fixture.fileText("n"), "text") << c.name;
            continue;
        }
        EXPECT_EQ(note.mutationProtection, WorkspaceNoteMutationProtection::none) << c.name;
        EXPECT_EQ(fixture.deletionStore->state(deletionDigest(kTargetDomain, NotesFolderProvider::kQualificationTarget)),
                  NotesDeletionState::pending)
            << c.name;
        // The file keeps its name and text and only changes folder, while its record ends as
        // retained.
        fixture.provider->deleteNote(note, {});
        EXPECT_FALSE(std::filesystem::exists(fixture.notePath("n"))) << c.name;
        EXPECT_EQ(tessory::testing::readFixtureFile(fixture.folder / ".Recently Deleted" / "n.txt"), "text") << c.name;
        EXPECT_EQ(fixture.deletionStore->state(deletionDigest(kTargetDomain, "n")), NotesDeletionState::retained)
            << c.name;
        // A provider made later (the next start) finds the qualification on record.
        fixture.writeNote("m", "more");
        // Uses a second note because "n" now has a retained record and would read as protected
        // however the folder is qualified.
        EXPECT_TRUE(fixture.makeProvider(fixture.deletionStore)->read("m", {}).deletable) << c.name;
    }
}

TEST(NotesFolderDeletionTest, WithoutStoreNothingIsDeleted) {
    NotesFolderFixture fixture;
    fixture.writeNote("n", "text");
    const WorkspaceNote note = fixture.provider->read("n", {});
    // With no store there is nowhere to record a deletion, so it is refused. The code differs from
    // deletionLocationUnverified, which is given when a store is there but the qualification is
    // not.
    EXPECT_EQ(notesErrorOf([&] { fixture.provider->deleteNote(note, {}); }), Code::deletionStorageUnavailable);
    EXPECT_EQ(fixture.fileText("n"), "text");
}

TEST(NotesFolderDeletionTest, QualifiedDeletionMovesTheNoteAndRetainsItsRecord) {
    NotesFolderFixture fixture(true, kPlatform);
    qualify(fixture);
    // The number is the note's age, and lists run newest first. The rewritten "n" below is
    // therefore row 0, ahead of "other" with its age of 20.
    fixture.writeNote("n", "text", 10);
    fixture.writeNote("other", "keep", 20);
    const WorkspaceNote note = fixture.provider->read("n", {});
    ASSERT_TRUE(note.deletable);
    EXPECT_EQ(note.mutationProtection, WorkspaceNoteMutationProtection::none);

    fixture.provider->deleteNote(note, {});
    EXPECT_FALSE(std::filesystem::exists(fixture.notePath("n")));
    EXPECT_EQ(tessory::testing::readFixtureFile(fixture.folder / ".Recently Deleted" / "n.txt"), "text");
    EXPECT_EQ(fixture.deletionStore->state(deletionDigest(kTargetDomain, "n")), NotesDeletionState::retained);
    const auto page = fixture.provider->list(0, 25, {});
    ASSERT_EQ(page.rows.size(), 1u);
    EXPECT_EQ(page.rows[0].id, "other");

    // A note of the same name written again later is held read-only by the record.
    fixture.writeNote("n", "again");
    const WorkspaceNote returned = fixture.provider->read("n", {});
    EXPECT_FALSE(returned.editable);
    EXPECT_EQ(returned.mutationProtection, WorkspaceNoteMutationProtection::retainedDeletion);
    EXPECT_EQ(fixture.provider->list(0, 25, {}).rows[0].state, WorkspaceNoteSummaryState::retainedDeletion);
    // The note passed in was read before the deletion and still says it is editable. The record
    // decides, and it is reported as deletionBlocked rather than as a change made elsewhere.
    EXPECT_EQ(notesErrorOf([&] { fixture.provider->save(note, "x", {}); }), Code::deletionBlocked);
}

// The first point is reached once the record is reserved and the file still in place, the second
// once the file has moved but the record is not finished. In both the caller learns only that the
// result is unknown.
TEST(NotesFolderDeletionTest, DeletionInDoubtLeavesThePendingRecordForGood) {
    struct Case {
        const char* point;
        bool moved;
    };
    for (const Case& c : {Case{"notesFolder.delete.reserved", false}, Case{"notesFolder.delete.moved", true}}) {
        NotesFolderFixture fixture(true, kPlatform);
        qualify(fixture);
        fixture.writeNote("n", "text");
        const WorkspaceNote note = fixture.provider->read("n", {});
        {
            tessory::testing::FailAtFaultPoint failure(tessory::testing::CrashPoint::named(c.point));
            // Limited to this block so that the second delete below runs without a fault. It is
            // refused because of the pending record alone, so a retry cannot repeat a deletion
            // whose outcome is unknown.
            platform::ScopedFaultHandler scoped(failure);
            EXPECT_EQ(notesErrorOf([&] { fixture.provider->deleteNote(note, {}); }), Code::unknownWriteResult) << c.point;
            EXPECT_TRUE(failure.fired()) << c.point;
        }
        EXPECT_EQ(fixture.deletionStore->state(deletionDigest(kTargetDomain, "n")), NotesDeletionState::pending) << c.point;
        EXPECT_EQ(std::filesystem::exists(fixture.notePath("n")), !c.moved) << c.point;
        EXPECT_EQ(notesErrorOf([&] { fixture.provider->deleteNote(note, {}); }), Code::deletionBlocked) << c.point;
        // Only when the file was not moved is there still a note to read and list. Its text is
        // intact, but the pending record makes it read-only.
        if (!c.moved) {
            const WorkspaceNote after = fixture.provider->read("n", {});
            EXPECT_EQ(after.mutationProtection, WorkspaceNoteMutationProtection::pendingDeletion) << c.point;
            EXPECT_FALSE(after.editable) << c.point;
            EXPECT_EQ(fixture.provider->list(0, 25, {}).rows[0].state, WorkspaceNoteSummaryState::pendingDeletion);
        }
    }
}

TEST(NotesFolderDeletionTest, NoteChangedBeforeTheDeletionIsKeptWithoutRecord) {
    NotesFolderFixture fixture(true, kPlatform);
    qualify(fixture);
    // The age keeps this version's time apart from that of the rewrite below, so the two cannot
    // share a stamp.
    fixture.writeNote("n", "text", 30);
    const WorkspaceNote note = fixture.provider->read("n", {});
    fixture.writeNote("n", "edited elsewhere");
    EXPECT_EQ(notesErrorOf([&] { fixture.provider->deleteNote(note, {}); }), Code::changedElsewhere);
    // The change is found before anything is reserved. A record made first would have blocked the
    // other program's version of the note as well.
    EXPECT_EQ(fixture.deletionStore->state(deletionDigest(kTargetDomain, "n")), std::nullopt);
    EXPECT_EQ(fixture.fileText("n"), "edited elsewhere");
}

TEST(NotesFolderDeletionTest, UnreadableStoreMakesNotesReadOnly) {
    NotesFolderFixture fixture(true, kPlatform);
    fixture.writeNote("n", "text");
    // A record file that is not a record.
    std::filesystem::create_directory(fixture.temporary / "NotesDeletion-v1");
    // Owner-only access, so that the broken record is meant to be the only thing the store can
    // object to.
    std::filesystem::permissions(fixture.temporary / "NotesDeletion-v1", std::filesystem::perms::owner_all);
    // The record of a note is named after the digest of its identifier, so this is the very file
    // looked up for "n". A lone brace is not complete JSON.
    tessory::testing::writeFixtureFile(fixture.temporary / "NotesDeletion-v1" / (deletionDigest(kTargetDomain, "n") + ".json"),
                                       "{");
    const WorkspaceNote note = fixture.provider->read("n", {});
    EXPECT_FALSE(note.editable);
    // A record that cannot be read might stand for a pending or retained deletion, so it is not
    // treated as absent. This folder is not qualified either, yet the storage failure is what gets
    // reported, and unlike a missing qualification it also takes away editing.
    EXPECT_EQ(note.mutationProtection, WorkspaceNoteMutationProtection::unavailableStorage);
    EXPECT_EQ(fixture.provider->list(0, 25, {}).rows[0].state, WorkspaceNoteSummaryState::protectionUnavailable);
}

} // namespace
} // namespace tessory::notes::testing
