// The production vault over the real stores: the owner-only keychain files
// and a real gnome-keyring on a private bus, each with the quarantine marker
// on disk; a session that survives a restart; a locked keyring that is never
// asked to unlock; and a kill at every fault point of a session save, a
// logout and a profile fence, after which the next start finds no session lost
// and none kept that a fence had given up.

#include "TessoryUserAccountStorage/storage/SessionStorageLog.hpp"
#include "TessoryUserAccountStorage/vault/AtomicProtectedSessionVault.hpp"
#include "TessoryUserAccountStorage/records/ProtectedVaultError.hpp"

#include "TessoryPlatform/keychain/KeychainFileBackend.hpp"
#include "TessoryPlatform/keychain/KeychainSecretService.hpp"
#include "TessoryPlatform/keychain/KeychainSecretServiceSession.hpp"
#include "TestSupport/CrashHarness.hpp"
#include "TestSupport/ErrorOf.hpp"
#include "../UserAccountStorageTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

namespace tessory::useraccounts {
namespace {
namespace fs = std::filesystem;
using platform::testing::PrivateSecretServiceSession;
using testing::credentialOf;
using testing::StorageRoot;

// The vaults here are opened with production(), so their sessions are made for the production
// environment too.
ProtectedSession productionSession(const std::string& credential) {
    return testing::sessionOf(credential, AccountEnvironment::production());
}

// Returns null when no usable service is available; callers then print reason. The session is
// shared between tests, so its items are removed first, and a second call would wipe what an
// earlier one stored.
std::shared_ptr<platform::Keychain> secretService(std::string& reason) {
    auto* session = PrivateSecretServiceSession::shared(reason);
    if (!session || !session->removeAllKeychainItems()) return nullptr;
    platform::KeychainSecretService::Options options;
    options.busAddress = session->busAddress();
    options.lockFile = session->folder() / "account-storage-keychain.lock";
    auto connected = platform::KeychainSecretService::connect(options);
    if (!connected) {
        reason = connected.error();
        return nullptr;
    }
    // Moves the backend out of the result and hands it over as the general Keychain type, shared
    // between the test and the vaults it opens.
    return std::shared_ptr<platform::Keychain>(std::move(*connected));
}

// Common course for both real backends. The inner block ends the first vault and its scope, so
// what the second vault reads must come from the keychain and the marker on disk.
void signInRestartAndSignOut(StorageRoot& storage, const std::shared_ptr<platform::Keychain>& keychain) {
    const auto start = Uuid::random();
    {
        const auto scope = storage.scope();
        auto vault = AtomicProtectedSessionVault::production(scope, keychain);
        vault->saveLogin(testing::loginOf(start, std::nullopt, AccountEnvironment::production()));
        vault->saveSession(productionSession("token-first"));
        // Saving a second session moves the first to the revocations instead of dropping it, which
        // is why the read below finds token-second active and token-first queued.
        vault->saveSession(productionSession("token-second"));
    }
    const auto scope = storage.scope();
    auto vault = AtomicProtectedSessionVault::production(scope, keychain);
    auto contents = vault->read();
    ASSERT_TRUE(contents.session);
    EXPECT_EQ(credentialOf(*contents.session), "token-second");
    ASSERT_EQ(contents.revocations.size(), 1u);
    EXPECT_EQ(credentialOf(contents.revocations[0].session), "token-first");
    // The logout queues the active session beside the one already waiting, so the count goes from
    // 1 to 2 and no session is left.
    vault->fenceLogout(std::nullopt);
    contents = vault->read();
    EXPECT_FALSE(contents.session);
    EXPECT_EQ(contents.revocations.size(), 2u);

    // With no account in the query and no limit on matches, other items under this service would
    // show up as well. Exactly one is expected, so session and revocations share a single item.
    const auto items = keychain->copyMatching(
        {.service = "tessory.mac.stable.user-session.v1", .account = std::nullopt, .generic = std::nullopt},
        platform::KeychainMatchLimit::all, false);
    ASSERT_EQ(items.status, platform::KeychainStatus::success);
    ASSERT_EQ(items.items.size(), 1u);
    EXPECT_EQ(items.items[0].account, "QV_USER_ACCOUNT_V1.production");
    const auto marker = scope.privateRoot() / "Session/v1/logout-quarantine.json";
    EXPECT_EQ(testing::modeOf(marker), 0600u);
    std::ifstream file(marker.string());
    // The empty braces are the end-of-stream iterator; together the two arguments read the whole
    // file.
    const std::string text(std::istreambuf_iterator<char>(file), {});
    // The marker stays on disk after the logout with quarantined back at false. The prefix ends
    // inside the first entry of the cancelled list, so that list must not be empty, and the next
    // check finds the sign-in saved at the start in the file.
    EXPECT_TRUE(text.starts_with(R"({"version":1,"quarantined":false,"cancelled":[")")) << text;
    EXPECT_NE(text.find(start.uuidString()), std::string::npos);
}

TEST(SessionVaultBackendsTests, ASessionSurvivesARestartInTheKeychainFiles) {
    StorageRoot storage;
    auto keychain = std::make_shared<platform::KeychainFileBackend>(storage.root() / "tessory-keychain");
    signInRestartAndSignOut(storage, keychain);
}

TEST(SessionVaultBackendsTests, ASessionSurvivesARestartInARealSecretService) {
    std::string reason;
    auto keychain = secretService(reason);
    // An unavailable service fails the test with its reason instead of skipping it.
    ASSERT_NE(keychain, nullptr) << reason;
    StorageRoot storage;
    signInRestartAndSignOut(storage, keychain);
}

TEST(SessionVaultBackendsTests, ALockedKeyringIsNeverAskedToUnlock) {
    std::string reason;
    auto keychain = secretService(reason);
    ASSERT_NE(keychain, nullptr) << reason;
    auto* session = PrivateSecretServiceSession::shared(reason);
    StorageRoot storage;
    const auto scope = storage.scope();
    auto vault = AtomicProtectedSessionVault::production(scope, keychain);
    // Saved before the lock, so the read meets a stored item it cannot open and not an empty
    // keyring.
    vault->saveSession(productionSession("token-locked"));
    ASSERT_TRUE(session->lockDefaultCollection());
    std::vector<std::string> lines;
    // The sink holds a reference to lines, so it must be removed before lines goes out of scope.
    // That is done right after the read and ahead of the first ASSERT, which could leave the test
    // early.
    setSessionStorageLogSink([&](const SessionStorageLogLine& line) {
        lines.push_back(std::string(line.subsystem) + " " + sessionStorageLogText(line.call, line.status));
    });
    const auto error = tessory::testing::errorOf<ProtectedVaultError>([&] { (void)vault->read(); });
    setSessionStorageLogSink(nullptr);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), ProtectedVaultErrorCase::storageUnavailable);
    // Exactly one line is expected: the load fails once, with no second attempt and no other
    // logged call.
    EXPECT_EQ(lines, std::vector<std::string>{"tessory.mac.stable Keychain load status=-25308"});
    EXPECT_EQ(keychain->userInteractionAllowed().value(), true);
    // The keyring session is shared with the other tests, so the daemon is restarted to keep the
    // lock from reaching them.
    ASSERT_TRUE(session->restartKeyringDaemon(reason)) << reason;
}

// A kill at every fault point of one vault operation, in a fresh copy of the
// same stored state each time; the check runs the next start's read.
class SessionVaultCrashTests : public ::testing::Test {
protected:
    void SetUp() override { TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED(); }

