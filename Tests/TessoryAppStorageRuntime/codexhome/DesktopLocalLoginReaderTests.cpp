#include "TessoryAppStorageRuntime/codexhome/CodexHomeTestSupport.hpp"

#include "TessoryAppStorageRuntime/codexhome/DesktopCLIReadOnlyAccountCapture.hpp"
#include "TessoryAppStorageRuntime/codexhome/DesktopCodexAuthFileLock.hpp"
#include "TessoryAppStorageRuntime/codexhome/DesktopLocalHostSession.hpp"
#include "TessoryAppStorageRuntime/codexhome/DesktopLocalLoginReader.hpp"
#include "TessoryAppStorageRuntime/codexhome/DesktopSecureDirectory.hpp"
#include "TessoryPlatform/base/JsonDate.hpp"
#include "TestSupport/CrashHarness.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace tessory::storage {
namespace {

using DesktopLocalLoginReaderCode = DesktopSwitchError::Case;
using Reader = DesktopLocalLoginReader;
using namespace storage::testing;

const platform::WallTime kNow{std::chrono::seconds(1'754'500'000)}; // 2025-08-06T17:06:40Z
constexpr double kNowSeconds = 1'754'500'000;

class FixtureHost final : public DesktopSwitchHost {
public:
    void preflight() override {
        ++preflights;
        if (onPreflight) onPreflight();
    }
    bool isRunning() const override { return false; }
    platform::Task<void> quitNormally() override { co_return; }
    platform::Task<void> launch() override { co_return; }

    int preflights = 0;
    std::function<void()> onPreflight;
};

class DesktopLocalLoginReaderTests : public ::testing::Test {
protected:
    CodexHomeSandbox sandbox;
    platform::ManualClock clock{kNow};
    std::shared_ptr<FixtureHost> host = std::make_shared<FixtureHost>();
    Reader reader{host, sandbox.location(), clock};

    std::filesystem::path auth() const { return sandbox.codex / "auth.json"; }
    std::filesystem::path legacy() const { return sandbox.codex / ".tessory-switch"; }

    ChatGptLogin login() const {
        ChatGptLogin value;
        value.expiry = kNowSeconds + 3600;
        return value;
    }
    void writeLogin(const nlohmann::json& document) { writeFile(auth(), document.dump(2) + "\n"); }
    void writeLogin() { writeLogin(chatgptAuthJson(login())); }

    // Every object below the home folder with its type, owner, mode, change
    // time and content: a refused read must leave all of it exactly so.
    std::string homeState() const {
        std::ostringstream state;
        std::vector<std::filesystem::path> entries;
        for (auto it = std::filesystem::recursive_directory_iterator(sandbox.home);
             it != std::filesystem::recursive_directory_iterator(); ++it) {
            entries.push_back(it->path());
        }
        std::sort(entries.begin(), entries.end());
        for (const auto& path : entries) {
            struct stat status {};
            if (::lstat(path.c_str(), &status) != 0) return "unreadable " + path.string();
            state << path.lexically_relative(sandbox.home).string() << ' ' << status.st_mode << ' ' << status.st_uid
                  << ' ' << status.st_ctim.tv_sec << '.' << status.st_ctim.tv_nsec << ' ' << status.st_size;
            if (S_ISREG(status.st_mode)) state << ' ' << tessory::testing::readFixtureFile(path);
            if (S_ISLNK(status.st_mode)) state << " -> " << std::filesystem::read_symlink(path).string();
            state << '\n';
        }
        return state.str();
    }

    // The read fails with `expected`, and nothing in the home changed.
    void expectRefusedLeavingHomeUntouched(DesktopLocalLoginReaderCode expected) {
        const auto before = homeState();
        EXPECT_EQ(switchErrorOf([&] { reader.localLoginCandidate(); }), expected);
        EXPECT_EQ(homeState(), before);
    }

    Reader::RecoveryMetadata metadataOf(const Reader& source) {
        const DesktopSecureDirectory root(sandbox.codex, false);
        return source.recoveryMetadata(root);
    }
};

TEST_F(DesktopLocalLoginReaderTests, NoCodexHomeOrNoLoginIsNothing) {
    std::filesystem::remove_all(sandbox.codex);
    EXPECT_FALSE(reader.localLoginCandidate());

    makeDirectory(sandbox.codex);
    EXPECT_FALSE(reader.localLoginCandidate());
    EXPECT_EQ(switchErrorOf([&] {
                  reader.accessForAllowedCandidate({"acct-0001", "user-AAAA", "x"});
              }),
              DesktopLocalLoginReaderCode::conflict);
    EXPECT_EQ(host->preflights, 5); // once without a Codex home, twice for each read that found one
}

TEST_F(DesktopLocalLoginReaderTests, ReadsTheChatGptLoginTheCommandLineWrote) {
    writeLogin();
    writeFile(sandbox.codex / "config.toml", "model = \"gpt-5\"\ncli_auth_credentials_store = \"file\"\n");
    const auto candidate = reader.localLoginCandidate();
    ASSERT_TRUE(candidate);
    EXPECT_EQ(candidate->accountID, "acct-0001");
    EXPECT_EQ(candidate->userID, "user-AAAA");
    EXPECT_EQ(candidate->generation.size(), 64u);

    const auto access = reader.accessForAllowedCandidate(*candidate);
    EXPECT_EQ(access.grant.refreshToken, "rt_fake-refresh-token-0001");
    ASSERT_TRUE(access.sourceLastRefreshAt);
    EXPECT_EQ(platform::unixMilliseconds(*access.sourceLastRefreshAt), 1'754'498'496'232);
    std::ostringstream text;
    text << access;
    EXPECT_EQ(text.str(), "<local-login-access>");

    // Two reads of an unchanged home agree; any change of content moves the generation.
    EXPECT_EQ(reader.localLoginCandidate(), candidate);
    writeFile(sandbox.codex / "config.toml", "model = \"o3\"\n");
    const auto afterConfig = reader.localLoginCandidate();
    EXPECT_NE(afterConfig->generation, candidate->generation);
    EXPECT_EQ(switchErrorOf([&] { reader.accessForAllowedCandidate(*candidate); }), DesktopLocalLoginReaderCode::conflict);
    auto rotated = login();
    rotated.refreshToken = "rt_fake-refresh-token-0002";
    writeLogin(chatgptAuthJson(rotated));
    EXPECT_NE(reader.localLoginCandidate()->generation, afterConfig->generation);
}

TEST_F(DesktopLocalLoginReaderTests, ApiKeyLoginsAreNotRead) {
    writeFile(auth(), apiKeyAuthJson());
    EXPECT_EQ(switchErrorOf([&] { reader.localLoginCandidate(); }), DesktopLocalLoginReaderCode::unsupportedConfiguration);
    auto document = chatgptAuthJson(login());
    document["OPENAI_API_KEY"] = "";
    writeLogin(document);
    EXPECT_EQ(switchErrorOf([&] { reader.localLoginCandidate(); }), DesktopLocalLoginReaderCode::unsupportedConfiguration);
    writeFile(auth(), "{not json");
    EXPECT_EQ(switchErrorOf([&] { reader.localLoginCandidate(); }), DesktopLocalLoginReaderCode::unsupportedConfiguration);
}

TEST_F(DesktopLocalLoginReaderTests, LastRefreshForms) {
    for (const std::string form : {"2025-08-06T20:41:36.232376Z", "2025-08-06T20:41:36Z"}) {
        auto document = chatgptAuthJson(login());
        document["last_refresh"] = form;
        writeLogin(document);
        EXPECT_TRUE(reader.localLoginCandidate()) << form;
    }
    auto document = chatgptAuthJson(login());
    document["last_refresh"] = nullptr;
    writeLogin(document);
    EXPECT_EQ(switchErrorOf([&] { reader.localLoginCandidate(); }), DesktopLocalLoginReaderCode::invalidGrant);
    document["last_refresh"] = "yesterday";
    writeLogin(document);
    EXPECT_EQ(switchErrorOf([&] { reader.localLoginCandidate(); }), DesktopLocalLoginReaderCode::invalidGrant);
    document.erase("last_refresh");
    writeLogin(document);
    const auto candidate = reader.localLoginCandidate();
    ASSERT_TRUE(candidate);
    EXPECT_FALSE(reader.accessForAllowedCandidate(*candidate).sourceLastRefreshAt);
}

TEST_F(DesktopLocalLoginReaderTests, UnsafeCodexHomesAndFilesAreRefused) {
    writeLogin();
    setMode(auth(), 0640);
    expectRefusedLeavingHomeUntouched(DesktopLocalLoginReaderCode::unsafePath);
    setMode(auth(), 0600);
    std::filesystem::create_hard_link(auth(), sandbox.home / "auth-copy.json");
    expectRefusedLeavingHomeUntouched(DesktopLocalLoginReaderCode::unsafePath);
    std::filesystem::remove(sandbox.home / "auth-copy.json");

    if (canChangeOwner()) {
        giveToOtherUser(auth());
        expectRefusedLeavingHomeUntouched(DesktopLocalLoginReaderCode::unsafePath);
        ASSERT_EQ(::lchown(auth().c_str(), ::geteuid(), ::getegid()), 0);
        giveToOtherUser(sandbox.codex);
        expectRefusedLeavingHomeUntouched(DesktopLocalLoginReaderCode::unsafePath);
        ASSERT_EQ(::lchown(sandbox.codex.c_str(), ::geteuid(), ::getegid()), 0);
    }
    giveToSharedGroup(sandbox.codex);
    setMode(sandbox.codex, 0770);
    expectRefusedLeavingHomeUntouched(DesktopLocalLoginReaderCode::unsafePath);
    setMode(sandbox.codex, 0700);

    if (setAcl(auth(), "u::rw-,u:65534:r--,g::---,m::r--,o::---")) {
        expectRefusedLeavingHomeUntouched(DesktopLocalLoginReaderCode::unsafePath);
        ASSERT_TRUE(setAcl(auth(), "u::rw-,g::---,o::---"));
    }

    std::filesystem::rename(sandbox.codex, sandbox.home / "real-codex");
    std::filesystem::create_directory_symlink(sandbox.home / "real-codex", sandbox.codex);
    expectRefusedLeavingHomeUntouched(DesktopLocalLoginReaderCode::unsafePath);
}

TEST_F(DesktopLocalLoginReaderTests, CredentialFileSizeCap) {
    const std::string document = chatgptAuthJson(login()).dump();
    writeFile(auth(), document + std::string(Reader::kMaximumAuthBytes - document.size(), ' '));
    EXPECT_TRUE(reader.localLoginCandidate());
    writeFile(auth(), document + std::string(Reader::kMaximumAuthBytes - document.size() + 1, ' '));
    expectRefusedLeavingHomeUntouched(DesktopLocalLoginReaderCode::unsafePath);
}

TEST_F(DesktopLocalLoginReaderTests, WritesBetweenTheTwoReadsAreNoticedByContent) {
    writeLogin();
    int gates = 0;
    std::function<void()> change;
    reader.validateCapture = [&] {
        // The third gate runs right before the second read of the credential file.
        if (++gates == 3 && change) change();
    };
    change = [&] {
        auto other = login();
        other.refreshToken = "rt_fake-refresh-token-0002";
        writeLogin(chatgptAuthJson(other));
    };
    EXPECT_EQ(switchErrorOf([&] { reader.localLoginCandidate(); }), DesktopLocalLoginReaderCode::conflict);

    writeLogin();
    gates = 0;
    change = [&] {
        const std::string same = tessory::testing::readFixtureFile(auth());
        std::filesystem::remove(auth());
        writeFile(auth(), same);
    };
    EXPECT_TRUE(reader.localLoginCandidate());
}

TEST_F(DesktopLocalLoginReaderTests, ConfigurationThatLeavesTheFileLoginIsRefused) {
    writeLogin();
    for (const std::string text : {"forced_login_method = \"api\"\n", "cli_auth_credentials_store = \"keyring\"\n",
                                   "profile = \"work\"\n", "[profiles.work]\nmodel_provider = \"azure\"\n"}) {
        writeFile(sandbox.codex / "config.toml", text);
        EXPECT_EQ(switchErrorOf([&] { reader.localLoginCandidate(); }), DesktopLocalLoginReaderCode::unsupportedConfiguration) << text;
    }
}

TEST_F(DesktopLocalLoginReaderTests, PendingSwitchesRefuseTheRead) {
    writeLogin();
    makeDirectory(legacy());
    writeFile(legacy() / "lock", "");
    EXPECT_TRUE(reader.localLoginCandidate());
    writeFile(legacy() / "journal.json", "{}");
    EXPECT_EQ(switchErrorOf([&] { reader.localLoginCandidate(); }), DesktopLocalLoginReaderCode::recoveryRequired);
}

TEST_F(DesktopLocalLoginReaderTests, LocksAreTakenSharedAndNeverWaitedFor) {
    writeLogin();
    {
        // The development channel's local host session holds the host lease.
        auto session = DesktopLocalHostSession::start(sandbox.codex, platform::Uuid::random(), false, {}, {});
        EXPECT_EQ(switchErrorOf([&] { reader.localLoginCandidate(); }), DesktopLocalLoginReaderCode::busy);
        session->finish(false, true);
    }
    EXPECT_TRUE(reader.localLoginCandidate());

    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    {
        // A writer in another process holds "auth.lock" exclusively: refused at once.
        ForkedLockHolder writer(sandbox.codex / "auth.lock", true);
        ASSERT_TRUE(writer.locked());
        EXPECT_EQ(switchErrorOf([&] { reader.localLoginCandidate(); }), DesktopLocalLoginReaderCode::busy);
    }
    // Other readers do not stand in the way.
    ForkedLockHolder otherReader(sandbox.codex / "auth.lock", false);
    ASSERT_TRUE(otherReader.locked());
    EXPECT_TRUE(reader.localLoginCandidate());
}

TEST_F(DesktopLocalLoginReaderTests, AWriterHoldsTheJournalLocksThenAuthLockAndTheReaderWaitsForNeither) {
    writeLogin();
    const DesktopSecureDirectory root(sandbox.codex, false);
    {
        // The writer's order: the switch journal locks (taken by its session), then "auth.lock".
        auto session = DesktopLocalHostSession::start(sandbox.codex, platform::Uuid::random(), false, {}, {});
        DesktopCodexAuthFileLock writer(root, DesktopCodexAuthFileLock::Access::write);
        EXPECT_EQ(switchErrorOf([&] { reader.localLoginCandidate(); }), DesktopLocalLoginReaderCode::busy);
        writer.release();
        session->finish(false, true);
        session->release();
    }
    {
        // With the journal locks free, a writer of "auth.lock" alone still turns the reader away at once.
        DesktopCodexAuthFileLock writer(root, DesktopCodexAuthFileLock::Access::write);
        EXPECT_EQ(switchErrorOf([&] { reader.localLoginCandidate(); }), DesktopLocalLoginReaderCode::busy);
    }
    EXPECT_TRUE(reader.localLoginCandidate());
}

TEST_F(DesktopLocalLoginReaderTests, ReadEnteredDuringAReadIsBusy) {
    writeLogin();
    std::optional<DesktopLocalLoginReaderCode> inner;
    host->onPreflight = [&] {
        if (!inner) inner = switchErrorOf([&] { reader.localLoginCandidate(); });
    };
    EXPECT_TRUE(reader.localLoginCandidate());
    EXPECT_EQ(inner, DesktopLocalLoginReaderCode::busy);
    host->onPreflight = {};
    EXPECT_TRUE(reader.localLoginCandidate()); // the flag was cleared
}

TEST_F(DesktopLocalLoginReaderTests, CodexHomeFromTheEnvironmentIsUsed) {
    const auto elsewhere = sandbox.folder.path() / "codex-elsewhere";
    makeDirectory(elsewhere);
    Reader moved(host, platform::CodexHomeLocation{sandbox.home, elsewhere, true}, clock);
    EXPECT_FALSE(moved.localLoginCandidate());
    writeFile(elsewhere / "auth.json", chatgptAuthJson(login()).dump());
    EXPECT_TRUE(moved.localLoginCandidate());
    EXPECT_FALSE(reader.localLoginCandidate()); // the default home has no login
}

TEST_F(DesktopLocalLoginReaderTests, ErrorsCarryNoTokens) {
    auto document = chatgptAuthJson(login());
    document["tokens"]["account_id"] = "";
    writeLogin(document);
    try {
        reader.localLoginCandidate();
        ADD_FAILURE() << "read";
    } catch (const std::exception& error) {
        const std::string message = error.what();
        EXPECT_EQ(message, "desktop switch: invalidGrant");
    }
}

// ---- The command line's capture ----

TEST_F(DesktopLocalLoginReaderTests, CaptureNeedsARecentRefreshDate) {
    int preflights = 0;
    int gates = 0;
    DesktopCLIReadOnlyAccountCapture capture([&] { ++preflights; }, [&] { ++gates; }, sandbox.location(), clock);
    EXPECT_FALSE(capture.snapshot(kNow));

    auto document = chatgptAuthJson(login());
    document["last_refresh"] = "2025-08-06T17:07:40Z"; // now + 60 s
    writeLogin(document);
    const auto snapshot = capture.snapshot(kNow);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->candidate.accountID, "acct-0001");
    EXPECT_EQ(snapshot->captured.grant.userID, "user-AAAA");
    EXPECT_FALSE(snapshot->requiresDisplayOnly);
    EXPECT_EQ(preflights, 4); // twice for each read
    EXPECT_EQ(gates, 7); // three times for the read without a login, four times with one

    document["last_refresh"] = "2025-08-06T17:07:41Z";
    writeLogin(document);
    EXPECT_EQ(switchErrorOf([&] { capture.snapshot(kNow); }), DesktopLocalLoginReaderCode::invalidGrant);
    document.erase("last_refresh");
    writeLogin(document);
    EXPECT_EQ(switchErrorOf([&] { capture.snapshot(kNow); }), DesktopLocalLoginReaderCode::invalidGrant);

    // The observation host never quits or launches anything.
    EXPECT_EQ(capture.reader().nativeCLI, true);
}

TEST_F(DesktopLocalLoginReaderTests, CaptureReadsTheSelectedWorkspaceCase) {
    auto value = login();
    value.account = "ws-2";
    value.idWorkspace = "ws-1";
    value.accessWorkspace = "ws-2";
    writeLogin(chatgptAuthJson(value));
    EXPECT_EQ(switchErrorOf([&] { reader.localLoginCandidate(); }), DesktopLocalLoginReaderCode::invalidGrant); // the codec refuses it
    DesktopCLIReadOnlyAccountCapture capture({}, {}, sandbox.location(), clock);
    const auto snapshot = capture.snapshot(kNow);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->candidate.accountID, "ws-2");
}

TEST_F(DesktopLocalLoginReaderTests, DisplayMetadataNeedsDisplayObservation) {
    writeLogin();
    makeDirectory(legacy());
    writeFile(legacy() / "lock", "");
    writeFile(legacy() / "handoff-0F3A2B4C-1111-4222-8333-444455556666.journal", "{}");
    DesktopCLIReadOnlyAccountCapture plain({}, {}, sandbox.location(), clock);
    EXPECT_EQ(switchErrorOf([&] { plain.snapshot(kNow); }), DesktopLocalLoginReaderCode::recoveryRequired);

    auto display = DesktopCLIReadOnlyAccountCapture::displayObservation({}, {}, sandbox.location(), clock);
    const auto snapshot = display.snapshot(kNow);
    ASSERT_TRUE(snapshot);
    EXPECT_TRUE(snapshot->requiresDisplayOnly);

    std::filesystem::remove(legacy() / "handoff-0F3A2B4C-1111-4222-8333-444455556666.journal");
    writeFile(legacy() / "handoff-0f3a2b4c-1111-4222-8333-444455556666.journal", "{}");
    EXPECT_EQ(switchErrorOf([&] { display.snapshot(kNow); }), DesktopLocalLoginReaderCode::recoveryRequired);
}

// ---- The walk of the switch namespaces ----

TEST_F(DesktopLocalLoginReaderTests, NamespaceWalkFingerprintsIdleNamespaces) {
    EXPECT_TRUE(metadataOf(reader).empty());
    makeDirectory(legacy());
    writeFile(legacy() / "lock", "");
    const auto map = metadataOf(reader);
    EXPECT_EQ(map.size(), 2u);
    EXPECT_TRUE(map.contains("legacy"));
    EXPECT_TRUE(map.contains("legacy/lock"));

    const std::string binding(64, 'a');
    const auto handoff = sandbox.codex / ".tessory-dev2-handoff";
    makeDirectory(handoff);
    makeDirectory(handoff / binding);
    makeDirectory(handoff / binding / "owned");
    writeFile(handoff / binding / "owned" / "lock", "");
    makeDirectory(handoff / binding / "shared");
    makeDirectory(handoff / binding / "shared" / "0f3a2b4c-1111-4222-8333-444455556666");
    writeFile(handoff / binding / "shared" / "0f3a2b4c-1111-4222-8333-444455556666" / "lock", "");
    EXPECT_TRUE(metadataOf(reader).contains("dev2/" + binding + "/shared/0f3a2b4c-1111-4222-8333-444455556666/lock"));
}

TEST_F(DesktopLocalLoginReaderTests, NamespaceWalkRefusesAnythingElse) {
    const auto handoff = sandbox.codex / ".tessory-dev2-handoff";
    struct Case {
        std::string name;
        std::function<void()> arrange;
        DesktopLocalLoginReaderCode expected;
    };
    const std::vector<Case> cases{
        {"legacy 0750", [&] { makeDirectory(legacy(), 0750); }, DesktopLocalLoginReaderCode::unsafePath},
        {"legacy link",
         [&] {
             makeDirectory(sandbox.home / "other");
             std::filesystem::create_directory_symlink(sandbox.home / "other", legacy());
         },
         DesktopLocalLoginReaderCode::unsafePath},
        {"lock 0644",
         [&] {
             makeDirectory(legacy());
             writeFile(legacy() / "lock", "", 0644);
         },
         DesktopLocalLoginReaderCode::unsafePath},
        {"lock with two links",
         [&] {
             makeDirectory(legacy());
             writeFile(legacy() / "lock", "");
             std::filesystem::create_hard_link(legacy() / "lock", sandbox.home / "lock-copy");
         },
         DesktopLocalLoginReaderCode::unsafePath},
        {"short binding",
         [&] {
             makeDirectory(handoff);
             makeDirectory(handoff / std::string(63, 'a'));
         },
         DesktopLocalLoginReaderCode::recoveryRequired},
        {"long binding",
         [&] {
             makeDirectory(handoff);
             makeDirectory(handoff / std::string(65, 'a'));
         },
         DesktopLocalLoginReaderCode::recoveryRequired},
        {"upper-case binding",
         [&] {
             makeDirectory(handoff);
             makeDirectory(handoff / (std::string(63, 'a') + "A"));
         },
         DesktopLocalLoginReaderCode::recoveryRequired},
        {"upper-case shared id",
         [&] {
             makeDirectory(handoff);
             makeDirectory(handoff / std::string(64, 'b'));
             makeDirectory(handoff / std::string(64, 'b') / "shared");
             makeDirectory(handoff / std::string(64, 'b') / "shared" / "0F3A2B4C-1111-4222-8333-444455556666");
         },
         DesktopLocalLoginReaderCode::recoveryRequired},
        {"other binding entry",
         [&] {
             makeDirectory(handoff);
             makeDirectory(handoff / std::string(64, 'b'));
             makeDirectory(handoff / std::string(64, 'b') / "pending");
         },
         DesktopLocalLoginReaderCode::recoveryRequired},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        std::error_code ignored;
        std::filesystem::remove_all(legacy(), ignored);
        std::filesystem::remove(legacy(), ignored);
        std::filesystem::remove_all(handoff, ignored);
        std::filesystem::remove(sandbox.home / "lock-copy", ignored);
        entry.arrange();
        EXPECT_EQ(switchErrorOf([&] { metadataOf(reader); }), entry.expected);
    }
}

TEST_F(DesktopLocalLoginReaderTests, LocalNamespaceIsWalkedOnlyForTheCommandLine) {
    const auto local = sandbox.codex / ".tessory-dev2-local-switch";
    makeDirectory(local, 0755); // unsafe, yet ignored by the ordinary reader
    EXPECT_TRUE(metadataOf(reader).empty());
    reader.nativeCLI = true;
    EXPECT_EQ(switchErrorOf([&] { metadataOf(reader); }), DesktopLocalLoginReaderCode::unsafePath);
    setMode(local, 0700);
    writeFile(local / "lock", "");
    EXPECT_TRUE(metadataOf(reader).contains("local/lock"));
}

TEST_F(DesktopLocalLoginReaderTests, NamespaceWalkBudgetIs512Entries) {
    const auto handoff = sandbox.codex / ".tessory-dev2-handoff";
    makeDirectory(handoff);
    // The binding, "owned", "shared" and 509 shared folders: 512 entries.
    const std::string binding(64, 'c');
    makeDirectory(handoff / binding);
    makeDirectory(handoff / binding / "owned");
    makeDirectory(handoff / binding / "shared");
    for (int index = 0; index < 509; ++index) {
        makeDirectory(handoff / binding / "shared" / platform::Uuid::random().lowercaseString());
    }
    EXPECT_NO_THROW(metadataOf(reader));
    makeDirectory(handoff / binding / "shared" / platform::Uuid::random().lowercaseString());
    EXPECT_EQ(switchErrorOf([&] { metadataOf(reader); }), DesktopLocalLoginReaderCode::busy);
}

} // namespace
} // namespace tessory::storage
