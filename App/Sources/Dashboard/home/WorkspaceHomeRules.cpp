/*
 * Computes the home's texts, states, sizes and animation timings from values passed in, holding no
 * state between calls. The size functions treat non-finite input as zero or as absent, so a bad
 * measurement cannot spread into the layout. The four-argument picker height starts from the
 * two-argument one and then moves the top edge off card titles, while the motion duration is read
 * from the same glide rule that times single cards.
 */
#include "Dashboard/home/WorkspaceHomeRules.hpp"

#include "TessoryFoundation/workspace/WorkspaceLauncherDock.hpp"

#include <algorithm>
#include <cmath>

namespace tessory::app {

using foundation::WorkspaceModule;

// The music module plays from any MPRIS player and the notes are this
// application's own folder, so their switches say "音乐" and "备忘录" rather
// than naming Apple's Music and Notes, which do not run here.
std::string_view workspaceModuleLabel(WorkspaceModule module) noexcept {
    switch (module) {
    case WorkspaceModule::user: return "我的 Tessory";
    case WorkspaceModule::accounts: return "ChatGPT 账号";
    case WorkspaceModule::music: return "音乐";
    case WorkspaceModule::weather: return "天气";
    case WorkspaceModule::notes: return "备忘录";
    case WorkspaceModule::apps: return "常用 App";
    case WorkspaceModule::files: return "文件";
    case WorkspaceModule::clipboard: return "剪贴板";
    case WorkspaceModule::plugins: return "ChatGPT 插件";
    }
    // Reached only by a value outside the enumerators, which gets an empty label. The views
    // returned above point at string literals, so they never dangle.
    return {};
}

std::string_view workspaceAccountPoolStatus(WorkspaceAccountPoolState state) noexcept {
    switch (state) {
    case WorkspaceAccountPoolState::notInstalled: return "未安装";
    case WorkspaceAccountPoolState::installedDisabled: return "已安装 · 已停用";
    case WorkspaceAccountPoolState::enabled: return "已启用";
    }
    return {};
}

std::optional<std::string> workspaceMinimizedStatus(WorkspaceModule module, const WorkspaceMinimizedStatusFacts& facts) {
    switch (module) {
    // A signed-in user with an empty name yields an empty string, not an absent status.
    case WorkspaceModule::user: return facts.userAuthenticated ? facts.userName : facts.userStatus;
    case WorkspaceModule::files: return std::to_string(facts.trayItemCount);
    case WorkspaceModule::clipboard:
        // Unknown and zero differ: no count gives no status, a count of zero gives "0".
        if (!facts.clipboardSavedItemCount) return std::nullopt;
        return std::to_string(*facts.clipboardSavedItemCount);
    default: return std::nullopt;
    }
}

WorkspaceAccountCardBody workspaceAccountCardBody(WorkspaceAccountPoolState pool, bool accountInteractionPresented) {
    // A dialog opened before the pool went off still needs its answer.
    if (accountInteractionPresented) return WorkspaceAccountCardBody::dialog;
    return pool == WorkspaceAccountPoolState::enabled ? WorkspaceAccountCardBody::accounts
                                                      : WorkspaceAccountCardBody::poolNotice;
}

WorkspaceAccountInlineTab workspaceAccountInlineTab(std::string_view route) noexcept {
    // The match is exact and case-sensitive, so "Settings" shows management.
    if (route == "summary") return WorkspaceAccountInlineTab::summary;
    if (route == "settings") return WorkspaceAccountInlineTab::settings;
    return WorkspaceAccountInlineTab::management;
}

WorkspaceAccountManagementBody workspaceAccountManagementBody(WorkspaceAccountPoolState pool) noexcept {
    return pool == WorkspaceAccountPoolState::enabled ? WorkspaceAccountManagementBody::accounts
                                                      : WorkspaceAccountManagementBody::enablePluginFirst;
}

bool workspaceAccountRemovalDisabled(const WorkspaceAccountRemovalFacts& facts) noexcept {
    // One true condition is enough; default facts, with the controller idle, allow removal.
    return !facts.controllerIdle || facts.appLaunchInProgress || facts.reviewingAccountRecovery ||
           facts.removalPending || facts.controllerBlocksRemoval;
}

bool workspaceAccountTabsDisabled(bool navigationBusy, bool updateInstallationLocked) noexcept {
    return navigationBusy || updateInstallationLocked;
}

double workspaceDockPickerWidth(double layoutContentWidth) noexcept {
    // Infinity gives 0 here rather than the 420 cap. Finite widths: 300 gives 284, 500 gives 420,
    // and 10 gives 0.
    if (!std::isfinite(layoutContentWidth)) return 0;
    return std::min(std::max(layoutContentWidth - 16, 0.0), 420.0);
}

double workspaceDockPickerHeight(double room, double contentHeight) noexcept {
    const auto finite = [](double value) { return std::isfinite(value) ? std::max(value, 0.0) : 0.0; };
    const double most = std::min(finite(room), 350.0);
    // A content height that is zero, negative or non-finite counts as unmeasured and takes all the
    // allowed height: with room 500, content 200 gives 200 but content 0 gives 350.
    return contentHeight > 0 && std::isfinite(contentHeight) ? std::min(contentHeight, most) : most;
}

double workspaceDockPickerHeight(double room, double contentHeight, double pickerBottom,
                                 const std::vector<double>& cardTops) noexcept {
    double height = workspaceDockPickerHeight(room, contentHeight);
    if (!std::isfinite(pickerBottom)) return height;
    // The same ceiling as in the two-argument form, needed again because moving the top edge up
    // may make the picker taller than its content, though not taller than this.
    const double most = std::min(std::isfinite(room) ? std::max(room, 0.0) : 0.0, 350.0);
    // Each move clears one row of titles; a move may land in another row's
    // band (cards of one band with different tops), so look again, a few
    // times at most: each pass only moves the top out of the band it was in.
    for (std::size_t pass = 0; pass <= cardTops.size(); ++pass) {
        const double top = pickerBottom - height;
        bool moved = false;
        for (const double cardTop : cardTops) {
            // A NaN top would fail both comparisons below and so pass for a crossing.
            if (!std::isfinite(cardTop)) continue;
            // The half-point margins let an edge resting on the band's border count as clear, so
            // rounding does not set off another move.
            if (top <= cardTop + 0.5 || top >= cardTop + kWorkspaceCardTitleBand - 0.5) continue;
            // With pickerBottom 400, height 290 and a card top at 100, the edge at 110 is inside
            // the band. Room 350 holds the 304 needed to reach 96; room 300 does not, so the
            // height drops to 270 and the edge stands at 130. The 0.001 absorbs rounding, and the
            // floor of 0 covers a band that ends below pickerBottom.
            const double over = pickerBottom - (cardTop - 4);
            height = over <= most + 0.001 ? over : std::max(pickerBottom - (cardTop + kWorkspaceCardTitleBand), 0.0);
            moved = true;
            // The height has changed, so top is stale; the cards are scanned afresh from the
            // first.
            break;
        }
        if (!moved) break;
    }
    return height;
}

// Negating the comparison makes a NaN dock height count as no dock.
bool workspaceShowsEmptyState(bool boardEmpty, double dockHeight) noexcept { return boardEmpty && !(dockHeight > 0); }

double workspaceHomeHeight(double offered, double dockHeight, double allowance, double screenHeight) noexcept {
    const auto positive = [](double value) { return std::isfinite(value) && value > 0 ? value : 0.0; };
    double panel = foundation::WorkspaceLauncherDock::homeBodyHeight + positive(allowance) + positive(dockHeight);
    // An unknown screen sets no cap. With a body of 427, allowance 20 and dock 60 the panel is
    // 507; a screen of 480 cuts it to 480, and a smaller offer still wins below.
    if (positive(screenHeight) > 0) panel = std::min(panel, screenHeight);
    return std::min(positive(offered), panel);
}

int workspaceCardMotionMilliseconds(bool orderChanged, bool expansionChanged, bool reduceMotion) noexcept {
    // Drag facts are passed as false, so this duration covers only order and expansion changes.
    return workspaceCardGlide({.orderChanged = orderChanged,
                               .expansionChanged = expansionChanged,
                               .dragSourceChanged = false,
                               .dragged = false,
                               .reduceMotion = reduceMotion})
        .milliseconds;
}

bool workspaceCardDrawsOwnSurface(foundation::WorkspaceModule module, bool shelfPlanned, bool dragActive) noexcept {
    const bool onShelf = module == foundation::WorkspaceModule::apps || module == foundation::WorkspaceModule::plugins;
    // Apps and plugins give up their own surface only while the shelf is planned and nothing is
    // dragged; a drag on any card gives it back to both.
    return !(onShelf && shelfPlanned && !dragActive);
}

WorkspaceCardGlide workspaceCardGlide(const WorkspaceCardGlideFacts& facts) noexcept {
    // Checked first, so the dragged card stays unanimated even when its drag reorders the modules.
    if (facts.reduceMotion || facts.dragged) return {};
    // Precedence settles simultaneous changes: expansion with order takes 200, and a drop that
    // also changes the order eases in and out rather than only out.
    if (facts.expansionChanged) return {.milliseconds = 200, .easesOut = false};
    if (facts.orderChanged) return {.milliseconds = 180, .easesOut = false};
    if (facts.dragSourceChanged) return {.milliseconds = 180, .easesOut = true};
    return {};
}

} // namespace tessory::app
