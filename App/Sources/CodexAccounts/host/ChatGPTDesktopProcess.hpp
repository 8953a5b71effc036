#pragma once
// The host through which the account switcher and the account controller see
// the ChatGPT desktop application: which installation it is, whether it runs,
// its Codex command-line workers, the checks before a switch, the exact
// current-access descriptor, and its quits and launches.
//
// On this system (no application workspace, no code signing) the host is:
// - an installation folder (DesktopApplicationResolver) qualified by the
//   SHA-256 pins of its executable, command line and archive;
// - running copies and workers from /proc (DesktopProcessCensus), compared by
//   raw bytes; a copy's launch date is its start time from /proc/<pid>/stat
//   plus the boot time, the same on every reading;
// - an ordinary quit is SIGTERM (the application may refuse, as with a dialog
//   left open), a forced quit SIGKILL; a launch is posix_spawn in a new
//   session with this session's environment less the refused variables plus
//   "CODEX_HOME", its exit reaped by the platform's DetachedProcess;
// - managed preferences never exist here; the "/etc/codex" files are checked;
// - the exclusive-instance rule is a per-user flock (DesktopExclusiveInstance).
//
// The host refuses instead of waiting: an unstable state is a DesktopSwitchError
// case or qualificationPending at once, and the caller decides to try again.
// Waits poll every 100 ms on the uptime clock (a launch too: a wall-clock
// deadline would stretch or end early when the calendar clock is set).
//
// Threads: main thread only (the main executor that runs its tasks); the
// synchronous requirements run on the caller's thread, which is the main one.
// Resolution and hashing run on the worker pool through onWorker.

#include "CodexAccounts/host/CodexCommandLineSessions.hpp"
#include "CodexAccounts/host/DesktopAccountHost.hpp"
#include "CodexAccounts/host/DesktopApplicationOpenCoordinator.hpp"
#include "CodexAccounts/host/DesktopApplicationResolver.hpp"
#include "CodexAccounts/host/DesktopBundleQualification.hpp"
#include "CodexAccounts/host/DesktopExclusiveInstance.hpp"
#include "CodexAccounts/host/DesktopProcessCensus.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessory::platform {
class DetachedProcess;
}
namespace tessory::storage {
class ProductDiagnostics;
}

namespace tessory::app {

using DesktopEnvironment = std::map<std::string, std::string>;

// The environment policy shared with the account bridge and controller.
namespace ChatGPTDesktopEnvironmentPolicy {
// The fifteen variables that would give the application or its command line
// another key, token, profile or service; refused when non-empty.
const std::vector<std::string>& refusedVariables();
bool supportsCLIEnvironment(const DesktopEnvironment& environment, const std::set<std::string>& bundledCLIPaths);
bool supportsResourceEnvironment(const DesktopEnvironment& environment, const std::filesystem::path& appURL);
// This process's environment.
DesktopEnvironment current();
} // namespace ChatGPTDesktopEnvironmentPolicy

struct ChatGPTDesktopProcessOptions {
    // The Codex home, as every reader of it resolves it.
    std::filesystem::path home;
    DesktopInstallationPins pins;
    DesktopApplicationResolver::SearchFolders search;
    // Requires: outlives the host. Uptime measures every wait.
    const platform::Clock* clock = nullptr;
    // This process's environment; ChatGPTDesktopEnvironmentPolicy::current by default.
    std::function<DesktopEnvironment()> environment;
    // Where the managed Codex configuration would be.
    std::filesystem::path managedConfigurationFolder = "/etc/codex";
    std::shared_ptr<DesktopExclusiveInstance> exclusiveInstance;
    // ProductDiagnostics::shared() when null.
    std::shared_ptr<storage::ProductDiagnostics> diagnostics;
    // The command-line sessions on a home (the command-line host's check);
    // the machine's process table when empty.
    CodexCommandLineCensus commandLineSessions;
};

class ChatGPTDesktopProcess final : public DesktopAccountHost {
public:
    // A running copy as the host reports it.
    struct RunningApplication {
        std::int32_t pid = 0;
        platform::WallTime launchedAt;
        std::filesystem::path bundleURL;
        // The installation's executable the copy runs (its path while the file exists).
        std::filesystem::path executableURL;

        bool operator==(const RunningApplication&) const = default;
    };

    explicit ChatGPTDesktopProcess(ChatGPTDesktopProcessOptions options);
    ~ChatGPTDesktopProcess() override;