    // Makes a new keychain backend each time over the same folder, so a vault opened after the
    // kill depends only on what was stored.
    std::shared_ptr<AtomicProtectedSessionVault> open(const StableUserAccountStorageScope& scope) {
        return AtomicProtectedSessionVault::production(
            scope, std::make_shared<platform::KeychainFileBackend>(storage->root() / "tessory-keychain"));
    }
    // Signed in with token-a, a sign-in of another attempt stored beside it.
    void prepare() {
        storage = std::make_unique<StorageRoot>(tessory::testing::Backing::memoryForKilledProcesses);
        const auto scope = storage->scope();
        auto vault = open(scope);
        // The session has to be saved before the login, because saving a session clears a stored
        // login, as the save test below checks. The other way round the logout test would find no
        // login to look for.
        vault->saveSession(productionSession("token-a"));
        vault->saveLogin(testing::loginOf(Uuid::random(), std::nullopt, AccountEnvironment::production()));
    }
    ProtectedVaultContents afterRestart() {
        const auto scope = storage->scope();
        return open(scope)->read();
    }
    // Keeps the order and any duplicates of the queue, so the checks can tell one entry from two.
    static std::vector<std::string> queued(const ProtectedVaultContents& contents) {
        std::vector<std::string> credentials;
        for (const auto& revocation : contents.revocations) credentials.push_back(credentialOf(revocation.session));
        return credentials;
    }
    // Runs one operation against the prepared state for each fault point. The check receives what
    // a newly opened vault reads, and a label with the fault point and its ordinal.
    std::size_t sweep(const std::function<void(AtomicProtectedSessionVault&)>& operation,
                      const std::function<void(const ProtectedVaultContents&, const std::string& at)>& check) {
        return tessory::testing::crashAtEveryFaultPoint(
            {.prepare = [&] { prepare(); },
             .scenario =
                 [&] {
                     const auto scope = storage->scope();
                     // The temporary pointer returned by open lives until the end of this
                     // statement, so the vault stays valid for the whole operation.
                     operation(*open(scope));
                 },
             .verify =
                 [&](const tessory::testing::CrashOutcome& outcome) {
                     check(afterRestart(), outcome.crashPoint + "#" + std::to_string(outcome.crashOrdinal));
                 },
             .options = {}});
    }

