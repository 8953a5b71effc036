#pragma once
// The one observable state of the panel surface: what stage it is at, how it
// looks, whether it is on screen, and the preferences that shape it. Every
// view reads it, the panel coordinator drives it.
//
// This holds the surface's own state: applying requests (the product's
// two-level translation, the transition plan, the morph transaction), the
// visibility and content cross-fade, the preference-backed values, and the
// sizing of every stage from the room the display offers and the natural sizes
// the views report. It creates and owns the account controller and publishes
// what the controller publishes. The controllers of the workspace modules and
// updates join it with their own subsystems.
//
// Main thread only. Change observers are called synchronously after a
// published field changed; they must not add or remove observers.

#include "AccountController/review/UpdateAccountRecoveryReview.hpp"
#include "AccountController/state/ZudoRerazSurfaceState.hpp"
#include "Surface/model/CodexLoginFileCondition.hpp"
#include "CollaborationControlCenter/console/CollaborationConsoleRefresh.hpp"
#include "CollaborationControlCenter/receipts/SubagentReceiptProjection.hpp"
#include "CollaborationCore/integrations/LocalIntegrationSnapshot.hpp"
#include "Surface/model/CodexOAuthSecurityShell.hpp"
#include "Surface/model/PreviewRuntimeDependencies.hpp"
#include "Surface/decisions/HomeBodyRoom.hpp"
#include "Surface/decisions/ProductFacts.hpp"
#include "Surface/decisions/UpdateInstallationGates.hpp"
#include "Surface/decisions/UserQuitConfirmation.hpp"
#include "Surface/decisions/WorkspaceNavigationGates.hpp"
#include "Surface/decisions/WorkspaceProfileEntry.hpp"
#include "Surface/decisions/WorkspaceUserIdentity.hpp"
#include "Surface/model/PreviewSeatFixtures.hpp"
#include "Surface/base/PreviewSurfaceContent.hpp"
#include "Surface/projections/AccountSeatPoolSurfaceProjection.hpp"
#include "Surface/projections/CodexCurrentAccountSurfaceProjection.hpp"
#include "Surface/projections/CodexHealthSurfaceProjection.hpp"
#include "Surface/projections/OperationalHealthSupportEvidenceSurfaceProjection.hpp"
#include "Surface/projections/StorageBootstrapSurfaceAdapter.hpp"
#include "TessoryAppBoundary/accounts/CompactAccountPresentation.hpp"
#include "TessoryAppBoundary/accounts/CompactWidthBudget.hpp"
#include "TessoryAppBoundary/surface/SurfaceMorphEngine.hpp"
#include "TessoryAppBoundary/surface/SurfacePresentationCatalog.hpp"
#include "TessoryAppBoundary/surface/SurfaceRenderedMotion.hpp"
#include "TessoryAppBoundary/surface/SurfaceTransitionReducer.hpp"
#include "TessoryFoundation/workspace/WorkspaceLauncherDock.hpp"
#include "TessoryFoundation/workspace/WorkspaceLayout.hpp"
#include "TessoryProductModel/strings/ProductLanguage.hpp"
#include "TessoryProductModel/preferences/ProductPreferences.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <QSizeF>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessory::storage {
class ProductDiagnostics;
}

namespace tessory::app {

struct SurfacePageStep;

class PreviewSurfaceModel {
public:
    static constexpr double kInitialMaximumSurfaceWidth = 1200;
    static constexpr double kInitialMaximumSurfaceHeight = 900;
    static constexpr double kInitialMenuBarHeight = 30;
    static constexpr double kDefaultPreferredWidth = 1800;
    static constexpr double kDefaultPageChromeHeight = 142;

    // `preferences` may be null: every preference then keeps its default and
    // nothing is stored. `diagnostics` may be null: nothing is recorded.
    // The account controller is built through `runtime` during construction
    // and enabled when its stored preference says so.
    PreviewSurfaceModel(boundary::PreviewSurfaceState initialState,
                        std::shared_ptr<product::ProductPreferenceStore> preferences,
                        std::shared_ptr<storage::ProductDiagnostics> diagnostics,
                        PreviewRuntimeDependencies runtime = {});
    ~PreviewSurfaceModel();
    PreviewSurfaceModel(const PreviewSurfaceModel&) = delete;
    PreviewSurfaceModel& operator=(const PreviewSurfaceModel&) = delete;

    // ---- requests ----
    // Translates, plans, begins a morph transaction and publishes the result.
    // Never refuses: a refused plan is applied unchanged.
    boundary::SurfaceTransitionPlan apply(const boundary::SurfaceRequest& request,
                                          boundary::SurfaceMotionPreference motion,
                                          const boundary::SurfacePresentationValues& currentPresentation);
    // The request as the product understands it: everything becomes `hide`
    // while the notch is off; expand and quick become the control centre.
    boundary::SurfaceRequest productRequest(const boundary::SurfaceRequest& request) const;

    const boundary::PreviewSurfaceState& state() const noexcept { return state_; }
    const boundary::SurfacePresentationValues& presentation() const noexcept { return presentation_; }
    const std::optional<boundary::SurfaceTransitionPlan>& lastTransitionPlan() const noexcept { return lastPlan_; }
    const std::optional<boundary::SurfaceMorphTransaction>& activeMorphTransaction() const noexcept {
        return activeTransaction_;
    }
    boundary::SurfaceMotionPreference motionPreference() const noexcept { return motionPreference_; }
    // The shell's own motion, written when the panel appears and whenever
    // the animation preference changes (every applied request writes its own).
    void setMotionPreference(boundary::SurfaceMotionPreference motion);
    // The motion the shell computes now (the system's setting, the launch
    // override and the animation preference); set by the coordinator.
    std::function<boundary::SurfaceMotionPreference()> shellMotion;

