// The owner-only file backend: its on-disk layout, refusal of unsafe files,
// and recovery from damaged or leftover files.

#include "TessoryPlatform/keychain/KeychainFileBackend.hpp"

#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>

namespace tessory::platform {
namespace {

using tessory::testing::readFixtureFile;
using tessory::testing::TemporaryDirectory;
using tessory::testing::writeFixtureFile;

// Giving a file to another uid takes a privilege that an ordinary user lacks, so the case that
// uses this needs a privileged run.
constexpr uid_t kOtherUser = 65534;

// Uses lstat, so a symbolic link would report its own mode and not its target's. The mask drops
// the file type and keeps the permission, set-id and sticky bits, which makes the result
// comparable with 0700 or 0600.
mode_t modeOf(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
}

// Accessibility and the last field stay unset. Tests that care about accessibility build the whole
// item themselves.
KeychainNewItem item(std::string account, std::string_view data) {
    return {"tessory.files", std::move(account), KeychainSecretBytes(data), std::nullopt, std::nullopt};
}

KeychainQuery key(std::string account) { return {"tessory.files", std::move(account), {}}; }

// GoogleTest builds a new fixture for each test, so each starts with an empty temporary directory.
// Neither "support" nor the keychain folder exists until a test adds its first item.
class KeychainFileBackendTests : public ::testing::Test {
protected:
    std::filesystem::path folder() const { return directory_ / "support" / "tessory-keychain"; }
    // Lets a test reach past the backend and tamper with exactly the file that holds an account's
    // item.
    std::filesystem::path fileOf(const std::string& account) const {
        return folder() / KeychainFileBackend::itemFileName("tessory.files", account);
    }
    // With `data` false the backend is asked for attributes only, with true also for the secret.
    KeychainCopyResult copy(const std::string& account, bool data) {
        return keychain_.copyMatching(key(account), KeychainMatchLimit::one, data);
    }

    // Must stay declared before keychain_: members are initialised in declaration order, and
    // keychain_ gets its path from folder(), which reads directory_.
    TemporaryDirectory directory_;
    KeychainFileBackend keychain_{folder()};
};

TEST_F(KeychainFileBackendTests, ItemsAreOwnerOnlyFilesWhoseNamesHideTheirTexts) {
    // With an empty umask the modes checked below are the ones the backend asked for. Under a
    // umask of 077, a folder created with 0777 would still come out as 0700 and hide the mistake.
    const mode_t previous = ::umask(0);
    // The account text is a path that climbs two folders up. Used as a file name it would land
    // outside the keychain folder.
    const auto status = keychain_.add(item("../../seat", "token"));
    ::umask(previous);
    // Checked after the umask is restored, because a failed ASSERT leaves the test at once and
    // would pass the empty umask on to later tests.
    ASSERT_EQ(status, KeychainStatus::success);

    EXPECT_EQ(modeOf(folder()), 0700u);
    EXPECT_EQ(modeOf(directory_ / "support"), 0700u) << "missing parents are created private too";
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder())) names.push_back(entry.path().filename());
    // directory_iterator promises no order, so the names are sorted before the comparison with a
    // fixed list.
    std::sort(names.begin(), names.end());
    const auto itemName = KeychainFileBackend::itemFileName("tessory.files", "../../seat");
    EXPECT_EQ(names, (std::vector<std::string>{".lock", itemName}));
    EXPECT_EQ(itemName.size(), 64u + 5u);
    EXPECT_EQ(modeOf(folder() / itemName), 0600u);
    // Both pairs join to the same text "abc". Their names must still differ, so the border between
    // service and account has to count in the name.
    EXPECT_NE(KeychainFileBackend::itemFileName("a", "bc"), KeychainFileBackend::itemFileName("ab", "c"));
}

TEST_F(KeychainFileBackendTests, AnotherInstanceOnTheSameFolderSeesEveryChange) {
    // Two backends on one folder stand for two processes: neither may answer from what it
    // remembers of its own writes.
    KeychainFileBackend other(folder());
    ASSERT_EQ(keychain_.add(item("seat", "one")), KeychainStatus::success);
    EXPECT_EQ(other.add(item("seat", "two")), KeychainStatus::duplicateItem);
    KeychainChanges changes;
    changes.data = KeychainSecretBytes(std::string_view("three"));
    ASSERT_EQ(other.update(key("seat"), changes), KeychainStatus::success);
    EXPECT_EQ(copy("seat", true).items.front().data->view(), "three");
}

