#include "TessoryAppStorageRuntime/switcher/handoff/HandoffTestSupport.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace tessory::storage::testing {

namespace {

const platform::WallTime kHandoffNow{std::chrono::seconds(1'754'500'000)};

ChatGptLogin loginFor(const std::string& account, const std::string& refreshToken) {
    ChatGptLogin login;
    login.account = account;
    login.refreshToken = refreshToken;
    login.expiry = secondsSince1970(kHandoffNow) + 3600;
    return login;
}

} // namespace

// ---- the host ----

FileBackedAccessHost::FileBackedAccessHost(std::filesystem::path stateFile, const platform::Clock& clock)
    : stateFile_(std::move(stateFile)), clock_(clock) {}

std::optional<DesktopAccessHostInstance> FileBackedAccessHost::running() const {
    std::ifstream stream(stateFile_);
    std::int32_t pid = 0;
    std::int64_t launched = 0;
    if (!(stream >> pid >> launched)) return std::nullopt;
    return DesktopAccessHostInstance{pid, platform::WallTime(std::chrono::nanoseconds(launched)), "/opt/chatgpt"};
}

void FileBackedAccessHost::start() {
    const auto previous = running();
    const std::int32_t pid = previous ? previous->pid + 1 : 4000 + launches;
    std::ofstream(stateFile_, std::ios::trunc) << pid << ' ' << clock_.wallNow().time_since_epoch().count() + pid;
}

void FileBackedAccessHost::stop() { std::filesystem::remove(stateFile_); }

std::vector<DesktopAccessHostInstance> FileBackedAccessHost::currentAccessInstances() {
    if (const auto instance = running()) return {*instance};
    return {};
}

platform::Task<void> FileBackedAccessHost::quitNormally() {
    stop();
    co_return;
}

platform::Task<void> FileBackedAccessHost::launch() {
    ++launches;
    start();
    co_return;
}

platform::Task<void> FileBackedAccessHost::hang(const Checkpoint& checkpoint) {
    // Waits for an application that never answers, asking the handoff
    // whether to go on every 5 s, for at most 10 minutes.
    for (int round = 0; round < 120; ++round) {
        ++checkpoints;
        checkpoint();
        co_await platform::sleepFor(std::chrono::seconds(5), platform::MonotonicClock::uptime);
    }
    throw DesktopSwitchError(DesktopSwitchError::Case::quitFailed);
}

platform::Task<void> FileBackedAccessHost::quitCurrentAccessHost(std::vector<DesktopAccessHostInstance> expected,
                                                                 Checkpoint checkpoint) {
    ++quits;
    if (expected != currentAccessInstances()) throw DesktopSwitchError(DesktopSwitchError::Case::conflict);
    ++checkpoints;
    checkpoint();
    co_await platform::yieldToMain();
    if (duringQuit) std::exchange(duringQuit, nullptr)();
    switch (quitOutcome) {
    case Outcome::succeed:
        stop();
        co_return;
    case Outcome::fail:
        throw DesktopSwitchError(DesktopSwitchError::Case::quitFailed);
    case Outcome::hang:
        co_await hang(checkpoint);
        co_return;
    case Outcome::unknown:
        stop();
        throw DesktopSwitchError(DesktopSwitchError::Case::quitFailed);
    }
}

platform::Task<std::optional<DesktopAccessHostInstance>>
FileBackedAccessHost::launchCurrentAccessHost(std::string expected, Checkpoint checkpoint) {
    ++checkpoints;
    checkpoint();
    if (expected != descriptor || running()) throw DesktopSwitchError(DesktopSwitchError::Case::conflict);
    co_await platform::yieldToMain();
    if (duringLaunch) std::exchange(duringLaunch, nullptr)();
    ++launches;
    switch (launchOutcome) {
    case Outcome::succeed:
        start();
        co_return *running();
    case Outcome::fail:
        throw DesktopSwitchError(DesktopSwitchError::Case::launchFailed);
    case Outcome::hang:
        co_await hang(checkpoint);
        throw DesktopSwitchError(DesktopSwitchError::Case::launchFailed);
    case Outcome::unknown:
        start();
        throw DesktopSwitchError(DesktopSwitchError::Case::launchFailed);
    }
    throw DesktopSwitchError(DesktopSwitchError::Case::launchFailed);
}

// ---- the fixture ----

HandoffFixture::HandoffFixture() {
    runtime.clock.setWall(kHandoffNow);
    host = std::make_shared<FileBackedAccessHost>(sandbox.home / "host-state", runtime.clock);
    switcher = makeSwitcher();
}

std::unique_ptr<DesktopAccountSwitcher> HandoffFixture::makeSwitcher() const {
    DesktopAccountSwitcher::Configuration configuration;
    configuration.home = sandbox.codex;
    configuration.host = host;
    configuration.ownerIdentifier = std::string(DesktopAccountSwitcher::kStableOwner);
    configuration.configurationUserHome = sandbox.home;
    configuration.clock = &runtime.clock;
    configuration.hostTeamIdentifier = "TEAM000001";
    return std::make_unique<DesktopAccountSwitcher>(std::move(configuration));
}

std::optional<std::string> HandoffFixture::read(const std::filesystem::path& path) const {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) return std::nullopt;
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

std::string HandoffFixture::authText(const std::string& account, const std::string& refreshToken) const {
    // The handoff reads "exp" as plain decimal digits, as the issuer writes it.
    const auto token = [&] {
        auto claims = chatgptClaims(account, "user-AAAA", std::nullopt);
        claims["exp"] = static_cast<std::int64_t>(secondsSince1970(kHandoffNow)) + 3600;
        return makeJwt(claims);
    };
    nlohmann::json auth = chatgptAuthJson(loginFor(account, refreshToken));
    auth["tokens"]["id_token"] = token();
    auth["tokens"]["access_token"] = token();
    return auth.dump(2);
}

DesktopLoginGrant HandoffFixture::grant(const std::string& account, const std::string& refreshToken) const {
    return DesktopLoginGrant::decodeAuth(platform::toBytes(authText(account, refreshToken)));
}

void HandoffFixture::writeAuth(const std::string& account, const std::string& refreshToken) const {
    writeFile(auth(), authText(account, refreshToken));
}

DesktopReplacementOperation HandoffFixture::operation(const std::string& account) const {
    const auto login = grant(account);
    return {platform::Uuid::random(), platform::Uuid::random(), login.accountID, login.userID};
}

DesktopCurrentAccessProof HandoffFixture::proofFor(const DesktopReplacementOperation& operation) const {
    const auto now = runtime.clock.wallNow();
    DesktopCurrentAccessProof proof;
    proof.operationID = operation.id;
    proof.verifiedAt = now;
    proof.validUntil = now + std::chrono::seconds(120);
    proof.accessExpiresAt = now + std::chrono::seconds(3600);
    proof.intentStartedAt = now;
    proof.intentStartedUptime = std::chrono::duration<double>(runtime.clock.uptime()).count();
    return proof;
}

DesktopCurrentAccessTarget HandoffFixture::target(const std::string& account) const {
    return DesktopCurrentAccessTarget(grant(account), kHandoffNow - std::chrono::seconds(10));
}

std::string HandoffFixture::targetText(const std::string& account) const {
    return platform::toString(target(account).authData(runtime.clock.wallNow(), true));
}

platform::Task<DesktopCurrentAccessSnapshot>
HandoffFixture::handoff(const std::string& account, DesktopAccountSwitcher::HandoffAuthorization authorize) {
    const auto op = operation(account);
    const auto admission = switcher->currentAccessHandoffAdmission(std::string(DesktopAccountSwitcher::kStableOwner));
    if (!authorize) {
        authorize = [this](const std::optional<DesktopCurrentAccessSnapshot>& snapshot,
                           DesktopCurrentAccessCheckpoint checkpoint) {
            authorizations.emplace_back(snapshot, checkpoint);
        };
    }
    return switcher->handoffCurrentAccess(op, target(account), proofFor(op), admission, std::nullopt,
                                          std::move(authorize),
                                          [](const std::optional<DesktopLoginGrant>&,
                                             const std::optional<platform::WallTime>&) {});
}

void driveUntilFinished(platform::ManualTaskRuntime& runtime, const platform::DetachedTask& handle) {
    for (int round = 0; round < 1'000'000; ++round) {
        runtime.runUntilIdle();
        if (handle.isFinished()) return;
        const auto next = runtime.scheduler.timeUntilNextTimer();
        runtime.scheduler.advance(next ? std::max(*next, std::chrono::nanoseconds(0)) : std::chrono::milliseconds(1));
    }
    throw std::logic_error("task did not finish");
}

void HandoffFixture::restart() {
    switcher = makeSwitcher();
    if (const auto snapshot = switcher->currentAccessHandoffSnapshot()) {
        try {
            if (snapshot->stage == DesktopCurrentAccessSnapshot::Stage::writing) {
                switcher->settleCurrentAccessKeepingOriginal(
                    *snapshot, [](const auto&, const auto&, const auto&, bool) {}, [] {}, [] {});
            } else if (snapshot->stage == DesktopCurrentAccessSnapshot::Stage::launched) {
                switcher->acknowledgeCurrentAccess(*snapshot);
            }
        } catch (const DesktopSwitchError&) {
            // Left for a later handoff: the admission accepts it while
            // "auth.json" holds the original or the target login.
        }
    }
    if (!host->running()) host->start();
}

DesktopSwitchError::Case handoffError(HandoffFixture& fixture, platform::Task<DesktopCurrentAccessSnapshot> task) {
    try {
        fixture.run(std::move(task));
    } catch (const DesktopSwitchError& error) {
        return error.errorCase();
    } catch (const std::exception& error) {
        ADD_FAILURE() << "other error: " << error.what();
        return DesktopSwitchError::Case::hostMissing;
    }
    ADD_FAILURE() << "no error";
    return DesktopSwitchError::Case::hostMissing;
}

} // namespace tessory::storage::testing