    // ---- visibility and content ----
    bool productSurfaceVisible() const noexcept { return productSurfaceVisible_; }
    void setProductSurfaceVisible(bool visible);
    bool productNotchVisible() const noexcept { return productNotchVisible_; }
    // Stores the choice; the coordinator moves the surface afterwards.
    void setProductNotchVisible(bool visible);
    bool hoverEffectActive() const noexcept { return hoverEffectActive_; }
    // Never on outside presence.
    void setHoverEffectActive(bool active);
    const SurfaceContentTransitionPhase& contentTransitionPhase() const noexcept { return contentPhase_; }
    SurfaceContentMode contentMode() const noexcept { return contentMode_; }
    // The file tray takes the content while a file drag is over the panel.
    void setContentMode(SurfaceContentMode mode);
    void completeContentTransition();
    // The phase a change of stage starts.
    SurfaceContentTransitionPhase transitionPhase(boundary::SurfaceStage from, boundary::SurfaceStage to) const;

    const std::string& productPage() const noexcept { return productPage_; }
    // Assigns the page; the page routing decides whether it is shown, and the
    // change resets what leaving the old page ends.
    void setProductPage(const std::string& page);
    std::uint64_t productContentRevision() const noexcept { return contentRevision_; }
    const std::optional<std::string>& productNotice() const noexcept { return productNotice_; }
    void setProductNotice(std::optional<std::string> notice);

    boundary::SurfaceRenderedMotion& renderedMotion() noexcept { return renderedMotion_; }
    const boundary::SurfaceRenderedMotion& renderedMotion() const noexcept { return renderedMotion_; }
    void setRenderedSurfaceCenterOffsetX(double offset);

    // ---- presentation and sizing ----
    // True when the presentation changed (and the observers were told).
    bool refreshProductPresentation();
    // `values` with the bounds of the product frame of `stage` (nothing: the
    // current stage).
    boundary::SurfacePresentationValues productPresentation(const boundary::SurfacePresentationValues& values,
                                                            std::optional<boundary::SurfaceStage> stage) const;
    QSizeF productExpandedSurfaceSize() const;
    double productExpandedSurfaceWidth() const;
    // The home's width on this display as the preferred width sets it,
    // whatever page is shown.
    double workspacePanelWidth() const;
    // 12 beside every page but the home and the AI page, which stand right
    // at the rail unless a modal sized by its content is shown.
    double workspaceNavigationGap() const;
    // The dialogs that take their natural size, as the panel's sub-models
    // hold them (the first-launch question, the account dialogs).
    struct NaturalModalFacts {
        bool offersFirstChoice = false;
        bool addPresented = false;
        bool jsonPresented = false;
        std::optional<std::string> accountToRemove;
    };
    NaturalModalFacts naturalModalFacts() const { return naturalModalSource ? naturalModalSource() : NaturalModalFacts{}; }
    std::function<NaturalModalFacts()> naturalModalSource;
    // A modal sized by its content is shown: the first-launch question, or,
    // off the home page (which shows them in its accounts card), an account
    // dialog.
    bool hasNaturalModal() const;
    // What a modal's measurement must carry to count: the exact combination
    // of open dialogs, the language and the display's width.
    std::string modalMeasurementIdentity() const;
    std::optional<QSizeF> modalNaturalSize() const;
    void recordModalNaturalSize(QSizeF size, const std::string& identity);
    // The launcher dock under the expanded workspace (forHome: on the home
    // page), for the applications the dock shows now.
    foundation::WorkspaceLauncherDock workspaceLauncherDock(bool forHome) const;
    // What the dock shows: the pinned applications and the suggestions. A
    // change resizes the surface (announced as a fact change).
    void setWorkspaceLauncherContent(int pinnedCount, int suggestionCount);
    // A card of the home measured what it needs and what it has (the
    // accounts grid for readable tiles, an account dialog for its whole
    // form, the planner for a card below its minimum): the home's body grows
    // by the largest lack, within the screen, and gives back what an asker
    // spares, or what a dialog took once it closed.
    void askHomeRoom(HomeBodyRoom::Asker asker, double needed, double has);
    // A card of the home measured, in the home's final layout, that the body
    // must grow by `allowance`: the same lack, measured again, asks the same.
    void askHomeAllowance(HomeBodyRoom::Asker asker, double allowance);
    // The most the body may grow by: the screen's height above its own.
    double homeRoomCeiling() const;
    // The accounts' card in the home's final layout, the panel at its full
    // size with the body grown by an allowance (the dashboard answers, which
    // plans the home; none: the grid's room is judged as measured).
    HomeBodyRoom::FinalCard workspaceHomeAccountsCard;
    // The notice under the accounts grid shows or went: the home keeps the
    // room it grew for the notice only while it shows.
    void showHomeAccountsNotice(bool shown);
    // How much more the home's body may still grow within the screen.
    double homeRoomToGrow() const;
    double homeBodyAllowance() const { return homeRoom_.allowance(homeShowsAccountDialog()); }
    // An account dialog (the add choice, the import form) shows in the home's accounts card.
    bool homeShowsAccountDialog() const;
    double compactSurfaceHeight() const;

