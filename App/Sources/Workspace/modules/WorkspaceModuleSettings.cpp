/*
 * Holds the user's module switches, the arrangement lock, the permission guide and requests, and
 * the accounts page, and tells the host when they change. Decisions rest on facts read from the
 * host at the time of the call. Stored switches are written, read back and compared, and an
 * unreadable or differing value sets needsRecovery_, which blocks them until a reload reads a good
 * value. The accounts module stands apart: its state comes from the host's facts and its switch
 * goes to the host. Permission requests take a ticket from a gate and hand it back through
 * endPermission.
 */
#include "Workspace/modules/WorkspaceModuleSettings.hpp"

#include <algorithm>

namespace tessory::app {

using foundation::WorkspaceModule;
using foundation::WorkspaceModuleEnablement;
using foundation::WorkspaceModuleSet;

WorkspaceModuleSettings::WorkspaceModuleSettings(WorkspacePreferenceStore& preferences, Host& host)
    : preferences_(preferences), host_(host) {
    const auto seen = preferences_.object(permissionsSeenKey);
    // An absent value, or one that does not read as a true boolean, leaves the guide undismissed.
    guideDismissed_ = seen && seen->asBoolean() == true;
    const auto stored = WorkspaceModuleEnablement::fromStoredValue(preferences_.object(WorkspaceModuleEnablement::preferenceKey));
    if (stored) {
        configuration_ = *stored;
        return;
    }
    // A damaged value could hide any choice the user made: every module
    // stays off until the value is repaired, and the value itself is kept.
    configuration_ = WorkspaceModuleEnablement(WorkspaceModuleEnablement::managedModules());
    needsRecovery_ = true;
}

WorkspaceModuleSet WorkspaceModuleSettings::enabledModules() const {
    auto enabled = configuration_.enabled();
    // Accounts is added from the live fact, so it can be on even while the stored value is damaged
    // and the other modules are off.
    if (host_.facts().accountsPluginEnabled) enabled.insert(WorkspaceModule::accounts);
    return enabled;
}

bool WorkspaceModuleSettings::canChangeModule(WorkspaceModule module) const {
    const auto facts = host_.facts();
    if (facts.updateInstallationLocked || facts.departureBlocked || facts.textEntryOpen || facts.accountAddPresented ||
        facts.accountImportPresented || facts.accountRemovalPending || facts.quitConfirmationActive)
        return false;
    // Accounts is decided before the recovery test because its switch does not depend on the
    // stored value.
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
    // An expanded card must collapse before its module goes off; if the host refuses, nothing is
    // written or changed.
    if (!enabled && facts.expandedModule == module && !host_.collapseExpandedCard()) return;
    if (module == WorkspaceModule::accounts) {
        host_.setLivePluginEnabled(enabled);
        return;
    }
    const auto next = configuration_.setting(module, enabled);
    preferences_.setTexts(WorkspaceModuleEnablement::preferenceKey, next.storedValue());
    const bool flushed = preferences_.flush();
    // A successful flush alone is not enough: the value is read back and must equal the one
    // written. Otherwise the old configuration stays in force and further switches are blocked by
    // needsRecovery_.
    const auto back = WorkspaceModuleEnablement::fromStoredValue(preferences_.object(WorkspaceModuleEnablement::preferenceKey));
    if (flushed && back && *back == next) {
        apply(next);
        return;
    }
    needsRecovery_ = true;
    host_.workspaceChanged();
}

// Shared by reload and reset, so neither replaces the switches during a drag, an unlocked
// arrangement or open input.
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
    // If the stored value turns off the expanded module, its card has to collapse first, and a
    // refusal leaves both the configuration and needsRecovery_ as they were. Accounts is exempt
    // because the stored value does not decide it.
    if (facts.expandedModule && *facts.expandedModule != WorkspaceModule::accounts &&
        !stored->enabled().contains(*facts.expandedModule) && !host_.collapseExpandedCard())
        return;
    needsRecovery_ = false;
    apply(*stored);
}

void WorkspaceModuleSettings::resetPreferences() {
    if (reloadBlocked(host_.facts())) return;
    preferences_.setTexts(WorkspaceModuleEnablement::preferenceKey, WorkspaceModuleEnablement().storedValue());
    // Going through the reload means the defaults take effect only once they read back from the
    // store, with the same collapse step as any other reload.
    reloadPreferences();
}

