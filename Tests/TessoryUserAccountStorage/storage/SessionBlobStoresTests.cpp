// The keychain blob and the quarantine marker stores: add-then-update in
// place, one numeric log line per refused keychain call, the fixed
// development names, the lease checked before every production access, and
// the marker folder's checks from the Application Support root down.

#include "TessoryUserAccountStorage/storage/SessionBlobStores.hpp"
#include "TessoryUserAccountStorage/storage/SessionStorageLog.hpp"
#include "TessoryUserAccountStorage/records/ProtectedVaultError.hpp"
#include "TessoryUserAccountStorage/records/SessionVaultRecords.hpp"

#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TessoryPlatform/keychain/KeychainMemoryBackend.hpp"
#include "TestSupport/ErrorOf.hpp"
#include "../UserAccountStorageTestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::useraccounts {
namespace {
namespace fs = std::filesystem;
using platform::KeychainMemoryBackend;
using platform::KeychainOperation;
using platform::KeychainStatus;
using tessory::testing::errorOf;
using testing::StorageRoot;

platform::Bytes bytesOf(std::string_view text) { return platform::Bytes(text.begin(), text.end()); }

// nullopt means that errorOf found no ProtectedVaultError; the tests use that as the expected
// value where a call must succeed.
std::optional<ProtectedVaultErrorCase> vaultError(const std::function<void()>& operation) {
    const auto error = errorOf<ProtectedVaultError>(operation);
    return error ? std::optional(error->errorCase()) : std::nullopt;
}

// Collects log lines for as long as it lives. The sink holds this object's address, so the object
// must stay in place, and the destructor detaches the sink before the vector is destroyed.
struct CapturedLog {
    CapturedLog() {
        setSessionStorageLogSink([this](const SessionStorageLogLine& line) {
            lines.push_back(std::string(line.subsystem) + " " + std::string(line.category) + " " +
                            sessionStorageLogText(line.call, line.status));
        });
    }
    ~CapturedLog() { setSessionStorageLogSink(nullptr); }
    std::vector<std::string> lines;
};

TEST(SessionBlobStoresTests, TheKeychainItemIsAddedOnceAndThenUpdatedInPlace) {
    auto keychain = std::make_shared<KeychainMemoryBackend>();
    DEV2KeychainBlobStorage store(keychain, DEV2KeychainBlobStorage::service, DEV2KeychainBlobStorage::account);
    EXPECT_EQ(store.load(), std::nullopt);
    store.replace(bytesOf("first"));
    store.replace(bytesOf("second"));
    EXPECT_EQ(store.load(), bytesOf("second"));
    // replace() tries an update first and adds when there is no item yet. The first call therefore
    // counts one update and one add, the second one update: two updates and one add in total.
    EXPECT_EQ(keychain->callCount(KeychainOperation::add), 1u);
    EXPECT_EQ(keychain->callCount(KeychainOperation::update), 2u);
    // No delete means that the old item is not taken away before the new bytes are in, so a failed
    // write cannot leave a gap.
    EXPECT_EQ(keychain->callCount(KeychainOperation::deleteMatching), 0u);
    // The account is left open so that the query finds whatever lies under the service. A second
    // item under another account name would show up in the count.
    const auto items = keychain->copyMatching(
        {.service = "tessory.mac.dev2.user-session.v1", .account = std::nullopt, .generic = std::nullopt},
        platform::KeychainMatchLimit::all, false);
    ASSERT_EQ(items.items.size(), 1u);
    EXPECT_EQ(items.items[0].account, "QV_USER_ACCOUNT_V1.dev2");
    EXPECT_EQ(items.items[0].accessibility, platform::KeychainAccessibility::whenUnlockedThisDeviceOnly);
}

// Pairs a refused keychain operation with the log line and the number of add calls it must lead
// to.
TEST(SessionBlobStoresTests, ARefusedKeychainCallIsOneNumericLogLineAndStorageUnavailable) {
    struct Case {
        KeychainOperation failing;
        KeychainStatus status;
        // Chooses the call under test: replace() when true, load() when false.
        bool replacing;
        std::string line;
        std::size_t adds;
    };
    // The fresh keychain holds no item. A failed update ends the replace at once, with 0 adds,
    // because an I/O error does not say that the item is missing. In the last case the update
    // finds nothing, the add is tried once and fails, and just that add is logged.
    const std::vector<Case> cases = {
        {KeychainOperation::copyMatching, KeychainStatus::authFailed, false,
         "tessory.mac.dev2 user-session-storage Keychain load status=-25293", 0},
        {KeychainOperation::copyMatching, KeychainStatus::interactionNotAllowed, false,
         "tessory.mac.dev2 user-session-storage Keychain load status=-25308", 0},
        {KeychainOperation::update, KeychainStatus::ioFailure, true,
         "tessory.mac.dev2 user-session-storage Keychain update status=-36", 0},
        {KeychainOperation::add, KeychainStatus::notAvailable, true,
         "tessory.mac.dev2 user-session-storage Keychain add status=-25291", 1},
    };
    for (const auto& c : cases) {
        // A new keychain for each case starts the call counts at zero and carries no failure over
        // from the case before.
        auto keychain = std::make_shared<KeychainMemoryBackend>();
        DEV2KeychainBlobStorage store(keychain, DEV2KeychainBlobStorage::service, DEV2KeychainBlobStorage::account);
        keychain->failOperation(c.failing, c.status);
        CapturedLog log;
        EXPECT_EQ(vaultError([&] {
                      if (c.replacing) {
                          store.replace(bytesOf("secret-bytes"));
                      } else {
                          (void)store.load();
                      }
                  }),
                  ProtectedVaultErrorCase::storageUnavailable)
            << c.line;
        // Comparing the whole vector proves that there is exactly one line, and that
        // "secret-bytes" is not part of it.
        EXPECT_EQ(log.lines, std::vector<std::string>{c.line});
        EXPECT_EQ(keychain->callCount(KeychainOperation::add), c.adds) << c.line;
    }
}

TEST(SessionBlobStoresTests, TheDevelopmentNamingsAcceptOnlyTheirOwnNames) {
    StorageRoot storage;
    auto keychain = std::make_shared<KeychainMemoryBackend>();
    // The first two pairs have the right service with a longer or different account; the third has
    // the right account under another service. Both names have to match.
    for (const auto& [service, account] : std::vector<std::pair<std::string, std::string>>{
             {"tessory.mac.dev2.user-session.v1", "QV_USER_ACCOUNT_V1.dev2.staging.ab"},
             {"tessory.mac.dev2.user-session.v1", "QV_USER_ACCOUNT_V1.production"},
             {"tessory.mac.stable.user-session.v1", "QV_USER_ACCOUNT_V1.dev2"}}) {
        EXPECT_EQ(vaultError([&] { DEV2KeychainBlobStorage(keychain, service, account); }),
                  ProtectedVaultErrorCase::invalidNamespace)
            << account;
    }
    const auto development = storage.root() / "tessory.mac.dev2/UserSession/v1";
    // The parent, a sibling version folder and the root itself are refused, so the marker cannot
    // land one level off.
    for (const auto& folder : {development.parent_path(), development.parent_path() / "v2", storage.root()}) {
        EXPECT_EQ(vaultError([&] { DEV2FileQuarantineStorage(folder, storage.root()); }),
                  ProtectedVaultErrorCase::invalidNamespace)
            << folder;
    }
    // A trailing slash names the same folder and must not count as another name.
    EXPECT_NO_THROW(DEV2FileQuarantineStorage(development.string() + "/", storage.root()));
}

TEST(SessionBlobStoresTests, TheProductionStoresCheckTheLeaseBeforeTouchingAnything) {
    StorageRoot storage;
    const auto scope = storage.scope();
    auto keychain = std::make_shared<KeychainMemoryBackend>();
    auto blobs = DEV2KeychainBlobStorage::production(scope, keychain);
    auto fences = DEV2FileQuarantineStorage::production(scope);
    // These first writes succeed under an intact lease. They leave an item and a marker whose
    // state can be compared after the lease is gone.
    blobs->replace(bytesOf("blob"));
    fences->replace(bytesOf("marker"));
    EXPECT_EQ(fences->quarantineDirectory(), scope.privateRoot() / "Session/v1");
    CapturedLog log;
    EXPECT_EQ(vaultError([&] { blobs->replace(bytesOf("x")); }), std::nullopt);
    // Deleting the lease file while the scope object is still alive makes the stores check the
    // file itself on each call, not a result remembered from construction.
    fs::remove(scope.lease().path());
    // Taken after the successful writes, so any later load or update attempt would raise the sum.
    // A replace() begins with an update, so it is covered as well.
    const auto callsBefore =
        keychain->callCount(KeychainOperation::copyMatching) + keychain->callCount(KeychainOperation::update);
    for (const auto& operation :
         std::vector<std::function<void()>>{[&] { (void)blobs->load(); }, [&] { blobs->replace(bytesOf("y")); },
                                            [&] { (void)fences->load(); }, [&] { fences->replace(bytesOf("z")); }}) {
        // A lost lease is an AccountError with the case busy, not the ProtectedVaultError that a
        // failing store gives.
        const auto error = errorOf<AccountError>(operation);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorCase(), AccountErrorCase::busy);
    }
    EXPECT_EQ(keychain->callCount(KeychainOperation::copyMatching) + keychain->callCount(KeychainOperation::update),
              callsBefore);
    // The file is read directly because the store now refuses to load. It must still hold
    // "marker", so "z" was not written.
    std::ifstream marker((scope.privateRoot() / "Session/v1/logout-quarantine.json").string());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(marker), {}), "marker");
    // A refusal by the lease happens before any keychain call, so there is no status to log.
    EXPECT_TRUE(log.lines.empty());
}

