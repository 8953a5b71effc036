#include "Dashboard/user/WorkspaceUserCard.hpp"

#include <algorithm>

namespace tessory::app {

WorkspaceUserSummary workspaceUserSummary(const WorkspaceUserCardFacts& facts) noexcept {
    WorkspaceUserSummary summary;
    summary.avatarSide =
        std::max(0.0, std::min({56.0, facts.width * 0.28, facts.height - 8, facts.width - 108}));
    summary.showsAvatar = summary.avatarSide >= 32;
    summary.interactive = !facts.arrangementUnlocked && !facts.profilePresented && !facts.naturalModal &&
                          !facts.quitConfirming && !facts.updateInstalling && !facts.accountInteraction &&
                          !facts.accountRecoveryReview;
    const bool cleanup = facts.hasAccountController && facts.loginCleanupPending;
    if (cleanup) {
        summary.statusOverride = facts.english ? "Sign-in cleanup pending" : "上次登录待清理";
        summary.buttonLabel = facts.english ? "Finish cancellation" : "完成取消";
        summary.buttonTranslated = false;
    } else if (facts.isGuest && facts.hasAccountController) {
        summary.buttonLabel = "邮件登录";
    } else {
        summary.buttonLabel = "个人资料";
    }
    summary.buttonEnabled = facts.canOpenProfile && !facts.profilePresented;
    // A card that may not draw (its profile not loaded yet, or another
    // user's) leaves the plain summary rather than an empty card.
    summary.showsBusinessCard = facts.isAuthenticated && facts.hasAccountController && facts.businessCardDraws;
    return summary;
}

WorkspaceUserProfileDetail workspaceUserProfileDetail(const WorkspaceUserCardFacts& facts) {
    WorkspaceUserProfileDetail detail;
    detail.title = facts.hasAccountController && !facts.signedIn ? "邮件登录" : "个人资料";
    detail.backEnabled = facts.profilePresented;
    detail.shown = facts.profilePresented || facts.expanded;
    // The form's profile page has no back of its own: this one leaves it,
    // while the page edits too (leaving drops the edit's draft, as the page's
    // own departure does).
    detail.backShown = facts.profilePresented || !facts.expanded;
    if (facts.hasAccountController) {
        detail.showsAccountForm = true;
        detail.compactLogin = !facts.signedIn;
        return detail;
    }
    detail.showsIdentityRows = facts.isAuthenticated;
    if (facts.isAuthenticated) {
        detail.publicIDTranslated = !facts.personalID.has_value();
        detail.publicID = facts.personalID ? *facts.personalID : "未分配";
    }
    detail.showsServicePaused = true;
    return detail;
}

} // namespace tessory::app