// The pressed mouse button matters only here: permitsArrangementDragStart leaves it out, since a
// drag starts with the button down.
bool WorkspaceModuleSettings::canChangeArrangement() const {
    const auto facts = host_.facts();
    return facts.homePage && !facts.expandedModule && !dragInFlight_ && !facts.primaryMouseButtonPressed &&
           !facts.protectedOperation;
}

void WorkspaceModuleSettings::toggleArrangement() {
    if (!canChangeArrangement()) {
        host_.setProductNotice(host_.localisedText(arrangementRefusedNotice));
        return;
    }
    arrangementUnlocked_ = !arrangementUnlocked_;
    // Locking again removes only the two arrangement notices; any other notice stays.
    if (!arrangementUnlocked_) {
        // The notice is held as shown: compared in the panel's language.
        const auto notice = host_.productNotice();
        if (notice == host_.localisedText(arrangementNotice) || notice == host_.localisedText(arrangementRefusedNotice))
            host_.setProductNotice(std::nullopt);
    }
    host_.workspaceChanged();
}

bool WorkspaceModuleSettings::permitsArrangementDragStart() const {
    const auto facts = host_.facts();
    return arrangementUnlocked_ && facts.homePage && !facts.expandedModule && !dragInFlight_ && !facts.protectedOperation;
}

void WorkspaceModuleSettings::setModuleDragPresence(bool present) {
    // Repeated reports of the same state are ignored, so the host is told only about real changes.
    if (dragInFlight_ == present) return;
    dragInFlight_ = present;
    if (!present && host_.productNotice() == host_.localisedText(arrangementNotice)) host_.setProductNotice(std::nullopt);
    host_.workspaceChanged();
}

void WorkspaceModuleSettings::finishPermissionGuide() {
    preferences_.setBoolean(permissionsSeenKey, true);
    preferences_.remove(permissionsFirstLaunchPendingKey);
    guideDismissed_ = true;
    host_.workspaceChanged();
}

// For callers that do not keep a ticket: it is held here until endPermissionRequest. A refusal by
// the gate returns false and leaves any ticket already held untouched.
bool WorkspaceModuleSettings::beginPermissionRequest() {
    const auto begun = permissions_.begin(host_.facts().updateInstallationLocked);
    const auto* ticket = std::get_if<WorkspacePermissionRequestGate::Ticket>(&begun);
    if (ticket == nullptr) return false;
    untrackedRequest_ = *ticket;
    host_.workspaceChanged();
    return true;
}

void WorkspaceModuleSettings::endPermissionRequest() {
    if (!untrackedRequest_) return;
    const auto ticket = *untrackedRequest_;
    // The ticket is cleared before the request ends, so a nested or second call finds nothing left
    // to end.
    untrackedRequest_.reset();
    endPermission(ticket, WorkspacePermissionEnding::completed);
}

std::optional<WorkspacePermissionAnswer> WorkspaceModuleSettings::endPermission(
    WorkspacePermissionRequestGate::Ticket ticket, WorkspacePermissionEnding ending) {
    const auto answer = permissions_.end(ticket, ending);
    // The flag fell: the guide's controls, the quit and a held update follow.
    if (answer) host_.workspaceChanged();
    return answer;
}

// The task receives only a weak reference, so a suspended request does not keep the settings'
// lifetime token alive.
platform::Task<WorkspacePermissionAnswer> WorkspaceModuleSettings::requestPermission(platform::Task<> operation) {
    return runPermissionRequest(lifetime_, std::move(operation));
}

