// The handoff itself: a complete run through every stage, what refuses it
// before any effect, how a stopped host is started again when a step fails
// before the write, how failures from the write on leave the record marked,
// how a continued operation resumes, and where the Codex home is.

#include "DEV2HandoffTestSupport.hpp"

#include "TessoryAppStorageRuntime/codexhome/CodexHomeTestSupport.hpp"
#include "TessoryAppStorageRuntime/switcher/SwitcherTestSupport.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

namespace tessory::dev2::testing {
namespace {

using storage::DesktopSwitchError;
using storage::testing::writeFile;
using Code = DesktopSwitchError::Case;

std::uint32_t modeOf(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return 0;
    return status.st_mode & 07777;
}

std::vector<DEV2HostCheckpoint> named(const std::vector<DEV2HostCheckpoint>& seen) {
    std::vector<DEV2HostCheckpoint> out;
    for (const auto point : seen) {
        if (point != DEV2HostCheckpoint::checking) out.push_back(point);
    }
    return out;
}

// The command line as host: nothing runs, nothing is quit, a launch starts
// nothing.
class NothingRunsHost final : public storage::DesktopCurrentAccessHost {
public:
    int launches = 0;
    void preflight() override {}
    bool isRunning() const override { return false; }
    platform::Task<void> quitNormally() override { co_return; }
    platform::Task<void> launch() override { co_return; }
    std::string currentAccessDescriptor() override { return "command-line"; }
    std::vector<storage::DesktopAccessHostInstance> currentAccessInstances() override { return {}; }
    platform::Task<void> quitCurrentAccessHost(std::vector<storage::DesktopAccessHostInstance>,
                                               Checkpoint checkpoint) override {
        checkpoint();
        co_return;
    }
    platform::Task<std::optional<storage::DesktopAccessHostInstance>> launchCurrentAccessHost(std::string,
                                                                                             Checkpoint checkpoint) override {
        ++launches;
        checkpoint();
        co_return std::nullopt;
    }
};

TEST(DEV2CurrentAccessHandoffTests, AHandoffStopsTheHostWritesTheLoginAndLaunchesItAgain) {
    DEV2World world;
    const auto before = world.host->running();
    ASSERT_TRUE(before);
    const auto operation = platform::Uuid::random();

    const auto record = world.run(world.perform(operation, "acct-target"));

    EXPECT_EQ(world.read(world.auth()), world.targetCredential("acct-target"));
    EXPECT_EQ(modeOf(world.auth()), 0600u);
    const auto after = world.host->running();
    ASSERT_TRUE(after);
    EXPECT_NE(after, before);
    EXPECT_EQ(world.host->quits, 1);
    EXPECT_EQ(record.stage, DEV2HostStage::launched);
    EXPECT_EQ(record.launchedInstanceDigest, instanceDigest(*after));
    EXPECT_TRUE(record.stoppedHostDigest);
    EXPECT_EQ(record.operationID, operation);
    // Acknowledged: the record is gone; the folders and locks stay private.
    EXPECT_FALSE(world.pendingText(world.ownedLeaf()));
    EXPECT_EQ(modeOf(world.ownedLeaf()), 0700u);
    EXPECT_EQ(modeOf(world.ownedLeaf() / "lock"), 0600u);
    EXPECT_EQ(modeOf(world.sandbox.codex / ".tessory-dev2-host-lease"), 0600u);
    EXPECT_EQ(world.barriers, (std::vector<DEV2HostBarrier>{DEV2HostBarrier::beforeWrite, DEV2HostBarrier::beforeLaunch}));
    using C = DEV2HostCheckpoint;
    EXPECT_EQ(named(world.checkpoints), (std::vector<C>{C::stopped, C::beforeWrite, C::beforeWrite, C::beforeWrite,
                                                         C::written, C::beforeLaunch, C::launched, C::launched,
                                                         C::launched, C::launched}));
    EXPECT_FALSE(world.handoff->busy());
}

TEST(DEV2CurrentAccessHandoffTests, WithoutAcknowledgementTheLaunchedRecordStaysUntilTheSameOperationSettlesIt) {
    DEV2World world;
    const auto operation = platform::Uuid::random();
    const auto record = world.run(world.perform(operation, "acct-target", false));
    EXPECT_EQ(world.pending(world.ownedLeaf()), record);

    const auto again = world.run(world.perform(operation, "acct-target", true));
    EXPECT_EQ(again, record);
    EXPECT_FALSE(world.pendingText(world.ownedLeaf()));
    EXPECT_EQ(world.host->quits, 1);
}

TEST(DEV2CurrentAccessHandoffTests, WhatRefusesAHandoffBeforeAnyEffect) {
    struct Case {
        const char* what;
        std::function<void(DEV2World&)> arrange;
        std::function<platform::Task<DEV2HostPending>(DEV2World&)> start;
        Code expected;
    };
    const auto plain = [](DEV2World& world) { return world.perform(platform::Uuid::random(), "acct-target"); };
    std::unique_ptr<storage::testing::ForkedLockHolder> holder;
    const std::vector<Case> cases{
        {"a proof of another operation", [](DEV2World&) {},
         [](DEV2World& world) {
             return world.handoff->perform(world.scope, world.source, platform::Uuid::random(), world.target("acct-target"),
                                           world.proof(platform::Uuid::random()), true, [](auto&&...) {},
                                           [](DEV2HostBarrier) -> platform::Task<void> { co_return; });
         },
         Code::busy},
        {"a forced login method",
         [](DEV2World& world) { writeFile(world.sandbox.codex / "config.toml", "forced_login_method = \"api\"\n"); },
         plain, Code::unsupportedConfiguration},
        {"a credential lock held elsewhere",
         [&holder](DEV2World& world) {
             holder = std::make_unique<storage::testing::ForkedLockHolder>(world.sandbox.codex / "auth.lock", true);
             ASSERT_TRUE(holder->locked());
         },
         plain, Code::busy},
        {"the host lease held elsewhere",
         [&holder](DEV2World& world) {
             holder = std::make_unique<storage::testing::ForkedLockHolder>(
                 world.sandbox.codex / ".tessory-dev2-host-lease", true);
             ASSERT_TRUE(holder->locked());
         },
         plain, Code::busy},
        {"a journal left by the switcher",
         [](DEV2World& world) {
             storage::testing::makeDirectory(world.sandbox.codex / ".tessory-switch");
             writeFile(world.sandbox.codex / ".tessory-switch" / "journal.json", "{}");
         },
         plain, Code::recoveryRequired},
        {"a record left in another source's leaf",
         [](DEV2World& world) {
             const auto leaf = world.handoff->storage().prepareDirectory(world.scope, sharedSource());
             writeFile(leaf / "pending.json", "{}");
         },
         plain, Code::recoveryRequired},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DEV2World world;
        const auto before = world.host->running();
        c.arrange(world);
        EXPECT_EQ(world.failure(c.start(world)), c.expected);
        EXPECT_EQ(world.read(world.auth()), world.authText("acct-before", "rt_before"));
        EXPECT_EQ(world.host->running(), before);
        EXPECT_EQ(world.host->quits, 0);
        EXPECT_FALSE(world.pendingText(world.ownedLeaf()));
        EXPECT_FALSE(world.handoff->busy());
        holder.reset();
    }
}

TEST(DEV2CurrentAccessHandoffTests, TwoRunningInstancesOrOneLeftAfterTheQuitRefuseTheHandoff) {
    DEV2World world;
    auto host = std::make_shared<storage::testing::FakeDesktopHost>();
    host->running = true;
    host->instances = {{1, platform::WallTime{}, "/opt/a"}, {2, platform::WallTime{}, "/opt/b"}};
    DEV2CurrentAccessHandoff twice(host, world.options());
    const auto operation = platform::Uuid::random();
    const auto perform = [&](DEV2CurrentAccessHandoff& handoff) {
        return handoff.perform(world.scope, world.source, operation, world.target("acct-target"), world.proof(operation),
                               true, [](auto&&...) {}, [](DEV2HostBarrier) -> platform::Task<void> { co_return; });
    };
    EXPECT_EQ(world.failure(perform(twice)), Code::busy);
    EXPECT_FALSE(world.pendingText(world.ownedLeaf()));

    host->instances.resize(1);
    host->quitOutcome = storage::testing::FakeDesktopHost::Outcome::returnWithoutEffect;
    EXPECT_EQ(world.failure(perform(twice)), Code::quitFailed);
    EXPECT_EQ(world.pending(world.ownedLeaf())->stage, DEV2HostStage::prepared);
    EXPECT_EQ(host->launches, 0) << "it never stopped";
}

TEST(DEV2CurrentAccessHandoffTests, AFailureAfterTheStopStartsTheHostAgain) {
    struct Case {
        const char* what;
        std::function<void(DEV2World&)> arrange;
        DEV2HostStage stage;
        bool callersError;
    };
    const std::vector<Case> cases{
        {"the caller's barrier before the write", [](DEV2World& world) { world.failBarrier = DEV2HostBarrier::beforeWrite; },
         DEV2HostStage::stopped, true},
        {"another login written during the quit",
         [](DEV2World& world) { world.host->duringQuit = [&world] { world.writeAuth("acct-other"); }; },
         DEV2HostStage::prepared, false},
        {"the time budget spent before the write",
         [](DEV2World& world) {
             world.atBarrier = [&world](DEV2HostBarrier) { world.runtime.clock.advance(std::chrono::seconds(61)); };
         },
         DEV2HostStage::stopped, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DEV2World world;
        c.arrange(world);
        bool callers = false;
        try {
            (void)world.run(world.perform(platform::Uuid::random(), "acct-target"));
            ADD_FAILURE() << "the handoff succeeded";
        } catch (const DesktopSwitchError& error) {
            EXPECT_TRUE(error.errorCase() == Code::conflict || error.errorCase() == Code::expiredGrant)
                << storage::toString(error.errorCase());
        } catch (const std::runtime_error&) {
            callers = true;
        }
        EXPECT_EQ(callers, c.callersError);
        EXPECT_EQ(world.pending(world.ownedLeaf())->stage, c.stage);
        EXPECT_TRUE(world.host->running()) << "the host was left stopped";
        EXPECT_EQ(world.host->quits, 1);
        EXPECT_NE(world.read(world.auth()), world.targetCredential("acct-target"));
    }
}

TEST(DEV2CurrentAccessHandoffTests, FromTheWriteOnAFailureMarksTheRecordUnsettled) {
    struct Case {
        const char* what;
        std::function<void(DEV2World&)> arrange;
        bool written;
    };
    std::unique_ptr<storage::testing::ForkedLockHolder> holder;
    const std::vector<Case> cases{
        {"the caller's barrier before the launch",
         [](DEV2World& world) { world.failBarrier = DEV2HostBarrier::beforeLaunch; }, true},
        {"the credential lock taken by another process before the write",
         [&holder](DEV2World& world) {
             world.atBarrier = [&holder, &world](DEV2HostBarrier point) {
                 if (point != DEV2HostBarrier::beforeWrite) return;
                 holder = std::make_unique<storage::testing::ForkedLockHolder>(world.sandbox.codex / "auth.lock", true);
             };
         },
         false},
        {"the time budget spent before the launch",
         [](DEV2World& world) {
             world.atBarrier = [&world](DEV2HostBarrier point) {
                 if (point == DEV2HostBarrier::beforeLaunch) world.runtime.clock.advance(std::chrono::seconds(61));
             };
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DEV2World world;
        c.arrange(world);
        const auto operation = platform::Uuid::random();
        const auto credential = world.targetCredential("acct-target");
        EXPECT_EQ(world.failure(world.perform(operation, "acct-target")), Code::replacementActivationUnknown);
        holder.reset();
        EXPECT_EQ(world.pending(world.ownedLeaf())->stage, DEV2HostStage::outcomeUnknown);
        EXPECT_EQ(world.read(world.auth()) == credential, c.written);
        // Unsettled: the same operation is refused until the record is resolved.
        EXPECT_EQ(world.failure(world.perform(operation, "acct-target")), Code::recoveryRequired);
        EXPECT_EQ(world.failure(world.perform(platform::Uuid::random(), "acct-target")), Code::recoveryRequired);
    }
}

TEST(DEV2CurrentAccessHandoffTests, AStoppedRecordOfAHostThatRunsNothingContinuesFromTheBarrier) {
    DEV2World world;
    auto host = std::make_shared<NothingRunsHost>();
    DEV2CurrentAccessHandoff handoff(host, world.options());
    const auto operation = platform::Uuid::random();
    int barrierCalls = 0;
    const auto perform = [&](bool failFirst) {
        return handoff.perform(world.scope, world.source, operation, world.target("acct-target"), world.proof(operation),
                               true, [](auto&&...) {},
                               [&, failFirst](DEV2HostBarrier point) -> platform::Task<void> {
                                   ++barrierCalls;
                                   if (failFirst && point == DEV2HostBarrier::beforeWrite) {
                                       throw DesktopSwitchError(Code::cancelled);
                                   }
                                   co_return;
                               });
    };
    EXPECT_EQ(world.failure(perform(true)), Code::cancelled);
    EXPECT_EQ(world.pending(world.ownedLeaf())->stage, DEV2HostStage::stopped);

    const auto record = world.run(perform(false));
    EXPECT_EQ(record.stage, DEV2HostStage::launched);
    EXPECT_FALSE(record.launchedInstanceDigest) << "the command line starts nothing";
    EXPECT_EQ(world.read(world.auth()), world.targetCredential("acct-target"));
    EXPECT_EQ(barrierCalls, 3);
    EXPECT_EQ(host->launches, 1);
}

TEST(DEV2CurrentAccessHandoffTests, ACrashLeftoverOfOurOwnWriteDoesNotBlockTheNextHandoff) {
    DEV2World world;
    const auto leaf = world.handoff->storage().prepareDirectory(world.scope, world.source);
    const auto leftover = leaf / (".tessory-" + platform::Uuid::random().uuidString());
    writeFile(leftover, "half a record");

    (void)world.run(world.perform(platform::Uuid::random(), "acct-target"));

    EXPECT_FALSE(std::filesystem::exists(leftover));
    EXPECT_EQ(world.read(world.auth()), world.targetCredential("acct-target"));
}

// Sets an environment variable for the life of the object.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DEV2CurrentAccessHandoffTests, TheCodexHomeIsTheOneTheCommandLineUses) {
    DEV2World world;
    // $CODEX_HOME names a home outside the user's home folder.
    tessory::testing::TemporaryDirectory elsewhere{"tessory-dev2-codex-home"};
    const auto codexHome = elsewhere.path() / "codex";
    storage::testing::makeDirectory(codexHome);
    const ScopedVariable variable("CODEX_HOME", codexHome.string());
    DEV2CurrentAccessHandoff handoff(world.host, {.clock = &world.runtime.clock});
    EXPECT_EQ(handoff.storage().home(), codexHome);
    EXPECT_FALSE(handoff.storage().removalRootIfPresent() == nullptr);

    const auto operation = platform::Uuid::random();
    (void)world.run(handoff.perform(world.scope, world.source, operation, world.target("acct-target"),
                                    world.proof(operation), true, [](auto&&...) {},
                                    [](DEV2HostBarrier) -> platform::Task<void> { co_return; }));
    EXPECT_EQ(world.read(codexHome / "auth.json"), world.targetCredential("acct-target"));
}

// The target credential's bound: 131,072 bytes are handed over, one more is
// an invalid grant before the host is asked anything.
TEST(DEV2CurrentAccessHandoffTests, ATargetCredentialOfAtMost131072BytesIsHandedOver) {
    for (const std::size_t size : {std::size_t{131'072}, std::size_t{131'073}}) {
        SCOPED_TRACE(size);
        DEV2World world;
        const auto targetWith = [&world](const std::string& refreshToken) {
            return DEV2OpaqueHostTarget(world.grant("acct-target", refreshToken),
                                        world.runtime.clock.wallNow() - std::chrono::seconds(10));
        };
        const auto bytesOf = [&world](const DEV2OpaqueHostTarget& target) {
            return target.target().authData(world.runtime.clock.wallNow(), false).size();
        };
        const std::size_t base = bytesOf(targetWith("rt_"));
        ASSERT_LT(base, size);
        const auto target = targetWith("rt_" + std::string(size - base, 'r'));
        ASSERT_EQ(bytesOf(target), size);
        const auto operation = platform::Uuid::random();
        auto run = world.handoff->perform(world.scope, world.source, operation, target, world.proof(operation), true,
                                          [](auto&&...) {}, [](DEV2HostBarrier) -> platform::Task<void> { co_return; });
        if (size == 131'072) {
            EXPECT_EQ(world.run(std::move(run)).stage, DEV2HostStage::launched);
            EXPECT_EQ(world.read(world.auth())->size(), size);
        } else {
            EXPECT_EQ(world.failure(std::move(run)), Code::invalidGrant);
            EXPECT_EQ(world.host->quits, 0);
            EXPECT_FALSE(world.pendingText(world.ownedLeaf()));
        }
    }
}

// A host whose quit lets the main executor run what is queued before it
// quits: a second operation started then meets the first one at work.
class QuitWaitsHost final : public storage::DesktopCurrentAccessHost {
public:
    explicit QuitWaitsHost(std::shared_ptr<storage::testing::FileBackedAccessHost> inner) : inner_(std::move(inner)) {}
    std::function<void()> whileQuitWaits;

    void preflight() override { inner_->preflight(); }
    bool isRunning() const override { return inner_->isRunning(); }
    platform::Task<void> quitNormally() override { return inner_->quitNormally(); }
    platform::Task<void> launch() override { return inner_->launch(); }
    std::string currentAccessDescriptor() override { return inner_->currentAccessDescriptor(); }
    std::vector<storage::DesktopAccessHostInstance> currentAccessInstances() override {
        return inner_->currentAccessInstances();
    }
    platform::Task<void> quitCurrentAccessHost(std::vector<storage::DesktopAccessHostInstance> expected,
                                               Checkpoint checkpoint) override {
        if (whileQuitWaits) std::exchange(whileQuitWaits, nullptr)();
        co_await platform::yieldToMain();
        co_await inner_->quitCurrentAccessHost(std::move(expected), std::move(checkpoint));
    }
    platform::Task<std::optional<storage::DesktopAccessHostInstance>>
    launchCurrentAccessHost(std::string descriptor, Checkpoint checkpoint) override {
        return inner_->launchCurrentAccessHost(std::move(descriptor), std::move(checkpoint));
    }

private:
    std::shared_ptr<storage::testing::FileBackedAccessHost> inner_;
};

TEST(DEV2CurrentAccessHandoffTests, ASecondPerformWhileTheFirstWaitsForTheQuitIsBusy) {
    DEV2World world;
    auto host = std::make_shared<QuitWaitsHost>(world.host);
    DEV2CurrentAccessHandoff handoff(host, world.options());
    const auto operation = platform::Uuid::random();
    int secondGuards = 0;
    int secondBarriers = 0;
    std::optional<Code> second;
    auto secondRun = [&]() -> platform::Task<void> {
        try {
            (void)co_await handoff.perform(world.scope, world.source, operation, world.target("acct-target"),
                                           world.proof(operation), true, [&](auto&&...) { ++secondGuards; },
                                           [&](DEV2HostBarrier) -> platform::Task<void> {
                                               ++secondBarriers;
                                               co_return;
                                           });
        } catch (const DesktopSwitchError& error) {
            second = error.errorCase();
        }
    };
    platform::DetachedTask secondTask;
    host->whileQuitWaits = [&] { secondTask = platform::spawnDetached(world.runtime.runtime, secondRun()); };

    const auto record = world.run(handoff.perform(world.scope, world.source, operation, world.target("acct-target"),
                                                  world.proof(operation), true, [](auto&&...) {},
                                                  [](DEV2HostBarrier) -> platform::Task<void> { co_return; }));
    ASSERT_TRUE(secondTask.isFinished()) << "the second operation ran while the first waited";
    EXPECT_EQ(second, Code::busy);
    EXPECT_EQ(secondGuards, 0);
    EXPECT_EQ(secondBarriers, 0);
    EXPECT_EQ(record.stage, DEV2HostStage::launched);
    EXPECT_EQ(world.host->quits, 1);
    EXPECT_EQ(world.read(world.auth()), world.targetCredential("acct-target"));
    EXPECT_FALSE(handoff.busy());
}

// A stored record agrees with the disk and the host as its stage left them,
// or the same operation is a conflict.
TEST(DEV2CurrentAccessHandoffTests, AStoredRecordThatNoLongerAgreesIsAConflict) {
    {
        SCOPED_TRACE("prepared with no host credential, one there now");
        DEV2World world;
        std::filesystem::remove(world.auth());
        world.host->quitOutcome = storage::testing::FileBackedAccessHost::Outcome::fail;
        const auto operation = platform::Uuid::random();
        EXPECT_EQ(world.failure(world.perform(operation, "acct-target")), Code::quitFailed);
        const auto stored = world.pending(world.ownedLeaf());
        ASSERT_TRUE(stored);
        ASSERT_EQ(stored->stage, DEV2HostStage::prepared);
        ASSERT_FALSE(stored->initialHostDigest);
        world.host->quitOutcome = storage::testing::FileBackedAccessHost::Outcome::succeed;
        world.writeAuth("acct-before", "rt_before");
        EXPECT_EQ(world.failure(world.perform(operation, "acct-target")), Code::conflict);
        EXPECT_EQ(world.pending(world.ownedLeaf()), stored);
        EXPECT_EQ(world.host->quits, 1);
    }
    {
        SCOPED_TRACE("stopped, the host running again");
        DEV2World world;
        world.failBarrier = DEV2HostBarrier::beforeWrite;
        const auto operation = platform::Uuid::random();
        EXPECT_THROW((void)world.run(world.perform(operation, "acct-target")), std::runtime_error);
        const auto stored = world.pending(world.ownedLeaf());
        ASSERT_TRUE(stored);
        ASSERT_EQ(stored->stage, DEV2HostStage::stopped);
        ASSERT_TRUE(world.host->running()) << "the failure started the host again";
        EXPECT_EQ(world.failure(world.perform(operation, "acct-target")), Code::conflict);
        EXPECT_EQ(world.pending(world.ownedLeaf()), stored);
        EXPECT_EQ(world.host->quits, 1);
    }
}

} // namespace
} // namespace tessory::dev2::testing