    double maximumSurfaceWidth() const noexcept { return maximumSurfaceWidth_; }
    double maximumSurfaceHeight() const noexcept { return maximumSurfaceHeight_; }
    bool workspaceViewportInsufficient() const noexcept { return workspaceViewportInsufficient_; }
    // Whether the workspace, planned for this room with the expanded card,
    // has no room for it (installed by the dashboard, which holds the
    // arrangement; none: the room always suffices).
    std::function<bool(WorkspaceModule expanded, double width, double height)> workspaceRoomInsufficient;
    // Whether the largest room the display offers holds this card expanded
    // (asked before a card may open; no answer installed: it does).
    bool workspaceHasRoomFor(WorkspaceModule module) const {
        return !workspaceRoomInsufficient || !workspaceRoomInsufficient(module, maximumSurfaceWidth_, maximumSurfaceHeight_);
    }
    // Whether the workspace still holds the expanded card at another
    // preferred width (the dashboard answers; none: it always does).
    std::function<bool(WorkspaceModule expanded, double preferredWidth)> workspaceHoldsExpandedCard;
    void updateWorkspaceAvailableSize(double width, double height);
    double menuBarHeight() const noexcept { return menuBarHeight_; }
    void setMenuBarHeight(double height);
    double screenEdgeContentInset() const noexcept { return screenEdgeContentInset_; }
    void setScreenEdgeContentInset(double inset);

    // Natural sizes the views report under a measurement identity (fields
    // joined by U+001F); a report under another identity is stale and ignored.
    std::string pageBodyMeasurementIdentity() const;
    std::optional<QSizeF> pageBodyNaturalSize() const;
    std::optional<QSizeF> pagePanelNaturalSize() const;
    double pageChromeHeight() const;
    // The width of a scrolling page body: its natural width, at most the
    // room beside the rail less the page's insets (`pageBodyMaximumWidth`).
    double scrollPageBodyWidth() const;
    double pageBodyMaximumWidth() const;
    // The height of a scrolling page body's viewport: its natural height, at
    // most the room below the page's chrome (1 until it was measured).
    double pageBodyViewportHeight() const;
    // Sizes the pages lay out with (PanelDerivedSizes): the clipboard page's
    // body for the history's rows, the workspace's natural width, its
    // utility row, and the settings' control column.
    double clipboardPageBodyHeight() const;
    double workspaceNaturalWidth() const;
    double workspaceUtilityHeight() const;
    double settingsControlNaturalWidth() const;
    // The account grid's width in the expanded panel, the room its area
    // needs above the grid, and the grid's height: the height the saved
    // accounts and the add tile take at the panel's grid width, capped by
    // what the largest panel leaves it (PanelDerivedSizes). A grid laid out
    // by another rule asks the same cap for its own natural height.
    double workspaceAccountGridWidth() const;
    double workspaceAccountExtrasHeight() const;
    double workspaceAccountGridHeight() const;
    double workspaceAccountGridHeight(double naturalHeight) const;
    foundation::WorkspaceLayout workspaceDashboardLayout() const;
    // The clipboard history lists this many rows now (the page's height follows).
    void setClipboardItemCount(std::size_t count);
    // What the shelf and clipboard rows of the product facts count: the
    // files on the tray, and the history's saved items (none: not read).
    void setProductShelfCounts(std::size_t trayItemCount, std::optional<std::int64_t> clipboardSavedItemCount);
    void recordPageBodyNaturalSize(QSizeF size, const std::string& identity);
    void recordPagePanelNaturalSize(QSizeF size, double bodyViewportHeight, const std::string& identity);

    // ---- daily news ----
    // Made by the runtime's factory at first use and kept for the model's
    // life; null when the runtime gives none.
    WorkspaceDailyNews* workspaceDailyNews();

    // ---- accounts ----
    // Null when the runtime gave no factory.
    ZudoRerazAccountController* zudoReraz() const noexcept { return zudoReraz_.get(); }
    const ZudoRerazSurfaceState& zudoRerazState() const noexcept { return zudoRerazState_; }
    const boundary::CodexAccountsDisplaySnapshot& codexAccountsDisplay() const noexcept {
        return codexAccountsDisplay_;
    }
    CodexAccountPoolPluginInstallState codexAccountPoolPluginState() const noexcept {
        return codexAccountPoolPluginState_;
    }
    // The clipboard-only run: no account work reaches the controller.
    bool isolatedRuntime() const noexcept { return runtime_.isolatedClipboard; }
    // The Codex command line stands in for the desktop application.
    bool commandLineHost() const noexcept { return runtime_.commandLineHost; }
    // The command line's login file is there but cannot be read (looked at
    // again only when the file changed).
    bool codexLoginFileUnreadable() const {
        return codexLoginFile_.condition() == CodexLoginFileCondition::unreadable;
    }
    // Why it cannot be read, when it cannot.
    std::optional<CodexLoginFileProblem> codexLoginFileProblem() const {
        if (!codexLoginFileUnreadable()) return std::nullopt;
        return codexLoginFile_.problem();
    }
    // The data folder of the saved accounts, as it stands now, when it cannot be used.
    std::optional<UnusableDataFolder> unusableDataFolder() const {
        return runtime_.unusableDataFolder ? runtime_.unusableDataFolder() : std::nullopt;
    }
    // Whether the account pool may be switched on or off now.
    bool canChangeLivePlugin() const;
    // Switches the account pool when the controller agrees; false when refused.
    bool setLivePluginEnabled(bool enabled);
    // The outcome of the last account-recovery review; cleared when whether
    // a recovery is waiting changes.
    const std::optional<UpdateAccountRecoveryReview>& updateAccountRecoveryReview() const noexcept {
        return updateAccountRecoveryReview_;
    }
    // Starts the account controller's review of an interrupted account
    // operation, from the diagnostics page or from where the waiting recovery
    // is shown; false when a guard refused it.
    bool reviewUpdateAccountRecovery(bool fromDiagnostics);

