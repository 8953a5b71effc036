// The switch through the whole controller where no desktop application is
// installed: the command line is the only reader of the Codex home. A click
// ends with the chosen login in "auth.json" (owner-only, read back by the
// real command line), every journal settled and nothing else left in the
// home; a running Codex session on that home stops the switch before any
// effect; a lock another process holds on "auth.lock" makes the switch
// refuse without writing, and the real command line logging in while the
// switch writes waits for the switch's lock and then writes its own whole
// login, which the switch keeps; killed at each durable step, the next start
// leaves one of the two logins whole and the next click ends on the chosen one.

#include "App/AccountController/support/ControllerTestSeam.hpp"
#include "App/AccountController/whole/WholeSwitchFixture.hpp"
#include "AccountController/review/UpdateAccountRecoveryReview.hpp"
#include "AccountController/switching/CurrentAccessSwitchSteps.hpp"
#include "AccountController/switching/SwitchClickDecisions.hpp"
#include "CodexAccounts/host/DesktopSwitchUserText.hpp"
#include "TessoryAppStorageRuntime/codexhome/CodexHomeTestSupport.hpp"
#include "TessoryPlatform/base/JsonDate.hpp"
#include "TessoryPlatform/process/ProcessRunner.hpp"
#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TessoryAppStorageRuntime/switcher/records/DesktopCurrentAccessJournal.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopLoginGrant.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"
#include "TestSupport/CrashHarness.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include "../../CodexAccounts/host/CommandLineSessionFixture.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <map>
#include <thread>
#include <set>

