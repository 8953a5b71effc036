#include "Workspace/modules/WorkspaceModuleSettings.hpp"

#include <algorithm>

namespace tessory::app {

using foundation::WorkspaceModule;
using foundation::WorkspaceModuleEnablement;
using foundation::WorkspaceModuleSet;

WorkspaceModuleSettings::WorkspaceModuleSettings(WorkspacePreferenceStore& preferences, Host& host)
    : preferences_(preferences), host_(host) {
    const auto seen = preferences_.object(permissionsSeenKey);
    guideDismissed_ = seen && seen->asBoolean() == true;
    const auto stored = WorkspaceModuleEnablement::fromStoredValue(preferences_.object(WorkspaceModuleEnablement::preferenceKey));
    if (stored)
        configuration_ = *stored;
    else
        needsRecovery_ = true;
}

WorkspaceModuleSet WorkspaceModuleSettings::enabledModules() const {
    auto enabled = configuration_.enabled();
    if (host_.facts().accountsPluginEnabled) enabled.insert(WorkspaceModule::accounts);
    return enabled;
}

bool WorkspaceModuleSettings::canChangeModule(WorkspaceModule module) const {
    const auto facts = host_.facts();
    if (facts.updateInstallationLocked || facts.departureBlocked || facts.textEntryOpen || facts.accountAddPresented ||
        facts.accountImportPresented || facts.accountRemovalPending || facts.quitConfirmationActive)
        return false;
    if (module == WorkspaceModule::accounts) return facts.canChangeLivePlugin;
    return !needsRecovery_;
}

void WorkspaceModuleSettings::apply(const WorkspaceModuleEnablement& enablement) {
    configuration_ = enablement;
    host_.workspaceChanged();
}

void WorkspaceModuleSettings::setModuleEnabled(WorkspaceModule module, bool enabled) {
    if (!canChangeModule(module)) return;
    if (enabledModules().contains(module) == enabled) return;
    const auto facts = host_.facts();
    if (!enabled && facts.expandedModule == module && !host_.collapseExpandedCard()) return;
    if (module == WorkspaceModule::accounts) {
        host_.setLivePluginEnabled(enabled);
        return;
    }
    const auto next = configuration_.setting(module, enabled);
    preferences_.setTexts(WorkspaceModuleEnablement::preferenceKey, next.storedValue());
    const bool flushed = preferences_.flush();
    const auto back = WorkspaceModuleEnablement::fromStoredValue(preferences_.object(WorkspaceModuleEnablement::preferenceKey));
    if (flushed && back && *back == next) {
        apply(next);
        return;
    }
    needsRecovery_ = true;
    host_.workspaceChanged();
}

bool WorkspaceModuleSettings::reloadBlocked(const Facts& facts) const {
    return arrangementUnlocked_ || dragInFlight_ || facts.notesBlocksDeparture || facts.notesDraftPresent ||
           facts.textEntryOpen || facts.accountAddPresented || facts.updateInstallationLocked;
}

void WorkspaceModuleSettings::reloadPreferences() {
    const auto facts = host_.facts();
    if (reloadBlocked(facts)) return;
    const auto stored = WorkspaceModuleEnablement::fromStoredValue(preferences_.object(WorkspaceModuleEnablement::preferenceKey));
    if (!stored) {
        needsRecovery_ = true;
        host_.workspaceChanged();
        return;
    }
    if (facts.expandedModule && *facts.expandedModule != WorkspaceModule::accounts &&
        !stored->enabled().contains(*facts.expandedModule) && !host_.collapseExpandedCard())
        return;
    needsRecovery_ = false;
    apply(*stored);
}

void WorkspaceModuleSettings::resetPreferences() {
    if (reloadBlocked(host_.facts())) return;
    preferences_.setTexts(WorkspaceModuleEnablement::preferenceKey, WorkspaceModuleEnablement().storedValue());
    reloadPreferences();
}

bool WorkspaceModuleSettings::canChangeArrangement() const {
    const auto facts = host_.facts();
    return facts.homePage && !facts.expandedModule && !dragInFlight_ && !facts.primaryMouseButtonPressed &&
           !facts.protectedOperation;
}

void WorkspaceModuleSettings::toggleArrangement() {
    if (!canChangeArrangement()) {
        host_.setProductNotice(std::string(arrangementRefusedNotice));
        return;
    }
    arrangementUnlocked_ = !arrangementUnlocked_;
    if (!arrangementUnlocked_) {
        const auto notice = host_.productNotice();
        if (notice == arrangementNotice || notice == arrangementRefusedNotice) host_.setProductNotice(std::nullopt);
    }
    host_.workspaceChanged();
}

bool WorkspaceModuleSettings::permitsArrangementDragStart() const {
    const auto facts = host_.facts();
    return arrangementUnlocked_ && facts.homePage && !facts.expandedModule && !dragInFlight_ && !facts.protectedOperation;
}

void WorkspaceModuleSettings::setModuleDragPresence(bool present) {
    if (dragInFlight_ == present) return;
    dragInFlight_ = present;
    if (!present && host_.productNotice() == arrangementNotice) host_.setProductNotice(std::nullopt);
    host_.workspaceChanged();
}

void WorkspaceModuleSettings::finishPermissionGuide() {
    preferences_.setBoolean(permissionsSeenKey, true);
    preferences_.remove(permissionsFirstLaunchPendingKey);
    guideDismissed_ = true;
    host_.workspaceChanged();
}

bool WorkspaceModuleSettings::beginPermissionRequest() {
    if (permissionRequestInFlight_ || host_.facts().updateInstallationLocked) return false;
    permissionRequestInFlight_ = true;
    host_.workspaceChanged();
    return true;
}

void WorkspaceModuleSettings::endPermissionRequest() {
    if (!permissionRequestInFlight_) return;
    permissionRequestInFlight_ = false;
    host_.workspaceChanged();
}

bool WorkspaceModuleSettings::accountPageNavigationAvailable() const {
    const auto facts = host_.facts();
    return !(facts.updateInstallationLocked || arrangementUnlocked_ || facts.departureBlocked ||
             facts.quitConfirmationActive || facts.accountAddPresented || facts.accountImportPresented ||
             facts.accountRemovalPending);
}

void WorkspaceModuleSettings::moveAccountPage(int by) {
    const auto facts = host_.facts();
    if (!facts.homePage || !enabledModules().contains(WorkspaceModule::accounts) || !facts.accountsPluginEnabled ||
        !accountPageNavigationAvailable())
        return;
    const int lastPage = std::max(facts.savedAccountCount - 1, 0) / accountsPerPage;
    const int page = std::clamp(accountPageIndex_, 0, lastPage);
    const long long moved = static_cast<long long>(page) + by;
    const int next = static_cast<int>(std::clamp<long long>(moved, 0, lastPage));
    if (next == page) return;
    accountPageIndex_ = next;
    host_.accountPageChanged();
}

} // namespace tessory::app