    // ---- the local OAuth add-account simulation ----
    // Begun at construction and never stored. Each operation does nothing
    // unless the account pool is enabled; otherwise it applies its step of
    // the simulation at the current time and raises the content revision.
    const CodexOAuthShellModel& codexOAuthShell() const noexcept { return codexOAuthShell_; }
    void prepareCodexOAuthAddAccount(CodexOAuthEndpointMode mode);
    void confirmCodexOAuthAddAccount();
    void simulateCodexOAuthAddAccount(CodexOAuthAddAccountOutcome outcome);
    void simulateCodexOAuth(CodexOAuthSimulationOutcome outcome, const std::string& seatID);
    // Prepares again on the endpoints of the current request.
    void retryCodexOAuthAddAccount();
    void removeCodexOAuthSeat(const std::string& seatID);

    // ---- preferences ----
    product::ProductLanguage productLanguage() const noexcept { return productLanguage_; }
    void setProductLanguage(product::ProductLanguage language);
    product::ProductAnimationPreference productAnimation() const noexcept { return productAnimation_; }
    void setProductAnimation(product::ProductAnimationPreference animation);
    // The settings stored another symbol appearance.
    void productSymbolAppearanceChanged();
    double productHoverExitDelay() const noexcept { return productHoverExitDelay_; }
    void setProductHoverExitDelay(double seconds);
    double productMotionDuration() const noexcept { return productMotionDuration_; }
    void setProductMotionDuration(double seconds);
    // Whether the Panel section's control details are open: kept for the
    // model's life and never stored, so it survives switching sections and
    // pages; opening or closing it redraws the content.
    bool settingsPanelDetailsExpanded() const noexcept { return settingsPanelDetailsExpanded_; }
    void setSettingsPanelDetailsExpanded(bool expanded);
    double workspacePreferredWidth() const noexcept { return workspacePreferredWidth_; }
    void setWorkspacePreferredWidth(double width);
    // The language texts are shown in, with `system` resolved.
    product::ProductLanguage resolvedLanguage() const;

    // ---- workspace navigation ----
    // What the workspace's guards read. The modules that own a fact keep it
    // current through `updateWorkspaceFacts`; the page is the model's own.
    WorkspaceNavigationFacts workspaceFacts() const;
    void updateWorkspaceFacts(const std::function<void(WorkspaceNavigationFacts&)>& change);
    // A new selection of modules: what a module switched off showed goes
    // with it (the open profile, the strip's music title, a notes overview
    // being read), then the selection is stored and the presentation follows.
    void applyWorkspaceModuleSelection(const std::set<WorkspaceModule>& enabled);
    const std::optional<WorkspaceModule>& workspaceExpandedModule() const noexcept {
        return workspaceFacts_.expandedModule;
    }
    bool workspaceDetailPresented() const noexcept { return workspaceDetailPresented_; }
    // The dashboard's word on whether a module stands presented, given with
    // each expansion it decides (a refusal by the notes keeps them presented).
    void setWorkspaceDetailPresented(bool presented);
    bool workspaceDepartureBlocked() const;
    void reportBlockedWorkspaceDeparture();
    // Whether the home's offer may open `page` now; a blocked departure is
    // reported.
    bool permitsHomePageChange(std::string_view page);
    // Who tells the user that notes work holds the workspace (the notes
    // controller's own notice).
    void setNotesDepartureReporter(std::function<void()> reporter) { notesDepartureReporter_ = std::move(reporter); }
    // Stores the quick note's draft before a quit; false when a draft is left
    // unstored (the notes show their own storage error).
    void setQuickDraftFlush(std::function<bool()> flush) { quickDraftFlush_ = std::move(flush); }
    bool workspaceHoverExitTransactionInFlight() const;
    // Whether the application may quit now; a refusal for unfinished work
    // tells the user what holds the workspace.
    bool permitsWorkspaceTermination();