    // Identity and running copies.
    std::vector<RunningApplication> running() const;
    struct ApplicationInputs {
        std::vector<std::filesystem::path> installed;
        std::vector<std::filesystem::path> running;
    };
    ApplicationInputs applicationInputs() const;
    void adoptApplicationIdentity(DesktopApplicationResolver::Identity identity,
                                  const std::vector<std::filesystem::path>& installed);
    DesktopApplicationResolver::Identity currentApplicationIdentity();
    // Resolves on the worker pool and adopts when nothing replaced it meanwhile;
    // failures are dropped. Requires: a runtime was given (setRuntime).
    void prepareIdentityInBackground();
    void setRuntime(platform::TaskRuntime* runtime) { runtime_ = runtime; }

    DesktopHostKind kind() const noexcept override { return DesktopHostKind::desktopApplication; }
    void start(platform::TaskRuntime* runtime) override {
        setRuntime(runtime);
        prepareIdentityInBackground();
    }

    std::string beginReadQualification() override;
    void endReadQualification(const std::string& scope) override;
    void beginAccessSwitchQualification() override;
    void endAccessSwitchQualification() override;
    platform::Task<void> prepareAccessQualification() override;

    // Preflight and the worker check.
    void preflight() override;
    void preflightCLIObservation() override { preflightStorageContext(true, {}); }
    void preflightStorageContext(bool cliObservation, const std::set<std::string>& bundledCLIPaths);
    // The exclusive-instance rule alone (busy when another instance runs).
    void preflightStorageContextExclusiveOnly() { options_.exclusiveInstance->ensureExclusive(); }
    void ensureExclusiveInstance() override { preflightStorageContextExclusiveOnly(); }
    std::set<CLIWorker> bundledCLIWorkers() const;
    void checkStoppedWorkers(bool guiIsEmpty);

    // Current access.
    std::string descriptor(const DesktopBundleQualification::Snapshot& snapshot,
                           const std::filesystem::path& bundle) const;
    std::string fullCurrentAccessDescriptor();
    std::string currentAccessDescriptor() override;
    std::string revalidateCurrentAccessDescriptor() override;
    platform::Task<std::string> revalidateCurrentAccessDescriptorAsync() override;
    std::vector<storage::DesktopAccessHostInstance> currentAccessInstances() override;

    // Quits and launches, each inside its diagnostics operation.
    bool isRunning() const override { return !running().empty(); }
    // Opens the reading one check would open, for a caller's several checks.
    std::unique_ptr<HeldReading> holdReading() override;
    platform::Task<void> quitNormally() override;
    platform::Task<void> launch() override;
    platform::Task<void> quitCurrentAccessHost(std::vector<storage::DesktopAccessHostInstance> expected,
                                               Checkpoint checkpoint) override;
    platform::Task<std::optional<storage::DesktopAccessHostInstance>>
    launchCurrentAccessHost(std::string descriptor, Checkpoint checkpoint) override;

    // The procedures themselves, without the diagnostics operation.
    platform::Task<void> performNormalQuit();
    platform::Task<void> performLaunch();
    platform::Task<void> performCurrentAccessQuit(std::vector<storage::DesktopAccessHostInstance> expected,
                                                  Checkpoint checkpoint);
    platform::Task<storage::DesktopAccessHostInstance> performCurrentAccessLaunch(std::string descriptor,
                                                                                  Checkpoint checkpoint);

