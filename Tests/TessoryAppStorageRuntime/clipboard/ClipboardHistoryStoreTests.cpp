// Opening, creating and refusing clipboard history databases: private folders
// and files only, no links, only our own database, a metadata row that opens
// under our key and names our store, and no leftovers of a failed creation.

#include "TessoryAppStorageRuntime/clipboard/ClipboardHistoryTestSupport.hpp"

#include "TessoryAppStorageRuntime/clipboard/ClipboardHistoryStoreRecords.hpp"
#include "TessoryAppStorageRuntime/protected/PersistenceProtectionService.hpp"
#include "TestSupport/CrashHarness.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::storage {
namespace {

using Code = ClipboardHistoryStoreError::Case;
using tessory::testing::readFixtureFile;
using tessory::testing::writeFixtureFile;
using testing::ClipboardFixture;
using testing::yes;

std::chrono::system_clock::time_point atStore(std::int64_t milliseconds) {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(milliseconds));
}

// Reads the mode with lstat, so a link would report its own bits and not those of its target. The
// mask 07777 drops the file type but keeps setuid, setgid and sticky, so a comparison with 0700
// also fails on any of these.
mode_t modeOf(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
}

void writePrivateFile(const std::filesystem::path& path, const std::string& contents, mode_t mode = 0600) {
    writeFixtureFile(path, contents);
    // chmod is not subject to the umask, so the file ends with exactly the mode asked for, even
    // one as wide as 0644.
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// A sealed metadata body as the store would write it, with the given fields.
std::string sealedAuthentication(const PersistenceProtectionKeyContext& key, const std::string& purpose,
                                 const platform::Uuid& storeID, std::int64_t total) {
    const ClipboardStoreAuthentication record{purpose, 1, storeID, total};
    return PersistenceProtectionService::seal(record.toJson(), PersistenceDataClassification::sensitiveOperational,
                                              std::nullopt, &key)
        .encodedJson();
}

// Makes a SQL string literal by doubling each single quote: it's becomes 'it''s'. The result goes
// through a C string in ClipboardFixture::sql, so the text must hold no NUL byte.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (const char character : text) {
        out += character;
        if (character == '\'') out += '\'';
    }
    return out + "'";
}

// Opens the metadata row with the fixture's key to learn the identity of the created store.
// Tampered rows can then carry the genuine identity and differ from a valid row in just the field
// under test.
platform::Uuid storedStoreID(const ClipboardFixture& fixture) {
    const auto blob = ProtectedPersistenceBlob::decodeJson(fixture.sqlText("SELECT body FROM metadata"), 1 << 20);
    return PersistenceProtectionService::open(
               blob, PersistenceDataClassification::sensitiveOperational, &fixture.custody->context,
               [](const nlohmann::json& value) { return ClipboardStoreAuthentication::fromJson(value); })
        .storeID;
}


// A write that finds no room is told from other failures: SQLite's full
// result, or the system's ENOSPC or EDQUOT behind another result.
TEST(ClipboardHistoryStoreErrorTests, AFullDiskIsToldFromOtherFailures) {
    const struct {
        int result;
        int system;
        bool full;
    } cases[] = {
        {SQLITE_FULL, 0, true},          {SQLITE_IOERR_WRITE, ENOSPC, true}, {SQLITE_IOERR_FSYNC, EDQUOT, true},
        {SQLITE_IOERR_WRITE, EIO, false}, {SQLITE_CORRUPT, 0, false},        {SQLITE_OK, 0, false},
    };
    for (const auto& c : cases) {
        // The loop sets no trace, so the streamed pair of codes is what tells which row of the
        // table failed.
        EXPECT_EQ(clipboardHistoryDiskFull(c.result, c.system), c.full) << c.result << " " << c.system;
    }
}

