#pragma once
// The rules of the account views: the actions each saved account offers, the
// gate every workspace card action passes, whether a card may be activated
// and what its hint says, the empty slot's hint, whether the add flow may
// open, the headers' pager, status line and recognition text, grid
// visibility and the chrome width that matches one workspace card.
//
// Each rule reads the controller's published state and a value of the
// panel's own facts; texts are returned as their Chinese source keys (looked
// up by the caller) except the recognition text, which picks its English or
// Chinese literal itself.
//
// Pure; any thread.

#include "AccountController/state/ZudoRerazSurfaceState.hpp"
#include "TessoryAppBoundary/accounts/CodexAccountFacts.hpp"
#include "TessoryAppBoundary/accounts/CodexAccountTilePresentation.hpp"
#include "TessoryAppBoundary/surface/SurfaceRenderedMotion.hpp"
#include "Surface/accounts/CodexCardLivePolicy.hpp"
#include "Surface/model/CodexLoginFileCondition.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessory::app {

// What the panel (not the controller) knows when an account view is built or
// a choice is made.
struct AccountPanelFacts {
    bool isolatedRuntime = false;
    bool updateInstallationLocked = false;
    bool externalConfigurationPickerInFlight = false;
    bool arrangementUnlocked = false;
    bool departureBlocked = false;
    bool accountInteractionPresented = false;
    bool textEntryActive = false;
    bool addPresented = false;
    bool quitConfirmationInactive = true;
    bool loginItemOffersFirstChoice = false;
    bool pageEligible = false;
    // The home is the product page shown.
    bool onHome = false;
    // A text entry of the surface is open (the notes, the open profile's
    // fields, a protected page, the JSON import…); the add choice is not one.
    bool surfaceTextEntry = false;
    // The account operation's recovery review stands over the grid.
    bool recoveryReviewPresented = false;
    SurfaceAccountActivity activity;
    // Whether the accounts card may expand with room to spare.
    bool accountsCardTransitionPermitted = false;
    std::optional<std::string> accountToRemove;
    // The controller's removal reasons: any account, and the pending one.
    std::optional<std::string> removalBlockReason;
    std::optional<std::string> pendingRemovalBlockReason;
    std::vector<std::string> savedAccountIDs;
};

bool accountControllerBusy(const ZudoRerazSurfaceState& state) noexcept;

// Whether the account grid may turn its pages: not while an update installs,
// the arrangement is unlocked, departure is blocked, the quit question is
// asked, or an add choice, an import form or a removal holds the accounts.
// The workspace settings' paging rule, asked with the panel's account facts.
bool accountPageNavigationAvailable(const AccountPanelFacts& facts) noexcept;
// Whether the home's accounts card turns its pages: on the home only, with no
// recovery review over the grid, the paging rule above allowing it, no text
// entry of the surface open and no add choice shown.
bool workspaceAccountNavigationAvailable(const AccountPanelFacts& facts) noexcept;
// The home's accounts content (its header's buttons, the grid, the command
// line's row) takes no action while an update installs or the panel may not
// be left.
bool workspaceAccountContentLocked(const AccountPanelFacts& facts) noexcept;

// The status refresh ("更新状态") of the home's accounts header or of the
// accounts overview page: whether the button is on, and what its press then
// does. A press does something exactly when the button is on (the isolated
// run keeps the button's state but calls no controller). The controller
// takes no refresh while an update installs, so the overview's button is
// off then and its help says why; the home's header rests with the rest of
// its card while an update installs or the panel may not be left.
enum class AccountStatusRefreshPlace { workspaceHeader, overview };
struct AccountStatusRefreshFacts {
    bool controllerBusy = false;
    bool hasSavedAccounts = false;
    bool arrangementUnlocked = false;
    bool updateInstallationLocked = false;
    bool departureBlocked = false;
    bool isolatedRuntime = false;
};
struct AccountStatusRefresh {
    bool enabled = false;
    // The home's header starts anew: the switch it followed is let go.
    bool clearsSwitchTarget = false;
    bool callsController = false;
    // Why the button is off, where its label does not say it (a text key).
    std::optional<std::string_view> help;

