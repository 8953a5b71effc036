// The store root, its lock lease, member pins and stable reads, and the
// publication and retirement of members.

#include "TessoryPlatform/files/PrivateDirectory.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticJson.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticStorageError.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnosticsStore.hpp"
#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TestSupport/CrashHarness.hpp"

#include "TessoryAppStorageRuntime/diagnostics/DiagnosticsTestSupport.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::storage {
namespace {

using ProductDiagnosticsStoreAccessCode = DiagnosticStorageError::Case;
using diagnostics::Store;
using testing::RecorderFixture;

// Catches only DiagnosticStorageError; another exception type leaves the macro and fails the whole
// test. The failures it reports itself are non-fatal, so the test continues. Commas in the
// statement must stand inside parentheses, or the preprocessor splits the argument.
#define EXPECT_STORAGE_ERROR(statement, expected)                                                                      \
    do {                                                                                                               \
        try {                                                                                                          \
            statement;                                                                                                 \
            ADD_FAILURE() << "no error, expected " << toString(expected);                                              \
        } catch (const DiagnosticStorageError& error) {                                                                \
            EXPECT_EQ(error.errorCase(), expected) << toString(error.errorCase());                                     \
        }                                                                                                              \
    } while (false)

// Sets the mode explicitly after writing, so the result does not depend on the process's umask.
// Tests pass another mode to make a member that the store must refuse, and call this again on an
// existing name to change a member behind the store's back.
void writeMemberProductDiagnosticsStoreAccess(const std::filesystem::path& path, const std::string& contents, mode_t mode = 0600) {
    tessory::testing::writeFixtureFile(path, contents);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// Secures the root and takes the lease on construction. A test that drains through the recorder or
// opens the store a second time must call release() first, or it meets its own lease.
struct StoreFixture : RecorderFixture {
    StoreFixture() {
        start();
        access.emplace(store().accessStore(root, false));
    }
    Store& store() { return recorder->storeForTesting(); }
    // Valid only while the access is held: after release() this would dereference an empty
    // optional.
    const platform::PrivateDirectory& directory() { return *access->directory; }
    void release() { access.reset(); }

    std::optional<diagnostics::StoreAccess> access;
};

TEST(ProductDiagnosticsStoreAccess, TheLeaseAdmitsOnePassAtATimeAlsoWithinTheProcess) {
    StoreFixture fixture;
    // The fixture already holds the lease, and even the same store object cannot take it twice.
    EXPECT_STORAGE_ERROR(fixture.store().accessStore(fixture.root, false), ProductDiagnosticsStoreAccessCode::busy);
    // Another recorder (another process) is refused too, at once.
    auto other = fixture.makeRecorder();
    other->start(fixture.root, testing::validEnvironment());
    EXPECT_STORAGE_ERROR(other->storeForTesting().accessStore(fixture.root, false), ProductDiagnosticsStoreAccessCode::busy);
    fixture.release();
    // The returned access is a temporary, so its lease ends with the statement.
    EXPECT_NO_THROW(other->storeForTesting().accessStore(fixture.root, false));
}

TEST(ProductDiagnosticsStoreAccess, RefusesALockFileThatIsNotAPrivateEmptyFile) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> spoil;
        ProductDiagnosticsStoreAccessCode expected;
    };
    // A link in place of the lock file gives io; the three cases that leave a regular file there
    // give unsafe. Callers can tell the two apart, so the codes are part of what is checked.
    const std::vector<Case> cases = {
        {"symbolic link",
         [](const std::filesystem::path& lock) {
             // The existing lock file has to go first, because creating a link under a taken name
             // fails.
             std::filesystem::remove(lock);
             std::filesystem::create_symlink("/dev/null", lock);
         },
         ProductDiagnosticsStoreAccessCode::io},
        {"content", [](const std::filesystem::path& lock) { writeMemberProductDiagnosticsStoreAccess(lock, "x"); }, ProductDiagnosticsStoreAccessCode::unsafe},
        {"second link",
         [](const std::filesystem::path& lock) {
             // The second name lies outside the store. The root gains no extra member, and only
             // the link count of the lock file changes.
             std::filesystem::create_hard_link(lock, lock.parent_path().parent_path() / "lock-link");
         },
         ProductDiagnosticsStoreAccessCode::unsafe},
        {"group readable", [](const std::filesystem::path& lock) { ::chmod(lock.c_str(), 0640); }, ProductDiagnosticsStoreAccessCode::unsafe},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        StoreFixture fixture;
        // The lease is given up before the lock file is spoiled; otherwise the attempt would end
        // with busy and show nothing about the file. Each case has its own fixture, as a spoiled
        // lock file would affect the next one.
        fixture.release();
        testCase.spoil(fixture.root / "diagnostics.lock");
        EXPECT_STORAGE_ERROR(fixture.store().accessStore(fixture.root, false), testCase.expected);
    }
}

