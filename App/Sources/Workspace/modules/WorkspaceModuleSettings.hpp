#pragma once
// The panel's workspace settings: which modules are switched on (stored under
// "workspaceModulesDisabled.v1", written then read back, and refused while the
// stored value needs recovery), arrangement mode and the drag presence, and
// the paging of the account grid, six accounts a page.
//
// Every rule reads a value of facts the panel gathers (`Facts`) and acts
// through the panel (`Host`): collapsing the expanded card, switching the
// account-pool plug-in, announcing a changed selection. A stored value that
// does not read back as written is never taken for saved.
// Main thread only.

#include "Workspace/arrangement/WorkspacePreferenceStore.hpp"
#include "Workspace/modules/WorkspacePermissionRequestGate.hpp"

#include "TessoryPlatform/runtime/Task.hpp"

#include "TessoryFoundation/workspace/WorkspaceModule.hpp"

#include <functional>
#include <optional>
#include <string>

namespace tessory::app {

class WorkspaceModuleSettings {
public:
    static constexpr std::string_view arrangementRefusedNotice = "请先完成当前操作并收起模块，再调整排列。";
    static constexpr std::string_view arrangementNotice = "请先完成或取消模块排列。";
    static constexpr int accountsPerPage = 6;
    static constexpr std::string_view permissionsSeenKey = "dev2.workspace.permissions.seen.v1";
    static constexpr std::string_view permissionsFirstLaunchPendingKey = "dev2.workspace.permissions.firstLaunchPending.v1";

    struct Facts {
        bool homePage = true;
        std::optional<foundation::WorkspaceModule> expandedModule;
        bool accountsPluginEnabled = false;      // the account-pool plug-in is enabled
        bool canChangeLivePlugin = false;        // the plug-in may be switched now
        bool updateInstallationLocked = false;
        bool departureBlocked = false;
        bool textEntryOpen = false;              // a text entry other than the account-add choice
        bool accountAddPresented = false;
        bool accountImportPresented = false;
        bool accountRemovalPending = false;
        bool quitConfirmationActive = false;
        bool notesBlocksDeparture = false;
        bool notesDraftPresent = false;
        bool protectedOperation = false;         // notes work, engaged accounts, overlays, update, quit, first choice
        bool primaryMouseButtonPressed = false;
        int savedAccountCount = 0;
    };

    class Host {
    public:
        virtual ~Host() = default;
        virtual Facts facts() const = 0;
        // Collapses the expanded card when the panel permits; false when it does not.
        virtual bool collapseExpandedCard() = 0;
        virtual void setLivePluginEnabled(bool enabled) = 0;
        // The selection, arrangement mode or drag presence changed: the
        // clipboard's context, the content revision and the facts follow.
        virtual void workspaceChanged() = 0;
        // The panel's notice, as shown (in the panel's language); absent clears it.
        virtual std::optional<std::string> productNotice() const = 0;
        virtual void setProductNotice(std::optional<std::string> notice) = 0;
        // A notice's source text in the panel's language.
        virtual std::string localisedText(std::string_view source) const = 0;
        // The account grid's page changed (no facts announced).
        virtual void accountPageChanged() = 0;
    };

    // Reads the stored enablement once.
    WorkspaceModuleSettings(WorkspacePreferenceStore& preferences, Host& host);

    const foundation::WorkspaceModuleEnablement& configuration() const noexcept { return configuration_; }
    bool preferencesNeedRecovery() const noexcept { return needsRecovery_; }
    // The enabled managed modules, with accounts while its plug-in is enabled.
    foundation::WorkspaceModuleSet enabledModules() const;

    bool canChangeModule(foundation::WorkspaceModule module) const;
    void setModuleEnabled(foundation::WorkspaceModule module, bool enabled);
    void reloadPreferences();
    void resetPreferences();

    bool arrangementUnlocked() const noexcept { return arrangementUnlocked_; }
    bool moduleDragInFlight() const noexcept { return dragInFlight_; }
    bool canChangeArrangement() const;
    void toggleArrangement();
    bool permitsArrangementDragStart() const;
    void setModuleDragPresence(bool present);

    // The system-permission guide: finished once, and one permission request
    // at a time, none while an update installs.
    bool permissionGuideDismissed() const noexcept { return guideDismissed_; }
    void finishPermissionGuide();
    bool permissionRequestInFlight() const noexcept { return permissions_.inFlight(); }
    // Runs `operation` as the one permission request, once the task starts:
    // refused at once (the operation never starts) while another runs or an
    // update installs; otherwise the request is in flight from then until
    // the operation returns, throws or is cancelled, and the panel hears of
    // both changes (which brings a held update back to its check). The task
    // answers exactly once. A request whose task is destroyed without
    // resuming (its runtime torn down) still lets the gate go, so the guide
    // and the quit are never held for good; a task dropped unstarted holds
    // nothing. The settings may go first: the request then ends without
    // reaching them.
    platform::Task<WorkspacePermissionAnswer> requestPermission(platform::Task<> operation);
    // The same gate for a request run without a task: begin, and end with
    // endPermissionRequest() once it is over.
    bool beginPermissionRequest();
    void endPermissionRequest();

    bool accountPageNavigationAvailable() const;
    int accountPageIndex() const noexcept { return accountPageIndex_; }
    void moveAccountPage(int by);

    // The account grid's page buttons, for every grid that pages: refused
    // while an update installs, arrangement is unlocked, departure is
    // blocked, the quit question is asked, or the add choice, the import
    // form or a pending removal holds the accounts.
    static bool accountPageNavigationAvailable(const Facts& facts, bool arrangementUnlocked) noexcept;
    // The page a move by `by` pages lands on, with `perPage` accounts a page
    // (fewer where the grid has less room): the stored page is first limited
    // to the pages there are, so one past the last (accounts went) counts as
    // the last. Nothing when the move lands where it starts: the stored page
    // is then kept as it is.
    static std::optional<int> movedAccountPage(int storedPage, int by, int savedAccountCount,
                                               int perPage = accountsPerPage) noexcept;

private:
    static platform::Task<WorkspacePermissionAnswer> runPermissionRequest(std::weak_ptr<WorkspaceModuleSettings*> weak,
                                                                         platform::Task<> operation);
    std::optional<WorkspacePermissionAnswer> endPermission(WorkspacePermissionRequestGate::Ticket ticket,
                                                           WorkspacePermissionEnding ending);
    bool reloadBlocked(const Facts& facts) const;
    void apply(const foundation::WorkspaceModuleEnablement& enablement);

    WorkspacePreferenceStore& preferences_;
    Host& host_;
    foundation::WorkspaceModuleEnablement configuration_;
    bool needsRecovery_ = false;
    bool arrangementUnlocked_ = false;
    bool dragInFlight_ = false;
    int accountPageIndex_ = 0;
    bool guideDismissed_ = false;
    WorkspacePermissionRequestGate permissions_;
    // The request begun without a task.
    std::optional<WorkspacePermissionRequestGate::Ticket> untrackedRequest_;
    // What a request's task holds instead of the settings themselves.
    std::shared_ptr<WorkspaceModuleSettings*> lifetime_ = std::make_shared<WorkspaceModuleSettings*>(this);
};

} // namespace tessory::app