    friend bool operator==(const AccountStatusRefresh&, const AccountStatusRefresh&) = default;
};
AccountStatusRefresh accountStatusRefresh(AccountStatusRefreshPlace place, const AccountStatusRefreshFacts& facts) noexcept;

// Where "Manage" leads: from any page but the workspace home, the saved
// sign-ins page; on the home, the management tab of the expanded accounts
// card, unless an account dialog is shown or the card may not expand.
// Which account dialog a page shows in place of its body, the first that
// holds: "removal" while an account awaits removal, "import" while the import
// form is open, "add" while the add choice is; "" when none.
std::string accountInteractionKind(bool removalPending, bool importPresented, bool addPresented);

// Whether a saved sign-in's "Remove" is off: while a removal awaits its
// confirmation, or while the controller holds every removal back (an update
// installing, its own work on the saved accounts). The controller's other
// work (a quota refresh) leaves it on: a removal is refused, with its reason,
// only by the controller.
bool savedAccountRemovalDisabled(const AccountPanelFacts& facts) noexcept;

enum class AccountManagementDestination { nothing, savedSignInsPage, workspaceManagement };
AccountManagementDestination accountManagementDestination(std::string_view page,
                                                          const AccountPanelFacts& facts) noexcept;

struct CodexAccountPanelAction {
    enum class Kind { switchAccount, refreshStatus, updateLogin, remove, reconcileRebind, continueUpdate,
                      confirmRemoval, cancelRemoval };

    Kind kind = Kind::switchAccount;
    std::string id;
    std::string title;
    bool isDisabled = false;
    bool isDestructive = false;
    std::optional<std::string> help;

    friend bool operator==(const CodexAccountPanelAction&, const CodexAccountPanelAction&) = default;
};

std::vector<CodexAccountPanelAction> accountPanelActions(const std::string& accountID,
                                                         const ZudoRerazSurfaceState& state,
                                                         const AccountPanelFacts& facts);
// The action of `list` with `id` when it exists and is enabled now.
std::optional<CodexAccountPanelAction> enabledAction(const std::vector<CodexAccountPanelAction>& list,
                                                     const std::string& id);

bool workspaceStableAccountActionAllowed(const std::string& seatID, const AccountPanelFacts& facts);

// Whether a compact card's click may switch to its account, and its hint.
bool compactCardCanActivate(const std::string& seatID, const ZudoRerazSurfaceState& state,
                            const AccountPanelFacts& facts, product::ProductLanguage language);
std::string compactCardActivationHint(const std::string& seatID, const ZudoRerazSurfaceState& state,
                                      product::ProductLanguage language);

// The compact card's three figures, as keys of the string table: the quota
// (loading while the account refreshes, else unavailable, when it is no
// percentage from 0 to 100 or was never read; pending when stale), and the
// count of manual resets and the time to the next reset, each a dash without
// a current reading.
struct CompactCardFigures {
    std::string quota;
    std::string resetCount;
    std::string resetCountdown;

    friend bool operator==(const CompactCardFigures&, const CompactCardFigures&) = default;
};
CompactCardFigures compactCardFigures(const boundary::CodexAccountTilePresentation& tile, bool quotaObserved,
                                      bool refreshing);

bool workspaceCanOpenAccountAdd(const ZudoRerazSurfaceState& state, const AccountPanelFacts& facts) noexcept;
bool accountAddTileDisabled(const ZudoRerazSurfaceState& state) noexcept;
// The add tile's hint (a text key): what it offers, or while it is off the
// reason its grid gives, else that the accounts are being refreshed.
std::string accountAddTileHint(bool disabled, const std::optional<std::string>& disabledHint);
// The opacity of the add tile's outline: faint while off, bright under the
// pointer, else in between.
double accountAddTileOutlineOpacity(bool disabled, bool hovering) noexcept;

