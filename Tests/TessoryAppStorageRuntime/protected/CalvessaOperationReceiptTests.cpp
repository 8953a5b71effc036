// Plugin operation receipts: compare-and-replace per channel scope, removal,
// refusal of unsafe folders and of receipts whose source is not a digest.

#include "TestSupport/ErrorOf.hpp"
#include "TessoryAppStorageRuntime/protected/CalvessaOperationReceipt.hpp"
#include "TessoryPlatform/files/PrivateDirectory.hpp"
#include "TessoryPlatform/files/ApplicationSupportRoot.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/json/JsonReadError.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tessory::storage {
namespace {

using Receipt = CalvessaOperationReceipt;
using Scope = CalvessaOperationReceipt::Scope;
using SwitchCode = platform::PrivateDirectoryError::Case;
using tessory::testing::readFixtureFile;
using tessory::testing::writeFixtureFile;

// Each test drives the static Receipt::read and Receipt::replace through a ReceiptFixture, which
// passes its own temporary directory as the support root, so a test sees no receipts but its own.
// The last test is the exception and uses the default root. One replace call covers creating,
// swapping and removing, because std::nullopt on either side means "no receipt". The tests rebuild
// the expected paths themselves and then inspect the folder and file on disk, so the layout, modes
// and bytes are pinned as well as the returned values.
struct ReceiptFixture {
    std::filesystem::path folder(Scope scope = Scope::stable) const {
        return support / std::string(toRaw(scope)) / "CalvessaOperation-v1";
    }
    std::filesystem::path file(Scope scope = Scope::stable) const { return folder(scope) / "pending.json"; }
    std::optional<Receipt> read(Scope scope = Scope::stable) const { return Receipt::read(scope, support); }
    void replace(const std::optional<Receipt>& expected, const std::optional<Receipt>& replacement,
                 Scope scope = Scope::stable) const {
        Receipt::replace(expected, replacement, scope, support);
    }

