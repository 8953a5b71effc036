#pragma once
// The host where no ChatGPT desktop application is installed: the Codex
// command line is the only reader of the Codex home. A switch hands the login
// over to the sessions its user starts afterwards; nothing is quit or
// launched, and the switch keeps every journal stage, lock and check.
//
// What it guarantees:
// - No instances, ever: the instance list is empty, a quit is given nothing
//   to stop, and a launch starts nothing (it answers no instance), so the
//   handoff's "launched" stage holds none.
// - Its descriptor is canonical JSON naming this host kind, the Codex home's
//   path and identity (device and inode of the folder) and the desktop
//   installations found (none, or the switch is refused): a replaced home or
//   an installed desktop application changes it, so every descriptor check
//   of the switch, its settlement and its recovery keeps its meaning.
// - A switch never replaces the login under a running Codex command-line
//   session on this home (CodexCommandLineSessions): the preflight and the
//   check just before the write refuse with commandLineRunning, and nothing
//   is ever signalled. Observing the command line's login is not refused.
// - One instance of this application changes the login at a time (the same
//   per-user lock as the desktop host).
//
// Main thread only, like the bridge; the checks block briefly on /proc.

#include "CodexAccounts/host/ChatGPTDesktopProcess.hpp"
#include "CodexAccounts/host/DesktopAccountHost.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tessory::app {

class CodexCommandLineHost final : public DesktopAccountHost {
public:
    // Uses the options' Codex home, desktop search folders, clock and
    // exclusive instance; the rest concerns the desktop application.
    explicit CodexCommandLineHost(ChatGPTDesktopProcessOptions options);

    DesktopHostKind kind() const noexcept override { return DesktopHostKind::commandLine; }
    void start(platform::TaskRuntime*) override {}

    // The exclusive instance, no desktop installation, no running session.
    void preflight() override;
    // Only the exclusive instance: reading the login disturbs no session.
    void preflightCLIObservation() override;
    bool isRunning() const override { return false; }
    platform::Task<void> quitNormally() override;
    platform::Task<void> launch() override;

    std::string currentAccessDescriptor() override;
    // The descriptor once the preflight passed again: the check just before
    // the write.
    std::string revalidateCurrentAccessDescriptor() override;
    std::vector<storage::DesktopAccessHostInstance> currentAccessInstances() override { return {}; }
    platform::Task<void> quitCurrentAccessHost(std::vector<storage::DesktopAccessHostInstance> expected,
                                               Checkpoint checkpoint) override;
    platform::Task<std::optional<storage::DesktopAccessHostInstance>>
    launchCurrentAccessHost(std::string descriptor, Checkpoint checkpoint) override;

    void beginAccessSwitchQualification() override { accessSwitchQualified_ = true; }
    void endAccessSwitchQualification() override { accessSwitchQualified_ = false; }
    std::string beginReadQualification() override;
    void endReadQualification(const std::string& scope) override;
    platform::Task<void> prepareAccessQualification() override;
    void ensureExclusiveInstance() override;
    bool isOpeningApplication() const override { return false; }
    // There is no application to open: hostMissing.
    platform::Task<void> openOrReconcile() override;

    bool qualificationActive() const { return readQualification_.has_value() || accessSwitchQualified_; }

private:
    std::vector<std::filesystem::path> desktopInstallations() const;

    ChatGPTDesktopProcessOptions options_;
    std::optional<std::string> readQualification_;
    bool accessSwitchQualified_ = false;
};

// The host a session uses: the desktop application when a setting names an
// installation or one is installed in the search folders, else the command
// line. Chosen once, at start.
DesktopHostKind desktopHostKindFor(const DesktopApplicationResolver::SearchFolders& search);
std::shared_ptr<DesktopAccountHost> makeDesktopAccountHost(ChatGPTDesktopProcessOptions options, DesktopHostKind kind);

} // namespace tessory::app