// The overview's header is one line 26 points high that scrolls sideways: its
// texts (the title, the summary, the recognition, the retry) lead, its
// buttons trail at least 8 after them. Where both fit, the content is the
// row's width and the gap between them takes the rest; where they do not,
// the content keeps its natural width and scrolls, nothing moved to a second
// line or cut, and the row shows that more lies beyond its edge.
struct AccountOverviewHeaderScroll {
    double contentWidth = 0;
    bool overflows = false;
    friend bool operator==(const AccountOverviewHeaderScroll&, const AccountOverviewHeaderScroll&) = default;
};
// Widths that are not finite or are negative count as 0.
AccountOverviewHeaderScroll accountOverviewHeaderScroll(double rowWidth, double textsWidth,
                                                        double buttonsWidth) noexcept;

// The hint of the first empty slot of the page shown.
std::optional<std::string> workspaceAccountEmptyHint(bool snapshotHasAccounts, bool pageHasAccounts,
                                                     const std::optional<std::string>& listPlaceholder,
                                                     bool canOpenAdd);

// The workspace grid's scale for its area (reference page 224 by 176).
double workspaceAccountGridScale(double width, double height) noexcept;
// The width of the account chrome that matches one workspace card.
double workspaceAccountChromeWidth(double width, double height, bool reservesCLI) noexcept;

// The header row of the home's accounts card: as wide as one card of the grid
// below it, and in its narrow form (its items a point apart, the icons'
// frames smaller, the page indicator free to shrink) where that is under
// 200 points; with no size known, or with the accounts card expanded, the
// wide form across the whole card.
struct WorkspaceAccountHeaderForm {
    bool narrow = false;
    // The pager may shrink its indicator (to 0.8) and give up its fixed size.
    bool overflowReadAccess = false;
    bool alignsToGrid = false;
    double spacing = 8;
    // Between the mark and the status text beside it: the row's spacing.
    double logoGap = 8;
    // The row's width; none takes the card's whole width.
    std::optional<double> width;
    // The frames of the row's items (0: the item's own width).
    double logoWidth = 16;
    double addWidth = 18;
    double arrowWidth = 20;
    // The pager is a group of its own, its arrows and page number close together.
    double pagerSpacing = 2;
    double refreshWidth = 0;
    double refreshHeight = 0;
    double moreWidth = 20;
    double indicatorMinimumScale = 1;

    friend bool operator==(const WorkspaceAccountHeaderForm&, const WorkspaceAccountHeaderForm&) = default;
};
// `size` is the card's area (width, height); `reservesCLI` leaves the
// command line's row under the grid.
WorkspaceAccountHeaderForm workspaceAccountHeaderForm(std::optional<std::pair<double, double>> size, bool reservesCLI,
                                                      bool accountsExpanded) noexcept;

// The page number's pixel size in `room` points, `widthAt(size)` its text's
// width at a size: the caption's 10 where it fits; where it does not, the
// largest size that fits, never under `minimumScale` of 10 (8 in the narrow
// form, where the pager gives up its fixed size; 10 in the wide one).
inline constexpr int kWorkspaceAccountPageIndicatorPixelSize = 10;
int workspaceAccountPageIndicatorPixelSize(double room, double minimumScale, const std::function<double(int)>& widthAt);

// What the controller is told when the workspace's account grid reports
// that it came on screen or left it. The grid counts only on the home of
// the open control centre, shown, with the accounts module and the pool on,
// in a panel of its own whose pages may be left and where no text is being
// entered; the add choice keeps it counted but not on screen.
struct AccountGridConditions {
    // The views show the grid.
    bool reportedVisible = false;
    // The panel has finished opening: a grid still growing in is not yet on
    // screen for the reads.
    bool workspaceFullyExpanded = false;
    bool onHome = false;
    bool controlCenter = false;
    bool notchVisible = false;
    bool surfaceVisible = false;
    bool accountsModuleEnabled = false;
    bool poolEnabled = false;
    bool isolatedRuntime = false;
    bool navigationAvailable = false;
    bool textEntryOpen = false;
    bool addChoiceOpen = false;
};