TEST_F(KeychainFileBackendTests, UnsafeFolderIsRefusedWithoutReadingOrWriting) {
    ASSERT_EQ(keychain_.add(item("seat", "token")), KeychainStatus::success);
    ::chmod(folder().c_str(), 0750);
    EXPECT_EQ(copy("seat", true).status, KeychainStatus::notAvailable);
    EXPECT_EQ(keychain_.add(item("other", "x")), KeychainStatus::notAvailable);
    ::chmod(folder().c_str(), 0700);

    // The real folder keeps its owner and its 0700 mode, so the link in its place is the sole
    // reason for the refusals that follow.
    const auto real = directory_ / "real";
    std::filesystem::rename(folder(), real);
    std::filesystem::create_directory_symlink(real, folder());
    EXPECT_EQ(copy("seat", true).status, KeychainStatus::notAvailable);
    EXPECT_EQ(keychain_.deleteMatching(key("seat")), KeychainStatus::notAvailable);
    // The delete reached the folder through the link, and the item behind it must have survived.
    EXPECT_TRUE(std::filesystem::exists(real / KeychainFileBackend::itemFileName("tessory.files", "seat")));
}

TEST_F(KeychainFileBackendTests, UnsafeItemFilesAreNeitherReadNorFollowed) {
    // `spoil` receives the path of a good item file and gives it one unsafe property. The same
    // four expectations then hold for each case.
    struct Case {
        std::string name;
        std::function<void(const std::filesystem::path&)> spoil;
    };
    const std::vector<Case> cases{
        {"open to group and others", [](const auto& file) { ::chmod(file.c_str(), 0644); }},
        {"owned by another user", [](const auto& file) { ASSERT_EQ(::chown(file.c_str(), kOtherUser, -1), 0); }},
        {"a symbolic link",
         [this](const auto& file) {
             // The target has valid contents and mode 0600, so a backend that followed the link
             // would find nothing else to object to.
             const auto target = directory_ / "target";
             writeFixtureFile(target, readFixtureFile(file));
             ::chmod(target.c_str(), 0600);
             // create_symlink fails on an existing name, so the item file has to go first.
             std::filesystem::remove(file);
             std::filesystem::create_symlink(target, file);
         }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ASSERT_EQ(keychain_.add(item("seat", "token")), KeychainStatus::success);
        testCase.spoil(fileOf("seat"));
        // An unsafe item file gives ioFailure, while an unsafe folder gives notAvailable for the
        // keychain as a whole.
        EXPECT_EQ(copy("seat", true).status, KeychainStatus::ioFailure);
        KeychainChanges changes;
        changes.data = KeychainSecretBytes(std::string_view("overwrite"));
        EXPECT_EQ(keychain_.update(key("seat"), changes), KeychainStatus::ioFailure);
        // The spoiled file still occupies the name: add reports a duplicate and does not replace
        // it.
        EXPECT_EQ(keychain_.add(item("seat", "overwrite")), KeychainStatus::duplicateItem);
        // Clears the name for the next round's add. In the link case this removes the link and
        // leaves its target, which is searched after the loop.
        std::filesystem::remove(fileOf("seat"));
    }
    EXPECT_EQ(readFixtureFile(directory_ / "target").find("overwrite"), std::string::npos);
}

TEST_F(KeychainFileBackendTests, ADamagedItemIsReportedAloneAndCanBeRemoved) {
    for (const auto* account : {"good", "damaged"})
        ASSERT_EQ(keychain_.add(item(account, "token")), KeychainStatus::success);
    const auto contents = readFixtureFile(fileOf("damaged"));
    // Cuts off the last two bytes. The mode is then set to 0600, so that the contents alone are
    // wrong and the result is decodeFailure, not ioFailure.
    writeFixtureFile(fileOf("damaged"), contents.substr(0, contents.size() - 2));
    ::chmod(fileOf("damaged").c_str(), 0600);

    // A query without an account matches the items of the whole service.
    auto listing = keychain_.copyMatching({"tessory.files", {}, {}}, KeychainMatchLimit::all, false);
    ASSERT_EQ(listing.status, KeychainStatus::success);
    EXPECT_EQ(listing.items.size(), 2u) << "a damaged item still shows in the attribute listing";
    EXPECT_EQ(copy("good", true).items.front().data->view(), "token");
    EXPECT_EQ(copy("damaged", true).status, KeychainStatus::decodeFailure);
    // Once data is wanted, one item that cannot be decoded fails the whole listing, although
    // "good" can still be read by its own key.
    EXPECT_EQ(keychain_.copyMatching({"tessory.files", {}, {}}, KeychainMatchLimit::all, true).status,
              KeychainStatus::decodeFailure);
    KeychainChanges changes;
    changes.data = KeychainSecretBytes(std::string_view("new"));
    // An update does not repair a damaged item, and add sees its name as taken. Deleting it first
    // is the way to store the account again.
    EXPECT_EQ(keychain_.update(key("damaged"), changes), KeychainStatus::decodeFailure);
    EXPECT_EQ(keychain_.add(item("damaged", "new")), KeychainStatus::duplicateItem);

    EXPECT_EQ(keychain_.deleteMatching(key("damaged")), KeychainStatus::success);
    EXPECT_EQ(keychain_.add(item("damaged", "new")), KeychainStatus::success);
    EXPECT_EQ(copy("damaged", true).items.front().data->view(), "new");
}

TEST_F(KeychainFileBackendTests, AnItemFileUnderAnotherPairsNameIsNotThatPairsItem) {
    for (const auto* account : {"first", "second"}) {
        ASSERT_EQ(keychain_.add(item(account, account)), KeychainStatus::success);
    }
    // The copied file is intact in itself but holds the pair with account "first" under the name
    // that belongs to "second". Only a comparison of contents and name can tell.
    std::filesystem::copy_file(fileOf("first"), fileOf("second"), std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(copy("second", true).status, KeychainStatus::decodeFailure);
    auto listing = keychain_.copyMatching({"tessory.files", {}, {}}, KeychainMatchLimit::all, true);
    // Unlike a truncated file, a misplaced one does not fail the listing; it is left out.
    ASSERT_EQ(listing.status, KeychainStatus::success);
    ASSERT_EQ(listing.items.size(), 1u) << "the misplaced copy is not listed as a second 'first'";
    EXPECT_EQ(listing.items.front().account, "first");
}

TEST_F(KeychainFileBackendTests, TemporaryFilesOfAnInterruptedWriteAreSwept) {
    ASSERT_EQ(keychain_.add(item("seat", "token")), KeychainStatus::success);
    // A leading dot, the item's file name and a ".tmp-" suffix mark a temporary file. The sweep
    // goes by that pattern, so notes.txt stays.
    const auto leftover = folder() / ("." + KeychainFileBackend::itemFileName("tessory.files", "seat") + ".tmp-0011");
    writeFixtureFile(leftover, "half a secret");
    const auto foreign = folder() / "notes.txt";
    writeFixtureFile(foreign, "not ours");
    // Adding a different account is enough to sweep the leftover of "seat".
    ASSERT_EQ(keychain_.add(item("other", "x")), KeychainStatus::success);
    EXPECT_FALSE(std::filesystem::exists(leftover));
    EXPECT_TRUE(std::filesystem::exists(foreign));
}

// The names of the files opened in a folder while `body` runs.
std::set<std::string> filesOpenedDuring(const std::filesystem::path& folder, const std::function<void()>& body) {
    // Non-blocking, so that the read loop below ends when the queue is empty and does not wait for
    // further events.
    const int watcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(watcher, 0);
    // The watch has to be in place before `body` runs, as inotify reports nothing that happened
    // earlier.
    EXPECT_GE(::inotify_add_watch(watcher, folder.c_str(), IN_OPEN), 0);
    body();
    std::set<std::string> names;
    // Events are read in place through a cast pointer, so the buffer needs their alignment.
    alignas(inotify_event) char buffer[16 * 1024];
    for (ssize_t length; (length = ::read(watcher, buffer, sizeof buffer)) > 0;) {
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            // Opening the watched folder itself gives an event without a name, which is skipped.
            // The set merges repeated opens of one file.
            if (event->len > 0) names.insert(event->name);
            // Events vary in length: a 16-byte header with a `len` of 80 puts the next event 96
            // bytes further on.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watcher);
    return names;
}

TEST_F(KeychainFileBackendTests, AServiceListingOpensOnlyFilesItCannotAttributeOrOfItsService) {
    for (const auto* account : {"one", "two"}) ASSERT_EQ(keychain_.add(item(account, "mine")), KeychainStatus::success);
    for (const auto* account : {"a", "b", "c"}) {
        ASSERT_EQ(keychain_.add({"tessory.other", account, KeychainSecretBytes(std::string_view("theirs")), std::nullopt,
                                 std::nullopt}),
                  KeychainStatus::success);
    }
    // Bare file names, because inotify reports names relative to the watched folder.
    const std::set<std::string> mine{fileOf("one").filename(), fileOf("two").filename()};
    // Gives each found item as "account=data", so one comparison covers both which items were
    // listed and what they held.
    const auto list = [](KeychainFileBackend& keychain) {
        const auto listed = keychain.copyMatching({"tessory.files", {}, {}}, KeychainMatchLimit::all, true);
        EXPECT_EQ(listed.status, KeychainStatus::success);
        std::set<std::string> accounts;
        for (const auto& found : listed.items) accounts.insert(found.account + "=" + std::string(found.data->view()));
        return accounts;
    };
    const std::set<std::string> expected{"one=mine", "two=mine"};

    // The backend that wrote them knows every pair; another learns them at its first listing.
    KeychainFileBackend other(folder());
    std::set<std::string> listed;
    // The comparison is exact, so it also expects that a listing does not open ".lock".
    EXPECT_EQ(filesOpenedDuring(folder(), [&] { listed = list(keychain_); }), mine);
    EXPECT_EQ(listed, expected);
    // File names do not tell the service, so a new instance has to open all of them once: two of
    // this service and three of the other.
    EXPECT_EQ(filesOpenedDuring(folder(), [&] { listed = list(other); }).size(), 5u);
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(filesOpenedDuring(folder(), [&] { listed = list(other); }), mine);
    EXPECT_EQ(listed, expected);

    // What another instance changes still shows: a new item, a removed one, a damaged one.
    ASSERT_EQ(keychain_.add(item("three", "mine")), KeychainStatus::success);
    ASSERT_EQ(keychain_.deleteMatching(key("one")), KeychainStatus::success);
    EXPECT_EQ(list(other), (std::set<std::string>{"three=mine", "two=mine"}));
    // `other` has already learnt that this name belongs to the service. The listing must still
    // notice that the file now holds another account.
    std::filesystem::copy_file(fileOf("two"), fileOf("three"), std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(list(other), (std::set<std::string>{"two=mine"}));
}

TEST_F(KeychainFileBackendTests, AnUpdateThatChangesNothingLeavesTheItemFileAsItIs) {
    // A rewrite puts a new file in place of the old one, so a changed inode number shows that the
    // item was written.
    const auto inodeOf = [](const std::filesystem::path& path) {
        struct stat status {};
        EXPECT_EQ(::lstat(path.c_str(), &status), 0);
        return status.st_ino;
    };
    // A field left at nullopt asks for no change to that part of the item.
    const auto changed = [](std::optional<std::string_view> data, std::optional<KeychainAccessibility> accessibility) {
        KeychainChanges changes;
        if (data) changes.data = KeychainSecretBytes(*data);
        changes.accessibility = accessibility;
        return changes;
    };
    const auto kept = KeychainAccessibility::afterFirstUnlockThisDeviceOnly;
    const struct {
        const char* name;
        KeychainChanges changes;
        bool rewritten;
    } cases[] = {
        {"the same data", changed("token", std::nullopt), false},
        {"the same data and accessibility", changed("token", kept), false},
        {"other data", changed("other", std::nullopt), true},
        {"another accessibility", changed(std::nullopt, KeychainAccessibility::whenUnlockedThisDeviceOnly), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(keychain_.add({"tessory.files", "seat", KeychainSecretBytes(std::string_view("token")), kept,
                                 std::nullopt}),
                  KeychainStatus::success);
        const auto before = inodeOf(fileOf("seat"));
        ASSERT_EQ(keychain_.update(key("seat"), c.changes), KeychainStatus::success);
        // Compares two booleans: the inode must differ in the cases marked as rewritten and must
        // be the same in the others.
        EXPECT_EQ(inodeOf(fileOf("seat")) != before, c.rewritten);
        const auto read = copy("seat", true);
        ASSERT_EQ(read.status, KeychainStatus::success);
        // Where a case leaves data or accessibility unset, the value from the add above must still
        // be there.
        EXPECT_EQ(read.items.front().data->view(), c.changes.data ? c.changes.data->view() : "token");
        EXPECT_EQ(read.items.front().accessibility, c.changes.accessibility.value_or(kept));
        // The next round adds the same account again and would otherwise get duplicateItem.
        ASSERT_EQ(keychain_.deleteMatching(key("seat")), KeychainStatus::success);
    }
}

TEST_F(KeychainFileBackendTests, MissingFolderMeansNoItemsAndIsNotCreatedByReads) {
    // A folder that does not exist counts as an empty keychain, not as an unavailable one. Delete
    // and update must not create it either.
    EXPECT_EQ(copy("seat", false).status, KeychainStatus::itemNotFound);
    EXPECT_EQ(keychain_.deleteMatching(key("seat")), KeychainStatus::itemNotFound);
    KeychainChanges changes;
    changes.data = KeychainSecretBytes(std::string_view("x"));
    EXPECT_EQ(keychain_.update(key("seat"), changes), KeychainStatus::itemNotFound);
    EXPECT_FALSE(std::filesystem::exists(folder()));
}

} // namespace
} // namespace tessory::platform
