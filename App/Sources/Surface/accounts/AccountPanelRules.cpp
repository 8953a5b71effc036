/*
 * Works out what the account views may show and offer from the controller's published state and
 * the panel's facts, both passed in by the caller. Nothing is remembered between calls, so an
 * answer holds for the values it was given and has to be asked for again once they change. The
 * rules build on each other: one busy test feeds the card actions and the add tile, the paging
 * rule feeds workspace navigation, and the chrome width feeds the header's form. Card actions take
 * two steps, a list built for the account and then a lookup by id that yields an action only while
 * it is enabled. The rest is wording and layout arithmetic that guards against empty or non-finite
 * input.
 */
#include "Surface/accounts/AccountPanelRules.hpp"

#include "Surface/decisions/AccountNoticeText.hpp"
#include "Surface/guides/WorkspaceAccountRefreshActivity.hpp"
#include "Surface/shell/AccountInteractionChoice.hpp"
#include "Workspace/modules/WorkspaceModuleSettings.hpp"

#include "TessoryProductModel/strings/ProductLanguage.hpp"
#include "TessoryProductModel/strings/ProductStrings.hpp"

#include <algorithm>
#include <cmath>

namespace tessory::app {

namespace {

using Phase = ZudoRerazSurfaceState::Phase;
using Kind = CodexAccountPanelAction::Kind;

// These texts serve two ways: accountPanelActions shows them as they stand, while
// compactCardActivationHint uses the two help texts as keys for the language lookup. Rewording a
// help text therefore changes its key too.
constexpr std::string_view kLaunch = "启动";
constexpr std::string_view kLaunchHelp = "以此账号启动 ChatGPT";
constexpr std::string_view kSwitchHelp = "切换桌面账号并退出、重新打开 ChatGPT";

std::string lookedUp(std::string_view key, product::ProductLanguage language) {
    return product::ProductStrings::text(key, language).str();
}

bool contains(const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

// Starts from the tile's own texts and replaces those that can't be vouched for. A missing quota
// is tested before a stale one, so `refreshing` changes the wording only when there is no quota to
// show; a stale tile with a quota says it awaits an update even during a refresh.
CompactCardFigures compactCardFigures(const boundary::CodexAccountTilePresentation& tile, bool quotaObserved,
                                      bool refreshing) {
    constexpr std::string_view kDash = "\u2014";
    CompactCardFigures figures{tile.quota, tile.resetCount, tile.resetCountdown};
    if (!tile.quotaColor() || !quotaObserved) {
        figures.quota = refreshing ? "读取中" : "未获取";
    } else if (tile.isStale) {
        figures.quota = "待更新";
    }
    // The missing colour is not tested here, unlike above: an observed, fresh tile without a quota
    // colour loses its quota text but keeps its reset count and countdown.
    if (!quotaObserved || tile.isStale) {
        figures.resetCount = kDash;
        figures.resetCountdown = kDash;
    }
    return figures;
}

// An app launch and a recovery review count as busy even while the phase is idle, so testing the
// phase alone is not enough.
bool accountControllerBusy(const ZudoRerazSurfaceState& state) noexcept {
    return state.phase != Phase::idle || state.appLaunchInProgress || state.reviewingAccountRecovery;
}

// Builds the card's actions in display order. The account whose removal is pending gets just the
// confirm and cancel pair; any other gets four standing actions plus up to two recovery ones. The
// ids carry the account id, except in the removal pair, and enabledAction finds an action by them.
std::vector<CodexAccountPanelAction> accountPanelActions(const std::string& accountID,
                                                         const ZudoRerazSurfaceState& state,
                                                         const AccountPanelFacts& facts) {
    const bool busy = accountControllerBusy(state);
    const bool locked = facts.updateInstallationLocked;
    if (facts.accountToRemove == accountID) {
        // Confirming asks for the pending removal's block reason, while the "移除" action below asks
        // for the general one. Cancel stays enabled when busy or locked, so a pending removal can
        // be dropped at any time.
        return {
            {Kind::confirmRemoval, "tessory.account.remove.confirm", "确认移除",
             busy || locked || facts.pendingRemovalBlockReason.has_value(), true, std::nullopt},
            {Kind::cancelRemoval, "tessory.account.remove.cancel", "取消", false, false, std::nullopt},
        };
    }

    const bool launches = state.desktopHostIsRunning == false;
    std::optional<std::string> busyReason;
    // The first reason that applies wins: the update lock, then the open file picker, then the
    // controller's own hint. That hint is asked for in Simplified Chinese to match the
    // untranslated labels of this list.
    if (locked) {
        busyReason = "正在安装更新…";
    } else if (facts.externalConfigurationPickerInFlight) {
        busyReason = "请先完成或取消配置文件选择。";
    } else {
        busyReason = state.cardSwitchBusyHint(product::ProductLanguage::simplifiedChinese);
    }
    const bool inRebindRecovery = state.rebindRecoverySeatIDs.contains(accountID);

    std::vector<CodexAccountPanelAction> actions;
    // Switching is held by `busyReason`, not by `busy`. An account in rebind recovery is held as
    // well, but adds no reason: with nothing else in the way the help keeps its launch or switch
    // text.
    actions.push_back({Kind::switchAccount, "tessory.account.switch." + accountID,
                       launches ? std::string(kLaunch) : "切换", busyReason.has_value() || inRebindRecovery, false,
                       busyReason ? busyReason : std::string(launches ? kLaunchHelp : kSwitchHelp)});
    // Only the update lock holds this action; a busy controller does not.
    actions.push_back(
        {Kind::refreshStatus, "tessory.account.refresh-status-" + accountID, "更新状态", locked, false, std::nullopt});
    actions.push_back({Kind::updateLogin, "tessory.account.update-login-" + accountID, "更新登录信息", busy || locked,
                       false, std::nullopt});
    // The account's own pending removal has returned above, so a value in `accountToRemove` here
    // belongs to another account. Testing it keeps removals to one at a time.
    actions.push_back({Kind::remove, "tessory.account.remove." + accountID, "移除",
                       busy || locked || facts.accountToRemove.has_value() || facts.removalBlockReason.has_value(),
                       true, std::nullopt});
    // The two recovery actions depend on separate sets, so an account in both gets both and its
    // list grows from four entries to six.
    if (inRebindRecovery) {
        actions.push_back({Kind::reconcileRebind, "tessory.account.rebind-reconcile-" + accountID, "核对保存",
                           busy || locked, false, std::nullopt});
    }
    if (state.authorizationUpdateContinuationSeats.contains(accountID)) {
        actions.push_back({Kind::continueUpdate, "tessory.account.continue-update-" + accountID,
                           "继续完成登录信息更新", busy || locked, false, std::nullopt});
    }
    return actions;
}

// An unknown id and a disabled action give the same empty result. Looking the id up in a freshly
// built list thus drops a click on an action that has since vanished or been disabled. The result
// is a copy and may outlive the list.
std::optional<CodexAccountPanelAction> enabledAction(const std::vector<CodexAccountPanelAction>& list,
                                                     const std::string& id) {
    const auto found = std::find_if(list.begin(), list.end(), [&](const auto& action) { return action.id == id; });
    if (found == list.end() || found->isDisabled) return std::nullopt;
    return *found;
}

bool accountPageNavigationAvailable(const AccountPanelFacts& facts) noexcept {
    // The workspace's one paging rule, over the panel's account facts.
    WorkspaceModuleSettings::Facts paging;
    paging.updateInstallationLocked = facts.updateInstallationLocked;
    paging.departureBlocked = facts.departureBlocked;
    // The two sides state this fact in opposite senses, hence the negation; without it paging
    // would be blocked exactly when no quit confirmation is up.
    paging.quitConfirmationActive = !facts.quitConfirmationInactive;
    paging.accountAddPresented = facts.addPresented;
    // The import flag is fed from the wider interaction fact, so whatever counts as an account
    // interaction blocks paging in the way the import form does.
    paging.accountImportPresented = facts.accountInteractionPresented;
    paging.accountRemovalPending = facts.accountToRemove.has_value();
    return WorkspaceModuleSettings::accountPageNavigationAvailable(paging, facts.arrangementUnlocked);
}

// Narrows the paging rule to the home page with no recovery review and no text entry on the
// surface. The add choice is tested again here, so it blocks navigation whatever the shared rule
// makes of it.
bool workspaceAccountNavigationAvailable(const AccountPanelFacts& facts) noexcept {
    return facts.onHome && !facts.recoveryReviewPresented && accountPageNavigationAvailable(facts) &&
           !facts.surfaceTextEntry && !facts.addPresented;
}

// Fewer conditions than navigation: an open dialog or text entry stops paging but does not lock
// the content.
bool workspaceAccountContentLocked(const AccountPanelFacts& facts) noexcept {
    return facts.updateInstallationLocked || facts.departureBlocked;
}

AccountStatusRefresh accountStatusRefresh(AccountStatusRefreshPlace place, const AccountStatusRefreshFacts& facts) noexcept {
    AccountStatusRefresh refresh;
    const bool workspace = place == AccountStatusRefreshPlace::workspaceHeader;
    // The controller refuses a refresh while an update installs, so both
    // buttons wait for it; the home's also waits for the arrangement.
    const bool held = workspace ? facts.arrangementUnlocked || facts.updateInstallationLocked
                                : facts.updateInstallationLocked;
    refresh.enabled = !facts.controllerBusy && facts.hasSavedAccounts && !held;
    // Follows `enabled`, not `callsController`: in an isolated runtime a press in the workspace
    // header still clears the switch target although the controller is not called.
    refresh.clearsSwitchTarget = workspace && refresh.enabled;
    refresh.callsController = refresh.enabled && !facts.isolatedRuntime;
    // Both say why they wait for the installation.
    if (facts.updateInstallationLocked) refresh.help = "请等待更新安装完成。";
    return refresh;
}

bool savedAccountRemovalDisabled(const AccountPanelFacts& facts) noexcept {
    return facts.accountToRemove.has_value() || facts.removalBlockReason.has_value();
}

// The flags may be set together; AccountInteractionChoice picks the one that shows. An empty
// string means no interaction.
std::string accountInteractionKind(bool removalPending, bool importPresented, bool addPresented) {
    switch (AccountInteractionChoice::choice({removalPending, importPresented, addPresented})) {
    case AccountInteraction::removalConfirmation: return "removal";
    case AccountInteraction::jsonImport: return "import";
    case AccountInteraction::addChoice: return "add";
    case AccountInteraction::none: break;
    }
    return {};
}

// The facts matter only on the home page. From any other page the saved sign-ins page is the
// answer, even with an interaction open.
AccountManagementDestination accountManagementDestination(std::string_view page,
                                                          const AccountPanelFacts& facts) noexcept {
    if (page != "home") return AccountManagementDestination::savedSignInsPage;
    if (facts.accountInteractionPresented || !facts.accountsCardTransitionPermitted)
        return AccountManagementDestination::nothing;
    return AccountManagementDestination::workspaceManagement;
}

// The common gate for acting on a card: one failed condition refuses it. The id must still be
// among the saved accounts, so a card that outlives its account cannot act.
bool workspaceStableAccountActionAllowed(const std::string& seatID, const AccountPanelFacts& facts) {
    return facts.pageEligible && facts.activity.acceptsInteraction && !facts.arrangementUnlocked &&
           !facts.departureBlocked && !facts.updateInstallationLocked && !facts.accountInteractionPresented &&
           !facts.textEntryActive && !facts.addPresented && facts.quitConfirmationInactive &&
           !facts.loginItemOffersFirstChoice && !facts.isolatedRuntime && contains(facts.savedAccountIDs, seatID);
}

bool compactCardCanActivate(const std::string& seatID, const ZudoRerazSurfaceState& state,
                            const AccountPanelFacts& facts, product::ProductLanguage language) {
    if (!workspaceStableAccountActionAllowed(seatID, facts)) return false;
    if (facts.externalConfigurationPickerInFlight) return false;
    // The account already in use has nothing to switch to, unless a manual switch target is set;
    // then its card can be activated again.
    if (state.currentDisplayMatchedSeatID() == seatID && !state.manualSwitchTargetSeatID) return false;
    // The hint doubles as the test: any text at all means that a switch has to wait.
    if (state.cardSwitchBusyHint(language)) return false;
    return !state.rebindRecoverySeatIDs.contains(seatID);
}

// The current account is named before any busy reason, even while a manual switch target makes its
// card active. The hint doesn't tell whether a click will work; compactCardCanActivate decides
// that.
std::string compactCardActivationHint(const std::string& seatID, const ZudoRerazSurfaceState& state,
                                      product::ProductLanguage language) {
    if (state.currentDisplayMatchedSeatID() == seatID) return lookedUp("当前账号", language);
    if (auto busy = state.cardSwitchBusyHint(language)) return *busy;
    return lookedUp(state.desktopHostIsRunning == false ? kLaunchHelp : kSwitchHelp, language);
}

// Spells out the tests of accountControllerBusy instead of calling it, so a condition added there
// does not reach this rule by itself. The panel's conditions come on top: no open interaction and
// an accounts card that may change.
bool workspaceCanOpenAccountAdd(const ZudoRerazSurfaceState& state, const AccountPanelFacts& facts) noexcept {
    return state.loaded && !facts.isolatedRuntime && state.phase == Phase::idle && !state.appLaunchInProgress &&
           !state.reviewingAccountRecovery && !state.desktopRecoveryAvailable && !facts.accountInteractionPresented &&
           facts.accountsCardTransitionPermitted;
}

// Reads the controller state alone; open dialogs and the isolated runtime do not disable the tile
// here.
bool accountAddTileDisabled(const ZudoRerazSurfaceState& state) noexcept {
    return !(state.loaded && !accountControllerBusy(state) && !state.desktopRecoveryAvailable);
}

std::string accountAddTileHint(bool disabled, const std::optional<std::string>& disabledHint) {
    if (!disabled) return "选择 JSON 或官方登录添加账号";
    return disabledHint ? *disabledHint : std::string("正在刷新");
}

double accountAddTileOutlineOpacity(bool disabled, bool hovering) noexcept {
    if (disabled) return 0.3;
    return hovering ? 0.95 : 0.55;
}

AccountOverviewHeaderScroll accountOverviewHeaderScroll(double rowWidth, double textsWidth,
                                                        double buttonsWidth) noexcept {
    // A negative, NaN or infinite measure counts as zero, so a bad measure cannot spread into the
    // content width.
    const auto length = [](double value) { return std::isfinite(value) && value > 0 ? value : 0.0; };
    // The least gap between the texts and the buttons.
    constexpr double kLeastGap = 8;
    const double row = length(rowWidth);
    // In whole points: a scroll stops on whole points, and a fraction past
    // the last would leave the buttons' edge out of view at the row's end.
    const double natural = std::ceil(length(textsWidth) + kLeastGap + length(buttonsWidth));
    // Half a point over is a rounding of the measures, not a row to scroll.
    const bool overflows = natural > row + 0.5;
    // With texts of 150.2 and buttons of 60 the natural width is 218.2, rounded up to 219. A row
    // of 200 overflows and its content is 219 wide; a row of 218.6 is within the half point, so it
    // does not scroll and keeps 218.6.
    return {.contentWidth = overflows ? natural : row, .overflows = overflows};
}

// Without accounts the list's own placeholder comes first, then a text that depends on whether
// adding is possible. When accounts exist but this page has none, there is no hint.
std::optional<std::string> workspaceAccountEmptyHint(bool snapshotHasAccounts, bool pageHasAccounts,
                                                     const std::optional<std::string>& listPlaceholder,
                                                     bool canOpenAdd) {
    if (snapshotHasAccounts) {
        if (pageHasAccounts) return std::string("右键管理");
        return std::nullopt;
    }
    if (listPlaceholder) return listPlaceholder;
    return std::string(canOpenAdd ? "从上方＋添加账号" : "添加暂不可用");
}

// The grid's full size is 224 by 176 with 8 points of height set aside, so 224 by 184 gives 1 and
// 112 by 184 gives 0.5. The cap at 1 keeps a larger room from enlarging it, and a negative width
// gives 0.
double workspaceAccountGridScale(double width, double height) noexcept {
    const double widthScale = width / 224;
    const double heightScale = std::max(height - 8, 0.0) / 176;
    const double scale = std::min({widthScale, heightScale, 1.0});
    return scale < 0 || std::isnan(scale) ? 0 : scale;
}

// Finds the width the scaled grid takes, so that the header can line up with it. A room of 300 by
// 140 has a height scale of 132 / 176 = 0.75 and gives 168; reserving the CLI row takes 26 off the
// height first and gives about 135.
double workspaceAccountChromeWidth(double width, double height, bool reservesCLI) noexcept {
    const double h = reservesCLI ? height - 26 : height;
    const double widthScale = width / 224;
    const double heightScale = h >= 0 && h - 8 >= 0 ? (h - 8) / 176 : 0;
    if (widthScale >= 1 && heightScale >= 1) return std::min(224.0, width);
    const double s = std::min(widthScale, heightScale);
    // The floor of 120 stops a low room from squeezing the header with the grid: a height scale of
    // 0.3 would give 67 and becomes 120. The last step still caps it at the room's width, so a
    // room 100 wide gives 100.
    const double base = s >= 0 ? std::max(s * 224, 120.0) : 120;
    return std::min(base, width);
}

// An unknown size or an expanded accounts card gets the default form. Otherwise the chrome width
// decides, not the room's own: with ample width and no CLI row, a height of 166 gives about 201
// and the wide form, 165 gives just under 200 and the narrow one. The narrow form gives the
// refresh button no width and sets `overflowReadAccess` in its place.
WorkspaceAccountHeaderForm workspaceAccountHeaderForm(std::optional<std::pair<double, double>> size, bool reservesCLI,
                                                      bool accountsExpanded) noexcept {
    if (!size || accountsExpanded) return {};
    const double width = workspaceAccountChromeWidth(size->first, size->second, reservesCLI);
    const bool narrow = width < 200;
    return {.narrow = narrow,
            .overflowReadAccess = narrow,
            .alignsToGrid = true,
            .spacing = narrow ? 1.0 : 8.0,
            .logoGap = narrow ? 1.0 : 8.0,
            .width = width,
            .logoWidth = narrow ? 12.0 : 16.0,
            .addWidth = narrow ? 14.0 : 18.0,
            .arrowWidth = narrow ? 15.0 : 20.0,
            .refreshWidth = narrow ? 0.0 : 18.0,
            .refreshHeight = 18,
            .moreWidth = narrow ? 16.0 : 20.0,
            .indicatorMinimumScale = narrow ? 0.8 : 1.0};
}

bool accountAuthorizationInProgress(const ZudoRerazSurfaceState& state) noexcept {
    return state.phase == Phase::authorizing || state.phase == Phase::importing;
}

// The grid counts as visible only when every condition holds. `dropsWakeRead` is the opposite of
// `visible` in each result, and the compact clock is refreshed only for a visible grid; a new case
// should keep the three in step. An open add choice gives the same answer as a grid that is not
// shown.
AccountGridReport accountGridReport(const AccountGridConditions& c) noexcept {
    const bool counted = WorkspaceAccountRefreshActivity::visible(c.reportedVisible, c.workspaceFullyExpanded) && c.onHome && c.controlCenter && c.notchVisible && c.surfaceVisible &&
        c.accountsModuleEnabled && c.poolEnabled && !c.isolatedRuntime && c.navigationAvailable && !c.textEntryOpen;
    if (!counted) return {.visible = false, .dropsWakeRead = true, .refreshesCompactClock = false};
    if (c.addChoiceOpen) return {.visible = false, .dropsWakeRead = true, .refreshesCompactClock = false};
    return {.visible = true, .dropsWakeRead = false, .refreshesCompactClock = true};
}

int workspaceAccountPageIndicatorPixelSize(double room, double minimumScale,
                                           const std::function<double(int)>& widthAt) {
    const int largest = kWorkspaceAccountPageIndicatorPixelSize;
    // The small subtraction keeps a product that lands a hair above a whole number, through
    // floating-point rounding, from being rounded up a full pixel. The clamp keeps the result
    // between 1 and the largest size for any finite scale near or outside 0 to 1.
    const int smallest = std::clamp(static_cast<int>(std::ceil(largest * minimumScale - 1e-9)), 1, largest);
    for (int size = largest; size > smallest; --size)
        if (widthAt(size) <= room) return size;
    // The smallest size is returned without being measured, so the text may still be wider than
    // the room.
    return smallest;
}

// The collapsed module shows the grid whatever route is stored; the route matters only once the
// module is expanded.
bool workspaceAccountGridVisible(bool recoveryReviewPresented, bool accountInteractionPresented,
                                 bool accountsModuleExpanded, const std::string& inlineRoute) noexcept {
    if (recoveryReviewPresented || accountInteractionPresented) return false;
    if (!accountsModuleExpanded) return true;
    return inlineRoute == "summary";
}

std::string unreadableLoginFileText(CodexLoginFileProblem problem, bool english) {
    const auto why = [&]() -> std::pair<const char*, const char*> {
        switch (problem) {
        case CodexLoginFileProblem::damaged: return {"damaged", "已损坏"};
        case CodexLoginFileProblem::tooLarge: return {"too large", "过大"};
        case CodexLoginFileProblem::notAFile: return {"not a regular file", "不是普通文件"};
        case CodexLoginFileProblem::noPermission: return {"no permission to read it", "没有读取权限"};
        case CodexLoginFileProblem::otherOwner: return {"owned by another user", "属于其他用户"};
        case CodexLoginFileProblem::readError: break;
        }
        // Reached for `readError` and for any value outside the enumeration, so the text always
        // has a reason.
        return {"read error", "读取出错"};
    }();
    return english ? std::string("~/.codex/auth.json cannot be read (") + why.first + ")"
                   : std::string("无法读取 ~/.codex/auth.json（") + why.second + "）";
}

// The first match wins, and a matched account outranks everything else. The two hosts then differ:
// the command line explains an unreadable login file and ignores whether the desktop app runs,
// while the desktop branch reports a closed app and ignores the file problem.
std::string guiDisplayRecognitionText(const ZudoRerazSurfaceState& state, bool english, bool commandLineHost,
                                      std::optional<CodexLoginFileProblem> loginFileProblem) {
    if (commandLineHost) {
        if (state.currentDisplayMatchedSeatID()) {
            return english ? "Codex command line account verified" : "Codex 命令行账号已确认";
        }
        if (state.verifiedUnboundDesktop()) return english ? "Current account is not bound" : "当前账号未绑定";
        if (loginFileProblem) return unreadableLoginFileText(*loginFileProblem, english);
        return english ? "Codex command line account unconfirmed" : "Codex 命令行账号待确认";
    }
    if (state.currentDisplayMatchedSeatID()) return english ? "Desktop account verified" : "桌面账号已确认";
    if (state.verifiedUnboundDesktop()) return english ? "Current account is not bound" : "当前账号未绑定";
    if (state.desktopHostIsRunning == false) return english ? "ChatGPT is closed" : "ChatGPT 未打开";
    return english ? "Desktop account unconfirmed" : "桌面账号待确认";
}

// While the state comes from the official CLI, a recorded missing permission is not asked for.
bool guiDisplayAsksPermission(const ZudoRerazSurfaceState& state) noexcept {
    return !state.usesOfficialCLIObservation &&
        state.guiDisplayUnavailable == ChatGPTDisplayUnavailable::permissionRequired;
}

WorkspaceAccountPager workspaceAccountPager(int accountCount, int pageIndex, bool gridVisible, bool poolEnabled,
                                            bool authorizationInProgress, bool navigationAvailable,
                                            int slotsPerPage) {
    WorkspaceAccountPager pager;
    const int perPage = std::max(slotsPerPage, 1);
    // Subtracting one first keeps a full last page from adding an empty one: at 4 per page, 8
    // accounts end on page index 1 and 9 on index 2. No accounts still make one page, shown as
    // "1/1", and a slot count below 1 is taken as 1.
    const int last = accountCount > 0 ? (accountCount - 1) / perPage : 0;
    pager.pageCount = last + 1;
    // A stored index can outlast its page when accounts go or the slots grow: index 5 with three
    // pages is shown as index 2, "3/3", with next disabled.
    pager.shownPage = std::clamp(pageIndex, 0, last);
    pager.visible = gridVisible && poolEnabled && accountCount > perPage && !authorizationInProgress;
    pager.previousDisabled = pager.shownPage == 0 || !navigationAvailable;
    pager.nextDisabled = pager.shownPage == last || !navigationAvailable;
    pager.indicator = std::to_string(pager.shownPage + 1) + "/" + std::to_string(pager.pageCount);
    return pager;
}

// A sign-in or import in progress takes the line first, then a discovered local login; both return
// early and leave `help` unset. Otherwise the text comes from the switch target, the notice or the
// recognition text, in that order.
WorkspaceAccountStatus workspaceAccountStatus(const ZudoRerazSurfaceState& state,
                                              const std::vector<boundary::CodexAccountFacts>& savedAccounts,
                                              const std::optional<std::string>& switchTarget,
                                              const std::string& observationHint, product::ProductLanguage language,
                                              bool commandLineHost,
                                              std::optional<CodexLoginFileProblem> loginFileProblem) {
    WorkspaceAccountStatus status;
    if (accountAuthorizationInProgress(state)) {
        status.kind = WorkspaceAccountStatus::Kind::operation;
        if (state.phase == Phase::authorizing) {
            status.text = state.notice ? accountNoticeText(*state.notice, language) : lookedUp("请在浏览器完成登录", language);
        } else {
            status.text = lookedUp("正在添加账号", language);
        }
        status.cancelTitle = lookedUp(state.authorizationUpdateSeatID ? "取消更新" : "取消添加", language);
        return status;
    }
    if (state.hasDiscoveredLocalLogin) {
        status.kind = WorkspaceAccountStatus::Kind::discoveredLogin;
        status.text = lookedUp("添加当前账号？", language);
        return status;
    }

    std::optional<std::string> notice;
    // The controller's notice and busy hint are used only while the panel has a switch target.
    // Without one just the shared discovery notice can appear.
    if (switchTarget) {
        notice = state.notice ? state.notice : state.cardSwitchBusyHint(language);
    } else {
        notice = state.sharedDesktopDiscoveryNotice;
    }
    if (notice) notice = accountNoticeText(*notice, language);

    std::optional<std::string> targetLine;
    if (state.manualSwitchTargetSeatID) {
        const auto account = std::find_if(savedAccounts.begin(), savedAccounts.end(), [&](const auto& facts) {
            return facts.id == *state.manualSwitchTargetSeatID;
        });
        // A target that is no longer saved, or has no name, gives no line, and the text falls back
        // to the notice or the recognition text.
        if (account != savedAccounts.end() && account->name) {
            const auto& qualification = state.manualActivationQualification;
            std::string_view key = "所选账号：%@";
            // The qualification may belong to another account, so its wording applies only when
            // its seat is this one; otherwise the plain "selected account" line stays.
            if (qualification && qualification->seatID == account->id) {
                key = qualification->startsStopped ? "启动目标：%@" : "最新切换目标：%@";
            }
            auto line = lookedUp(key, language);
            // The name goes in after the lookup, so each language can place it where its sentence
            // needs it. Only the first placeholder is filled, and a text without one is left as it
            // is.
            if (const auto at = line.find("%@"); at != std::string::npos) line.replace(at, 2, *account->name);
            targetLine = line;
        }
    }

    const bool english = product::resolvedForSystem(language) == product::ProductLanguage::english;
    status.text = targetLine ? *targetLine : notice ? *notice : guiDisplayRecognitionText(state, english, commandLineHost, loginFileProblem);
    // The line has room for one text, so when both exist the help carries the target and the
    // notice together. The observation hint is used only when there is neither.
    if (targetLine && notice) {
        status.help = *targetLine + " · " + *notice;
    } else if (targetLine || notice) {
        status.help = targetLine ? *targetLine : *notice;
    } else {
        status.help = observationHint;
    }
    return status;
}

// The entry counts only on the overview page and while its card is still the expanded one, so
// collapsing it or expanding another cancels the scroll. The entry is not cleared here; that is
// left to the caller.
std::optional<std::string> accountOverviewScrollTarget(const std::optional<std::string>& entry,
                                                       std::string_view productPage,
                                                       const std::optional<std::string>& expandedID) {
    if (!entry || productPage != "accountOverview" || expandedID != entry) return std::nullopt;
    return entry;
}

// Puts the card's middle at the viewport's middle, within the scroll range. For a card 200 high in
// a viewport of 400 over content of 1000, a top of 600 gives 500, a top of 0 gives -100 and is
// held at 0, and a top of 800 gives 700 and is held at 600. Content shorter than the viewport, or
// a non-finite measure, gives 0.
double accountOverviewCentredScroll(double top, double height, double viewportHeight, double contentHeight) noexcept {
    const double furthest = std::max(contentHeight - viewportHeight, 0.0);
    const double centred = top + height / 2 - viewportHeight / 2;
    if (!std::isfinite(centred)) return 0;
    return std::clamp(centred, 0.0, std::isfinite(furthest) ? furthest : 0.0);
}

} // namespace tessory::app