struct AccountGridReport {
    // The controller's grid flag.
    bool visible = false;
    // A wake read still pending is dropped first.
    bool dropsWakeRead = false;
    // The strip's clock is refreshed after the controller re-timed its read.
    bool refreshesCompactClock = false;
    friend bool operator==(const AccountGridReport&, const AccountGridReport&) = default;
};

AccountGridReport accountGridReport(const AccountGridConditions& conditions) noexcept;

bool accountAuthorizationInProgress(const ZudoRerazSurfaceState& state) noexcept;
bool workspaceAccountGridVisible(bool recoveryReviewPresented, bool accountInteractionPresented,
                                 bool accountsModuleExpanded, const std::string& inlineRoute) noexcept;
// Where the Codex command line stands in for the desktop application
// (no installation of it), the line names the command line: there is no
// application to be closed or to show a desktop account.
// A login file the command line has but that cannot be read is said as such,
// with why (damaged, too large, not a file, no permission, another user's),
// rather than as an unconfirmed account.
std::string guiDisplayRecognitionText(const ZudoRerazSurfaceState& state, bool english, bool commandLineHost = false,
                                      std::optional<CodexLoginFileProblem> loginFileProblem = std::nullopt);
// "~/.codex/auth.json cannot be read (<why>)" in the language.
std::string unreadableLoginFileText(CodexLoginFileProblem problem, bool english);

// The overview's recognition is a button asking for the permission the
// desktop application's reading needs, while that reading is what tells the
// login and the permission is what it lacks.
bool guiDisplayAsksPermission(const ZudoRerazSurfaceState& state) noexcept;

struct WorkspaceAccountPager {
    bool visible = false;
    int shownPage = 0;
    int pageCount = 1;
    bool previousDisabled = true;
    bool nextDisabled = true;
    std::string indicator;

    friend bool operator==(const WorkspaceAccountPager&, const WorkspaceAccountPager&) = default;
};
// `navigationAvailable` false disables both arrows. A page holds
// `slotsPerPage` slots (six, or fewer where the card has no room for six).
WorkspaceAccountPager workspaceAccountPager(int accountCount, int pageIndex, bool gridVisible, bool poolEnabled,
                                            bool authorizationInProgress, bool navigationAvailable,
                                            int slotsPerPage = 6);

// The workspace header's status block: the running operation with its cancel
// button, the discovered login's question, or the recognition line.
struct WorkspaceAccountStatus {
    enum class Kind { operation, discoveredLogin, recognition };
    Kind kind = Kind::recognition;
    // Looked up already, ready to show.
    std::string text;
    std::string help;
    std::string cancelTitle;

    friend bool operator==(const WorkspaceAccountStatus&, const WorkspaceAccountStatus&) = default;
};
WorkspaceAccountStatus workspaceAccountStatus(const ZudoRerazSurfaceState& state,
                                              const std::vector<boundary::CodexAccountFacts>& savedAccounts,
                                              const std::optional<std::string>& switchTarget,
                                              const std::string& observationHint, product::ProductLanguage language,
                                              bool commandLineHost = false,
                                              std::optional<CodexLoginFileProblem> loginFileProblem = std::nullopt);

// The accounts overview's scroll to the card the user expanded there: the
// entry while the overview is the page shown and that card is still the
// expanded one; nothing otherwise (the entry waits for its card).
std::optional<std::string> accountOverviewScrollTarget(const std::optional<std::string>& entry,
                                                       std::string_view productPage,
                                                       const std::optional<std::string>& expandedID);

// Where a scroll view `viewportHeight` high over content `contentHeight`
// high stands to show a card (`top`, `height` in the content) centred,
// within the content's bounds.
double accountOverviewCentredScroll(double top, double height, double viewportHeight, double contentHeight) noexcept;

} // namespace tessory::app
