#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcherTestSupport.hpp"
#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcherFileSteps.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"
#include "TestSupport/CrashHarness.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::storage {
namespace {

using DesktopAccountSwitcherCode = DesktopSwitchError::Case;
using namespace storage::testing;
using DesktopAccountSwitcherOutcome = testing::FakeDesktopHost::Outcome;

nlohmann::json journalOfDesktopAccountSwitcher(const SwitcherFixture& fixture) {
    return nlohmann::json::parse(*fixture.read(fixture.journal()));
}

TEST(DesktopAccountSwitcherTests, SwitchWritesTheTargetUnderItsJournal) {
    SwitcherFixture fixture;
    fixture.writeAuth("acct-old");
    fixture.host->running = true;
    const std::string old = *fixture.read(fixture.auth());
    const auto target = fixture.grant("acct-new");
    std::vector<DesktopAccountSwitcher::Step> steps;
    fixture.switcher->hooks.onStep = [&](DesktopAccountSwitcher::Step step) { steps.push_back(step); };

    runTask(fixture.runtime, fixture.switchTo(target));

    const auto written = fixture.read(fixture.auth());
    EXPECT_EQ(*written, platform::toString(target.authData(kSwitchNow, true)));
    EXPECT_EQ(*fixture.read(fixture.journalDirectory() / "previous.auth"), old);
    const auto journal = journalOfDesktopAccountSwitcher(fixture);
    EXPECT_EQ(journal["stage"], "launched");
    EXPECT_EQ(journal["ownerIdentifier"], "tessory.mac.stable");
    EXPECT_EQ(journal["stableOriginal"], platform::sha256Hex(old));
    EXPECT_EQ(journal["stableProposed"], platform::sha256Hex(*written));
    EXPECT_EQ(journal["hostWasRunning"], true);
    EXPECT_EQ(fixture.host->quits, 1);
    EXPECT_EQ(fixture.host->launches, 1);
    EXPECT_TRUE(fixture.host->running);
    EXPECT_EQ(steps,
              (std::vector{DesktopAccountSwitcher::Step::quitting, DesktopAccountSwitcher::Step::writing,
                           DesktopAccountSwitcher::Step::launching}));
    EXPECT_FALSE(fixture.switcher->isBusy());
    struct stat status {};
    ASSERT_EQ(::stat(fixture.journalDirectory().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    ASSERT_EQ(::stat(fixture.auth().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);

    // A settled journal blocks the next switch before the host is touched.
    EXPECT_EQ(switchErrorOfTask(fixture.runtime, fixture.switchTo(fixture.grant("acct-third"))),
              DesktopAccountSwitcherCode::recoveryRequired);
    EXPECT_EQ(fixture.host->quits, 1);
    EXPECT_EQ(fixture.switcher->settledOutcome(), DesktopAccountSwitcher::RecoveryOutcome::completed);
}

TEST(DesktopAccountSwitcherTests, JournalCodingFollowsTheOwner) {
    const DesktopAccountSwitcher::Journal stable{"tessory.mac.stable", std::nullopt, "p", "prepared", true};
    EXPECT_EQ(
        platform::toString(stable.encode()),
        R"({"ownerIdentifier":"tessory.mac.stable","stableProposed":"p","stage":"prepared","hostWasRunning":true})");
    EXPECT_EQ(DesktopAccountSwitcher::Journal::decode(stable.encode()), stable);
    EXPECT_FALSE(DesktopAccountSwitcher::Journal::decode(platform::toBytes(
        std::string(R"({"ownerIdentifier":"tessory.mac.stable","original":"o","proposed":"p","stage":"x"})"))));
    const auto nullOwner = DesktopAccountSwitcher::Journal::decode(
        platform::toBytes(std::string(R"({"ownerIdentifier":null,"proposed":"p","stage":"anything"})")));
    ASSERT_TRUE(nullOwner);
    EXPECT_FALSE(nullOwner->ownerIdentifier);
    EXPECT_EQ(nullOwner->stage, "anything");
    for (const auto* damaged : {"", "[]", "{\"proposed\":\"p\"}", "{\"proposed\":1,\"stage\":\"s\"}",
                                "{\"proposed\":\"p\",\"stage\":\"s\",\"hostWasRunning\":\"yes\"}"}) {
        EXPECT_FALSE(DesktopAccountSwitcher::Journal::decode(platform::toBytes(std::string(damaged)))) << damaged;
    }

    SwitcherFixture noOwner(std::nullopt);
    SwitcherFixture legacy(std::string("tessory.mac"));
    SwitcherFixture other(std::string("someone"));
    const DesktopAccountSwitcher::Journal unowned{std::nullopt, std::nullopt, "p", "launched", std::nullopt};
    EXPECT_TRUE(noOwner.switcher->owns(unowned));
    EXPECT_TRUE(legacy.switcher->owns(unowned));
    EXPECT_FALSE(other.switcher->owns(unowned));
    EXPECT_FALSE(noOwner.switcher->owns(stable));

    EXPECT_EQ(DesktopAccountSwitcher::digest(std::nullopt), std::nullopt);
    EXPECT_EQ(DesktopAccountSwitcher::digest(platform::Bytes{}),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    const std::string id = "11111111-2222-3333-4444-555555555555";
    for (const auto& [name, artifact] :
         std::vector<std::pair<std::string, bool>>{{"previous.auth", true},
                                                   {"owned-" + id + ".json", true},
                                                   {"owned-" + id + ".auth", false},
                                                   {"handoff-" + id + ".json", false},
                                                   {"retained-" + id + ".target", true},
                                                   {"original-.auth", false},
                                                   {"lock", false},
                                                   {"journal.json", false},
                                                   {"handoff-" + id + ".history", true}}) {
        EXPECT_EQ(DesktopAccountSwitcher::isAccountArtifactName(name), artifact) << name;
    }
}

TEST(DesktopAccountSwitcherTests, UnexpectedOwnerOfTheLocalNamespaceThrows) {
    CodexHomeSandbox sandbox;
    DesktopAccountSwitcher::Configuration configuration;
    configuration.home = sandbox.codex;
    configuration.host = std::make_shared<FakeDesktopHost>();
    configuration.journalNamespace = DesktopAccountJournalNamespace::dev2Local;
    for (const auto& owner : std::vector<std::optional<std::string>>{std::nullopt, "tessory.mac.stable"}) {
        configuration.ownerIdentifier = owner;
        EXPECT_THROW(DesktopAccountSwitcher{configuration}, std::invalid_argument);
    }
    configuration.ownerIdentifier = "tessory.mac.dev2.local";
    DesktopAccountSwitcher local(configuration);
    // No session attached: every guarded operation needs recovery first.
    EXPECT_EQ(switchErrorOf([&] { local.currentGrant("acct", "user"); }), DesktopAccountSwitcherCode::recoveryRequired);
}

TEST(DesktopAccountSwitcherTests, WithoutAuthJsonTheJournalHasNoOriginalAndUndoRemovesTheWrite) {
    SwitcherFixture fixture;
    fixture.host->launchOutcome = DesktopAccountSwitcherOutcome::returnWithoutEffect; // never runs after a launch
    const auto target = fixture.grant("acct-new");
    EXPECT_EQ(switchErrorOfTask(fixture.runtime, fixture.switchTo(target)), DesktopAccountSwitcherCode::launchFailed);
    EXPECT_FALSE(fixture.read(fixture.auth())); // removed again by the undo
    const auto journal = journalOfDesktopAccountSwitcher(fixture);
    EXPECT_EQ(journal["stage"], "recovered");
    EXPECT_FALSE(journal.contains("stableOriginal"));
    EXPECT_EQ(fixture.host->launches, 1); // the host had not run: no relaunch
}

TEST(DesktopAccountSwitcherTests, FailuresAfterTheQuitAreUndone) {
    struct Case {
        std::string name;
        std::function<void(SwitcherFixture&, DesktopAccountSwitcher::PrepareGrant&)> arrange;
        DesktopAccountSwitcherCode error;
        std::string stage; // "" when no journal remains
        bool relaunched;
    };
    const std::vector<Case> cases{
        {"prepared login of another account",
         [](SwitcherFixture& f, auto& prepare) {
             prepare = [&f]() -> platform::Task<DesktopLoginGrant> { co_return f.grant("acct-other"); };
         },
         DesktopAccountSwitcherCode::invalidGrant, "recovered", true},
        {"current login shares the refresh token",
         [](SwitcherFixture& f, auto& prepare) {
             f.writeAuth("acct-old", "rt_target");
             prepare = [&f]() -> platform::Task<DesktopLoginGrant> { co_return f.grant("acct-new"); };
         },
         DesktopAccountSwitcherCode::delegatedGrant, "", true},
        {"auth.json rewritten while the login is prepared",
         [](SwitcherFixture& f, auto& prepare) {
             prepare = [&f]() -> platform::Task<DesktopLoginGrant> {
                 f.writeAuth("acct-intruder");
                 co_return f.grant("acct-new");
             };
         },
         DesktopAccountSwitcherCode::recoveryRequired, "preparing", false},
        {"auth.json rewritten just before the write",
         [](SwitcherFixture& f, auto&) {
             f.switcher->hooks.onStep = [&f](DesktopAccountSwitcher::Step step) {
                 if (step == DesktopAccountSwitcher::Step::writing) f.writeAuth("acct-intruder");
             };
         },
         DesktopAccountSwitcherCode::recoveryRequired, "prepared", false},
        {"host starts again before the write",
         [](SwitcherFixture& f, auto&) {
             f.switcher->hooks.onStep = [&f](DesktopAccountSwitcher::Step step) {
                 if (step == DesktopAccountSwitcher::Step::writing) f.host->running = true;
             };
         },
         DesktopAccountSwitcherCode::conflict, "recovered", true},
        {"launch fails once", [](SwitcherFixture& f, auto&) { f.host->launchScript = {DesktopAccountSwitcherOutcome::fail}; },
         DesktopAccountSwitcherCode::launchFailed, "recovered", true},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        SwitcherFixture fixture;
        fixture.writeAuth("acct-old");
        fixture.host->running = true;
        DesktopAccountSwitcher::PrepareGrant prepare;
        entry.arrange(fixture, prepare);
        const std::string before = *fixture.read(fixture.auth());
        const bool intruder = entry.name.find("rewritten") != std::string::npos;

        EXPECT_EQ(switchErrorOfTask(fixture.runtime, fixture.switchTo(fixture.grant("acct-new"), prepare)),
                  entry.error);
        if (intruder) {
            // Another writer's login is never overwritten.
            EXPECT_NE(fixture.read(fixture.auth())->find("acct-intruder"), std::string::npos);
        } else {
            EXPECT_EQ(*fixture.read(fixture.auth()), before);
        }
        if (entry.stage.empty()) {
            EXPECT_FALSE(fixture.read(fixture.journal()));
            EXPECT_FALSE(fixture.read(fixture.journalDirectory() / "previous.auth"));
        } else {
            EXPECT_EQ(journalOfDesktopAccountSwitcher(fixture)["stage"], entry.stage);
        }
        EXPECT_EQ(fixture.host->running, entry.relaunched);
        EXPECT_FALSE(fixture.switcher->isBusy());
    }
}

// The command line refreshes its login while the switch waits for "auth.lock"
// of its write: the compare-and-write sees a login of the same account with
// another digest and refuses, so the new refresh token is not lost and the
// copy kept aside never holds a spent one.
TEST(DesktopAccountSwitcherTests, ALoginRefreshedJustBeforeTheWriteIsKept) {
    struct RefreshAtTheWrite final : platform::FaultHandler {
        SwitcherFixture* fixture = nullptr;
        bool armed = false;
        int authLocks = 0;
        void reached(std::string_view name) override {
            // After the writing step: the re-read, then the write's own lock.
            if (armed && name == "switcher.lock.auth" && ++authLocks == 2) {
                fixture->writeAuth("acct-old", "rt_refreshed");
            }
        }
    };
    SwitcherFixture fixture;
    fixture.writeAuth("acct-old");
    fixture.host->running = true;
    RefreshAtTheWrite refresh;
    refresh.fixture = &fixture;
    fixture.switcher->hooks.onStep = [&](DesktopAccountSwitcher::Step step) {
        if (step == DesktopAccountSwitcher::Step::writing) refresh.armed = true;
    };
    std::optional<DesktopAccountSwitcherCode> error;
    {
        const platform::ScopedFaultHandler installed(refresh);
        error = switchErrorOfTask(fixture.runtime, fixture.switchTo(fixture.grant("acct-new")));
    }
    EXPECT_GE(refresh.authLocks, 2);
    // As for any other writer: the undo finds a login it did not write and
    // leaves it, with the journal, to the recovery.
    EXPECT_EQ(error, DesktopAccountSwitcherCode::recoveryRequired);
    EXPECT_EQ(*fixture.read(fixture.auth()), fixture.authText("acct-old", "rt_refreshed"));
    EXPECT_EQ(journalOfDesktopAccountSwitcher(fixture)["stage"], "prepared");
    EXPECT_FALSE(fixture.switcher->isBusy());
}

TEST(DesktopAccountSwitcherTests, RefusalsBeforeTheHostIsTouched) {
    struct Case {
        std::string name;
        std::function<void(SwitcherFixture&)> arrange;
        DesktopAccountSwitcherCode error;
    };
    const std::vector<Case> cases{
        {"leftover journal",
         [](SwitcherFixture& f) {
             makeDirectory(f.journalDirectory());
             writeFile(f.journal(), R"({"proposed":"p","stage":"launched"})");
         },
         DesktopAccountSwitcherCode::recoveryRequired},
        {"finalization marker",
         [](SwitcherFixture& f) {
             makeDirectory(f.journalDirectory());
             writeFile(f.journalDirectory() / "ordinary-finalization.required", "{}");
         },
         DesktopAccountSwitcherCode::recoveryRequired},
        {"forced login in config.toml",
         [](SwitcherFixture& f) { writeFile(f.sandbox.codex / "config.toml", "forced_login_method = \"api\"\n"); },
         DesktopAccountSwitcherCode::unsupportedConfiguration},
        {"host refuses", [](SwitcherFixture& f) { f.host->preflightFailure = DesktopAccountSwitcherCode::unsupportedConfiguration; },
         DesktopAccountSwitcherCode::unsupportedConfiguration},
        {"host still running after its quit",
         [](SwitcherFixture& f) { f.host->quitOutcome = DesktopAccountSwitcherOutcome::returnWithoutEffect; }, DesktopAccountSwitcherCode::quitFailed},
        {"current login is held", [](SwitcherFixture& f) { f.writeAuth("acct-held"); }, DesktopAccountSwitcherCode::heldOriginalGrant},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        SwitcherFixture fixture;
        fixture.writeAuth("acct-old");
        fixture.host->running = true;
        entry.arrange(fixture);
        const auto before = fixture.read(fixture.auth());
        EXPECT_EQ(switchErrorOfTask(fixture.runtime,
                                    fixture.switcher->switchAccount(
                                        fixture.grant("acct-new"), false, nullptr,
                                        [](const DesktopLoginGrant& login) { return login.accountID == "acct-held"; },
                                        [](const DesktopLoginGrant&) {})),
                  entry.error);
        EXPECT_EQ(fixture.read(fixture.auth()), before);
        EXPECT_LE(fixture.host->quits, entry.error == DesktopAccountSwitcherCode::quitFailed ? 1 : 0);
        EXPECT_EQ(fixture.host->launches, 0);
    }
}

// "auth.lock" held by another process (the command line refreshing): the
// switch fails busy and writes nothing.
// The compare-and-write of "auth.json": it writes only over the login it
// expects (no digest: only where there is no file), and reads the new bytes
// back.
TEST(DesktopAccountSwitcherTests, TheLoginIsWrittenOnlyOverTheExpectedOne) {
    struct Case {
        const char* name;
        bool fileBefore;
        bool expectDigest;
        std::optional<DesktopAccountSwitcherCode> error;
    };
    for (const auto& entry : std::vector<Case>{{"an expected login that is not there", false, true, DesktopAccountSwitcherCode::conflict},
                                               {"a login where none was expected", true, false, DesktopAccountSwitcherCode::conflict},
                                               {"no login, none expected", false, false, std::nullopt},
                                               {"the expected login", true, true, std::nullopt}}) {
        SCOPED_TRACE(entry.name);
        SwitcherFixture fixture;
        std::filesystem::remove(fixture.auth());
        if (entry.fileBefore) fixture.writeAuth("acct-old");
        const auto before = fixture.read(fixture.auth());
        const std::optional<std::string> expected =
            entry.expectDigest ? std::optional(platform::sha256Hex(before.value_or(fixture.authText("acct-old"))))
                               : std::nullopt;
        const auto bytes = platform::toBytes(fixture.authText("acct-new"));
        const DesktopSecureDirectory root(fixture.sandbox.codex, false);
        const auto write = [&] { DesktopAccountSwitcherFileSteps(*fixture.switcher).writeHostAuthorization(bytes, root, expected); };
        if (entry.error) {
            EXPECT_EQ(switchErrorOf(write), *entry.error);
            EXPECT_EQ(fixture.read(fixture.auth()), before) << "nothing written";
        } else {
            write();
            EXPECT_EQ(fixture.read(fixture.auth()), fixture.authText("acct-new"));
        }
    }
}

TEST(DesktopAccountSwitcherTests, AnotherHolderOfTheLocksMakesTheSwitchBusy) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    for (const bool exclusive : {true, false}) {
        SCOPED_TRACE(exclusive);
        SwitcherFixture fixture;
        fixture.writeAuth("acct-old");
        fixture.host->running = true;
        writeFile(fixture.sandbox.codex / "auth.lock", "");
        const ForkedLockHolder holder(fixture.sandbox.codex / "auth.lock", exclusive);
        ASSERT_TRUE(holder.locked());
        const auto before = fixture.read(fixture.auth());
        EXPECT_EQ(switchErrorOfTask(fixture.runtime, fixture.switchTo(fixture.grant("acct-new"))), DesktopAccountSwitcherCode::busy);
        EXPECT_EQ(fixture.read(fixture.auth()), before);
        EXPECT_EQ(fixture.host->quits, 0);
    }
    SwitcherFixture fixture;
    fixture.writeAuth("acct-old");
    makeDirectory(fixture.journalDirectory());
    const ForkedLockHolder journalHolder(fixture.journalDirectory() / "lock", true);
    tessory::testing::FaultPointRecorder recorder;
    {
        const platform::ScopedFaultHandler installed(recorder);
        EXPECT_EQ(switchErrorOfTask(fixture.runtime, fixture.switchTo(fixture.grant("acct-new"))), DesktopAccountSwitcherCode::busy);
    }
    // "auth.lock" is never taken while the journal lock could not be.
    for (const auto& point : recorder.points()) EXPECT_NE(point, "switcher.lock.auth");
}

// Every lock of a switch is taken in one order: the journal lock before any
// "auth.lock", never the other way round.
TEST(DesktopAccountSwitcherTests, LockOrder) {
    SwitcherFixture fixture;
    fixture.writeAuth("acct-old");
    tessory::testing::FaultPointRecorder recorder;
    {
        const platform::ScopedFaultHandler installed(recorder);
        runTask(fixture.runtime, fixture.switchTo(fixture.grant("acct-new")));
    }
    std::vector<std::string> locks;
    for (const auto& point : recorder.points()) {
        if (point.starts_with("switcher.lock.")) locks.push_back(point);
    }
    ASSERT_FALSE(locks.empty());
    EXPECT_EQ(locks.front(), "switcher.lock.journal");
    EXPECT_EQ(std::count(locks.begin(), locks.end(), "switcher.lock.journal"), 1);
}

TEST(DesktopAccountSwitcherTests, UnsafeFilesAreRefused) {
    struct Case {
        std::string name;
        std::function<bool(SwitcherFixture&)> arrange; // false: precondition unavailable here
        DesktopAccountSwitcherCode error;
    };
    const std::vector<Case> cases{
        {"journal directory is a link",
         [](SwitcherFixture& f) {
             makeDirectory(f.sandbox.home / "elsewhere");
             std::filesystem::create_directory_symlink(f.sandbox.home / "elsewhere", f.journalDirectory());
             return true;
         },
         DesktopAccountSwitcherCode::unsafePath},
        {"auth.json is a link",
         [](SwitcherFixture& f) {
             std::filesystem::rename(f.auth(), f.sandbox.home / "real-auth.json");
             std::filesystem::create_symlink(f.sandbox.home / "real-auth.json", f.auth());
             return true;
         },
         DesktopAccountSwitcherCode::unsafePath},
        {"journal is a link",
         [](SwitcherFixture& f) {
             makeDirectory(f.journalDirectory());
             std::filesystem::create_symlink(f.sandbox.home / "nowhere", f.journal());
             return true;
         },
         DesktopAccountSwitcherCode::unsafePath},
        {"journal is a FIFO",
         [](SwitcherFixture& f) {
             makeDirectory(f.journalDirectory());
             return ::mkfifo(f.journal().c_str(), 0600) == 0;
         },
         DesktopAccountSwitcherCode::unsafePath},
        {"auth.json with a second link",
         [](SwitcherFixture& f) {
             std::filesystem::create_hard_link(f.auth(), f.sandbox.home / "second-link");
             return true;
         },
         DesktopAccountSwitcherCode::unsafePath},
        {"journal directory writable by others",
         [](SwitcherFixture& f) {
             makeDirectory(f.journalDirectory(), 0777);
             setMode(f.journalDirectory(), 0777);
             return true;
         },
         DesktopAccountSwitcherCode::unsafePath},
        {"journal directory writable by a shared group",
         [](SwitcherFixture& f) {
             makeDirectory(f.journalDirectory());
             if (!canChangeOwner() || ::chown(f.journalDirectory().c_str(), ::getuid(), 65534) != 0) return false;
             setMode(f.journalDirectory(), 0770);
             return true;
         },
         DesktopAccountSwitcherCode::unsafePath},
        {"journal directory of another user",
         [](SwitcherFixture& f) {
             makeDirectory(f.journalDirectory());
             if (!canChangeOwner()) return false;
             giveToOtherUser(f.journalDirectory());
             return true;
         },
         DesktopAccountSwitcherCode::unsafePath},
        {"auth.json of another user",
         [](SwitcherFixture& f) {
             if (!canChangeOwner()) return false;
             giveToOtherUser(f.auth());
             return true;
         },
         DesktopAccountSwitcherCode::unsafePath},
        {"foreign ACL entry on auth.json",
         [](SwitcherFixture& f) { return setAcl(f.auth(), "u::rw-,u:65534:r--,g::---,m::r--,o::---"); },
         DesktopAccountSwitcherCode::unsafePath},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        SwitcherFixture fixture;
        fixture.writeAuth("acct-old");
        fixture.host->running = true;
        ASSERT_TRUE(entry.arrange(fixture)) << "precondition";
        EXPECT_EQ(switchErrorOfTask(fixture.runtime, fixture.switchTo(fixture.grant("acct-new"))), entry.error);
        EXPECT_EQ(fixture.host->launches, 0);
        EXPECT_FALSE(fixture.switcher->isBusy());
    }

    // A home that is a link is refused the same way.
    SwitcherFixture linked;
    std::filesystem::rename(linked.sandbox.codex, linked.sandbox.home / "codex-real");
    std::filesystem::create_directory_symlink(linked.sandbox.home / "codex-real", linked.sandbox.codex);
    EXPECT_EQ(switchErrorOfTask(linked.runtime, linked.switchTo(linked.grant("acct-new"))), DesktopAccountSwitcherCode::unsafePath);

    // Names that are not UTF-8 in the journal directory are not the switcher's business.
    SwitcherFixture odd;
    odd.writeAuth("acct-old");
    makeDirectory(odd.journalDirectory());
    writeFile(odd.journalDirectory() / std::string("\xff\xfe.auth"), "x");
    runTask(odd.runtime, odd.switchTo(odd.grant("acct-new")));
    EXPECT_EQ(journalOfDesktopAccountSwitcher(odd)["stage"], "launched");
}

} // namespace
} // namespace tessory::storage