    // State, readable for the bridge, the readers and tests.
    const DesktopInstallationPins& pins() const { return options_.pins; }
    const std::optional<std::filesystem::path>& appURL() const { return appURL_; }
    const std::optional<std::set<CLIWorker>>& drainingWorkers() const { return drainingWorkers_; }
    const std::set<std::string>& knownCLIPaths() const { return knownCLIPaths_; }
    bool qualificationActive() const { return qualificationScope_.has_value(); }
    bool qualificationRequiresQuit() const { return qualificationRequiresQuit_; }
    bool isOpeningApplication() const override { return appOpener_ && appOpener_->hasPendingAttempt(); }
    platform::Task<void> openOrReconcile() override { return appOpener().openOrReconcile(); }
    // The opener of the panel's plain open, made on first use.
    DesktopApplicationOpenCoordinator& appOpener();

private:
    // One synchronous host check (an instance list, a descriptor, a preflight)
    // reads the installations and the process table once and answers every
    // question it asks from that reading; the outermost check opens it, and
    // it ends with that check (or with a caller's held reading around several
    // checks). No process is kept from one check to the next: a process
    // started, ended or replaced by exec is seen by the next one.
    class Reading;
    class HeldProcessReading;
    struct ReadingState {
        std::optional<std::map<std::string, std::filesystem::path>> executables;
        std::optional<DesktopProcessCensus::ProcessTableReading> table;
        std::optional<std::vector<RunningApplication>> running;
        std::map<std::string, std::optional<std::filesystem::path>> resolved;
        std::map<std::string, std::optional<DesktopBundleQualification::Generation>> generations;
    };
    const DesktopProcessCensus::ProcessTableReading& processTable() const;
    // Drops what the open reading derived from the adopted identity.
    void identityChanged();
    // Links resolved, within the open reading once per path.
    std::optional<std::filesystem::path> resolvedPath(const std::filesystem::path& path) const;
    std::filesystem::path canonicalOr(const std::filesystem::path& path) const;
    std::vector<std::filesystem::path> canonicalURLs(const std::vector<std::filesystem::path>& urls) const;
    // The file generation of an installation folder, nothing when it cannot
    // be taken; within the open reading once per folder.
    std::optional<DesktopBundleQualification::Generation> bundleGeneration(const std::filesystem::path& bundle) const;
    // The record of the installation at a canonical folder. A record read
    // earlier is used again only while the folder's file generation (device,
    // inode, mode, size, modification and change times of every node, and
    // every link's text) is the one it was read with, and was taken well after
    // the last change of any node; the location test and whether the
    // executables may be run are asked every time.
    DesktopApplicationResolver::Application applicationAt(const std::filesystem::path& bundle) const;
    struct ApplicationRecord {
        DesktopBundleQualification::Generation generation;
        DesktopApplicationResolver::Application application;
    };

    platform::Task<void> drainWorkers(double start, double budget, std::function<platform::Task<void>()> beforeRound,
                                      std::function<void()> timedOut);
    struct DescriptorQualification {
        DesktopBundleQualification::Generation generation;
        std::string descriptor;
    };

    std::set<std::string> pinnedCLIHashes() const;
    DesktopEnvironment environment() const;
    std::map<std::string, std::filesystem::path> knownExecutables() const;
    [[noreturn]] void invalidate();
    std::optional<RunningApplication> runningWithPid(std::int32_t pid) const;
    std::shared_ptr<storage::ProductDiagnostics> diagnostics() const;
    DesktopEnvironment launchEnvironment() const;
    // Starts the application; the result is the spawned program.
    std::shared_ptr<platform::DetachedProcess> spawnApplication(const std::filesystem::path& bundle,
                                                                bool withCodexHome = true) const;
    std::optional<storage::DesktopAccessHostInstance>
    launchedInstance(const platform::DetachedProcess& process, const std::filesystem::path& bundle, bool& failed) const;
    double uptimeSeconds() const;

    ChatGPTDesktopProcessOptions options_;
    platform::TaskRuntime* runtime_ = nullptr;
    std::optional<std::filesystem::path> appURL_;
    std::optional<DesktopApplicationResolver::Identity> applicationIdentity_;
    std::vector<std::filesystem::path> applicationInventory_;
    std::optional<std::string> applicationIdentityScope_;
    bool identityPreparationRunning_ = false;
    std::string identityPreparationEpoch_;
    std::optional<DesktopBundleQualification::Snapshot> preparedBundleSnapshot_;
    std::set<std::string> knownCLIPaths_;
    std::unique_ptr<DesktopApplicationOpenCoordinator> appOpener_;
    std::optional<std::set<CLIWorker>> drainingWorkers_;
    std::optional<DescriptorQualification> descriptorQualification_;
    std::optional<std::string> qualificationScope_;
    bool qualificationRequiresQuit_ = false;
    // Programs this host started; kept so their exits stay observable.
    std::vector<std::shared_ptr<platform::DetachedProcess>> launched_;
    mutable std::optional<ReadingState> reading_;
    // Canonical installation folder -> the record last read there.
    mutable std::map<std::string, ApplicationRecord> applicationRecords_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Resolution and inspection on the worker pool, resuming on the main executor.
platform::Task<DesktopApplicationResolver::Identity> resolveOnWorkers(ChatGPTDesktopProcess::ApplicationInputs inputs,
                                                                      DesktopInstallationPins pins);
platform::Task<DesktopBundleQualification::Snapshot> inspectOnWorkers(std::filesystem::path bundle,
                                                                      DesktopInstallationPins pins);

} // namespace tessory::app