TEST(ProductDiagnosticsStoreAccess, TheRootStaysTheOneFirstSecured) {
    StoreFixture fixture;
    fixture.release();
    // The constructor has already secured the root, so the store knows which directory it belongs
    // to. From here the path leads nowhere.
    std::filesystem::rename(fixture.root, fixture.root.parent_path() / "moved");
    try {
        fixture.store().accessStore(fixture.root, false);
        ADD_FAILURE() << "access to a root that was moved away";
    } catch (const platform::PrivateDirectoryError& error) {
        // This error comes from the directory layer and is not a DiagnosticStorageError, so the
        // macro above cannot be used here.
        EXPECT_EQ(error.errorCase(), platform::PrivateDirectoryError::Case::unsafePath);
    }
    // The refused access must not create the missing root anew, which would quietly start an empty
    // store.
    EXPECT_FALSE(std::filesystem::exists(fixture.root));
    // A new directory at the same path is not the store either.
    std::filesystem::create_directory(fixture.root);
    ::chmod(fixture.root.c_str(), 0700);
    // The new directory has mode 0700, so its permissions give no reason to refuse it; what
    // differs is its identity.
    EXPECT_ANY_THROW(fixture.store().accessStore(fixture.root, false));
}

TEST(ProductDiagnosticsStoreAccess, ARootOpenToOthersIsRefused) {
    // Uses the plain recorder fixture, since StoreFixture would open the root before the test
    // could loosen its mode.
    RecorderFixture fixture;
    fixture.start();
    std::filesystem::create_directories(fixture.root);
    ::chmod(fixture.root.c_str(), 0750);
    // Read access for the group is enough for a refusal; the root need not be writable by others.
    EXPECT_STORAGE_ERROR(fixture.recorder->storeForTesting().accessStore(fixture.root, false), ProductDiagnosticsStoreAccessCode::unsafe);
    ::chmod(fixture.root.c_str(), 0770);
    EXPECT_ANY_THROW(fixture.recorder->storeForTesting().accessStore(fixture.root, false));
}

TEST(ProductDiagnosticsStoreAccess, ReadsOnlyPrivateSingleLinkMembersUpToOneMebibyte) {
    StoreFixture fixture;
    const auto& directory = fixture.directory();
    // The limit is inclusive: 1,048,576 bytes are read in full, and the file with one byte more is
    // refused.
    writeMemberProductDiagnosticsStoreAccess(fixture.root / "exact", std::string(1'048'576, 'a'));
    EXPECT_EQ(fixture.store().readFile("exact", directory, true, nullptr).bytes.size(), 1'048'576u);
    writeMemberProductDiagnosticsStoreAccess(fixture.root / "larger", std::string(1'048'577, 'a'));
    EXPECT_STORAGE_ERROR(fixture.store().readFile("larger", directory, true, nullptr), ProductDiagnosticsStoreAccessCode::unsafe);
    writeMemberProductDiagnosticsStoreAccess(fixture.root / "shared", "x", 0640);
    EXPECT_STORAGE_ERROR(fixture.store().readFile("shared", directory, true, nullptr), ProductDiagnosticsStoreAccessCode::unsafe);
    // The target was read without error above, so the refusal can only come from the link itself.
    std::filesystem::create_symlink(fixture.root / "exact", fixture.root / "link");
    EXPECT_STORAGE_ERROR(fixture.store().readFile("link", directory, true, nullptr), ProductDiagnosticsStoreAccessCode::unsafe);
    // Opening a FIFO for reading normally waits for a writer, and none exists here. The read has
    // to refuse it without blocking, or the test would hang.
    ASSERT_EQ(::mkfifo((fixture.root / "fifo").c_str(), 0600), 0);
    EXPECT_STORAGE_ERROR(fixture.store().readFile("fifo", directory, true, nullptr), ProductDiagnosticsStoreAccessCode::unsafe);
    // A name that does not exist gives the same code as an unsuitable file, so callers cannot tell
    // absence from refusal by the error.
    EXPECT_STORAGE_ERROR(fixture.store().readFile("missing", directory, true, nullptr), ProductDiagnosticsStoreAccessCode::unsafe);
    // With false as the third argument only the pin is taken. Its size still describes the whole
    // file, though no contents are returned.
    const auto pinOnly = fixture.store().readFile("exact", directory, false, nullptr);
    EXPECT_TRUE(pinOnly.bytes.empty());
    EXPECT_EQ(pinOnly.pin.size, 1'048'576);
    EXPECT_EQ(pinOnly.pin.acl, "no-acl");
    EXPECT_EQ(pinOnly.pin.links, 1u);
}

