#include "AccountController/gate/OperationGate.hpp"

#include "AccountController/core/ImportLedgerFields.hpp"
#include "AccountController/core/OperationFields.hpp"
#include "AccountController/core/PublicationFields.hpp"
#include "AccountController/core/SavedAccountFields.hpp"
#include "AccountController/core/UpdateGateFields.hpp"

#include <array>

namespace tessory::app {

namespace {

using H = GateHold;

// Which state holds back which operation: the controller's one table of
// conflicts.
constexpr std::array kSignIn{H::configurationSelection, H::updateInstalling, H::disabled, H::notRestored,
                             H::desktopRecovery,        H::anyTask};
constexpr std::array kAuthorizationUpdate{H::disabled,     H::notRestored, H::updateInstalling, H::notIdle,
                                          H::appLaunching, H::reviewing,   H::anyTask};
// A rebind has always asked the switcher first, so its presence diagnostic
// follows every attempt; the unresolved rebind is asked last.
constexpr std::array kRebind{H::desktopRecovery,  H::disabled,  H::notRestored,      H::notIdle,
                             H::appLaunching,     H::reviewing, H::importForm,       H::configurationSelection,
                             H::updateInstalling, H::deleting,  H::unresolvedRebind, H::anyTask};
constexpr std::array kRebindReconcile{H::disabled,     H::notRestored, H::notIdle,
                                      H::appLaunching, H::reviewing,   H::anyTask};
constexpr std::array kDesktopOpen{H::disabled,   H::updateInstalling, H::configurationSelection,
                                  H::importForm, H::notIdle,          H::appLaunching,
                                  H::reviewing,  H::anyTask};
constexpr std::array kOrdinarySettlement{
    H::disabled, H::notRestored, H::updateInstalling, H::importForm, H::configurationSelection,
    H::deleting, H::anyTask};
constexpr std::array kImportRecovery{
    H::disabled,     H::notRestored, H::importsNotLoaded, H::updateInstalling,       H::notIdle,
    H::appLaunching, H::reviewing,   H::importForm,       H::configurationSelection, H::anyTask};
constexpr std::array kLocalRebindRecovery{H::disabled, H::updateInstalling, H::deleting};
constexpr std::array kWritingSettlement{H::notReviewingUpdate, H::updateInstalling};

bool asked(const std::function<bool()>& question) { return question && question(); }

} // namespace

std::span<const GateHold> holdsOf(GatedOperation operation) noexcept {
    switch (operation) {
    case GatedOperation::signIn: return kSignIn;
    case GatedOperation::authorizationUpdate: return kAuthorizationUpdate;
    case GatedOperation::rebind: return kRebind;
    case GatedOperation::rebindReconcile: return kRebindReconcile;
    case GatedOperation::desktopOpen: return kDesktopOpen;
    case GatedOperation::ordinarySettlement: return kOrdinarySettlement;
    case GatedOperation::importRecovery: return kImportRecovery;
    case GatedOperation::localRebindRecovery: return kLocalRebindRecovery;
    case GatedOperation::writingSettlement: return kWritingSettlement;
    }
    return {};
}

bool holds(GateHold hold, const GateFacts& facts) {
    switch (hold) {
    case H::disabled: return !facts.enabled;
    case H::notRestored: return !facts.restored;
    case H::importsNotLoaded: return !facts.pendingImportsLoaded;
    case H::updateInstalling: return facts.updateInstallationLocked;
    case H::configurationSelection: return facts.configurationSelectionPresented;
    case H::importForm: return facts.importFormPresented;
    case H::notIdle: return !facts.phaseIsIdle;
    case H::appLaunching: return facts.appLaunchInProgress;
    case H::reviewing: return facts.reviewingAccountRecovery;
    case H::notReviewingUpdate: return !facts.reviewingUpdateAccountRecovery;
    case H::deleting: return facts.deletionInProgress;
    case H::unresolvedRebind: return asked(facts.unresolvedRebind);
    case H::desktopRecovery: return asked(facts.desktopHasRecovery);
    case H::anyTask: return facts.taskRunning;
    }
    return true;
}

bool operationAdmitted(GatedOperation operation, const GateFacts& facts) {
    for (const auto hold : holdsOf(operation))
        if (holds(hold, facts)) return false;
    return true;
}

bool RunningTasks::running(AccountTask task) const noexcept {
    const auto& operations = operations_;
    switch (task) {
    case AccountTask::signIn: return operations.authTask.has_value();
    case AccountTask::refresh: return operations.refreshTask.has_value();
    case AccountTask::desktop: return operations.desktopTask.has_value();
    case AccountTask::discovery: return operations.discoveryTask.has_value();
    }
    return false;
}

bool RunningTasks::anyBeside(AccountTask own) const noexcept {
    for (const auto task : {AccountTask::signIn, AccountTask::refresh, AccountTask::desktop, AccountTask::discovery})
        if (task != own && running(task)) return true;
    return false;
}

bool RunningTasks::any() const noexcept {
    return running(AccountTask::signIn) || running(AccountTask::refresh) || running(AccountTask::desktop) ||
        running(AccountTask::discovery);
}

OperationGate::OperationGate(Sources sources) : sources_(std::move(sources)) {}

GateFacts OperationGate::facts() const {
    const auto& state = sources_.publication.state;
    return GateFacts{
        .enabled = sources_.publication.enabled,
        .restored = sources_.saved.restored,
        .pendingImportsLoaded = sources_.ledger.pendingImportsLoaded,
        .updateInstallationLocked = sources_.updateGate.updateInstallationLocked,
        .configurationSelectionPresented = sources_.ledger.configurationSelectionPresented,
        .importFormPresented = sources_.ledger.importFormPresented,
        .phaseIsIdle = state.phase == ZudoRerazSurfaceState::Phase::idle,
        .appLaunchInProgress = state.appLaunchInProgress,
        .reviewingAccountRecovery = state.reviewingAccountRecovery,
        .reviewingUpdateAccountRecovery = sources_.updateGate.reviewingUpdateAccountRecovery,
        .deletionInProgress = sources_.ledger.deletionInProgress,
        .taskRunning = anyTaskRunning(),
        .unresolvedRebind = sources_.unresolvedRebind,
        .desktopHasRecovery = sources_.desktopHasRecovery,
    };
}

bool OperationGate::admits(GatedOperation operation) const { return operationAdmitted(operation, facts()); }

} // namespace tessory::app