TEST(SessionBlobStoresTests, TheMarkerFolderIsMadePrivateAndTheMarkerReplacedWhole) {
    StorageRoot storage;
    const auto folder = storage.root() / "tessory.mac.dev2/UserSession/v1";
    DEV2FileQuarantineStorage store(folder, storage.root());
    // With no marker there is nothing to return, yet this load already creates the folders whose
    // modes are checked next.
    EXPECT_EQ(store.load(), std::nullopt);
    for (const auto& part :
         {storage.root() / "tessory.mac.dev2", storage.root() / "tessory.mac.dev2/UserSession", folder}) {
        EXPECT_EQ(testing::modeOf(part), 0700u) << part;
    }
    // An empty marker is a stored value: load() returns empty bytes, where a missing file gives
    // nullopt.
    store.replace({});
    EXPECT_EQ(store.load(), platform::Bytes{});
    store.replace(bytesOf("{\"version\":1}"));
    EXPECT_EQ(store.load(), bytesOf("{\"version\":1}"));
    EXPECT_EQ(testing::modeOf(folder / "logout-quarantine.json"), 0600u);
    // The marker must be the one entry in the folder, so a replacement leaves no temporary file
    // behind.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"logout-quarantine.json"});
}

TEST(SessionBlobStoresTests, AMarkerLargerThanTheVaultReadsIsReadOnlyToOnePastItsBound) {
    StorageRoot storage;
    const auto folder = storage.root() / "tessory.mac.dev2/UserSession/v1";
    DEV2FileQuarantineStorage store(folder, storage.root());
    store.replace(bytesOf("{}"));
    // A sparse file of 64 MiB costs no disk; read whole it would cost the memory.
    fs::resize_file(folder / "logout-quarantine.json", 64u << 20);
    const auto loaded = store.load();
    ASSERT_TRUE(loaded.has_value());
    // The extra byte lets the caller tell a marker that is too large from one that fills the bound
    // exactly. The store returns the cut-off bytes and does not throw.
    EXPECT_EQ(loaded->size(), records::kMaximumMarkerBytes + 1);
    EXPECT_EQ((*loaded)[0], '{');

    // A marker exactly at the bound must come back whole, with no byte cut off.
    platform::Bytes largest(records::kMaximumMarkerBytes, ' ');
    store.replace(largest);
    EXPECT_EQ(store.load()->size(), records::kMaximumMarkerBytes);
}