namespace tessory::testing {
namespace {

using Phase = app::ZudoRerazSurfaceState::Phase;

void answerReads(WholeSwitch& world) { answerReadsFor(world, world.target); }

// The saved account whose login the home holds before the switch.
app::ZudoRerazAccount beforeAccount(WholeSwitch& world) {
    return desktopLoginAccount("acct-before", "rt_before", world.harness.runtime.clock.wallNow());
}

// The login of the saved account before the switch, refreshed when its saved
// copy says (as the command line writes it after a refresh).
void writeBeforeLogin(WholeSwitch& world) {
    const auto now = world.harness.runtime.clock.wallNow();
    auto login = nlohmann::json::parse(app::testing::DesktopHostFixture::loginText("acct-before", "rt_before", now));
    login["last_refresh"] = platform::formatIso8601(now - std::chrono::minutes(5), platform::Iso8601Fraction::milliseconds);
    storage::testing::writeFile(world.home() / "auth.json", login.dump(2), 0600);
}

std::set<std::string> entriesOf(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

std::uint32_t modeOf(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return 0;
    return status.st_mode & 07777;
}

void clickAndWait(WholeSwitch& world, const std::string& seat) {
    world.controller->switchDesktopAccount(seat);
    ASSERT_TRUE(world.runUntilIdle()) << "the switch did not end";
}

std::string notice(const WholeSwitch& world) { return world.controller->state().notice.value_or(""); }

// The review the panel starts, run to its end.
app::UpdateAccountRecoveryReview review(WholeSwitch& world) {
    std::optional<app::UpdateAccountRecoveryReview> result;
    auto run = [](std::shared_ptr<app::ZudoRerazAccountController> controller,
                  std::optional<app::UpdateAccountRecoveryReview>& out) -> platform::Task<void> {
        out = co_await ControllerTestSeam::reviewUpdateAccountRecovery(*controller);
    };
    platform::spawnDetached(world.harness.runtime.runtime, run(world.controller, result));
    EXPECT_TRUE(world.runUntil([&] { return result.has_value(); })) << "the review did not end";
    return result.value_or(app::UpdateAccountRecoveryReview::busy());
}

// The operation of the handoff whose journal the Codex home still holds.
std::optional<platform::Uuid> leftHandoff(WholeSwitch& world) {
    const auto snapshot = world.bridge->currentAccessHandoffSnapshot();
    if (!snapshot || snapshot->stage != storage::DesktopCurrentAccessSnapshot::Stage::writing) return std::nullopt;
    return snapshot->operation.id;
}

#if defined(TESSORY_CODEX_CLI) && defined(TESSORY_NODE)

// The real command line with this home (as "$HOME/.codex", the default, which
// it makes when missing) and nothing else of our environment.
platform::ProcessResult commandLine(const WholeSwitch& world, std::vector<std::string> arguments,
                                    std::optional<std::string> input = std::nullopt) {
    platform::ProcessRequest request;
    request.executable = TESSORY_NODE;
    request.arguments = {TESSORY_CODEX_CLI};
    request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
    request.environment = {{"HOME", world.home().parent_path().string()},
                           {"PATH", "/usr/bin:/bin"},
                           {"NO_COLOR", "1"}};
    if (input) request.standardInput = platform::Bytes(input->begin(), input->end());
    request.timeout = std::chrono::minutes(2);
    return platform::runProcess(request, {}, platform::SystemClock::shared());
}

std::string outputOf(const platform::ProcessResult& result) {
    return std::string(result.standardOutput.begin(), result.standardOutput.end()) +
        std::string(result.standardError.begin(), result.standardError.end());
}

TEST(WholeCommandLineSwitchTests, AClickHandsTheChosenLoginToTheCommandLineAndLeavesNothingBehind) {
    WholeSwitch world(std::nullopt, WholeSwitchHost::commandLine);
    // Made once: its login carries the time it was made, so one made later
    // (the clock runs on while the switches do) is another login.
    const auto previous = beforeAccount(world);
    answerReads(world);
    // The command line makes the home as it does for a new user.
    std::filesystem::remove_all(world.home());
    const auto login = commandLine(world, {"login", "--with-api-key"}, "sk-test-made-the-home\n");
    ASSERT_TRUE(login.succeeded()) << outputOf(login);
    world.harness.accounts->put(previous);
    world.start();
    writeBeforeLogin(world);
    ASSERT_TRUE(world.runUntil([&] { return world.controller->state().phase == Phase::idle; }));
    const auto before = entriesOf(world.home());
    const auto seat = world.target.seatID();

    clickAndWait(world, seat);

    const auto& state = world.controller->state();
    EXPECT_EQ(notice(world), app::kHandedOffToCommandLineNotice);
    const auto grant = world.authGrant();
    ASSERT_TRUE(grant) << world.authText();
    EXPECT_EQ(*grant, world.target.loginGrant());
    EXPECT_EQ(modeOf(world.home() / "auth.json"), 0600u);
    const auto status = commandLine(world, {"login", "status"});
    EXPECT_TRUE(status.succeeded()) << outputOf(status);
    EXPECT_NE(outputOf(status).find("Logged in using ChatGPT"), std::string::npos) << outputOf(status);

    // Settled: no journal, no recovery, and in the home only the switcher's
    // own folder is new (its history and the protected copies stay there).
    EXPECT_FALSE(world.journalLeft());
    EXPECT_FALSE(world.bridge->currentAccessHandoffSnapshot());
    EXPECT_FALSE(world.bridge->hasRecovery());
    EXPECT_FALSE(state.desktopRecoveryAvailable);
    auto after = entriesOf(world.home());
    EXPECT_TRUE(after.erase(".tessory-switch"));
    EXPECT_EQ(after, before);
    for (const auto& name : entriesOf(world.home() / ".tessory-switch")) {
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
        EXPECT_EQ(modeOf(world.home() / ".tessory-switch" / name) & 077, 0u) << name;
    }
    EXPECT_EQ(state.selectedSeatID, seat);
    EXPECT_TRUE(state.verifiedSeatIDs.contains(seat));
    EXPECT_EQ(state.phase, Phase::idle);

    // And back: the other saved account is a click away.
    answerReadsFor(world, previous);
    clickAndWait(world, previous.seatID());
    EXPECT_EQ(notice(world), app::kHandedOffToCommandLineNotice);
    EXPECT_EQ(world.authGrant(), previous.loginGrant());
    EXPECT_FALSE(world.journalLeft());
}

// At the write, under "auth.lock": starts `codex login --with-api-key`, which
// then waits for the lock the switch holds, and returns once it waits.
class LoginWhileTheSwitchWrites final : public platform::FaultHandler {
public:
    explicit LoginWhileTheSwitchWrites(const WholeSwitch& world) : world_(world) {}
    ~LoginWhileTheSwitchWrites() override {
        if (login_.joinable()) login_.join();
    }
    void reached(std::string_view name) override {
        // The command line, woken by the lock's release, writes before the
        // switch reads its own write back: the interleaving this test is about,
        // made certain however slow the machine.
        if (name == "switcher.auth.released" && waited && !released_) {
            released_ = true;
            for (int step = 0; step < 3000 && !finished; ++step) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return;
        }
        if (name != "switcher.auth.beforeWrite" || started_) return;
        started_ = true;
        struct stat lock {};
        if (::stat((world_.home() / "auth.lock").c_str(), &lock) != 0) throw std::runtime_error("no auth.lock");
        login_ = std::thread([this] {
            result = commandLine(world_, {"login", "--with-api-key"}, "sk-test-while-the-switch-writes\n");
            finished = true;
        });
        for (int step = 0; step < 3000 && !finished; ++step) {
            if (storage::testing::someoneWaitsForLockOn(lock.st_ino)) {
                waited = true;
                authWhileWaiting = readFixtureFile(world_.home() / "auth.json");
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    void join() {
        if (login_.joinable()) login_.join();
    }

    std::atomic<bool> finished{false};
    bool waited = false;
    std::string authWhileWaiting;
    platform::ProcessResult result;

private:
    const WholeSwitch& world_;
    bool started_ = false;
    bool released_ = false;
    std::thread login_;
};

TEST(WholeCommandLineSwitchTests, TheCommandLineWaitsWhileTheSwitchWritesAndItsLoginStaysWhole) {
    WholeSwitch world(std::nullopt, WholeSwitchHost::commandLine);
    answerReads(world);
    world.harness.accounts->put(beforeAccount(world));
    world.start();
    writeBeforeLogin(world);
    ASSERT_TRUE(world.runUntil([&] { return world.controller->state().phase == Phase::idle; }));
    const auto original = world.authText();
    {
        LoginWhileTheSwitchWrites login(world);
        platform::ScopedFaultHandler installed(login);
        clickAndWait(world, world.target.seatID());
        login.join();
        ASSERT_TRUE(login.waited) << "the command line did not wait for the switch's lock";
        EXPECT_EQ(login.authWhileWaiting, original) << "nothing written before the switch's own write";
        EXPECT_TRUE(login.result.succeeded()) << outputOf(login.result);
    }
    // The command line wrote last, its whole file: the switch saw its login
    // replaced, stopped, and kept the command line's.
    const auto auth = nlohmann::json::parse(world.authText());
    EXPECT_EQ(auth.value("OPENAI_API_KEY", ""), "sk-test-while-the-switch-writes");
    EXPECT_EQ(modeOf(world.home() / "auth.json"), 0600u);
    EXPECT_NE(notice(world), app::kHandedOffToCommandLineNotice);
    EXPECT_EQ(world.controller->state().phase, Phase::idle);
    const auto status = commandLine(world, {"login", "status"});
    EXPECT_NE(outputOf(status).find("API key"), std::string::npos) << outputOf(status);

    // The handoff's journal stays at "writing" with a login it did not write:
    // the panel offers the review, before and after a restart.
    const auto operation = leftHandoff(world);
    ASSERT_TRUE(operation) << "no handoff left to settle";
    EXPECT_TRUE(world.controller->state().desktopRecoveryAvailable);
    const auto commandLineLogin = world.authText();
    clickAndWait(world, world.target.seatID());
    EXPECT_EQ(notice(world), app::kPreviousOperationUnresolvedNotice) << "a refused click names what the user can do";
    EXPECT_EQ(world.authText(), commandLineLogin);
    world.restart();
    EXPECT_TRUE(world.controller->state().desktopRecoveryAvailable) << "the next start offers the review";

    // The review settles it, keeping the command line's login and the
    // protected copies of both logins the handoff held.
    const auto keptAuth = world.authText();
    const auto settled = review(world);
    EXPECT_EQ(settled, app::UpdateAccountRecoveryReview::originalRetained(storage::DesktopRetainedLogin::otherProgram));
    EXPECT_EQ(app::reviewResultText(settled).line,
              "已保留其他程序（如 Codex 命令行）写入的登录并结案。可正常打开 ChatGPT，并重新检查更新。")
        << "the review says whose login it kept";
    EXPECT_FALSE(world.journalLeft());
    EXPECT_FALSE(world.bridge->hasRecovery());
    EXPECT_FALSE(world.controller->state().desktopRecoveryAvailable);
    EXPECT_EQ(world.authText(), keptAuth) << "the command line's login is kept";
    const auto switchFolder = world.home() / ".tessory-switch";
    EXPECT_EQ(readFixtureFile(switchFolder / storage::CurrentAccessNames::original(*operation)), original);
    EXPECT_EQ(storage::DesktopLoginGrant::decodeAuth(
                  platform::toBytes(readFixtureFile(switchFolder / storage::CurrentAccessNames::target(*operation))),
                  true, false)
                   .accountID,
              world.target.accountID);
    EXPECT_TRUE(std::filesystem::exists(switchFolder / storage::CurrentAccessNames::history(*operation)));

    // A following click is refused for what the home holds, an API key; once
    // the user signed out of it with the command line, the switch goes through.
    clickAndWait(world, world.target.seatID());
    EXPECT_EQ(notice(world), app::userMessage(storage::DesktopSwitchError::Case::apiKeyLogin));
    const auto logout = commandLine(world, {"logout"});
    EXPECT_TRUE(logout.succeeded()) << outputOf(logout);
    clickAndWait(world, world.target.seatID());
    EXPECT_EQ(notice(world), app::kHandedOffToCommandLineNotice);
    EXPECT_EQ(world.authGrant(), world.target.loginGrant());
    EXPECT_FALSE(world.journalLeft());
}

// The same interleaving from a home with no login: the handoff has no
// original to keep, so the review cannot settle it on the command line's
// login; it says so and names the way out, and after `codex logout` the next
// click goes through.
TEST(WholeCommandLineSwitchTests, ALoginWrittenIntoAnEmptyHomeWhileTheSwitchWritesNamesTheWayOut) {
    WholeSwitch world(std::nullopt, WholeSwitchHost::commandLine);
    answerReads(world);
    world.start();
    std::filesystem::remove(world.home() / "auth.json");
    ASSERT_TRUE(world.runUntil([&] { return world.controller->state().phase == Phase::idle; }));
    {
        LoginWhileTheSwitchWrites login(world);
        platform::ScopedFaultHandler installed(login);
        clickAndWait(world, world.target.seatID());
        login.join();
        ASSERT_TRUE(login.waited) << "the command line did not wait for the switch's lock";
        EXPECT_TRUE(login.result.succeeded()) << outputOf(login.result);
    }
    const auto commandLineLogin = world.authText();
    EXPECT_EQ(nlohmann::json::parse(commandLineLogin).value("OPENAI_API_KEY", ""), "sk-test-while-the-switch-writes");
    ASSERT_TRUE(leftHandoff(world)) << "no handoff left";
    EXPECT_TRUE(world.controller->state().desktopRecoveryAvailable);
    clickAndWait(world, world.target.seatID());
    EXPECT_EQ(notice(world), app::kPreviousOperationUnresolvedNotice) << "a refused click points to the review";

    // The review keeps everything and tells the user what unblocks it.
    const auto held = review(world);
    EXPECT_EQ(held, app::UpdateAccountRecoveryReview::stillHeld(app::UpdateAccountRecoveryCheckpoint::otherProgramLogin));
    const auto text = app::reviewResultText(held);
    ASSERT_TRUE(text.secondLine);
    EXPECT_NE(text.secondLine->find("codex logout"), std::string::npos) << *text.secondLine;
    EXPECT_EQ(world.authText(), commandLineLogin) << "the command line's login stays";
    EXPECT_TRUE(leftHandoff(world)) << "the journal stays for what the user does next";

    // What the text says, done with the real command line: the switch then
    // goes through and nothing is left to settle.
    const auto logout = commandLine(world, {"logout"});
    EXPECT_TRUE(logout.succeeded()) << outputOf(logout);
    clickAndWait(world, world.target.seatID());
    EXPECT_EQ(notice(world), app::kHandedOffToCommandLineNotice);
    EXPECT_EQ(world.authGrant(), world.target.loginGrant());
    EXPECT_FALSE(world.journalLeft());
    const auto status = commandLine(world, {"login", "status"});
    EXPECT_NE(outputOf(status).find("Logged in using ChatGPT"), std::string::npos) << outputOf(status);
}

#endif

TEST(WholeCommandLineSwitchTests, ARunningSessionOnTheHomeStopsTheSwitchBeforeAnyEffect) {
    WholeSwitch world(std::nullopt, WholeSwitchHost::commandLine);
    answerReads(world);
    world.start();
    ASSERT_TRUE(world.runUntil([&] { return world.controller->state().phase == Phase::idle; }));
    const auto original = world.authText();
    const auto seat = world.target.seatID();
    {
        app::testing::CommandLineSessionFixture session(world.commandLineRoot->path() / "bin", "codex",
                                                        {{"HOME", world.home().parent_path().native()},
                                                         {"CODEX_HOME", world.home().native()}});
        clickAndWait(world, seat);
        EXPECT_EQ(notice(world), app::userMessage(storage::DesktopSwitchError::Case::commandLineRunning));
        EXPECT_EQ(world.authText(), original) << "nothing written";
        EXPECT_FALSE(world.journalLeft());
        EXPECT_EQ(world.controller->state().pendingImportCount, 0) << "no protection record was stored";
        EXPECT_TRUE(platform::isProcessAlive(session.pid())) << "the session is never signalled";
    }
    clickAndWait(world, seat);
    EXPECT_EQ(notice(world), app::kHandedOffToCommandLineNotice);
    EXPECT_EQ(world.authGrant(), world.target.loginGrant());
}

// An API-key login in the home is refused for what it is, with what the user
// can do, and kept; once the user signed out of it the switch goes through.
TEST(WholeCommandLineSwitchTests, AnAPIKeyLoginIsRefusedAsSuchAndKept) {
    WholeSwitch world(std::nullopt, WholeSwitchHost::commandLine);
    answerReads(world);
    world.start();
    storage::testing::writeFile(world.home() / "auth.json", storage::testing::apiKeyAuthJson(), 0600);
    ASSERT_TRUE(world.runUntil([&] { return world.controller->state().phase == Phase::idle; }));
    clickAndWait(world, world.target.seatID());
    EXPECT_EQ(notice(world), app::userMessage(storage::DesktopSwitchError::Case::apiKeyLogin));
    EXPECT_EQ(world.authText(), storage::testing::apiKeyAuthJson());
    EXPECT_FALSE(world.journalLeft());

    std::filesystem::remove(world.home() / "auth.json"); // what "codex logout" does
    clickAndWait(world, world.target.seatID());
    EXPECT_EQ(notice(world), app::kHandedOffToCommandLineNotice);
    EXPECT_EQ(world.authGrant(), world.target.loginGrant());
}

// A configuration that routes the command line to another provider, endpoint
// or profile would take the chosen login there: the click is refused with the
// configuration's text and nothing is written; without it the switch goes through.
TEST(WholeCommandLineSwitchTests, AConfigurationRoutingTheCommandLineElsewhereRefusesTheSwitch) {
    WholeSwitch world(std::nullopt, WholeSwitchHost::commandLine);
    answerReads(world);
    world.start();
    ASSERT_TRUE(world.runUntil([&] { return world.controller->state().phase == Phase::idle; }));
    const auto original = world.authText();
    for (const std::string routing : {"model_provider = \"oss\"\n", "chatgpt_base_url = \"https://chatgpt.example.test/\"\n",
                                      "[profiles.work]\nmodel_provider = \"oss\"\n"}) {
        SCOPED_TRACE(routing);
        storage::testing::writeFile(world.home() / "config.toml", routing, 0600);
        clickAndWait(world, world.target.seatID());
        EXPECT_EQ(notice(world), app::userMessage(storage::DesktopSwitchError::Case::unsupportedConfiguration));
        EXPECT_EQ(world.authText(), original) << "nothing written";
        EXPECT_FALSE(world.journalLeft());
    }
    std::filesystem::remove(world.home() / "config.toml");
    clickAndWait(world, world.target.seatID());
    EXPECT_EQ(notice(world), app::kHandedOffToCommandLineNotice);
    EXPECT_EQ(world.authGrant(), world.target.loginGrant());
}

TEST(WholeCommandLineSwitchTests, AnotherHolderOfTheLoginLockMakesTheSwitchRefuseWithoutWriting) {
    WholeSwitch world(std::nullopt, WholeSwitchHost::commandLine);
    answerReads(world);
    world.start();
    ASSERT_TRUE(world.runUntil([&] { return world.controller->state().phase == Phase::idle; }));
    const auto original = world.authText();
    {
        storage::testing::ForkedLockHolder holder(world.home() / "auth.lock", true);
        ASSERT_TRUE(holder.locked());
        clickAndWait(world, world.target.seatID());
        EXPECT_NE(notice(world), app::kHandedOffToCommandLineNotice);
        EXPECT_EQ(world.authText(), original) << "nothing written while another process holds the lock";
        EXPECT_NE(world.authGrant(), world.target.loginGrant());
    }
    // Whatever the refused switch left is settled by the next one.
    world.restart();
    clickAndWait(world, world.target.seatID());
    EXPECT_EQ(notice(world), app::kHandedOffToCommandLineNotice);
    EXPECT_EQ(world.authGrant(), world.target.loginGrant());
    EXPECT_FALSE(world.journalLeft());
}

// Which login is current is read without the lock: while another process
// holds "auth.lock" the current account stays marked, and the refusal of a
// click in that time goes once the lock is free, with no further click.
TEST(WholeCommandLineSwitchTests, AnotherHolderOfTheLoginLockHidesNeitherTheCurrentAccountNorOutlivesItsRefusal) {
    WholeSwitch world(std::nullopt, WholeSwitchHost::commandLine);
    world.observesLoginOverTheBridge = true;
    // The login the home starts on is a saved account's.
    const auto previous = beforeAccount(world);
    answerReads(world);
    world.harness.accounts->put(previous);
    world.start();
    writeBeforeLogin(world);
    const auto& state = world.controller->state();
    const auto current = previous.seatID();
    ASSERT_TRUE(world.runUntil([&] { return state.phase == Phase::idle && state.currentDisplayMatchedSeatID() == current; }));
    const auto reading = [&] {
        return state.officialCLIAccount ? std::optional(state.officialCLIAccount->sourceInstance) : std::nullopt;
    };
    {
        storage::testing::ForkedLockHolder holder(world.home() / "auth.lock", true);
        ASSERT_TRUE(holder.locked());
        clickAndWait(world, world.target.seatID());
        EXPECT_EQ(notice(world), app::userMessage(storage::DesktopSwitchError::Case::busy));
        EXPECT_NE(world.authGrant(), world.target.loginGrant());
        // A read of the login made while the lock is held still marks the account.
        const auto before = reading();
        EXPECT_TRUE(world.runUntil([&] {
            return reading() && reading() != before && state.currentDisplayMatchedSeatID() == current;
        })) << "no account is marked current while another process holds the lock";
        EXPECT_EQ(notice(world), app::userMessage(storage::DesktopSwitchError::Case::busy))
            << "the refusal stands while the lock is held";
    }
    EXPECT_TRUE(world.runUntil([&] { return !state.notice; })) << "the refusal outlived the lock";
    EXPECT_EQ(state.currentDisplayMatchedSeatID(), current);
}

// ---- a switch killed at each of its durable steps ----

TEST(WholeCommandLineSwitchTests, ASwitchKilledAtEachDurableStepLeavesOneWholeLoginAndTheNextClickEndsOnTheChosenOne) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer does not support fork in a process with threads here: each killed switch "
                    "starts worker threads in its forked child; the sweep runs whole under ASan";
#endif
    KilledSwitch run(WholeSwitchHost::commandLine);
    run.prepare();
    const auto steps = switchSteps(enumerateFaultPoints([&] { run.scenario(); }));
    ASSERT_FALSE(steps.empty());
    std::set<std::string> visited;
    for (const auto& step : steps) {
        SCOPED_TRACE("killed at \"" + step.name + "\" #" + std::to_string(step.occurrence));
        // "auth.json" holds one of the two logins, whole, after a restart.
        run.killAndRestart(step);
        if (::testing::Test::HasFatalFailure()) return;
        visited.insert(step.name);
        auto& world = *run.world;

        // The user clicks again: the switch ends on the chosen login.
        clickAndWait(world, world.target.seatID());
        EXPECT_EQ(notice(world), app::kHandedOffToCommandLineNotice);
        EXPECT_EQ(world.authGrant(), world.target.loginGrant());
        EXPECT_FALSE(world.journalLeft());
        EXPECT_FALSE(world.bridge->hasRecovery());
        EXPECT_EQ(world.controller->state().selectedSeatID, world.target.seatID());
    }
    for (const char* point : {"importStore.update", "switcher.handoff.save.prepared", "switcher.handoff.save.writing",
                              "switcher.handoff.auth.write", "switcher.handoff.save.written",
                              "switcher.handoff.host.launch", "switcher.handoff.save.launched",
                              "switcher.handoff.acknowledge.removeJournal"})
        EXPECT_TRUE(visited.contains(point)) << point;
}

} // namespace
} // namespace tessory::testing
