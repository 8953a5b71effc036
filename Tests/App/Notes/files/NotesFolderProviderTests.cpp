// The notes folder backend: reading, listing, saving and creating note files,
// its limits and read-back, and what it does when another program changes the
// folder under it.

#include "../support/NotesFolderFixture.hpp"

#include "Notes/provider/NotesProtectionDigest.hpp"
#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TestSupport/CrashHarness.hpp"

#include <gtest/gtest.h>

#include <stop_token>
#include <sys/stat.h>

namespace tessory::notes::testing {
namespace {

using Code = WorkspaceNotesError::Case;

// The title is the first line, and the html escapes the ampersand and turns the line break into a
// br element, while the file holds the plain text alone. Reading the note back must equal what
// create() returned, stamp included, so that a created note can be saved without another read.
TEST(NotesFolderProviderTest, CreatedNoteReadsBackAndIsListed) {
    NotesFolderFixture fixture;
    const WorkspaceNote created = fixture.provider->create("Groceries\nmilk & eggs", {});
    EXPECT_EQ(created.title, "Groceries");
    EXPECT_EQ(created.plaintext, "Groceries\nmilk & eggs");
    EXPECT_EQ(created.html, "<div>Groceries<br>milk &amp; eggs</div>");
    EXPECT_TRUE(created.editable);
    EXPECT_EQ(created.contentState, WorkspaceNoteContentState::complete);
    EXPECT_EQ(fixture.fileText(created.id), "Groceries\nmilk & eggs");
    EXPECT_EQ(std::filesystem::status(fixture.folder).permissions(), std::filesystem::perms::owner_all)
        << "the folder is made owner-only on first use";

    const WorkspaceNotesPage page = fixture.provider->list(0, 25, {});
    ASSERT_EQ(page.rows.size(), 1u);
    EXPECT_EQ(page.rows[0].id, created.id);
    EXPECT_EQ(page.rows[0].title, "Groceries");
    EXPECT_EQ(page.rows[0].state, WorkspaceNoteSummaryState::available);
    EXPECT_EQ(fixture.provider->read(created.id, {}), created);
}

TEST(NotesFolderProviderTest, CarriageReturnLineFeedStaysOneLineBreak) {
    NotesFolderFixture fixture;
    const WorkspaceNote created = fixture.provider->create("one\r\ntwo\r\n", {});
    EXPECT_EQ(created.plaintext, "one\ntwo\n");
    EXPECT_EQ(created.html, "<div>one<br>two<br></div>");
    // The line breaks are converted before writing, so the file never holds the CR LF that was
    // passed in.
    EXPECT_EQ(fixture.fileText(created.id), "one\ntwo\n");

    // A file another program wrote with CR LF reads with single line breaks
    // and saves without a doubled one.
    fixture.writeNote("windows", "a\r\nb");
    const WorkspaceNote shown = fixture.provider->read("windows", {});
    EXPECT_EQ(shown.plaintext, "a\nb");
    EXPECT_EQ(shown.html, "<div>a<br>b</div>");
    // The text passed in mixes both styles: "a\nb" from the read and "\r\nc" added here. The save
    // is accepted although the shown text differs from the bytes on disk, because a change is told
    // by the stamp.
    const WorkspaceNote saved = fixture.provider->save(shown, shown.plaintext + "\r\nc", {});
    EXPECT_EQ(saved.plaintext, "a\nb\nc");
    EXPECT_EQ(fixture.fileText("windows"), "a\nb\nc");
}

TEST(NotesFolderProviderTest, NotesAtTheCharacterLimits) {
    NotesFolderFixture fixture;
    // In the html form seen above, 65,525 letters plus the 11 characters of the opening and
    // closing div come to exactly 65,536.
    const std::string longest(65'525, 'a');
    fixture.writeNote("longest", longest);
    fixture.writeNote("limit", std::string(65'536, 'b'));
    fixture.writeNote("beyond", std::string(65'537, 'c'));

    const WorkspaceNote fits = fixture.provider->read("longest", {});
    EXPECT_EQ(fits.contentState, WorkspaceNoteContentState::complete);
    EXPECT_TRUE(fits.editable);
    EXPECT_EQ(fits.plaintext, longest);
    // An oversized note comes back with neither text nor html, so saving it could replace the
    // whole file with very little. The refusal follows from the state of the note, since "x"
    // itself would fit.
    for (const char* id : {"limit", "beyond"}) {
        const WorkspaceNote large = fixture.provider->read(id, {});
        EXPECT_EQ(large.contentState, WorkspaceNoteContentState::oversized) << id;
        EXPECT_FALSE(large.editable) << id;
        EXPECT_TRUE(large.plaintext.empty() && large.html.empty()) << id;
        EXPECT_EQ(notesErrorOf([&] { fixture.provider->save(large, "x", {}); }), Code::unsupportedContent) << id;
    }

    // 65,536 characters are too many to write; the file stays as it was.
    EXPECT_EQ(notesErrorOf([&] { fixture.provider->save(fits, std::string(65'536, 'a'), {}); }), Code::contentTooLarge);
    EXPECT_EQ(fixture.fileText("longest"), longest);
    const auto before = fixture.provider->list(0, 50, {}).rows.size();
    EXPECT_EQ(notesErrorOf([&] { fixture.provider->create(std::string(65'536, 'z'), {}); }), Code::contentTooLarge);
    EXPECT_EQ(fixture.provider->list(0, 50, {}).rows.size(), before) << "nothing was created";
    // Uses the same shown note as the refused save above. It is accepted because the refusal left
    // the file and its stamp as they were.
    const WorkspaceNote saved = fixture.provider->save(fits, std::string(65'525, 'd'), {});
    EXPECT_EQ(saved.plaintext, std::string(65'525, 'd'));
}

TEST(NotesFolderProviderTest, NoteChangedByAnotherProgramIsNeverOverwritten) {
    NotesFolderFixture fixture;
    // Each rewrite gets an age of its own, 60, 0 and then 30, so the modification times differ
    // without waiting.
    fixture.writeNote("shared-list", "first", 60);
    const WorkspaceNote shown = fixture.provider->read("shared-list", {});

    // Rewritten between the read and the save.
    fixture.writeNote("shared-list", "theirs", 0);
    EXPECT_EQ(notesErrorOf([&] { fixture.provider->save(shown, "mine", {}); }), Code::changedElsewhere);
    EXPECT_EQ(fixture.fileText("shared-list"), "theirs");

    // Rewritten with the same text: the stamp still tells it apart.
    const WorkspaceNote again = fixture.provider->read("shared-list", {});
    fixture.writeNote("shared-list", "theirs", 30);
    EXPECT_EQ(notesErrorOf([&] { fixture.provider->save(again, "mine", {}); }), Code::changedElsewhere);

    // Removed between the read and the save.
    const WorkspaceNote gone = fixture.provider->read("shared-list", {});
    std::filesystem::remove(fixture.notePath("shared-list"));
    // A missing file counts as a change made elsewhere; the save must not bring back a note that
    // someone removed.
    EXPECT_EQ(notesErrorOf([&] { fixture.provider->save(gone, "mine", {}); }), Code::changedElsewhere);
    EXPECT_FALSE(std::filesystem::exists(fixture.notePath("shared-list")));
}

// Another program writes while the new file is being prepared, after the
// check passed: the rename is refused and their text stays.
class WriteDuringSave final : public platform::FaultHandler {
public:
    explicit WriteDuringSave(const NotesFolderFixture& fixture) : fixture_(fixture) {}
    void reached(std::string_view name) override {
        // Acts at the first flush only, after the new content is written to its temporary file and
        // before the rename. Without done_ a later flush would write the note again.
        if (name == "atomicWrite.flush" && !done_) {
            done_ = true;
            fixture_.writeNote("race", "theirs", 5);
        }
    }

private:
    // Borrowed, so the fixture has to outlive the handler; the test declares the fixture first.
    const NotesFolderFixture& fixture_;
    bool done_ = false;
};

TEST(NotesFolderProviderTest, WriteBetweenTheCheckAndTheRenameIsRefused) {
    NotesFolderFixture fixture;
    fixture.writeNote("race", "first", 60);
    const WorkspaceNote shown = fixture.provider->read("race", {});
    WriteDuringSave handler(fixture);
    // Declared last and so removed first, before the handler and the fixture it points to are
    // gone.
    platform::ScopedFaultHandler scoped(handler);
    EXPECT_EQ(notesErrorOf([&] { fixture.provider->save(shown, "mine", {}); }), Code::changedElsewhere);
    EXPECT_EQ(fixture.fileText("race"), "theirs");
    // A refused save has to clear away its own temporary file. The check relies on temporary names
    // starting with a dot; no fixture file here does.
    for (const auto& entry : std::filesystem::directory_iterator(fixture.folder)) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << "temporary file left behind";
    }
}

TEST(NotesFolderProviderTest, SavingTwiceFromOneShownVersionIsRefused) {
    NotesFolderFixture fixture;
    // An age of 60 keeps the stamp of v1 clear of the one the save produces moments later.
    fixture.writeNote("n", "v1", 60);
    const WorkspaceNote shown = fixture.provider->read("n", {});
    const WorkspaceNote saved = fixture.provider->save(shown, "v2", {});
    EXPECT_EQ(saved.plaintext, "v2");
    EXPECT_NE(saved.modifiedStamp, shown.modifiedStamp);
    EXPECT_EQ(notesErrorOf([&] { fixture.provider->save(shown, "v3", {}); }), Code::changedElsewhere);
    EXPECT_EQ(fixture.fileText("n"), "v2");
    // A save returns the note with its new stamp, so further edits have to start from that result.
    // The older note still carries the stamp of v1 and is refused even though the change was the
    // caller's own.
    EXPECT_EQ(fixture.provider->save(saved, "v3", {}).plaintext, "v3");
}

TEST(NotesFolderProviderTest, FilesOfOtherKindsAreReadOnlyLockedOrUnreadable) {
    NotesFolderFixture fixture;
    // Mode 0200 takes read access away from the owner too, which is what makes a note locked. The
    // ages 1 to 5 fix the order of the rows checked below.
    fixture.writeNote("locked", "secret", 1, 0200);
    fixture.writeNote("writable", "open", 2, 0666);
    // These two bytes are not valid UTF-8, so the file can be opened but not shown as text.
    fixture.writeNote("binary", std::string("\xFF\xFE", 2), 3);
    fixture.writeNote("plain", "fine", 4);
    fixture.writeNote("kept", "read only", 5, 0400);
    tessory::testing::writeFixtureFile(fixture.folder / "ignored.md", "not a note");
    tessory::testing::writeFixtureFile(fixture.folder / ".hidden.txt", "not a note");

    const WorkspaceNotesPage page = fixture.provider->list(0, 25, {});
    // All five txt files get a row, while the file with another extension and the hidden one are
    // passed over. Only the binary note counts as unreadable; a locked one has a state of its own.
    ASSERT_EQ(page.rows.size(), 5u);
    EXPECT_EQ(page.unreadableCount, 1);
    EXPECT_EQ(page.rows[0].id, "locked");
    EXPECT_EQ(page.rows[0].state, WorkspaceNoteSummaryState::locked);
    EXPECT_EQ(page.rows[1].id, "writable");
    EXPECT_EQ(page.rows[1].state, WorkspaceNoteSummaryState::available);
    EXPECT_EQ(page.rows[2].id, "binary");
    EXPECT_EQ(page.rows[2].state, WorkspaceNoteSummaryState::unavailable);
    EXPECT_FALSE(page.rows[2].modifiedAt);
    EXPECT_EQ(page.rows[3].id, "plain");

    const WorkspaceNote locked = fixture.provider->read("locked", {});
    EXPECT_EQ(locked.contentState, WorkspaceNoteContentState::locked);
    EXPECT_FALSE(locked.editable);
    EXPECT_TRUE(locked.plaintext.empty());
    const WorkspaceNote writable = fixture.provider->read("writable", {});
    EXPECT_EQ(writable.plaintext, "open");
    EXPECT_FALSE(writable.editable) << "others may write it";
    const WorkspaceNote kept = fixture.provider->read("kept", {});
    EXPECT_EQ(kept.plaintext, "read only");
    EXPECT_FALSE(kept.editable) << "its owner made it read-only";
    EXPECT_EQ(notesErrorOf([&] { fixture.provider->read("binary", {}); }), Code::unavailable);
    // A plain name without a file is reported as a change, since the note may have been there when
    // it was listed. A name that leads out of the folder, or an empty one, can never be a note and
    // is unavailable.
    EXPECT_EQ(notesErrorOf([&] { fixture.provider->read("missing", {}); }), Code::changedElsewhere);
    EXPECT_EQ(notesErrorOf([&] { fixture.provider->read("../escape", {}); }), Code::unavailable);
    EXPECT_EQ(notesErrorOf([&] { fixture.provider->read("", {}); }), Code::unavailable);
}

TEST(NotesFolderProviderTest, PagesAndTheirLimits) {
    NotesFolderFixture fixture;
    // The index doubles as the age, so n0 is the newest of the 52 notes and n51 the oldest.
    for (int index = 0; index < 52; ++index) fixture.writeNote("n" + std::to_string(index), "t", index);
    struct Case {
        std::int64_t offset;
        std::int64_t limit;
        std::size_t rows;
        std::int64_t nextOffset;
        bool hasMore;
    };
    // The limit is held between 1 and 50: 0 and -5 give one row, 200 gives fifty. From offset 50
    // the last two rows bring the next offset to 52. At or past the end the page is empty and the
    // offset comes back unchanged, as 60 does.
    const Case cases[] = {
        {0, 0, 1, 1, true}, {0, -5, 1, 1, true}, {0, 200, 50, 50, true}, {50, 25, 2, 52, false},
        {52, 25, 0, 52, false}, {60, 25, 0, 60, false},
    };
    for (const auto& c : cases) {
        const auto page = fixture.provider->list(c.offset, c.limit, {});
        EXPECT_EQ(page.rows.size(), c.rows) << c.offset << "/" << c.limit;
        EXPECT_EQ(page.nextOffset, c.nextOffset) << c.offset << "/" << c.limit;
        EXPECT_EQ(page.hasMore, c.hasMore) << c.offset << "/" << c.limit;
    }
    EXPECT_EQ(fixture.provider->list(0, 1, {}).rows[0].id, "n0") << "newest first";
    EXPECT_EQ(notesErrorOf([&] { fixture.provider->list(-1, 25, {}); }), Code::unavailable);
    // Adding a full page of 50 to this offset gives 2,147,483,648, one more than a signed 32-bit
    // number can hold. It is refused outright, whereas 60 merely lies past the end and gives an
    // empty page.
    EXPECT_EQ(notesErrorOf([&] { fixture.provider->list(2'147'483'598, 25, {}); }), Code::unavailable);
}

TEST(NotesFolderProviderTest, UnsafeFolderAndCancellation) {
    NotesFolderFixture fixture;
    fixture.writeNote("n", "t");
    std::stop_source stop;
    // The stop is requested before either call, so both have to notice it on their own rather than
    // be interrupted midway.
    stop.request_stop();
    EXPECT_EQ(notesErrorOf([&] { fixture.provider->list(0, 25, stop.get_token()); }), Code::cancelled);
    EXPECT_EQ(notesErrorOf([&] { fixture.provider->create("x", stop.get_token()); }), Code::cancelled);

    ::chmod(fixture.folder.c_str(), 0777);
    EXPECT_EQ(notesErrorOf([&] { fixture.provider->list(0, 25, {}); }), Code::unavailable)
        << "a folder others may write is refused";
}

// A deletion store that plays a change while the provider waits on it.
class InterferingStore final : public storage::NotesDeletionBlocking {
public:
    // Runs inside state(), which the provider calls in the middle of a read, so a change can be
    // timed exactly without threads. Left unset, it does nothing.
    std::function<void()> duringState;
    std::optional<storage::NotesDeletionState> state(std::string_view) override {
        if (duringState) duringState();
        // Reports no record, so a failing read cannot be put down to a deletion that protects the
        // note.
        return std::nullopt;
    }
    storage::NotesDeletionReservation reserve(std::string_view, std::string_view, std::string_view) override {
        throw storage::NotesDeletionStoreError(storage::NotesDeletionStoreError::Case::unavailable);
    }
    void finish(const storage::NotesDeletionReservation&, storage::NotesDeletionState) override {}
    // A missing qualification only makes notes undeletable; they can still be read, so this answer
    // does not cause the error the test expects.
    bool qualified(std::string_view, std::string_view, const storage::NotesDeletionPlatform&) override { return false; }
    void qualify(std::string_view, std::string_view, const storage::NotesDeletionPlatform&, std::string_view,
                 std::string_view) override {}
};

TEST(NotesFolderProviderTest, FolderReplacedOrDeadlinePassedDuringAnOperation) {
    struct Case {
        const char* name;
        std::function<void(NotesFolderFixture&)> interfere;
    };
    const Case cases[] = {
        {"folder replaced",
         [](NotesFolderFixture& fixture) {
             std::filesystem::rename(fixture.folder, fixture.temporary / "Moved");
             std::filesystem::create_directory(fixture.folder);
             // The new folder gets the same path and the same owner-only access as the old one.
             // What gives it away is that it is another folder, not that its permissions are
             // wrong.
             std::filesystem::permissions(fixture.folder, std::filesystem::perms::owner_all);
         }},
        {"deadline passed", [](NotesFolderFixture& fixture) { fixture.clock.advance(std::chrono::seconds(31)); }},
    };
    for (const auto& c : cases) {
        NotesFolderFixture fixture;
        fixture.writeNote("n", "text");
        auto store = std::make_shared<InterferingStore>();
        auto provider = fixture.makeProvider(store);
        // The hook borrows the case and the fixture, both of which last for the whole pass. The
        // deadline case moves the fixture's clock 31 seconds ahead, so no real time goes by.
        store->duringState = [&] { c.interfere(fixture); };
        // The note was readable when the call began. The provider has to look at the folder and
        // the deadline again after waiting on the store, and give up rather than return what it
        // found.
        EXPECT_EQ(notesErrorOf([&] { provider->read("n", {}); }), Code::unavailable) << c.name;
    }
}

} // namespace
} // namespace tessory::notes::testing