// Each case spoils one thing in a working folder, then tries both a read and a write.
TEST(SessionBlobStoresTests, AMarkerOrFolderThatIsLinkedOrNotPrivateShutsTheStore) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& root, const fs::path& folder)> arrange;
        // The default is a refusal. A case that sets nullopt expects both calls to succeed.
        std::optional<ProtectedVaultErrorCase> expected = ProtectedVaultErrorCase::storageUnavailable;
    };
    const std::vector<Case> cases = {
        {"the marker linked to a valid file",
         [](const fs::path& root, const fs::path& folder) {
             // The decoy is a regular file at 0600, so its mode gives no ground for refusal and
             // the link alone has to.
             std::ofstream((root / "decoy").string()) << "decoy";
             ::chmod((root / "decoy").c_str(), 0600);
             fs::create_symlink(root / "decoy", folder / "logout-quarantine.json");
         }},
        {"the private root at 0750",
         [](const fs::path& root, const fs::path&) { ::chmod((root / "tessory.mac.dev2").c_str(), 0750); }},
        {"the marker at 0644",
         [](const fs::path&, const fs::path& folder) {
             // Opening the stream creates an empty file; the mode is set afterwards because the
             // umask could have narrowed it at creation.
             std::ofstream((folder / "logout-quarantine.json").string());
             ::chmod((folder / "logout-quarantine.json").c_str(), 0644);
         }},
        {"the session folder a link",
         [](const fs::path& root, const fs::path& folder) {
             // The link takes the place of the UserSession folder, the parent of v1. Its target is
             // set to 0700, so the link is at fault and not the permissions.
             fs::remove_all(folder.parent_path());
             fs::create_directory(root / "other");
             ::chmod((root / "other").c_str(), 0700);
             fs::create_directory_symlink(root / "other", folder.parent_path());
         }},
        {"the marker a folder",
         [](const fs::path&, const fs::path& folder) { fs::create_directory(folder / "logout-quarantine.json"); }},
        {"the root's own folder at 0755 is no concern",
         [](const fs::path& root, const fs::path&) { ::chmod(root.c_str(), 0755); }, std::nullopt},
    };
    for (const auto& c : cases) {
        StorageRoot storage;
        const auto folder = storage.root() / "tessory.mac.dev2/UserSession/v1";
        // The load that follows creates the folders, which the case then changes.
        DEV2FileQuarantineStorage store(folder, storage.root());
        (void)store.load();
        c.arrange(storage.root(), folder);
        EXPECT_EQ(vaultError([&] { (void)store.load(); }), c.expected) << c.what;
        // A write must be refused as well; otherwise it could replace a bad marker and hide that
        // the folder had been changed.
        EXPECT_EQ(vaultError([&] { store.replace(bytesOf("new")); }), c.expected) << c.what;
        // The decoy exists in the first case alone. Its unchanged text shows that the write did
        // not go through the link.
        if (fs::exists(storage.root() / "decoy")) {
            std::ifstream decoy((storage.root() / "decoy").string());
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(decoy), {}), "decoy") << c.what;
        }
    }
}