TEST(ClipboardHistoryStore, CreatesAPrivateDatabaseWithItsIdentityAndNoLeftovers) {
    ClipboardFixture fixture;
    auto store = fixture.openNew();
    EXPECT_TRUE(store->isOpen());
    EXPECT_EQ(modeOf(fixture.folder), 0700u);
    EXPECT_EQ(modeOf(fixture.database()), 0600u);
    EXPECT_EQ(fixture.folderEntries(), std::vector<std::string>{"history.sqlite"});
    // Counts just the loads that allowed a key to be made. The second open below also passes true,
    // and the count must still be 1 because the database exists by then.
    EXPECT_EQ(fixture.custody->creatingLoads, 1);

    // The first 100 bytes are the SQLite database header, read here from the file itself and not
    // through a connection.
    const std::string header = readFixtureFile(fixture.database()).substr(0, 100);
    // The magic is 16 bytes with its closing NUL. The explicit length keeps that NUL, which a
    // string built from a plain C string would lose.
    EXPECT_EQ(header.substr(0, 16), std::string("SQLite format 3\0", 16));
    // Offset 60 holds the user version as a big-endian 32-bit number: the bytes 0, 0, 0, 1 are
    // version 1.
    EXPECT_EQ(header.substr(60, 4), std::string("\0\0\0\1", 4));
    EXPECT_EQ(header.substr(68, 4), "QVCL");
    EXPECT_EQ(store->usedBytes(yes, yes), 0);

    // No clipboard text in the clear, and the key is never asked to be made again.
    store->append("a very private clipboard text", atStore(1'000), yes, yes);
    store->close();
    EXPECT_EQ(readFixtureFile(fixture.database()).find("private clipboard"), std::string::npos);
    auto reopened = fixture.makeStore();
    reopened->open(true, yes, yes);
    EXPECT_EQ(fixture.custody->creatingLoads, 1);
    // Shows that the text was really stored, so its absence from the raw file above is not just a
    // lost write.
    EXPECT_EQ(reopened->itemCount(yes), 1);
}

// Goes through both ways a database can be missing, first without the folder and then with an
// empty private one. Neither may be filled when creation is not allowed.
TEST(ClipboardHistoryStore, OpeningWithoutCreationTouchesNothing) {
    ClipboardFixture fixture;
    auto store = fixture.makeStore();
    EXPECT_CLIPBOARD_ERROR(store->open(false, yes, yes), Code::unavailable);
    EXPECT_FALSE(std::filesystem::exists(fixture.folder));
    // The missing database is noticed before the key is asked for, so a plain look for an existing
    // history costs no key access.
    EXPECT_EQ(fixture.custody->loads, 0);

    std::filesystem::create_directory(fixture.folder);
    ::chmod(fixture.folder.c_str(), 0700);
    EXPECT_CLIPBOARD_ERROR(store->open(false, yes, yes), Code::unavailable);
    EXPECT_TRUE(fixture.folderEntries().empty());
    // A negative budget is raised to 0 when the store is made; no open is needed to see it.
    EXPECT_EQ(fixture.makeStore(-5)->budget(), 0);
}

// Each case spoils one thing about the path and leaves the rest in order, so the expected error
// can only come from that one thing. Cases with allowCreate set show that the permission to create
// does not soften the checks.
TEST(ClipboardHistoryStore, RefusesUnsafeFoldersAndFiles) {
    struct Case {
        const char* name;
        std::function<void(ClipboardFixture&)> arrange;
        bool allowCreate;
    };
    const Case cases[] = {
        {"link among the ancestors",
         [](ClipboardFixture& fixture) {
             std::filesystem::create_directory(fixture.temporary / "real");
             std::filesystem::create_directory_symlink(fixture.temporary / "real", fixture.temporary / "linked");
             // The last component does not exist yet and its parent is the link, so a check of the
             // final folder alone would miss this case.
             fixture.folder = fixture.temporary / "linked" / "history";
         },
         true},
        {"folder is a link",
         [](ClipboardFixture& fixture) {
             // The target is a real folder with mode 0700, which leaves the link itself as the
             // sole ground for refusal.
             std::filesystem::create_directory(fixture.temporary / "real");
             ::chmod((fixture.temporary / "real").c_str(), 0700);
             std::filesystem::create_directory_symlink(fixture.temporary / "real", fixture.folder);
         },
         true},
        {"folder open to the group",
         [](ClipboardFixture& fixture) {
             std::filesystem::create_directory(fixture.folder);
             ::chmod(fixture.folder.c_str(), 0750);
         },
         true},
        {"folder of another user",
         [](ClipboardFixture& fixture) {
             std::filesystem::create_directory(fixture.folder);
             ::chmod(fixture.folder.c_str(), 0700);
             // Giving a folder to another user needs privilege, so this case and the database one
             // below depend on the rights of the account that runs the tests.
             ASSERT_EQ(::chown(fixture.folder.c_str(), 65534, 65534), 0);
         },
         true},
        {"database is a link",
         [](ClipboardFixture& fixture) {
             fixture.openNew()->close();
             // Moves a genuine database aside and links to it. Everything behind the link would
             // open normally, and its bytes are compared later to show that it was not written
             // through the link.
             std::filesystem::rename(fixture.database(), fixture.temporary / "elsewhere.sqlite");
             std::filesystem::create_symlink(fixture.temporary / "elsewhere.sqlite", fixture.database());
         },
         false},
        {"dangling link in place of the database",
         [](ClipboardFixture& fixture) {
             std::filesystem::create_directory(fixture.folder);
             ::chmod(fixture.folder.c_str(), 0700);
             // A check that follows links would report that nothing is there and go on to create.
             // The link itself has to be seen, even though its target does not exist.
             std::filesystem::create_symlink(fixture.temporary / "missing.sqlite", fixture.database());
         },
         true},
        {"database readable by others",
         [](ClipboardFixture& fixture) {
             fixture.openNew()->close();
             ::chmod(fixture.database().c_str(), 0644);
         },
         false},
        {"database of another user",
         [](ClipboardFixture& fixture) {
             fixture.openNew()->close();
             ASSERT_EQ(::chown(fixture.database().c_str(), 65534, 65534), 0);
         },
         false},
        {"database with a second link",
         [](ClipboardFixture& fixture) {
             fixture.openNew()->close();
             // The file now has a link count of 2, and the second name lies outside the private
             // folder, where the folder's mode does not cover it.
             std::filesystem::create_hard_link(fixture.database(), fixture.temporary / "second.sqlite");
         },
         false},
        {"write-ahead log readable by others",
         [](ClipboardFixture& fixture) {
             fixture.openNew()->close();
             // The database itself stays in order here. The files SQLite keeps beside it are held
             // to the same rule, even when empty.
             writePrivateFile(fixture.folder / "history.sqlite-wal", "", 0644);
         },
         false},
        {"journal is a link",
         [](ClipboardFixture& fixture) {
             fixture.openNew()->close();
             // The target is never created, so this link dangles too and can only be noticed
             // without following it.
             std::filesystem::create_symlink(fixture.temporary / "journal", fixture.folder / "history.sqlite-journal");
         },
         false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ClipboardFixture fixture;
        // Runs before makeStore because a case may point fixture.folder elsewhere, and the store
        // is built from the folder's value at that moment.
        testCase.arrange(fixture);
        std::string before;
        // Just the case that moved the database aside has this file. In the others the string
        // stays empty and the comparison at the end is skipped.
        if (std::filesystem::is_regular_file(fixture.temporary / "elsewhere.sqlite")) {
            before = readFixtureFile(fixture.temporary / "elsewhere.sqlite");
        }
        auto store = fixture.makeStore();
        EXPECT_CLIPBOARD_ERROR(store->open(testCase.allowCreate, yes, yes), Code::unsafePath);
        EXPECT_FALSE(store->isOpen());
        if (!before.empty()) {
            EXPECT_EQ(readFixtureFile(fixture.temporary / "elsewhere.sqlite"), before);
        }
    }
}

TEST(ClipboardHistoryStore, RefusesDatabasesThatAreNotOursAndLeavesThemUntouched) {
    struct Case {
        const char* name;
        std::function<void(const ClipboardFixture&)> arrange;
    };
    // Builds a real SQLite file in a private folder. Creating a table makes SQLite write its
    // pages, and mode 0600 is set afterwards so that the refusal is about the contents and not
    // about the path.
    const auto sqliteFile = [](const ClipboardFixture& fixture, const std::string& pragmas) {
        std::filesystem::create_directory(fixture.folder);
        ::chmod(fixture.folder.c_str(), 0700);
        sqlite3* database = nullptr;
        sqlite3_open(fixture.database().c_str(), &database);
        sqlite3_exec(database, ("CREATE TABLE t(x);" + pragmas).c_str(), nullptr, nullptr, nullptr);
        sqlite3_close(database);
        ::chmod(fixture.database().c_str(), 0600);
    };
    const auto plainFile = [](const ClipboardFixture& fixture, const std::string& contents) {
        std::filesystem::create_directory(fixture.folder);
        ::chmod(fixture.folder.c_str(), 0700);
        writePrivateFile(fixture.database(), contents);
    };
    // The plain files fail by length or content: 0 bytes, 99 bytes, which is one less than the
    // 100-byte SQLite header, and 4096 bytes that are long enough but lack the magic.
    const Case cases[] = {
        {"empty file", [&](const ClipboardFixture& fixture) { plainFile(fixture, ""); }},
        {"short file", [&](const ClipboardFixture& fixture) { plainFile(fixture, std::string(99, 'x')); }},
        {"no SQLite magic", [&](const ClipboardFixture& fixture) { plainFile(fixture, std::string(4096, 'x')); }},
        {"foreign application identifier",
         [&](const ClipboardFixture& fixture) {
             // The user version is the accepted 1, so the identifier 7 alone decides.
             sqliteFile(fixture, "PRAGMA user_version=1;PRAGMA application_id=7;");
         }},
        {"no application identifier",
         [&](const ClipboardFixture& fixture) { sqliteFile(fixture, "PRAGMA user_version=1;"); }},
        {"newer user version",
         [&](const ClipboardFixture& fixture) {
             // The identifier is the accepted one, the letters checked at offset 68 in the
             // creation test, so version 2 alone decides.
             sqliteFile(fixture, "PRAGMA user_version=2;PRAGMA application_id=1364607820;");
         }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ClipboardFixture fixture;
        testCase.arrange(fixture);
        const std::string before = readFixtureFile(fixture.database());
        auto store = fixture.makeStore();
        // Creation is allowed on purpose: a file that is not ours must be reported, not taken as a
        // free place for a new database.
        EXPECT_CLIPBOARD_ERROR(store->open(true, yes, yes), Code::incompatibleSchema);
        EXPECT_EQ(readFixtureFile(fixture.database()), before);
        // Looking at a foreign file must not leave a journal or a temporary database beside it
        // either.
        EXPECT_EQ(fixture.folderEntries(), std::vector<std::string>{"history.sqlite"});
    }
}

TEST(ClipboardHistoryStore, RefusesATamperedMetadataRowAndNeverRewritesIt) {
    struct Case {
        const char* name;
        std::function<std::string(const ClipboardFixture&)> statement;
    };
    const Case cases[] = {
        {"another purpose",
         [](const ClipboardFixture& fixture) {
             // The cast keeps the column a BLOB as the store writes it. A bare literal would be
             // stored as TEXT, and the case could then fail for its type instead of its purpose.
             return "UPDATE metadata SET body=CAST(" +
                 quoted(sealedAuthentication(fixture.custody->context, "Other.Purpose", storedStoreID(fixture), 0)) +
                 " AS BLOB)";
         }},
        {"negative total",
         [](const ClipboardFixture& fixture) {
             // The seal, purpose and identity are all valid here, so the row opens properly and is
             // refused for the total of -1.
             return "UPDATE metadata SET body=CAST(" +
                 quoted(sealedAuthentication(fixture.custody->context, "Tessory.ClipboardHistory",
                                             storedStoreID(fixture), -1)) +
                 " AS BLOB)";
         }},
        {"sealed under another key",
         [](const ClipboardFixture& fixture) {
             // Has the same key reference as the fixture's custody but other bytes: by the formula
             // of seededKey, seed 9 starts with 279 mod 256 = 23, while seed 1 starts with 31.
             const testing::FixedKeyCustody other(9);
             return "UPDATE metadata SET body=CAST(" +
                 quoted(sealedAuthentication(other.context, "Tessory.ClipboardHistory", storedStoreID(fixture), 0)) +
                 " AS BLOB)";
         }},
        {"one byte changed",
         [](const ClipboardFixture&) {
             // Puts an A in front of the body value inside the sealed JSON. The quotes stay
             // balanced, so the text still parses and the damage lies in the sealed contents.
             return std::string(
                 "UPDATE metadata SET body=CAST(replace(CAST(body AS TEXT),'\"body\":\"','\"body\":\"A') AS BLOB)");
         }},
        {"row removed", [](const ClipboardFixture&) { return std::string("DELETE FROM metadata"); }},
        {"empty body", [](const ClipboardFixture&) { return std::string("UPDATE metadata SET body=X''"); }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ClipboardFixture fixture;
        fixture.openNew()->close();
        // The statement is built after the database exists, since some cases read the store's
        // identity out of the row they are about to replace.
        fixture.sql(testCase.statement(fixture));
        // Taken after the tampering, so the comparison at the end shows what open did, not what
        // the fixture did.
        const std::string before = readFixtureFile(fixture.database());
        auto store = fixture.makeStore();
        // Creation is allowed, yet a removed or empty row must not be filled in again: that would
        // give a damaged database a new identity.
        EXPECT_CLIPBOARD_ERROR(store->open(true, yes, yes), Code::integrity);
        EXPECT_FALSE(store->isOpen());
        EXPECT_EQ(readFixtureFile(fixture.database()), before);
    }
}

TEST(ClipboardHistoryStore, AKeyThatCannotBeHadLeavesTheStoreClosed) {
    ClipboardFixture fixture;
    fixture.openNew()->close();
    fixture.custody->failing = true;
    auto store = fixture.makeStore();
    // The custody throws a plain runtime_error. The store has to turn it into its own case, apart
    // from integrity, because the database itself is undamaged.
    EXPECT_CLIPBOARD_ERROR(store->open(true, yes, yes), Code::keyUnavailable);
    EXPECT_FALSE(store->isOpen());
    EXPECT_CLIPBOARD_ERROR(store->itemCount(yes), Code::unavailable);

    // The same key under a name the rows were not sealed with is no key at all.
    ClipboardFixture other;
    other.openNew()->close();
    other.custody->context =
        PersistenceProtectionKeyContext(PersistenceProtectionKeyReference("another.key"), platform::Bytes(32, 1));
    // The custody does hand out a key this time, so the refusal comes from opening the metadata
    // row and is integrity, not keyUnavailable.
    EXPECT_CLIPBOARD_ERROR(other.makeStore()->open(false, yes, yes), Code::integrity);
}

TEST(ClipboardHistoryStore, TheAdmissionGateAsksPermittedAdmissionPermitted) {
    ClipboardFixture fixture;
    auto store = fixture.makeStore();
    // permitted answers true once, then false: the gate's second question fails.
    EXPECT_CLIPBOARD_ERROR(store->open(true, yes, testing::trueFor(1)), Code::expired);
    // Here admission, the second question, is refused at once while permitted would go on
    // answering true.
    EXPECT_CLIPBOARD_ERROR(store->open(true, testing::trueFor(0), yes), Code::expired);
    // Both refusals come before anything is made on disk, the folder included.
    EXPECT_FALSE(std::filesystem::exists(fixture.folder));

    // Admission ending in the middle of a creation leaves no temporary database.
    for (int answers = 1; answers < 12; ++answers) {
        // Each round grants one more answer than the last, which moves the cut one question
        // further into the creation. The fixture is shared, so once a round completes, later ones
        // open the database it left.
        SCOPED_TRACE(answers);
        auto attempt = fixture.makeStore();
        try {
            // No error is demanded here, because with enough answers the open succeeds. If it does
            // fail, the case must be expired.
            attempt->open(true, testing::trueFor(answers), yes);
        } catch (const ClipboardHistoryStoreError& error) {
            EXPECT_EQ(error.errorCase(), Code::expired);
        }
        // An early cut leaves no folder at all, and listing a missing one would throw, hence the
        // check.
        for (const auto& name :
             std::filesystem::exists(fixture.folder) ? fixture.folderEntries() : std::vector<std::string>{}) {
            EXPECT_EQ(name, "history.sqlite");
        }
    }
}

TEST(ClipboardHistoryStore, AFailedCreationRemovesItsTemporaryDatabaseAndJournal) {
    struct Failure : std::runtime_error {
        Failure() : std::runtime_error("hook") {}
    };
    ClipboardFixture fixture;
    // The commit hook also runs during creation, and its exception must reach the caller
    // unchanged, with the cleanup done on the way.
    auto hooked = fixture.makeStore(100, [] { throw Failure(); });
    EXPECT_THROW(hooked->open(true, yes, yes), Failure);
    // Only the contents are removed. The folder itself stays, as the listing would throw without
    // it.
    EXPECT_TRUE(fixture.folderEntries().empty());
    EXPECT_FALSE(hooked->isOpen());

    for (const char* point : {"clipboardHistory.create.temporaryCreated", "clipboardHistory.create.schemaCommitted",
                              "clipboardHistory.create.beforeRename"}) {
        SCOPED_TRACE(point);
        // The three points stop the creation at different depths, the last just before the rename.
        // Each round must leave the folder empty, which is also the clean start of the next.
        tessory::testing::FailAtFaultPoint failure(tessory::testing::CrashPoint::named(point));
        const platform::ScopedFaultHandler installed(failure);
        EXPECT_THROW(fixture.makeStore()->open(true, yes, yes), platform::InjectedFault);
        EXPECT_TRUE(fixture.folderEntries().empty());
    }

    // SQLite refusing to open the temporary file.
    ClipboardHistoryStore refused(fixture.folder, fixture.custody, 100, [](const char*, sqlite3** connection, int) {
        *connection = nullptr;
        return SQLITE_CANTOPEN;
    });
    EXPECT_CLIPBOARD_ERROR(refused.open(true, yes, yes), Code::unavailable);
    EXPECT_TRUE(fixture.folderEntries().empty());
}

TEST(ClipboardHistoryStore, ADatabaseThatAppearsDuringCreationIsNeverReplaced) {
    ClipboardFixture fixture;
    // Acts when the new database is complete but not yet renamed, so a check for a free name made
    // at the start of the creation would not catch this file.
    testing::FaultAction intruder("clipboardHistory.create.beforeRename",
                                  [&] { writePrivateFile(fixture.database(), "someone else's"); });
    const platform::ScopedFaultHandler installed(intruder);
    EXPECT_CLIPBOARD_ERROR(fixture.makeStore()->open(true, yes, yes), Code::unavailable);
    EXPECT_EQ(readFixtureFile(fixture.database()), "someone else's");
    // The name is the intruder's file. The store's own temporary database must be gone although
    // the creation failed at its last step.
    EXPECT_EQ(fixture.folderEntries(), std::vector<std::string>{"history.sqlite"});
}

TEST(ClipboardHistoryStore, AReadOnlyConnectionIsRefused) {
    ClipboardFixture fixture;
    fixture.openNew()->close();
    ClipboardHistoryStore store(fixture.folder, fixture.custody, 100, [](const char* path, sqlite3** connection, int) {
        // Ignores the flags the store asked for. The open itself succeeds, so the store has to
        // find out that the connection cannot write, instead of failing at the first append.
        return sqlite3_open_v2(path, connection, SQLITE_OPEN_READONLY, nullptr);
    });
    EXPECT_CLIPBOARD_ERROR(store.open(false, yes, yes), Code::unavailable);
    EXPECT_FALSE(store.isOpen());
}

TEST(ClipboardHistoryStore, AClosedStoreRefusesEveryOperationUntilOpenedAgain) {
    ClipboardFixture fixture;
    auto store = fixture.openNew();
    // Kept to be compared after the reopening, which shows that the refused calls in between did
    // not change the stored row.
    const auto item = store->append("kept", atStore(5), yes, yes);
    store->close();
    EXPECT_CLIPBOARD_ERROR(store->allItems(yes, yes), Code::unavailable);
    EXPECT_CLIPBOARD_ERROR(store->usedBytes(yes, yes), Code::unavailable);
    EXPECT_CLIPBOARD_ERROR(store->itemCount(yes), Code::unavailable);
    EXPECT_CLIPBOARD_ERROR(store->search("", std::nullopt, false, std::nullopt, 10, true, yes), Code::unavailable);
    EXPECT_CLIPBOARD_ERROR(store->item(item.id, yes, yes), Code::unavailable);
    EXPECT_CLIPBOARD_ERROR(store->append("x", atStore(6), yes, yes), Code::unavailable);
    EXPECT_CLIPBOARD_ERROR(store->setFavorite(true, item.id, yes, yes), Code::unavailable);
    EXPECT_CLIPBOARD_ERROR(store->deleteItem(item.id, yes, yes), Code::unavailable);
    EXPECT_CLIPBOARD_ERROR(store->clear(yes, yes), Code::unavailable);
    // The same object is opened again without creation; closing is not final.
    store->open(false, yes, yes);
    EXPECT_EQ(store->item(item.id, yes, yes), item);
}

TEST(ClipboardHistoryStore, AFailingCommitHookRollsTheWriteBack) {
    struct Failure : std::runtime_error {
        Failure() : std::runtime_error("hook") {}
    };
    ClipboardFixture fixture;
    // The database is created by a store without the hook, so the hooked one below only opens it.
    fixture.openNew()->close();
    bool failing = false;
    // The hook holds the flag by reference, so the test can switch the failure on after a good
    // append and off again before reading.
    auto store = fixture.makeStore(1 << 20, [&] {
        if (failing) throw Failure();
    });
    store->open(false, yes, yes);
    const auto kept = store->append("first", atStore(1), yes, yes);
    failing = true;
    EXPECT_THROW(store->append("second", atStore(2), yes, yes), Failure);
    EXPECT_THROW(store->clear(yes, yes), Failure);
    EXPECT_THROW(store->setFavorite(true, kept.id, yes, yes), Failure);
    failing = false;
    // Equality with the item as returned by the append covers all three failed writes: no second
    // row, no clearing and no changed favorite mark.
    EXPECT_EQ(store->allItems(yes, yes), std::vector<foundation::ClipboardHistoryItem>{kept});
    // Just the 5 bytes of "first" count. Had the 6 of "second" stayed in the total after the
    // rollback, it would be 11.
    EXPECT_EQ(store->usedBytes(yes, yes), 5);
}

TEST(ClipboardHistoryStore, RowsOfAnotherStoreAreRefusedEvenUnderTheSameKey) {
    ClipboardFixture first;
    auto firstStore = first.openNew();
    firstStore->append("from the first store", atStore(1), yes, yes);
    firstStore->close();
    const std::string row = first.sqlText("SELECT body FROM items");
    const std::string id = first.sqlText("SELECT id FROM items");

    ClipboardFixture second;
    // Sharing the custody gives both stores the same key, so the key cannot be the reason for the
    // refusal. Their databases are created apart.
    second.custody = first.custody;
    second.openNew()->close();
    // Copies the sealed row with its own id, so id and body still belong together and only the
    // store around them differs.
    second.sql("INSERT INTO items(id,body) VALUES (" + quoted(id) + ", CAST(" + quoted(row) + " AS BLOB))");
    auto store = second.makeStore();
    store->open(false, yes, yes);
    EXPECT_CLIPBOARD_ERROR(store->allItems(yes, yes), Code::integrity);
    EXPECT_CLIPBOARD_ERROR(store->item(*platform::Uuid::parse(id), yes, yes), Code::integrity);
    // The count still answers 1, so it does not fail on a row whose body is refused.
    EXPECT_EQ(store->itemCount(yes), 1);
}

} // namespace
} // namespace tessory::storage