    // ---- the user's own profile ----
    // The profile opens over the home page from the workspace user card.
    bool workspaceUserProfilePresented() const noexcept { return workspaceFacts_.userProfilePresented; }
    bool workspaceDockPickerPresented() const noexcept { return workspaceFacts_.dockPickerPresented; }
    // The open picker is drawn: the dock has its add button and may change.
    // A moment that holds the dock hides it, open, and it takes no keys then.
    bool workspaceDockPickerShown() const;
    // Opens the picker only over the home with no card expanded, while the
    // dock shows its add button and may react to the pointer; closing is
    // never refused. The content's revision stays.
    void setWorkspaceDockPickerPresented(bool presented);
    // Whether the launcher dock may follow the pointer and open its picker.
    bool permitsWorkspaceDockInteraction() const;
    // What the latest opening was for, and its identity: the profile view
    // claims an entry that carries an authority once, with that identity.
    const WorkspaceProfileEntry& workspaceProfileEntry() const noexcept { return workspaceProfileEntry_; }
    const std::string& workspaceProfileEntryID() const noexcept { return workspaceProfileEntryID_; }
    bool canOpenWorkspaceUserProfile() const;
    // Gives the expanded clipboard card of the open home the keyboard
    // (through the presentation hook); anywhere else nothing happens.
    void focusWorkspaceClipboardCard();
    // Opens the profile on the home page, or resumes it (keeping the earlier
    // entry); true when it is open afterwards.
    bool openWorkspaceUserProfile(WorkspaceProfileEntry entry);
    // True when it was open.
    bool closeWorkspaceUserProfile();
    // Closes the open profile, or leaves the own-account page for the home
    // (cancelling its sign-in); true when either happened.
    bool cancelAccountFoundationTextEntryIfPresented();
    bool claimWorkspaceProfileEntry(const std::string& entryID);
    // The avatar a dragged file list would give the profile now, if any.
    std::optional<WorkspaceAvatarDrop> workspaceAvatarDrop(const std::vector<std::string>& paths) const;
    // Opens the profile for a dropped avatar still valid now.
    bool receiveWorkspaceAvatarDrop(const WorkspaceAvatarDrop& drop);
    // A dragged image lies over the user card's avatar, where it would land.
    bool workspaceAvatarDropTargeted() const noexcept { return workspaceAvatarDropTargeted_; }
    void setWorkspaceAvatarDropTargeted(bool targeted);
    // One sign-out from the user card; cleared when the profile closes.
    const std::optional<ProfileEditAuthority>& workspaceUserSignOutAuthority() const noexcept {
        return workspaceUserSignOutAuthority_;
    }
    void setWorkspaceUserSignOutAuthority(std::optional<ProfileEditAuthority> authority);
    // What the profile's rules read now.
    WorkspaceProfileFacts workspaceProfileFacts() const;
    // The application's own account as the user card shows it; signed out
    // until an account controller reports otherwise.
    Dev2UserPresentation workspaceUserPresentation() const;
    const UserAccountStateFacts& userAccountState() const noexcept { return userAccountState_; }
    void setUserAccountState(UserAccountStateFacts state);
    // Cancels the own account's sign-in in progress; set by the panel model
    // while it holds the account's controller.
    std::function<void()> cancelUserAccountLogin;
    // Whether the signed-in user's decoded avatar may be shown now; set by
    // the panel model while it keeps one, asked at each read of the presentation.
    std::function<bool()> userAvatarShown;
    // Records today's activity of the signed-in account once the user's
    // profile opened or resumed; set by the panel model while it holds the
    // account's controller.
    std::function<void()> recordUserProfileActivity;
    // Whether losing the keyboard may collapse the panel now (the own
    // account's sign-in waits; nothing else holds the surface).
    bool accountLoginAllowsPassiveCollapse() const;
    // Whether the pointer leaving the panel may collapse it while the user's
    // profile is open (what the profile's editor and entry hold decides).
    bool workspaceUserProfileAllowsHoverCollapse() const;
    // Called when the profile opens or closes or its sign-out authority
    // changes: a hover exit may have to wait for the profile.
    std::function<void()> onWorkspaceProfileHoverExitHold;

    // ---- projections ----
    // Starts as the fail-closed projection until start-up's discovery.
    const CodexHealthSurfaceProjection& codexHealth() const noexcept { return codexHealth_; }
    void setCodexHealth(CodexHealthSurfaceProjection health);
    // Fixed for the run: no owning host is wired to read it.
    const CodexCurrentAccountSurfaceProjection& codexCurrentAccount() const noexcept { return codexCurrentAccount_; }
    // Starts fail-closed until start-up builds it.
    const OperationalHealthSupportEvidenceSurfaceProjection& operationalHealthEvidence() const noexcept {
        return operationalHealthEvidence_;
    }
    void setOperationalHealthEvidence(OperationalHealthSupportEvidenceSurfaceProjection evidence);
    // Unavailable until a read of the seat registry replaces it whole.
    const AccountSeatPoolSurfaceProjection& accountSeats() const noexcept { return accountSeats_; }
    void setAccountSeats(AccountSeatPoolSurfaceProjection seats);
    // The storage bootstrap plan start-up made; kept for the settings pages.
    const StorageBootstrapSurfaceProjection& storageBootstrap() const noexcept { return storageBootstrap_; }
    void setStorageBootstrap(StorageBootstrapSurfaceProjection bootstrap);
    // The seat pool's preview fixtures; nothing changes them.
    const PreviewSeatFixtures& seatFixtures() const noexcept { return seatFixtures_; }

    // ---- product facts ----
    // The fact rows as the quick stage and the facts row show them; rebuilt
    // only when what they are built from changed.
    const ProductFactRows& productFactRows() const;
    int productFactColumnCount() const;
    std::optional<std::string> homeStatus() const;
    // The account facts of the compact strip: none unless the account pool is
    // on and the desktop application runs.
    std::vector<boundary::CompactAccountFact> compactFacts() const;
    // The compact facts as the strip beside the camera housing shows them.
    std::vector<boundary::CompactAccountFact> notchFacts() const;
    // The time the compact facts are shown for.
    platform::SwiftDate displayNow() const noexcept { return displayNow_; }
    // Moves the displayed time to now, re-renders, and schedules the next
    // refresh at the next displayed reset or quota staleness (none: no timer).
    void refreshCompactClock();
    bool compactRefreshScheduled() const noexcept { return displayRefreshTimer_.isActive(); }
    std::string currentLoginObservationHint() const;

    // ---- the compact strip: its width budget and the playing title ----
    // The user's identity, the notch facts and the playing title fitted into
    // the widest surface; the presence width is its surface width.
    boundary::CompactWidthBudget compactBudget() const;
    // The notch facts the budget leaves room for, in their order.
    std::vector<boundary::CompactAccountFact> visibleCompactFacts() const;
    // The width the strip gives a fact: its value measured at 11 points,
    // medium, as the budget measured it, with the fact's allowances.
    double compactFactMeasuredWidth(const boundary::CompactAccountFact& fact) const;
    // Whether what plays is watched for the strip: the surface is visible at
    // presence and the music module is on.
    bool observesCompactMusic() const;
    const std::optional<std::string>& observedMusicTitle() const noexcept { return observedMusicTitle_; }
    // The widths of the identity's name and status the budget was fitted with.
    std::pair<double, double> compactIdentityTextWidths() const;
    // The scheduler the model's own timers run on; none in a model without one.
    platform::Scheduler* scheduler() const noexcept { return runtime_.scheduler; }
    // What the music observation found (a normalised title, or none); a
    // change re-fits the strip and re-renders it.
    void setObservedMusicTitle(std::optional<std::string> title);