TEST(ProductDiagnosticsStoreAccess, ListsUpToTheMemberLimitWithoutTheLockFile) {
    StoreFixture fixture;
    for (int index = 0; index < 8256; ++index) writeMemberProductDiagnosticsStoreAccess(fixture.root / ("m" + std::to_string(index)), "");
    const auto names = fixture.store().names(fixture.directory(), nullptr);
    // The directory holds 8,257 entries here, but the lock file does not use up the limit. One
    // further member exceeds it, and the call then fails instead of returning a shortened list.
    EXPECT_EQ(names.size(), 8256u);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(std::count(names.begin(), names.end(), "diagnostics.lock"), 0);
    writeMemberProductDiagnosticsStoreAccess(fixture.root / "one-more", "");
    EXPECT_STORAGE_ERROR(fixture.store().names(fixture.directory(), nullptr), ProductDiagnosticsStoreAccessCode::capacity);
}

TEST(ProductDiagnosticsStoreAccess, EncodingIsCanonical) {
    // The fields are given in declaration order, but the keys come out sorted, without spaces and
    // with the slash unescaped. The mode 0x41C0 appears in decimal as 16832.
    diagnostics::DirectoryPin pin{1, 2, 3, 4, 0x41C0, "a/b"};
    EXPECT_EQ(platform::toString(encodeDiagnosticRecord(diagnostics::toJson(pin))),
              R"({"acl":"a/b","device":1,"gid":4,"inode":2,"mode":16832,"uid":3})");
    EXPECT_EQ(diagnosticDigest({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // Full Linux widths: a 64-bit device number is kept, not narrowed.
    diagnostics::Pin wide;
    // Cut to 32 bits this value would become 1, and two different devices could then look alike in
    // a pin.
    wide.device = 0x1'0000'0001ULL;
    // More than 16 bits hold: 70,000 cut to that width would be 4,464.
    wide.links = 70'000;
    const auto json = diagnostics::toJson(wide);
    EXPECT_EQ(json["device"].get<std::uint64_t>(), 0x1'0000'0001ULL);
    EXPECT_EQ(json["links"].get<std::uint64_t>(), 70'000u);

    // The frozen inventory writes pins without the tree, in the same bytes.
    const std::vector<diagnostics::Pin> pins = {
        wide,
        {7, 8, 1000, 1000, 0100600, 1, 1'048'576, -5, 999'999'999, 1'700'000'000, 0, "no-acl"},
        {UINT64_MAX, UINT64_MAX, UINT32_MAX, 0, 0, UINT64_MAX, INT64_MAX, INT64_MIN, -1, 0, 1, "dTo6cnctLGc6Oi0t/+=="},
    };
    // appendPinRecord builds the text by itself, so key order, signs and the acl string must agree
    // with the general encoder byte for byte. The samples include the ends of the integer ranges
    // and negative times. A change to one writer needs the same change in the other, or inventory
    // digests differ.
    for (const auto& pin : pins) {
        std::string direct;
        diagnostics::appendPinRecord(direct, pin);
        EXPECT_EQ(direct, platform::toString(encodeDiagnosticRecord(diagnostics::toJson(pin))));
    }
}

TEST(ProductDiagnosticsStoreAccess, TheFrozenInventoryDigestsTheEncodedPinMap) {
    StoreFixture fixture;
    fixture.record(1);
    // The flush needs the lease, so the fixture gives it up and takes a new access afterwards for
    // the inventory.
    fixture.release();
    fixture.flush();
    fixture.access.emplace(fixture.store().accessStore(fixture.root, false));
    const auto inventory = fixture.store().frozenInventory(fixture.directory(), fixture.root, {});
    // Rebuilds the digest the long way: a JSON object from member name to pin, encoded as a whole.
    // The object sorts its keys, so the order of the names does not matter.
    nlohmann::json map = nlohmann::json::object();
    for (const auto& name : fixture.storeNames()) {
        if (name == "diagnostics.lock") continue;
        map[name] = diagnostics::toJson(fixture.store().stablePin(name, fixture.directory()));
    }
    EXPECT_EQ(inventory.digest, diagnosticDigest(encodeDiagnosticRecord(map)));
    // The segment and the session record; the lock file is left out of both the count and the
    // digest.
    EXPECT_EQ(inventory.members, 2);
    EXPECT_EQ(inventory.segments, 1);
}

// ---- Publication ----

TEST(ProductDiagnosticsPublication, PublishesANewMemberAndRefusesAnExistingName) {
    StoreFixture fixture;
    auto& store = fixture.store();
    int published = 0;
    // The null pointer says that no member is being replaced, so the name must be free. The
    // callback runs once the member is published, and the returned pin describes the new file.
    const auto pin = store.publish(platform::asBytes("hello"), "member", fixture.directory(), fixture.root,
                                   fixture.access->lease, nullptr, false, [&] { ++published; });
    EXPECT_EQ(published, 1);
    EXPECT_EQ(pin.size, 5);
    EXPECT_EQ(fixture.readMember("member"), "hello");

    EXPECT_STORAGE_ERROR(store.publish(platform::asBytes("other"), "member", fixture.directory(), fixture.root,
                                       fixture.access->lease, nullptr, false, [&] { ++published; }),
                         ProductDiagnosticsStoreAccessCode::io);
    // The refused attempt neither ran the callback nor touched the existing member, and the
    // listing below shows that its temporary file is gone too.
    EXPECT_EQ(published, 1);
    EXPECT_EQ(fixture.readMember("member"), "hello");
    EXPECT_EQ(fixture.storeNames(), (std::vector<std::string>{"diagnostics.lock", "member"}));

    const auto empty =
        store.publish({}, "empty", fixture.directory(), fixture.root, fixture.access->lease, nullptr, false, [] {});
    // Empty contents are allowed and give a member of zero bytes.
    EXPECT_EQ(empty.size, 0);
}

TEST(ProductDiagnosticsPublication, ReplacesOnlyTheMemberTheCallerRead) {
    StoreFixture fixture;
    auto& store = fixture.store();
    writeMemberProductDiagnosticsStoreAccess(fixture.root / "record", "old");
    const auto read = store.readFile("record", fixture.directory(), true, nullptr);
    // Passing the earlier read permits the replacement, but only of the member as it was read
    // then.
    store.publish(platform::asBytes("new"), "record", fixture.directory(), fixture.root, fixture.access->lease, &read,
                  false, [] {});
    EXPECT_EQ(fixture.readMember("record"), "new");
    // After a successful replacement the former contents are removed, so no temporary name is left
    // beside the record.
    EXPECT_EQ(fixture.storeNames(), (std::vector<std::string>{"diagnostics.lock", "record"}));

    // Changed behind the caller's back: refused before the rename, and no temporary file stays.
    const auto stale = store.readFile("record", fixture.directory(), true, nullptr);
    // Keeps the name and changes the contents, so the read taken just before no longer describes
    // the member.
    writeMemberProductDiagnosticsStoreAccess(fixture.root / "record", "foreign");
    EXPECT_STORAGE_ERROR(store.publish(platform::asBytes("mine"), "record", fixture.directory(), fixture.root,
                                       fixture.access->lease, &stale, false, [] {}),
                         ProductDiagnosticsStoreAccessCode::unsafe);
    EXPECT_EQ(fixture.readMember("record"), "foreign");
    EXPECT_EQ(fixture.storeNames(), (std::vector<std::string>{"diagnostics.lock", "record"}));
}

TEST(ProductDiagnosticsPublication, AFailureAfterTheRenameStillReportsThePublication) {
    StoreFixture fixture;
    auto& store = fixture.store();
    writeMemberProductDiagnosticsStoreAccess(fixture.root / "record", "old");
    const auto read = store.readFile("record", fixture.directory(), true, nullptr);
    tessory::testing::FailAtFaultPoint failure(
        tessory::testing::CrashPoint::named("productDiagnostics.publish.removeReplaced"));
    platform::ScopedFaultHandler installed(failure);
    int published = 0;
    // The injected fault passes through publish unchanged and is not turned into a storage error.
    EXPECT_THROW(store.publish(platform::asBytes("new"), "record", fixture.directory(), fixture.root,
                               fixture.access->lease, &read, false, [&] { ++published; }),
                 platform::InjectedFault);
    // The callback runs before the former member is removed. A caller thus learns that the new
    // contents are in place even when publish ends with an exception, and must not treat every
    // exception as "nothing was written".
    EXPECT_EQ(published, 1);
    EXPECT_EQ(fixture.readMember("record"), "new");
    // The former member stays under its temporary name.
    const auto names = fixture.storeNames();
    // The lock file, the record and the former member. A leading dot sorts before the letters,
    // which puts the temporary name first.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_TRUE(names[0].starts_with(".pending-diagnostics-"));
    EXPECT_EQ(fixture.readMember(names[0]), "old");
}

// ---- Retirement ----

TEST(ProductDiagnosticsRetirement, CountsSegmentsByTheirReason) {
    StoreFixture fixture;
    auto& store = fixture.store();
    for (const char* name : {"a", "b", "c"}) writeMemberProductDiagnosticsStoreAccess(fixture.root / name, name);
    const auto retire = [&](const char* name, bool isSegment, bool forCapacity) {
        // The pin is taken right before the retirement, since retire refuses a member that no
        // longer matches it. An empty qualify function is accepted and adds no condition.
        const auto pin = store.readFile(name, fixture.directory(), false, nullptr).pin;
        store.retire(name, pin, fixture.directory(), fixture.root, fixture.access->lease, isSegment, forCapacity, {});
    };
    retire("a", true, true);
    retire("b", true, false);
    retire("c", false, false);
    const auto status = fixture.recorder->status();
    EXPECT_EQ(status.capacityRetiredSegments, 1u);
    EXPECT_EQ(status.expiredSegments, 1u);
    EXPECT_EQ(fixture.storeNames(), (std::vector<std::string>{"diagnostics.lock"}));
}

TEST(ProductDiagnosticsRetirement, AQualifyThatRefusesAfterTheMoveLeavesTheQuarantinedFile) {
    StoreFixture fixture;
    auto& store = fixture.store();
    writeMemberProductDiagnosticsStoreAccess(fixture.root / "victim", "bytes");
    const auto pin = store.readFile("victim", fixture.directory(), false, nullptr).pin;
    int calls = 0;
    // Called twice: first with null, before the move, then with the move's details once the file
    // lies under its quarantine name. Throwing only the second time stops the retirement half-way.
    const diagnostics::Qualify qualify = [&](const diagnostics::RetirementMove* move) {
        ++calls;
        if (move) throw DiagnosticStorageError(ProductDiagnosticsStoreAccessCode::unsafe);
    };
    EXPECT_STORAGE_ERROR(
        store.retire("victim", pin, fixture.directory(), fixture.root, fixture.access->lease, true, true, qualify),
        ProductDiagnosticsStoreAccessCode::unsafe);
    EXPECT_EQ(calls, 2);
    // Nothing is counted until the retirement is complete, although the file has already left its
    // old name.
    EXPECT_EQ(fixture.recorder->status().capacityRetiredSegments, 0u);
    const auto names = fixture.storeNames();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_TRUE(names[0].starts_with(".retired-diagnostics-"));

    // A member read under another pin is refused before anything moves.
    writeMemberProductDiagnosticsStoreAccess(fixture.root / "other", "x");
    // The pin belongs to "victim", so it does not match this file. The refusal precedes the move,
    // and the member keeps its name.
    EXPECT_STORAGE_ERROR(
        store.retire("other", pin, fixture.directory(), fixture.root, fixture.access->lease, true, false, {}),
        ProductDiagnosticsStoreAccessCode::unsafe);
    EXPECT_TRUE(std::filesystem::exists(fixture.root / "other"));
}

} // namespace
} // namespace tessory::storage
