// The panel model's side of the local OAuth add-account simulation: each
// operation is one pure step of the shell value, applied only while the
// account pool is enabled.

#include "Surface/model/PreviewSurfaceModel.hpp"

namespace tessory::app {

// Replaces the whole shell value with the result of one step, computed from the current value and
// the wall time, and raises the content revision. The operations below differ only in the step
// they pass, and none has any effect while the plugin is not enabled.
void PreviewSurfaceModel::applyCodexOAuthStep(const CodexOAuthStep& step) {
    if (codexAccountPoolPluginState_ != CodexAccountPoolPluginInstallState::enabled) return;
    codexOAuthShell_ = step(codexOAuthShell_, wallNow());
    bumpContentRevision();
}

void PreviewSurfaceModel::prepareCodexOAuthAddAccount(CodexOAuthEndpointMode mode) {
    applyCodexOAuthStep([mode](const auto& shell, auto now) { return shell.preparingAddAccount(mode, now); });
}

void PreviewSurfaceModel::confirmCodexOAuthAddAccount() {
    applyCodexOAuthStep([](const auto& shell, auto now) { return shell.confirmingAddAccount(now); });
}

void PreviewSurfaceModel::simulateCodexOAuthAddAccount(CodexOAuthAddAccountOutcome outcome) {
    applyCodexOAuthStep([outcome](const auto& shell, auto now) { return shell.simulatingAddAccount(outcome, now); });
}

void PreviewSurfaceModel::simulateCodexOAuth(CodexOAuthSimulationOutcome outcome, const std::string& seatID) {
    // The seat is captured by reference, which holds because the step runs before this call
    // returns; a step stored for later would need a copy.
    applyCodexOAuthStep(
        [outcome, &seatID](const auto& shell, auto now) { return shell.simulating(outcome, seatID, now); });
}

void PreviewSurfaceModel::retryCodexOAuthAddAccount() {
    applyCodexOAuthStep([](const auto& shell, auto now) {
        // The mode comes from the current shell, so a retry keeps the endpoint of the attempt
        // before it.
        return shell.preparingAddAccount(shell.authorization.endpointConfiguration.mode, now);
    });
}

void PreviewSurfaceModel::removeCodexOAuthSeat(const std::string& seatID) {
    applyCodexOAuthStep([&seatID](const auto& shell, auto) { return shell.removingSeat(seatID); });
}

} // namespace tessory::app
