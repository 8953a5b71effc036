// The quick note: saves only against the state that was read, survives a
// crash at any step of a save, and refuses unsafe folders and files.

#include "TestSupport/ErrorOf.hpp"
#include "TessoryPlatform/files/PrivateDirectory.hpp"
#include "TessoryAppStorageRuntime/protected/QuickNoteStore.hpp"
#include "TessoryPlatform/json/JsonReadError.hpp"
#include "TestSupport/CrashHarness.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>

namespace tessory::storage {
namespace {

using Code = QuickNoteStoreError::Case;
using Receipt = QuickNoteStore::Receipt;
using QuickNoteState = QuickNoteStore::State;
using tessory::testing::readFixtureFile;
using tessory::testing::writeFixtureFile;

// Drives a quick-note store against a real temporary folder and checks the results through file
// modes, raw file contents and a second store on the same path. A save passes both the new state
// and the state the caller last read, and it goes ahead only if the stored draft still equals the
// latter. Because of that, the tests chain their saves, each naming the state left by the one
// before. The later tests change modes, contents, the lock or the moment of a crash, and expect a
// refusal or one complete draft.
struct QuickNoteFixture {
    std::filesystem::path notes() const { return root / "QuickNotes-v1"; }
    std::filesystem::path draft() const { return notes() / "draft.json"; }