// The marker's path passes its checks and then another thing takes its place
// before it is opened: what was opened is checked on its descriptor.
TEST(SessionBlobStoresTests, AMarkerSwappedAfterItsCheckIsNeitherWaitedOnNorRead) {
    struct Swap final : platform::FaultHandler {
        std::function<void()> swap;
        void reached(std::string_view name) override {
            // std::exchange clears the function before it is called, so the swap happens at most
            // once even if the point is reached again.
            if (name == "quarantineMarker.open" && swap) std::exchange(swap, nullptr)();
        }
    };
    struct Case {
        const char* what;
        std::function<void(const fs::path& marker)> arrange;
    };
    // A plain open of a FIFO for reading waits for a writer, and the opened thing may also have
    // the wrong mode or type. The three cases cover these in turn.
    const std::vector<Case> cases = {
        {"a FIFO", [](const fs::path& marker) { ASSERT_EQ(::mkfifo(marker.c_str(), 0600), 0); }},
        {"a file others may read",
         [](const fs::path& marker) {
             // The text has the form of a real marker, so the mode has to cause the refusal and
             // not the content.
             std::ofstream(marker.string()) << "{\"version\":1,\"quarantined\":false,\"cancelled\":[]}";
             ::chmod(marker.c_str(), 0644);
         }},
        {"a folder", [](const fs::path& marker) { fs::create_directory(marker); }},
    };
    for (const auto& c : cases) {
        StorageRoot storage;
        const auto folder = storage.root() / "tessory.mac.dev2/UserSession/v1";
        const auto marker = folder / "logout-quarantine.json";
        DEV2FileQuarantineStorage store(folder, storage.root());
        // A good marker must be there first, so that the check on the path passes and the load
        // reaches the point where the swap happens.
        store.replace(bytesOf("{}"));
        Swap handler;
        handler.swap = [&] {
            fs::remove(marker);
            c.arrange(marker);
        };
        // Should the FIFO's open wait for a writer, one comes and goes, so a
        // store that waits ends instead of hanging the test.
        std::atomic<bool> done = false;
        std::thread writer([&] {
            while (!done) {
                struct stat status {};
                // lstat does not follow links. While the path is missing or is not a FIFO the
                // thread keeps polling; in the two cases without a FIFO it runs until done is set.
                if (::lstat(marker.c_str(), &status) != 0 || !S_ISFIFO(status.st_mode)) continue;
                // Opening a FIFO for writing with O_NONBLOCK fails while no reader has it open.
                // The thread therefore cannot hang itself, and it retries until a reader appears
                // or the test is done.
                const int fd = ::open(marker.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    ::close(fd);
                    return;
                }
            }
        });
        {
            // The handler is installed for this one load and removed at the end of the block,
            // before the writer is joined.
            platform::ScopedFaultHandler scoped(handler);
            EXPECT_EQ(vaultError([&] { (void)store.load(); }), ProtectedVaultErrorCase::storageUnavailable) << c.what;
        }
        // This must come before join(): if no reader ever opened a FIFO, the flag is the thread's
        // one way out of its loop.
        done = true;
        writer.join();
    }
}