    // Must stay above support: members are initialised in declaration order, and support takes its
    // value from temporary.path().
    tessory::testing::TemporaryDirectory temporary{"calvessa"};
    std::filesystem::path support = temporary.path();
};

// The source is 64 lowercase hex characters. The id is made on construction, so the tests must
// share this one object to mean the same receipt.
const Receipt kReceipt(platform::sha256Hex("codex home"));

// lstat reports on a link itself instead of its target. The mask 07777 keeps the setuid, setgid
// and sticky bits, so a comparison with 0700 also fails if one of those is set. If lstat fails the
// test goes on with mode 0, which matches none of the expected modes.
mode_t modeOf(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
}

TEST(CalvessaOperationReceipt, RecordsAndClearsOneReceiptPerScope) {
    ReceiptFixture fixture;
    EXPECT_EQ(fixture.read(), std::nullopt);
    // Reading creates nothing, not even the scope directory one level above the receipt folder.
    EXPECT_FALSE(std::filesystem::exists(fixture.folder().parent_path()));

    fixture.replace(std::nullopt, kReceipt);
    EXPECT_EQ(fixture.read(), kReceipt);
    EXPECT_EQ(modeOf(fixture.folder().parent_path()), 0700u);
    EXPECT_EQ(modeOf(fixture.folder()), 0700u);
    EXPECT_EQ(modeOf(fixture.file()), 0600u);
    // Pins the exact bytes: id before source, no spaces and no final newline.
    EXPECT_EQ(readFixtureFile(fixture.file()),
              "{\"id\":\"" + kReceipt.id.uuidString() + "\",\"source\":\"" + kReceipt.source + "\"}");

    // Scopes are separate.
    EXPECT_EQ(fixture.read(Scope::dev2), std::nullopt);
    EXPECT_EQ(fixture.read(Scope::development), std::nullopt);

    // Removal deletes pending.json but keeps the folder, so the call with nothing on both sides
    // further down succeeds. Without a folder the same call is a storage error, as the next test
    // shows.
    fixture.replace(kReceipt, std::nullopt);
    EXPECT_EQ(fixture.read(), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(fixture.file()));
    EXPECT_TRUE(std::filesystem::exists(fixture.folder()));
    // Nothing for nothing in an existing folder changes nothing.
    fixture.replace(std::nullopt, std::nullopt);
    EXPECT_EQ(fixture.read(), std::nullopt);
}

TEST(CalvessaOperationReceipt, ReplacesOnlyTheExpectedReceipt) {
    ReceiptFixture fixture;
    // With no folder yet, a call that has nothing to write fails instead of creating one, whatever
    // receipt it expects.
    EXPECT_ERROR_CASE(platform::PrivateDirectoryError, fixture.replace(std::nullopt, std::nullopt),
                      SwitchCode::storage);
    EXPECT_ERROR_CASE(platform::PrivateDirectoryError, fixture.replace(kReceipt, std::nullopt), SwitchCode::storage);
    EXPECT_FALSE(std::filesystem::exists(fixture.folder().parent_path()));

    fixture.replace(std::nullopt, kReceipt);
    // The constructor takes just the source and gives this receipt its own id, so a match on the
    // source alone must not pass as the expected receipt.
    const Receipt another(kReceipt.source); // same source, another operation
    // kReceipt is stored, so expecting nothing and expecting another are both conflicts, and
    // neither may alter the file.
    EXPECT_ERROR_CASE(platform::PrivateDirectoryError, fixture.replace(std::nullopt, another), SwitchCode::conflict);
    EXPECT_ERROR_CASE(platform::PrivateDirectoryError, fixture.replace(another, std::nullopt), SwitchCode::conflict);
    EXPECT_EQ(fixture.read(), kReceipt);
    fixture.replace(kReceipt, another);
    EXPECT_EQ(fixture.read(), another);
}

TEST(CalvessaOperationReceipt, AReceiptWhoseSourceIsNoDigestIsNeverWritten) {
    ReceiptFixture fixture;
    // The first value has the right length (6 + 58 = 64) but uppercase letters, the second is one
    // character short, and the third is empty.
    for (const std::string& bad : {std::string("ABCDEF") + std::string(58, '0'), std::string(63, 'a'), std::string()}) {
        SCOPED_TRACE(bad);
        EXPECT_ERROR_CASE(platform::PrivateDirectoryError, fixture.replace(std::nullopt, Receipt(bad)),
                          SwitchCode::storage);
        // The source is checked before any directory is made, so a refused first receipt leaves no
        // trace.
        EXPECT_FALSE(std::filesystem::exists(fixture.folder().parent_path()));
    }
    fixture.replace(std::nullopt, kReceipt);
    // The expected receipt matches what is stored here, so only the replacement's source can cause
    // the refusal.
    EXPECT_ERROR_CASE(platform::PrivateDirectoryError, fixture.replace(kReceipt, Receipt(std::string(64, 'G'))),
                      SwitchCode::storage);
    // The scope stays readable and keeps its receipt.
    EXPECT_EQ(fixture.read(), kReceipt);
    fixture.replace(kReceipt, std::nullopt);
}

TEST(CalvessaOperationReceipt, AStoredReceiptWithABadSourceMakesTheScopeFail) {
    ReceiptFixture fixture;
    fixture.replace(std::nullopt, kReceipt);
    std::string contents = readFixtureFile(fixture.file());
    const auto at = contents.find(kReceipt.source);
    // Overwriting 64 characters with 64 keeps the JSON well formed and the id intact, so the
    // failure comes from the source alone. Removal fails too, which means that replace cannot be
    // used to clear a damaged receipt.
    contents.replace(at, 64, std::string(64, 'A'));
    writeFixtureFile(fixture.file(), contents);
    EXPECT_ERROR_CASE(platform::PrivateDirectoryError, fixture.read(), SwitchCode::storage);
    EXPECT_ERROR_CASE(platform::PrivateDirectoryError, fixture.replace(kReceipt, std::nullopt), SwitchCode::storage);

    // A malformed id fails while the JSON is decoded, so the error type differs from that for a
    // bad source. Callers of read must expect both.
    writeFixtureFile(fixture.file(), "{\"id\":\"not a uuid\",\"source\":\"" + kReceipt.source + "\"}");
    EXPECT_THROW(fixture.read(), platform::JsonReadError);
}

TEST(CalvessaOperationReceipt, RefusesUnsafeFoldersAndAHeldLock) {
    ReceiptFixture fixture;
    fixture.replace(std::nullopt, kReceipt);
    {
        // The inner block limits how long the lock is held. Replace reports busy at once instead
        // of waiting, and the lock must be gone before the checks below, which expect unsafePath.
        const platform::PrivateDirectory folder(fixture.folder(), false);
        const auto held = folder.lock();
        EXPECT_ERROR_CASE(platform::PrivateDirectoryError, fixture.replace(kReceipt, std::nullopt), SwitchCode::busy);
        EXPECT_EQ(fixture.read(), kReceipt); // reading takes no lock
    }
    ::chmod(fixture.folder().c_str(), 0750);
    // Group access alone is enough for a refusal, for reading as well as writing. Each mode is put
    // back afterwards so that the next refusal has a single cause.
    EXPECT_ERROR_CASE(platform::PrivateDirectoryError, fixture.read(), SwitchCode::unsafePath);
    EXPECT_ERROR_CASE(platform::PrivateDirectoryError, fixture.replace(kReceipt, std::nullopt), SwitchCode::unsafePath);
    ::chmod(fixture.folder().c_str(), 0700);

    ::chmod(fixture.file().c_str(), 0644);
    EXPECT_ERROR_CASE(platform::PrivateDirectoryError, fixture.read(), SwitchCode::unsafePath);
    ::chmod(fixture.file().c_str(), 0600);

    // The rename frees the path for the link. The link leads to a folder with the right mode and a
    // valid receipt, so what is refused is the link itself.
    std::filesystem::rename(fixture.folder(), fixture.temporary / "moved");
    std::filesystem::create_directory_symlink(fixture.temporary / "moved", fixture.folder());
    EXPECT_ERROR_CASE(platform::PrivateDirectoryError, fixture.read(), SwitchCode::unsafePath);
}

TEST(CalvessaOperationReceipt, TheScopeAPIWorksBelowTheUsersDataFolder) {
    // This test leaves out the support argument and works in the data folder that the current
    // environment gives. A receipt already in the dev2 scope would make the first replace a
    // conflict, so the removal at the end is needed for the next run to start empty.
    const auto support = platform::applicationSupportRoot(platform::UserFolderEnvironment::current());
    const auto folder = support / "tessory.mac.dev2" / "CalvessaOperation-v1";
    Receipt::replace(std::nullopt, kReceipt, Scope::dev2);
    EXPECT_TRUE(std::filesystem::exists(folder / "pending.json"));
    EXPECT_EQ(Receipt::read(Scope::dev2), kReceipt);
    Receipt::replace(kReceipt, std::nullopt, Scope::dev2);
    EXPECT_EQ(Receipt::read(Scope::dev2), std::nullopt);
    // An unknown raw scope gives std::nullopt; it neither throws nor falls back to a known scope.
    EXPECT_EQ(calvessaOperationScopeFromRaw("tessory.mac"), Scope::development);
    EXPECT_EQ(calvessaOperationScopeFromRaw("tessory.mac.beta"), std::nullopt);
}

} // namespace
} // namespace tessory::storage
