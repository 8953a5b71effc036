#pragma once
// Fixtures of the current-access handoff tests: a desktop host whose running
// instance lives in a file (so that it survives a test process killed in the
// middle of a handoff) and whose quit and launch succeed, fail, hang (calling
// the checkpoint while time passes until it refuses) or report an unknown
// outcome (the effect took place, yet the call throws); a Codex home with a
// switcher over it; admissions, proofs and targets; and a runner that moves
// the manual clock 1 ms whenever the handoff waits.

#include "TessoryAppStorageRuntime/codexhome/CodexHomeTestSupport.hpp"
#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcher.hpp"
#include "TessoryAppStorageRuntime/switcher/records/DesktopCurrentAccessRecords.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessory::storage::testing {

class FileBackedAccessHost final : public DesktopCurrentAccessHost {
public:
    enum class Outcome { succeed, fail, hang, unknown };

    FileBackedAccessHost(std::filesystem::path stateFile, const platform::Clock& clock);

    Outcome quitOutcome = Outcome::succeed;
    Outcome launchOutcome = Outcome::succeed;
    std::string descriptor = R"({"bundle":"/opt/chatgpt","identifier":"var.erizoz.avodu"})";
    // Run once while a quit or a launch waits (before its effect).
    std::function<void()> duringQuit;
    std::function<void()> duringLaunch;
    int quits = 0;
    int launches = 0;
    int checkpoints = 0;

    // The running instance (none when stopped), kept in the state file.
    std::optional<DesktopAccessHostInstance> running() const;
    void start(); // a new instance, as the user starting the application
    void stop();

    void preflight() override {}
    bool isRunning() const override { return running().has_value(); }
    platform::Task<void> quitNormally() override;
    platform::Task<void> launch() override;
    std::string currentAccessDescriptor() override { return descriptor; }
    std::vector<DesktopAccessHostInstance> currentAccessInstances() override;
    platform::Task<void> quitCurrentAccessHost(std::vector<DesktopAccessHostInstance> expected,
                                               Checkpoint checkpoint) override;
    platform::Task<std::optional<DesktopAccessHostInstance>> launchCurrentAccessHost(std::string descriptor,
                                                                                     Checkpoint checkpoint) override;

private:
    platform::Task<void> hang(const Checkpoint& checkpoint);

    std::filesystem::path stateFile_;
    const platform::Clock& clock_;
};

struct HandoffFixture {
    HandoffFixture();

    std::unique_ptr<DesktopAccountSwitcher> makeSwitcher() const;
    std::filesystem::path auth() const { return sandbox.codex / "auth.json"; }
    std::filesystem::path journalDirectory() const { return sandbox.codex / ".tessory-switch"; }
    std::optional<std::string> read(const std::filesystem::path& path) const;
    std::optional<std::string> readJournal(const std::string& name) const { return read(journalDirectory() / name); }

    std::string authText(const std::string& account, const std::string& refreshToken = "rt_1") const;
    DesktopLoginGrant grant(const std::string& account, const std::string& refreshToken = "rt_target") const;
    void writeAuth(const std::string& account, const std::string& refreshToken = "rt_1") const;

    // The handoff to `account`, admitted now with a proof started now.
    DesktopReplacementOperation operation(const std::string& account) const;
    DesktopCurrentAccessProof proofFor(const DesktopReplacementOperation& operation) const;
    DesktopCurrentAccessTarget target(const std::string& account) const;
    platform::Task<DesktopCurrentAccessSnapshot> handoff(const std::string& account,
                                                         DesktopAccountSwitcher::HandoffAuthorization authorize = {});
    // The bytes the target login is written as.
    std::string targetText(const std::string& account) const;

    // Runs a task to its end, moving the clock 1 ms (or to the next timer)
    // whenever nothing else is left to run.
    template <typename T>
    T run(platform::Task<T> task);

    // What the application does at its next start: the handoff in the journal
    // is settled (kept original while in "writing", acknowledged when
    // launched) and the desktop application is started when it does not run.
    void restart();

    CodexHomeSandbox sandbox;
    platform::ManualTaskRuntime runtime;
    std::shared_ptr<FileBackedAccessHost> host;
    std::unique_ptr<DesktopAccountSwitcher> switcher;
    std::vector<std::pair<std::optional<DesktopCurrentAccessSnapshot>, DesktopCurrentAccessCheckpoint>> authorizations;
};

void driveUntilFinished(platform::ManualTaskRuntime& runtime, const platform::DetachedTask& handle);

template <typename T>
T HandoffFixture::run(platform::Task<T> task) {
    std::optional<T> value;
    std::exception_ptr error;
    auto wrapper = [](platform::Task<T> inner, std::optional<T>& out,
                      std::exception_ptr& failure) -> platform::Task<void> {
        try {
            out.emplace(co_await std::move(inner));
        } catch (...) {
            failure = std::current_exception();
        }
    };
    const auto handle = platform::spawnDetached(runtime.runtime, wrapper(std::move(task), value, error));
    driveUntilFinished(runtime, handle);
    if (error) std::rethrow_exception(error);
    return std::move(*value);
}

// The switch error a handoff ends with (fails the test when it ends otherwise).
DesktopSwitchError::Case handoffError(HandoffFixture& fixture, platform::Task<DesktopCurrentAccessSnapshot> task);

} // namespace tessory::storage::testing