TEST(SessionBlobStoresTests, TheMarkerUnderALinkedHomeIsKept) {
    StorageRoot storage;
    // The link lies above the Application Support root. Links from the root down shut the store,
    // but a home folder reached through one must work.
    fs::create_directory_symlink(storage.base() / "home", storage.base() / "linked-home");
    // The root and the marker folder both end in a slash, so the name check has to cope with that
    // on either path.
    const auto root = fs::path((storage.base() / "linked-home/.local/share").string() + "/");
    DEV2FileQuarantineStorage store(root / "tessory.mac.dev2/UserSession/v1/", root);
    store.replace(bytesOf("kept"));
    EXPECT_EQ(store.load(), bytesOf("kept"));
}

// The in-memory stores raise the same error case as the real ones when told to fail.
TEST(SessionBlobStoresTests, AFailingMemoryStoreKeepsItsBytes) {
    MemoryQuarantineStorage fences(bytesOf("old"));
    fences.failWrites = true;
    EXPECT_EQ(vaultError([&] { fences.replace(bytesOf("new")); }), ProtectedVaultErrorCase::storageUnavailable);
    // The refused write must leave the earlier bytes untouched, so a test can go on from the old
    // state.
    EXPECT_EQ(fences.data, bytesOf("old"));
    MemoryProtectedBlobStorage blobs;
    blobs.failReads = true;
    EXPECT_EQ(vaultError([&] { (void)blobs.load(); }), ProtectedVaultErrorCase::storageUnavailable);
}

} // namespace
} // namespace tessory::useraccounts
