#pragma once
// The one object through which the account controller reaches the desktop
// side: it owns the switch engine and the desktop application host, wires the
// host into the engine, and adds its own rules: one instance of this
// application changes the desktop login at a time; the command line's login
// is read only under the environment policy; an access switch pins the host
// with a qualification that expects a quit.
//
// Main thread only, like the controller and the host.

#include "CodexAccounts/host/ChatGPTDesktopProcess.hpp"
#include "TessoryAppStorageRuntime/switcher/DesktopAccountSwitcher.hpp"

#include <memory>
#include <optional>

namespace tessory::app {

class ChatGPTDesktopAccountBridge {
public:
    // Construction starts the host's background identity preparation.
    ChatGPTDesktopAccountBridge(ChatGPTDesktopProcessOptions options, platform::TaskRuntime* runtime);

    ChatGPTDesktopProcess& processHost() { return *processHost_; }
    storage::DesktopAccountSwitcher& switcher() { return *switcher_; }

    void ensureExclusiveHostMutation();
    std::optional<storage::DesktopLoginCandidate> cliLoginCandidate();
    storage::DesktopCachedLoginGrant grantForAllowedCLICandidate(const storage::DesktopLoginCandidate& candidate);
    storage::DesktopLoginGrant grantForAllowedCandidate(const storage::DesktopLoginCandidate& candidate,
                                                       platform::WallTime now);

    void beginAccessSwitchQualification() { processHost_->beginAccessSwitchQualification(); }
    void endAccessSwitchQualification() { processHost_->endAccessSwitchQualification(); }
    std::string beginReadQualification() { return processHost_->beginReadQualification(); }
    void endReadQualification(const std::string& scope) { processHost_->endReadQualification(scope); }
    platform::Task<void> prepareAccessQualification() { return processHost_->prepareAccessQualification(); }
    bool isRunning() const { return processHost_->isRunning(); }
    bool isOpeningApplication() const { return processHost_->isOpeningApplication(); }
    platform::Task<void> openOrReconcile() { return processHost_->appOpener().openOrReconcile(); }

    // Reads the engine's recovery presence and keeps its diagnostic.
    bool hasRecovery();
    storage::DesktopRecoveryPresenceDiagnostic recoveryPresenceDiagnostic;

private:
    void checkCLIEnvironment();

    ChatGPTDesktopProcessOptions options_;
    std::shared_ptr<ChatGPTDesktopProcess> processHost_;
    std::unique_ptr<storage::DesktopAccountSwitcher> switcher_;
};

} // namespace tessory::app