    // ---- settings ----
    ProductSettingsSection settingsSection() const noexcept { return settingsSection_; }
    // Counts every request for the System section (the console scrolls to
    // what needs attention on each).
    int settingsSystemSelection() const noexcept { return settingsSystemSelection_; }
    // Selects a section; a repeated System request re-renders the console.
    void selectSettingsSection(ProductSettingsSection section);
    // Whether a chosen configuration file still lands where it was asked
    // for: the settings page open in the control centre, nothing over it.
    bool ownsExternalConfigurationContext() const;
    // The local integrations the coordinator's last refresh found, and the
    // one selected; the selection stays valid for the records shown.
    const collaboration::LocalIntegrationSnapshot& integrations() const noexcept { return integrations_; }
    const std::optional<std::string>& selectedIntegrationID() const noexcept { return selectedIntegrationID_; }
    bool integrationInteractionInFlight() const noexcept { return integrationInteractionInFlight_; }
    void beginIntegrationRefresh();
    void completeIntegrationRefresh(collaboration::LocalIntegrationSnapshot snapshot);
    void selectIntegration(const std::string& id);
    void moveIntegrationSelection(collaboration::LocalIntegrationSelectionDirection direction);
    // The read-only collaboration console and the subagent receipts, as the
    // start chose them and the coordinator's refreshes replace them.
    const collaboration::CollaborationConsoleProjection& collaboration() const noexcept { return collaboration_; }
    const collaboration::SubagentReceiptProjection& subagentReceipts() const noexcept { return subagentReceipts_; }
    const std::optional<std::string>& collaborationSelectionStatus() const noexcept {
        return collaborationSelectionStatus_;
    }
    bool collaborationInteractionInFlight() const noexcept { return collaborationInteractionInFlight_; }
    void setCollaboration(collaboration::CollaborationConsoleProjection console,
                          collaboration::SubagentReceiptProjection receipts);
    void beginCollaborationRefresh();
    void completeCollaborationRefresh(collaboration::CollaborationLocalRefreshResult result, std::string selectionStatus);
    // The status item's colour; nothing: the tray's own text colour. Stored
    // on change.
    const std::optional<product::ProductIconSRGB>& productIconColor() const noexcept { return productIconColor_; }
    void setProductIconColor(const std::optional<product::ProductIconSRGB>& color);
    // The icon colour editor may open only while the settings page shows in
    // the control centre with nothing over it. Each cancellation of an open
    // editor advances the generation, which voids its pending change.
    bool productIconColorEditorPresented() const noexcept { return workspaceFacts_.iconColorEditorPresented; }
    std::uint64_t productIconColorEditorCancellationGeneration() const noexcept { return iconColorEditorGeneration_; }
    bool canEditProductIconColor() const;
    void setProductIconColorEditorPresented(bool presented);
    void cancelProductIconColorEditor();

    // ---- quit and updates ----
    const UserQuitConfirmation& userQuitConfirmation() const noexcept { return userQuitConfirmation_; }
    void setUserQuitConfirmation(UserQuitConfirmation confirmation);
    // The update's latest snapshot, as the facts row and the home's status
    // show it: a new cue, phase or offer refreshes the presentation and is a
    // change of the facts; any other change is only new content.
    const ProductUpdateFacts& productUpdate() const noexcept { return productUpdate_; }
    void setProductUpdate(ProductUpdateFacts update);
    // An update is being installed: interaction that could disturb it waits.
    bool updateInstallationLocked() const noexcept { return updateInstallationLocked_; }
    void setUpdateInstallationLocked(bool locked);
    // What holds an update's installation now; nothing: it may install.
    std::optional<UpdateInstallationWait> updateInstallationWaitReason() const;
    // Takes the installation lease when nothing in the panel holds the
    // update and the account controller grants its own; locks the panel.
    bool acquireUpdateInstallationLease();
    // Gives the lease back: the account controller first, then the
    // clipboard history, then the panel.
    void releaseUpdateInstallationLease();
    // The clipboard history's part in an installation: why it holds the
    // update ("clipboardSessionUnavailable" once stopped, "clipboard" while
    // its work runs), and the lease that suspends it meanwhile. Installed by
    // the application with the history; empty ones hold nothing.
    struct ClipboardInstallationLease {
        std::function<std::optional<std::string>()> blockReason;
        std::function<bool()> acquire;
        std::function<void()> release;
    };
    void setClipboardInstallationLease(ClipboardInstallationLease lease) { clipboardLease_ = std::move(lease); }
    // An update's installation waited for account recovery (kept until a
    // review closes the held operation or finds none).
    void noteUpdateWaitedForAccountRecovery() noexcept { updateWaitedForAccountRecovery_ = true; }
    bool updateAccountRecoveryWaitingObserved() const noexcept { return updateWaitedForAccountRecovery_; }
    // Whether the panel offers the review of a held account operation: an
    // update waited for one, or the controller holds one; never in the
    // clipboard-only run.
    bool showsUpdateAccountRecoveryReview() const noexcept;

