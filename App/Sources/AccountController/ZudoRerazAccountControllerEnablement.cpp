// The account feature's switch, the read timer and the deadline it aims at.

#include "AccountController/ZudoRerazAccountController.hpp"
#include "AccountController/core/BindingReadHealthFields.hpp"
#include "AccountController/core/CachedCLIImportFields.hpp"
#include "AccountController/core/DesktopFields.hpp"
#include "AccountController/core/DiscoveryFields.hpp"
#include "AccountController/core/ImportLedgerFields.hpp"
#include "AccountController/core/OperationFields.hpp"
#include "AccountController/core/PublicationFields.hpp"
#include "AccountController/core/SavedAccountFields.hpp"
#include "AccountController/core/ScheduledReadFields.hpp"
#include "AccountController/core/UpdateGateFields.hpp"

#include "AccountController/enablement/DisabledWorkReset.hpp"
#include "AccountController/enablement/EnablementDecisions.hpp"
#include "AccountController/enablement/ScheduledPoolReads.hpp"
#include "CodexAccounts/host/ChatGPTDesktopBridging.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"
#include "TessoryPlatform/runtime/MainExecutor.hpp"
#include "TessoryPlatform/runtime/Scheduler.hpp"

#include <string_view>
#include <utility>

namespace tessory::app {

namespace {

using storage::DiagnosticFailure;
using storage::DiagnosticModule;
using storage::DiagnosticOperation;
using storage::DiagnosticOutcome;
using storage::DiagnosticPhase;
using storage::DiagnosticSource;

constexpr std::string_view kDeletionHeldNotice = "账号移除尚未完成，正在保留删除请求以便安全重试。";

void recordSwitchChange(storage::ProductDiagnostics& diagnostics, bool enabled) {
    diagnostics.event(DiagnosticModule::settings, DiagnosticOperation::plugin, DiagnosticPhase::appliedInMemory,
                      DiagnosticOutcome::succeeded, DiagnosticFailure::none, DiagnosticSource::system, enabled ? 1 : 0);
}

} // namespace

bool ZudoRerazAccountController::enabledPreference() const {
    return dependencies_.preferences->boolean(kLivePluginEnabledKey).value_or(false);
}

bool ZudoRerazAccountController::requestEnabledChange(bool enabled) {
    const auto& state = fields_.publication.state;
    const EnabledChangeGuards guards{
        .configurationSelectionPresented = fields_.ledger.configurationSelectionPresented,
        .updateInstallationLocked = fields_.updateGate.updateInstallationLocked,
        .phase = state.phase,
        .appLaunchInProgress = state.appLaunchInProgress,
        .reviewingAccountRecovery = state.reviewingAccountRecovery,
        .desktopRecoveryAvailable = state.desktopRecoveryAvailable,
    };
    if (enabledChangeRefusal(guards, [this] { return dependencies_.desktop->hasRecovery(); })) return false;
    setEnabled(enabled);
    return true;
}

void ZudoRerazAccountController::setEnabled(bool enabled) {
    auto& state = fields_.publication.state;
    auto& reads = fields_.scheduledReads;
    if (enabled) {
        setCurrentObservationEnabled(true);
        const bool changed = !std::exchange(fields_.publication.enabled, true);
        if (changed) recordSwitchChange(*dependencies_.diagnostics, true);
        state.externalConfigurationReadState =
            ExternalConfigurationReadState::of(ExternalConfigurationReadState::Plain::notSupported);
        dependencies_.preferences->set(kLivePluginEnabledKey, platform::UserDefaultsValue::boolean(true));
        try {
            finishPendingAccountDeletions();
            finishLegacyRemovedReceipts();
        } catch (...) {
            // The deletions stay recorded for a later, safe retry; nothing
            // may read or show the accounts meanwhile.
            state.storageRestorationPending = true;
            state.notice = std::string(kDeletionHeldNotice);
            deliverState();
            return;
        }
        publish(true);
        refresh(std::nullopt, false);
        startGUIDisplayObservationIfNeeded();
        platform::MainExecutor& executor = dependencies_.runtime->mainExecutor;
        const auto tick = [weak = weak_from_this(), &executor] {
            // The tick runs as its own main-thread job, never inside another operation.
            executor.post([weak] {
                if (auto self = weak.lock()) self->runScheduledPoolRead();
            });
        };
        if (startPoolReadTimer(reads, dependencies_.runtime->scheduler, dependencies_.now(), tick))
            scheduleVisibleWorkspaceRead();
        return;
    }

    if (const auto& maintenance = fields_.cachedCLIImport.cachedFailureMaintenanceTask) maintenance->cancel();
    setCurrentObservationEnabled(false);
    const bool changed = std::exchange(fields_.publication.enabled, false);
    if (changed) recordSwitchChange(*dependencies_.diagnostics, false);
    dependencies_.preferences->set(kLivePluginEnabledKey, platform::UserDefaultsValue::boolean(false));
    stopGUIDisplayObservation();
    const std::size_t dropped = resetWorkOnDisable(DisabledWorkScope{
        .state = state,
        .scheduledReads = reads,
        .desktop = fields_.desktop,
        .operations = fields_.operations,
        .discovery = fields_.discovery,
        .cachedCLIImport = fields_.cachedCLIImport,
        .bindingHealth = fields_.bindingHealth,
        .saved = fields_.saved,
    });
    if (dropped > 0)
        dependencies_.diagnostics->event(DiagnosticModule::quota, DiagnosticOperation::refresh,
                                         DiagnosticPhase::superseded, DiagnosticOutcome::cancelled,
                                         DiagnosticFailure::none, DiagnosticSource::system,
                                         static_cast<std::int64_t>(dropped));
    clearDesktopConfirmation();
    cancelAdd();
    stopPoolReadTimer(reads);
    deliverState();
}

void ZudoRerazAccountController::runScheduledPoolRead() {
    const PoolReadHooks hooks{
        .now = dependencies_.now,
        .deadline = [this](platform::WallTime periodic,
                           platform::WallTime now) { return workspacePoolReadDeadline(periodic, now); },
        .refresh = [this] { refresh(std::nullopt, false); },
    };
    app::runScheduledPoolRead(fields_.scheduledReads, dependencies_.runtime->scheduler.clock(), hooks);
}

void ZudoRerazAccountController::reportWorkspaceAccountGrid(bool visible, bool dropsWakeRead) {
    auto& reads = fields_.scheduledReads;
    reads.workspaceAccountGridVisible = visible;
    if (dropsWakeRead) reads.workspaceWakeReadPending = false;
    scheduleVisibleWorkspaceRead();
}

void ZudoRerazAccountController::scheduleVisibleWorkspaceRead() {
    const PoolReadHooks hooks{
        .now = dependencies_.now,
        .deadline = [this](platform::WallTime periodic,
                           platform::WallTime now) { return workspacePoolReadDeadline(periodic, now); },
        .refresh = {},
    };
    app::scheduleVisibleWorkspaceRead(fields_.scheduledReads, dependencies_.runtime->scheduler.clock(), hooks);
}

platform::WallTime ZudoRerazAccountController::workspacePoolReadDeadline(platform::WallTime periodic,
                                                                         platform::WallTime now) const {
    const auto& reads = fields_.scheduledReads;
    const auto& operations = fields_.operations;
    std::optional<double> sinceAdmission;
    if (reads.lastPoolRefreshAdmission) sinceAdmission = dependencies_.monotonicNow() - *reads.lastPoolRefreshAdmission;
    const WorkspaceReadConditions conditions{
        .workspaceAccountGridVisible = reads.workspaceAccountGridVisible,
        .enabled = fields_.publication.enabled,
        .state = fields_.publication.state,
        .updateInstallationLocked = fields_.updateGate.updateInstallationLocked,
        // Asked only when the grid could want a read at all.
        .unresolvedRebind = reads.workspaceAccountGridVisible && hasUnresolvedRebind(),
        .importFormPresented = fields_.ledger.importFormPresented,
        .configurationSelectionPresented = fields_.ledger.configurationSelectionPresented,
        .deletionInProgress = fields_.ledger.deletionInProgress,
        .preparingRefresh = operations.preparingRefresh,
        .cardRefreshesQueued = !reads.pendingCardRefreshes.empty(),
        .taskRunning = gate_.anyTaskRunning(),
        .workspaceWakeReadPending = reads.workspaceWakeReadPending,
        .workspaceReadRetryDeadlines = reads.workspaceReadRetryDeadlines,
        .secondsSinceLastPoolAdmission = sinceAdmission,
        .nextWorkspaceReadAttempt = reads.nextWorkspaceReadAttempt,
    };
    return app::workspacePoolReadDeadline(conditions, periodic, now);
}

} // namespace tessory::app