    // Members are initialized in this order, and `root` and `store` build on the ones before them.
    // Moving `temporary` down would make `root` read an object that does not exist yet.
    tessory::testing::TemporaryDirectory temporary{"quick-note"};
    // Only a path at this point: its parent exists, but the folder itself is left for the first
    // save to create.
    std::filesystem::path root = temporary / "tessory.mac.stable";
    QuickNoteStore store{root};
};

// Uses lstat so that a symbolic link is reported as itself, not as its target. The mask drops the
// file type and keeps the permission, setuid, setgid and sticky bits. If the call fails, the test
// is marked failed and 0 is returned.
mode_t modeOf(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
}

// Reading must leave no trace: a missing root and an existing but empty notes folder both give the
// empty state.
TEST(QuickNoteStore, LoadsTheEmptyStateWithoutCreatingAnything) {
    QuickNoteFixture fixture;
    EXPECT_EQ(fixture.store.load(), QuickNoteState{});
    EXPECT_FALSE(std::filesystem::exists(fixture.root));
    // create_directories applies the process umask, which commonly leaves 0755. The store refuses
    // a notes folder open to others, so the mode is set to 0700 before loading.
    std::filesystem::create_directories(fixture.notes());
    ::chmod(fixture.notes().c_str(), 0700);
    EXPECT_EQ(fixture.store.load(), QuickNoteState{});
    EXPECT_FALSE(std::filesystem::exists(fixture.draft()));
}

TEST(QuickNoteStore, TheFirstSaveCreatesAPrivateFolderExcludedFromBackups) {
    QuickNoteFixture fixture;
    // The receipts are listed out of order on purpose; the stored JSON has them sorted by key,
    // "save-0" before "save-1".
    const QuickNoteState draft{"buy milk", {{"save-1", Receipt::pending}, {"save-0", Receipt::confirmed}}};
    fixture.store.save(draft, QuickNoteState{});
    EXPECT_EQ(modeOf(fixture.notes()), 0700u);
    EXPECT_EQ(modeOf(fixture.draft()), 0600u);
    char value[16] = {};
    // getxattr returns -1 on failure and does not terminate the value with a NUL. The length is
    // therefore checked before the string is built, and a missing attribute gives "" and a plain
    // test failure.
    const ssize_t length = ::getxattr(fixture.notes().c_str(), "user.xdg.robots.backup", value, sizeof value);
    EXPECT_EQ(std::string(value, length > 0 ? static_cast<std::size_t>(length) : 0), "false");
    EXPECT_EQ(readFixtureFile(fixture.draft()),
              R"({"receipts":{"save-0":"confirmed","save-1":"pending"},"text":"buy milk"})");
    // A new store object has to read the draft from disk, so nothing remembered by the first one
    // can make this pass.
    EXPECT_EQ(QuickNoteStore(fixture.root).load(), draft);
}

TEST(QuickNoteStore, SavesOnlyAgainstTheStateThatWasRead) {
    QuickNoteFixture fixture;
    const QuickNoteState first{"first", {}};
    const QuickNoteState second{"second", {{"k", Receipt::pending}}};
    fixture.store.save(first, QuickNoteState{});
    const std::string stored = readFixtureFile(fixture.draft());

    // The stored state is now `first`, so a save that still expects the empty state is refused
    // instead of overwriting it.
    EXPECT_ERROR_CASE(QuickNoteStoreError, fixture.store.save(second, QuickNoteState{}), Code::fileWriteUnknown);
    // Even a save of exactly the stored state is refused against a stale expectation.
    EXPECT_ERROR_CASE(QuickNoteStoreError, fixture.store.save(first, second), Code::fileWriteUnknown);
    EXPECT_EQ(readFixtureFile(fixture.draft()), stored);

    // Saving the stored state again writes nothing.
    struct stat before {};
    ASSERT_EQ(::stat(fixture.draft().c_str(), &before), 0);
    fixture.store.save(first, first);
    struct stat after {};
    ASSERT_EQ(::stat(fixture.draft().c_str(), &after), 0);
    // An unchanged inode shows that the file was not replaced by a newly written one.
    EXPECT_EQ(before.st_ino, after.st_ino);

    fixture.store.save(second, first);
    EXPECT_EQ(fixture.store.load(), second);

    // Texts compare as canonically equivalent: a decomposed spelling of the
    // stored text is the stored text.
    const QuickNoteState composed{"caf\xC3\xA9", {}};
    fixture.store.save(composed, second);
    // The stored text ends in the single character C3 A9, while the expected one spells it as "e"
    // plus the combining accent CC 81. A byte comparison would see 5 bytes against 6 and refuse
    // this save.
    fixture.store.save(QuickNoteState{"done", {}}, QuickNoteState{"cafe\xCC\x81", {}});
    EXPECT_EQ(fixture.store.load().text, "done");
}

TEST(QuickNoteStore, SizeLimits) {
    QuickNoteFixture fixture;
    // The JSON around an empty text takes 25 bytes, and each 'a' adds exactly one, so a text of
    // the maximum minus 25 fills the state limit to the byte.
    const std::string frame = R"({"receipts":{},"text":""})";
    QuickNoteState largest{std::string(QuickNoteStore::kMaximumStateBytes - frame.size(), 'a'), {}};
    EXPECT_EQ(QuickNoteStore::encode(largest).size(), QuickNoteStore::kMaximumStateBytes);
    // fitsStorage applies the stricter limit on the text, whereas save accepts this state because
    // the encoded whole is within its own limit.
    EXPECT_FALSE(largest.fitsStorage()); // the text alone is over 256 KiB
    fixture.store.save(largest, QuickNoteState{});
    EXPECT_EQ(fixture.store.load(), largest);

    QuickNoteState tooLarge{largest.text + "a", {}};
    // One byte more is refused, and the load that follows shows that the earlier draft is still in
    // place.
    EXPECT_ERROR_CASE(QuickNoteStoreError, fixture.store.save(tooLarge, largest), Code::fileWriteOutOfSpace);
    EXPECT_EQ(fixture.store.load(), largest);

    EXPECT_TRUE((QuickNoteState{std::string(QuickNoteStore::kMaximumTextBytes, 'b'), {}}.fitsStorage()));
    EXPECT_FALSE((QuickNoteState{std::string(QuickNoteStore::kMaximumTextBytes + 1, 'b'), {}}.fitsStorage()));
    // 0xFF can never occur in UTF-8, so this one-byte text is rejected for its encoding, not its
    // size.
    EXPECT_FALSE((QuickNoteState{"\xFF", {}}.fitsStorage()));
}

TEST(QuickNoteStore, RefusesUnsafeFoldersFilesAndDamagedDrafts) {
    QuickNoteFixture fixture;
    fixture.store.save(QuickNoteState{"x", {}}, QuickNoteState{});

    ::chmod(fixture.notes().c_str(), 0750);
    // Group access on the folder blocks loading and saving alike. The same access on the draft
    // file is reported by the directory layer, with a different error type.
    EXPECT_ERROR_CASE(QuickNoteStoreError, fixture.store.load(), Code::fileReadNoPermission);
    EXPECT_ERROR_CASE(QuickNoteStoreError, fixture.store.save(QuickNoteState{"y", {}}, QuickNoteState{"x", {}}),
                      Code::fileReadNoPermission);
    ::chmod(fixture.notes().c_str(), 0700);

    ::chmod(fixture.draft().c_str(), 0640);
    EXPECT_ERROR_CASE(platform::PrivateDirectoryError, fixture.store.load(),
                      platform::PrivateDirectoryError::Case::unsafePath);
    ::chmod(fixture.draft().c_str(), 0600);

    writeFixtureFile(fixture.draft(), R"({"receipts":{"k":"sent"},"text":"x"})");
    EXPECT_THROW(fixture.store.load(), platform::JsonReadError);
    // A save has to read the stored draft to compare it with the expected state, so a damaged
    // draft stops it with the same read error.
    EXPECT_THROW(fixture.store.save(QuickNoteState{"y", {}}, QuickNoteState{"x", {}}), platform::JsonReadError);
    writeFixtureFile(fixture.draft(), R"({"text":"x"})");
    EXPECT_THROW(fixture.store.load(), platform::JsonReadError);

    // The first save creates the root, as the other tests rely on, but here the root's own parent
    // is missing. That is refused, and no part of the path may be created.
    QuickNoteStore orphan(fixture.temporary / "missing" / "tessory.mac.stable");
    EXPECT_ERROR_CASE(platform::PrivateDirectoryError, orphan.load(),
                      platform::PrivateDirectoryError::Case::unsafePath);
    EXPECT_ERROR_CASE(platform::PrivateDirectoryError, orphan.save(QuickNoteState{"y", {}}, QuickNoteState{}),
                      platform::PrivateDirectoryError::Case::unsafePath);
    EXPECT_FALSE(std::filesystem::exists(fixture.temporary / "missing"));
}

TEST(QuickNoteStore, ALockHeldElsewhereFailsAtOnce) {
    QuickNoteFixture fixture;
    fixture.store.save(QuickNoteState{"x", {}}, QuickNoteState{});
    const platform::PrivateDirectory folder(fixture.notes(), false);
    // The lock is held as long as this object lives, so it must stay in scope for both checks.
    // Loading takes the lock too, and neither call waits for it: both report busy.
    const auto held = folder.lock();
    EXPECT_ERROR_CASE(platform::PrivateDirectoryError, fixture.store.load(),
                      platform::PrivateDirectoryError::Case::busy);
    EXPECT_ERROR_CASE(platform::PrivateDirectoryError, fixture.store.save(QuickNoteState{"y", {}}, QuickNoteState{"x", {}}),
                      platform::PrivateDirectoryError::Case::busy);
}

// Repeats one save, killing the process at a different step each time, and then looks at what is
// left on disk.
TEST(QuickNoteStore, ASaveKilledAtAnyStepLeavesTheOldOrTheNewDraft) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    QuickNoteFixture fixture;
    // Text and receipt both differ between the two states, so a mixture of old and new would equal
    // neither and fail the check.
    const QuickNoteState old{"old draft", {{"a", Receipt::pending}}};
    const QuickNoteState next{"new draft", {{"a", Receipt::confirmed}}};
    tessory::testing::crashAtEveryFaultPoint(tessory::testing::CrashSweep{
        .prepare =
            [&] {
                // Each round starts from nothing, because the save that follows expects the empty
                // state and would be refused if a draft from the previous round remained.
                std::filesystem::remove_all(fixture.root);
                fixture.store.save(old, QuickNoteState{});
            },
        .scenario = [&] { fixture.store.save(next, old); },
        .verify =
            [&](const tessory::testing::CrashOutcome& outcome) {
                SCOPED_TRACE(outcome.crashPoint);
                const QuickNoteState loaded = fixture.store.load();
                // Either draft is right, depending on whether the crash came before or after the
                // new one took effect. A torn file would make the load throw or give a third
                // state.
                EXPECT_TRUE(loaded == old || loaded == next);
                // The next save works against what is stored: the lock did not outlive the process.
                fixture.store.save(QuickNoteState{"after", {}}, loaded);
            },
        .options = {},
    });
}

} // namespace
} // namespace tessory::storage