    // ---- presentations the views keep ----
    // What a view's model keeps open that the surface itself must close: on
    // Escape, when the surface leaves the control centre or the screen, when
    // a page or a quit confirmation takes over. The model that owns each
    // installs it; an empty one is absent (answers false, does nothing).
    struct SurfacePresentationHooks {
        // The expanded account card: whether one is, and collapsing it.
        std::function<bool()> accountCardExpanded;
        std::function<void()> collapseAccountCard;
        // A pending account removal: cancelling its confirmation.
        std::function<void()> cancelAccountRemoval;
        // The credential import, and the add-account choice: closing each.
        std::function<void()> closeAccountImport;
        std::function<void()> closeAccountAdd;
        // The clipboard history: withdraw what it shows; open its list again
        // (a new primary entry, not managing) after a refused file drop.
        std::function<void()> hideClipboard;
        std::function<void()> reopenClipboardList;
        // The quick-note editor has the keyboard.
        std::function<bool()> quickNoteEditorFocused;
        // The panel: no view of it keeps the keyboard focus.
        std::function<void()> clearFocusedView;
        // A press made the panel key: the clipboard card may take the keyboard.
        std::function<void()> focusClipboardCard;
        // The first-launch choice: declined when shown; true when it was.
        std::function<bool()> dismissFirstLaunchChoice;
        // The sign-in of the application's own account: cancelled.
        std::function<void()> cancelAccountFoundationTextEntry;
        // The notes overview being read: cancelled.
        std::function<void()> cancelNotesOverviewRead;
        // The file tray would take a drop now (its own rules).
        std::function<bool()> permitsFileTrayDrop;
        // The file reception was stopped for good (the application ends).
        std::function<bool()> fileReceptionStopped;
        // The AI page's credential editor holds the clipboard's protection:
        // whether it does, and its end when the page is left.
        std::function<bool()> aiCredentialEditorActive;
        std::function<void()> endAICredentialEditor;
        // The diagnostics status the settings show: read again.
        std::function<void()> refreshDiagnosticStatus;
        // The update coordinator: asked again whether its transaction may run.
        std::function<void()> notifyUpdater;
    };
    SurfacePresentationHooks& presentationHooks() noexcept { return presentationHooks_; }
    bool accountCardExpanded() const;
    // Collapses the expanded account card, if one is.
    void collapseAccountCard();
    // Records that an account card was expanded (or none is now) in the
    // diagnostics log.
    void recordAccountCardExpansion(bool expanded);

    // ---- the external configuration file ----
    // A request carries the current choice identity; its completion or its
    // cancellation replaces the identity, so a late answer to the same
    // request is ignored. A chosen location is refused as unsupported while
    // the settings page owns the choice; the file is never read.
    struct ExternalConfigurationFilePickerResult {
        // Nothing: the picker was cancelled.
        std::optional<std::string> selectedPath;
    };
    bool externalConfigurationPickerInFlight() const noexcept {
        return workspaceFacts_.externalConfigurationPickerInFlight;
    }
    const platform::Uuid& externalConfigurationChoice() const noexcept { return externalConfigurationChoice_; }
    // Starts a request while none is in flight and hands its identity to
    // `onRequestExternalConfigurationFile`; false when none started.
    bool requestExternalConfigurationFile();
    void completeExternalConfigurationSelection(const platform::Uuid& id,
                                                const ExternalConfigurationFilePickerResult& result);
    void cancelExternalConfigurationSelection();
    std::function<void(const platform::Uuid&)> onRequestExternalConfigurationFile;
    std::function<void()> onCancelExternalConfigurationFile;

    // ---- callbacks and observers ----
    // Called when something that can change the panel's size or facts changed.
    std::function<void()> onProductFactsChanged;
    // Called when an account-recovery review has ended, just before its
    // outcome is stored (the diagnostics status shown with it is taken then,
    // and read again).
    std::function<void()> onAccountRecoveryReviewed;
    // Called after any published field changed.
    std::size_t addChangeObserver(std::function<void()> observer);
    void removeChangeObserver(std::size_t id);

private:
    void published();
    void bumpContentRevision();
    using CodexOAuthStep = std::function<CodexOAuthShellModel(const CodexOAuthShellModel&, platform::SwiftDate)>;
    void applyCodexOAuthStep(const CodexOAuthStep& step);
    void announceFactChange();
    void stateChanged(const boundary::PreviewSurfaceState& previous);
    void updateRenderedMotion(const std::function<void(boundary::SurfaceRenderedMotionValue&)>& change);
    void recordPreferenceEvent();
    void applyPageStep(const SurfacePageStep& step);
    void setWorkspaceUserProfilePresentedValue(bool presented);
    UpdateInstallationFacts updateInstallationFacts() const;
    ProductFactInput productFactInput() const;
    void scheduleCompactRefresh();
    platform::SwiftDate wallNow() const;
    void accountStateChanged(ZudoRerazSurfaceState state);
    static platform::Task<void> runAccountRecoveryReview(std::weak_ptr<PreviewSurfaceModel*> weak,
                                                         std::shared_ptr<ZudoRerazAccountController> controller);
    // Shows a review's outcome; false (nothing published) when it is the one shown.
    bool setUpdateAccountRecoveryReview(std::optional<UpdateAccountRecoveryReview> review);

    std::shared_ptr<product::ProductPreferenceStore> preferences_;
    std::shared_ptr<storage::ProductDiagnostics> diagnostics_;