    std::unique_ptr<StorageRoot> storage;
};

// Three results are allowed: token-a still active with nothing queued, no active session with
// token-a queued, or token-b active with token-a queued and the login gone. In each of them
// token-a can still be used or revoked.
TEST_F(SessionVaultCrashTests, ASessionSaveKeepsTheOldSessionActiveOrQueued) {
    const auto points =
        sweep([](AtomicProtectedSessionVault& vault) { vault.saveSession(productionSession("token-b")); },
              [](const ProtectedVaultContents& contents, const std::string& at) {
                  const auto revoked = queued(contents);
                  // Exactly one entry: zero would mean that the old session was lost, two that it
                  // was queued twice.
                  const bool aQueued = std::ranges::count(revoked, "token-a") == 1;
                  if (!contents.session) {
                      EXPECT_TRUE(aQueued) << at;
                      return;
                  }
                  const auto active = credentialOf(*contents.session);
                  if (active == "token-a") {
                      EXPECT_TRUE(revoked.empty()) << at;
                  } else {
                      EXPECT_EQ(active, "token-b") << at;
                      EXPECT_TRUE(aQueued) << at;
                      EXPECT_FALSE(contents.login) << at;
                  }
              });
    RecordProperty("faultPoints", static_cast<int>(points));
    // A floor on the number of kills, so that a sweep which reaches hardly any fault points does
    // not count as a pass.
    EXPECT_GE(points, 6u);
}

// Allows only the state before the logout or the finished one. Session, queue and login are
// checked together, so a mixture, such as a dropped session with its login still stored, fails.
TEST_F(SessionVaultCrashTests, ALogoutNeverLeavesItsSessionUsable) {
    const auto points = sweep([](AtomicProtectedSessionVault& vault) { vault.fenceLogout(std::nullopt); },
                              [](const ProtectedVaultContents& contents, const std::string& at) {
                                  const auto revoked = queued(contents);
                                  if (contents.session) {
                                      // Killed before the raised marker was in place: nothing happened.
                                      EXPECT_EQ(credentialOf(*contents.session), "token-a") << at;
                                      EXPECT_TRUE(revoked.empty()) << at;
                                      EXPECT_TRUE(contents.login) << at;
                                  } else {
                                      // Compares the whole list, so token-a must be queued once
                                      // and nothing else with it.
                                      EXPECT_EQ(revoked, std::vector<std::string>{"token-a"}) << at;
                                      EXPECT_FALSE(contents.login) << at;
                                  }
                              });
    RecordProperty("faultPoints", static_cast<int>(points));
    EXPECT_GE(points, 6u);
}

TEST_F(SessionVaultCrashTests, AProfileFenceDropsItsSessionOrLeavesItAlone) {
    const auto points = sweep(
        [](AtomicProtectedSessionVault& vault) {
            // The instance id is computed from a session built anew with the same credential as
            // the prepared one, and it has to match the stored session.
            const auto instance = vault.profileSessionInstanceID(productionSession("token-a"));
            // Throws so that a fence which matched nothing cannot pass for a successful run: the
            // state would be unchanged, and the check below accepts that.
            if (!vault.fenceProfileSession(instance)) throw std::runtime_error("the fence found no session");
        },
        [](const ProtectedVaultContents& contents, const std::string& at) {
            const auto revoked = queued(contents);
            // Weaker than the logout check on purpose of the operation: a finished fence may leave
            // the queue empty, so an absent session is accepted with or without one queued entry.
            if (contents.session) {
                EXPECT_EQ(credentialOf(*contents.session), "token-a") << at;
                EXPECT_TRUE(revoked.empty()) << at;
            } else {
                // Gone, or (killed with the marker up) queued for revocation.
                EXPECT_LE(revoked.size(), 1u) << at;
            }
        });
    RecordProperty("faultPoints", static_cast<int>(points));
    EXPECT_GE(points, 6u);
}

} // namespace
} // namespace tessory::useraccounts