platform::Task<WorkspacePermissionAnswer> WorkspaceModuleSettings::runPermissionRequest(
    std::weak_ptr<WorkspaceModuleSettings*> weak, platform::Task<> operation) {
    // The gate is taken when the task starts, not when it is made: a task
    // dropped unstarted holds nothing. A refused request never starts its
    // operation, whose frame goes with this one.
    WorkspacePermissionRequestGate::Ticket ticket;
    {
        // The inner block drops the locked reference before the operation is awaited; past it, the
        // settings must be locked again before use.
        const auto settings = weak.lock();
        if (!settings) co_return WorkspacePermissionAnswer::cancelled;
        auto& self = **settings;
        const auto begun = self.permissions_.begin(self.host_.facts().updateInstallationLocked);
        if (const auto* refusal = std::get_if<WorkspacePermissionAnswer>(&begun)) co_return *refusal;
        ticket = std::get<WorkspacePermissionRequestGate::Ticket>(begun);
        self.host_.workspaceChanged();
    }
    // Ends the request when this frame is destroyed before it could end it
    // itself (its runtime went with the request suspended).
    struct Release {
        std::weak_ptr<WorkspaceModuleSettings*> weak;
        WorkspacePermissionRequestGate::Ticket ticket;
        bool armed = true;
        // Runs the cancelled ending only while armed and only if the settings still exist.
        ~Release() {
            if (!armed) return;
            if (const auto settings = weak.lock()) (*settings)->endPermission(ticket, WorkspacePermissionEnding::cancelled);
        }
    } release{weak, ticket};
    auto ending = WorkspacePermissionEnding::completed;
    // Exceptions from the operation become an ending and do not reach the awaiting caller;
    // cancellation is caught first so that it is not counted as a failure.
    try {
        co_await std::move(operation);
    } catch (const platform::CancellationError&) {
        ending = WorkspacePermissionEnding::cancelled;
    } catch (...) {
        ending = WorkspacePermissionEnding::failed;
    }
    // Disarmed before the normal ending below, so the destructor cannot end the same ticket a
    // second time.
    release.armed = false;
    const auto fallback = ending == WorkspacePermissionEnding::completed ? WorkspacePermissionAnswer::completed
                          : ending == WorkspacePermissionEnding::cancelled ? WorkspacePermissionAnswer::cancelled
                                                                           : WorkspacePermissionAnswer::failed;
    const auto settings = weak.lock();
    if (!settings) co_return fallback;
    // The gate's answer takes precedence; the fallback, derived from how the operation ended,
    // serves when the gate gives none.
    co_return (*settings)->endPermission(ticket, ending).value_or(fallback);
}

bool WorkspaceModuleSettings::accountPageNavigationAvailable(const Facts& facts, bool arrangementUnlocked) noexcept {
    return !(facts.updateInstallationLocked || arrangementUnlocked || facts.departureBlocked ||
             facts.quitConfirmationActive || facts.accountAddPresented || facts.accountImportPresented ||
             facts.accountRemovalPending);
}

// With 10 accounts and 4 per page the last page is 9 / 4 = 2. A stored page of 5 is first clamped
// to 2, so moving by -1 gives 1, while +1 stays at 2 and returns nothing. No accounts gives page 0
// alone, and a page size below 1 counts as 1.
std::optional<int> WorkspaceModuleSettings::movedAccountPage(int storedPage, int by, int savedAccountCount,
                                                             int perPage) noexcept {
    const int slots = std::max(perPage, 1);
    const int lastPage = std::max(savedAccountCount - 1, 0) / slots;
    const int page = std::clamp(storedPage, 0, lastPage);
    // The sum is made in the wider type so that a very large step is clamped and does not overflow
    // int.
    const long long moved = static_cast<long long>(page) + by;
    const int next = static_cast<int>(std::clamp<long long>(moved, 0, lastPage));
    if (next == page) return std::nullopt;
    return next;
}

bool WorkspaceModuleSettings::accountPageNavigationAvailable() const {
    return accountPageNavigationAvailable(host_.facts(), arrangementUnlocked_);
}

// One facts snapshot serves all the tests and the account count. The host is told only when the
// page really moves, so a step past either end is silent.
void WorkspaceModuleSettings::moveAccountPage(int by) {
    const auto facts = host_.facts();
    if (!facts.homePage || !enabledModules().contains(WorkspaceModule::accounts) || !facts.accountsPluginEnabled ||
        !accountPageNavigationAvailable(facts, arrangementUnlocked_))
        return;
    const auto next = movedAccountPage(accountPageIndex_, by, facts.savedAccountCount);
    if (!next) return;
    accountPageIndex_ = *next;
    host_.accountPageChanged();
}

} // namespace tessory::app