    boundary::SurfaceRenderedMotion renderedMotion_;
    std::uint64_t contentRevision_ = 0;
    bool workspaceAvatarDropTargeted_ = false;
    boundary::PreviewSurfaceState state_;
    boundary::SurfacePresentationValues presentation_;
    std::optional<boundary::SurfaceTransitionPlan> lastPlan_;
    std::optional<boundary::SurfaceMorphTransaction> activeTransaction_;
    boundary::SurfaceMotionPreference motionPreference_ = boundary::SurfaceMotionPreference::standard;
    boundary::SurfaceMorphEngine morphEngine_;
    bool hoverEffectActive_ = false;
    SurfaceContentTransitionPhase contentPhase_;
    SurfaceContentMode contentMode_ = SurfaceContentMode::nook;
    std::string productPage_ = "home";
    WorkspaceNavigationFacts workspaceFacts_;
    std::function<void()> notesDepartureReporter_;
    std::function<bool()> quickDraftFlush_;
    bool workspaceDetailPresented_ = false;
    WorkspaceProfileEntry workspaceProfileEntry_;
    std::string workspaceProfileEntryID_;
    std::optional<ProfileEditAuthority> workspaceUserSignOutAuthority_;
    UserAccountStateFacts userAccountState_;
    std::optional<std::string> observedMusicTitle_;
    // The last budget and what it was fitted for: it is read on every frame.
    struct CompactBudgetCache;
    mutable std::shared_ptr<CompactBudgetCache> compactBudgetCache_;
    UserQuitConfirmation userQuitConfirmation_;
    bool updateInstallationLocked_ = false;
    ProductUpdateFacts productUpdate_;
    bool updateWaitedForAccountRecovery_ = false;
    ClipboardInstallationLease clipboardLease_;
    std::size_t clipboardItemCount_ = 0;
    std::size_t trayItemCount_ = 0;
    std::optional<std::int64_t> clipboardSavedItemCount_;
    CodexHealthSurfaceProjection codexHealth_ = CodexHealthSurfaceProjection::failClosed();
    CodexCurrentAccountSurfaceProjection codexCurrentAccount_ = CodexCurrentAccountSurfaceProjection::start();
    AccountSeatPoolSurfaceProjection accountSeats_ = AccountSeatPoolSurfaceProjection::productionUnavailable();
    PreviewSeatFixtures seatFixtures_ = PreviewSeatFixtures::initial();
    StorageBootstrapSurfaceProjection storageBootstrap_ = StorageBootstrapSurfaceAdapter::projection();
    ProductSettingsSection settingsSection_ = ProductSettingsSection::panel;
    std::optional<product::ProductIconSRGB> productIconColor_;
    std::optional<UpdateAccountRecoveryReview> updateAccountRecoveryReview_;
    collaboration::LocalIntegrationSnapshot integrations_;
    std::optional<std::string> selectedIntegrationID_;
    bool integrationInteractionInFlight_ = false;
    collaboration::CollaborationConsoleProjection collaboration_ = collaboration::CollaborationConsoleProjection::unavailable();
    collaboration::SubagentReceiptProjection subagentReceipts_;
    std::optional<std::string> collaborationSelectionStatus_;
    bool collaborationInteractionInFlight_ = false;
    std::uint64_t iconColorEditorGeneration_ = 0;
    int settingsSystemSelection_ = 0;
    struct FactRowsCache {
        ProductFactInput input;
        ProductFactRows rows;
        std::map<std::pair<std::string, bool>, double> widths;
    };
    mutable std::optional<FactRowsCache> factRowsCache_;
    // The time the compact facts are shown for: taken when the accounts change.
    platform::SwiftDate displayNow_;
    platform::TimerHandle displayRefreshTimer_;
    OperationalHealthSupportEvidenceSurfaceProjection operationalHealthEvidence_ =
        OperationalHealthSupportEvidenceSurfaceProjection::failClosed();
    bool productNotchVisible_ = true;
    product::ProductLanguage productLanguage_ = product::ProductLanguage::system;
    product::ProductAnimationPreference productAnimation_ = product::ProductAnimationPreference::system;
    double productHoverExitDelay_ = 0.2;
    double productMotionDuration_ = 0.5;
    bool settingsPanelDetailsExpanded_ = false;
    bool productSurfaceVisible_ = false;
    double screenEdgeContentInset_ = 0;
    double menuBarHeight_ = kInitialMenuBarHeight;
    std::optional<std::string> productNotice_;
    std::map<std::string, QSizeF> modalSizes_;
    std::map<std::string, QSizeF> pageBodySizes_;
    std::map<std::string, QSizeF> pagePanelSizes_;
    std::map<std::string, double> pageChromeSizes_;
    double maximumSurfaceWidth_ = kInitialMaximumSurfaceWidth;
    double maximumSurfaceHeight_ = kInitialMaximumSurfaceHeight;
    bool workspaceViewportInsufficient_ = false;
    double workspacePreferredWidth_ = kDefaultPreferredWidth;
    int launcherPinnedCount_ = 0;
    HomeBodyRoom homeRoom_;
    // The home's allowance changed: told to the surface and to the views.
    void homeRoomChanged();
    int launcherSuggestionCount_ = 0;

    SurfacePresentationHooks presentationHooks_;
    platform::Uuid externalConfigurationChoice_ = platform::Uuid::random();
    std::vector<std::pair<std::size_t, std::function<void()>>> observers_;
    std::size_t lastObserverID_ = 0;

    PreviewRuntimeDependencies runtime_;
    mutable CodexLoginFileWatch codexLoginFile_{runtime_.codexLoginFile};
    std::shared_ptr<WorkspaceDailyNews> workspaceDailyNews_;
    bool workspaceDailyNewsMade_ = false;
    std::shared_ptr<ZudoRerazAccountController> zudoReraz_;
    ZudoRerazSurfaceState zudoRerazState_;
    CodexOAuthShellModel codexOAuthShell_;
    boundary::CodexAccountsDisplaySnapshot codexAccountsDisplay_ =
        boundary::CodexAccountsDisplaySnapshot::unavailable();
    CodexAccountPoolPluginInstallState codexAccountPoolPluginState_ =
        CodexAccountPoolPluginInstallState::installedDisabled;
    // What the controller's change handler holds: it finds the model gone
    // once this is reset.
    std::shared_ptr<PreviewSurfaceModel*> self_ = std::make_shared<PreviewSurfaceModel*>(this);
};

} // namespace tessory::app
