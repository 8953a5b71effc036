/*
 * Builds the friends page as plain values from an account state and the view's inputs, and maps
 * actions to names and back. content() makes four sections with their rows and buttons, then adds
 * feedback and the removal question. The buttons carry actions rather than callbacks, so
 * FriendsPageModel has to find the record again from a section and a row index. Nothing is kept
 * between calls.
 */
#include "UserAccountViews/model/FriendsPageContent.hpp"

#include "UserAccounts/page/UserAccountPage.hpp"

#include <array>
#include <utility>

namespace tessory::app {

using namespace useraccounts;

namespace {

using Action = FriendsPageAction;
using Kind = FriendsPageSection::Kind;

// Serves both directions, so an action and its name must each appear once. FriendsPageModel hands
// a name's data() to Qt as a C string, which needs the terminating null these literals have.
constexpr std::array<std::pair<Action, std::string_view>, 9> kActionNames{{
    {Action::none, "none"},
    {Action::send, "send"},
    {Action::refresh, "refresh"},
    {Action::remove, "remove"},
    {Action::block, "block"},
    {Action::accept, "accept"},
    {Action::decline, "decline"},
    {Action::cancelRequest, "cancelRequest"},
    {Action::unblock, "unblock"},
}};

// The row's spacer and the gap before its buttons.
constexpr double kRowMinimumGap = 8;

struct FriendsTexts {
    bool english;
    std::string operator()(std::string_view chinese, std::string_view englishText) const {
        return std::string(english ? englishText : chinese);
    }
};

FriendsPageRow peerRow(std::string key, const PublicUser& peer, std::vector<FriendsPageButton> buttons) {
    return {std::move(key), peer.displayName, peer.publicID, std::move(buttons)};
}

// Leaves the rows for the caller to add. Busy disables the section but keeps its rows and its
// empty text as they are.
FriendsPageSection section(Kind kind, std::string title, bool empty, bool busy, const FriendsTexts& t) {
    FriendsPageSection result;
    result.kind = kind;
    result.title = std::move(title);
    if (empty) result.emptyText = t("暂无内容", "Nothing here yet");
    result.enabled = !busy;
    return result;
}

} // namespace

std::string_view toString(FriendsPageAction action) noexcept {
    for (const auto& [candidate, name] : kActionNames) {
        if (candidate == action) return name;
    }
    return "none";
}

// A name that is not in the table gives none, which FriendsPageModel::act() ignores.
FriendsPageAction friendsPageAction(std::string_view name) noexcept {
    for (const auto& [candidate, text] : kActionNames) {
        if (text == name) return candidate;
    }
    return Action::none;
}

// The signed-in phase is not enough: a profile and an authenticated identity are needed as well.
bool FriendsPage::shown(const UserAccountState& state) {
    return state.phase == AccountPhase::signedIn && state.profile() &&
        AccountPage::authenticatedIdentity(state).has_value();
}

FriendsPageContent FriendsPage::content(const UserAccountState& state, const FriendsPageInputs& inputs) {
    const FriendsTexts t{inputs.english};
    const SocialSnapshot& social = state.social;
    const bool busy = state.socialBusy;
    FriendsPageContent page;
    page.idPlaceholder = t("对方个人 ID", "Their personal ID");
    page.sendLabel = t("添加好友", "Add friend");
    // Any character enables it, spaces too: the controller says what it cannot use.
    page.sendEnabled = !busy && !inputs.targetID.empty();
    page.refreshLabel = t("刷新", "Refresh");

    const FriendsPageButton remove{t("删除", "Remove"), Action::remove, true};
    const FriendsPageButton block{t("屏蔽", "Block"), Action::block};

    auto friends = section(Kind::friends, t("好友", "Friends"), social.friends.empty(), busy, t);
    for (const Friend& item : social.friends) friends.rows.push_back(peerRow(item.id, item.peer, {remove, block}));
    auto incoming = section(Kind::incoming, t("收到的申请", "Incoming requests"), social.incoming.empty(), busy, t);
    for (const FriendRequest& item : social.incoming) {
        incoming.rows.push_back(
            peerRow(item.id, item.peer,
                    {{t("接受", "Accept"), Action::accept}, {t("拒绝", "Decline"), Action::decline}, block}));
    }
    auto outgoing = section(Kind::outgoing, t("发出的申请", "Outgoing requests"), social.outgoing.empty(), busy, t);
    for (const FriendRequest& item : social.outgoing) {
        outgoing.rows.push_back(
            peerRow(item.id, item.peer, {{t("取消申请", "Cancel request"), Action::cancelRequest}}));
    }
    auto blocked = section(Kind::blocked, t("已屏蔽", "Blocked"), social.blocked.empty(), busy, t);
    for (const PublicUser& user : social.blocked) {
        blocked.rows.push_back(peerRow(user.publicID, user, {{t("解除屏蔽", "Unblock"), Action::unblock}}));
    }
    // FriendsPageModel::act() reads these positions as 0 friends, 1 incoming, 2 outgoing and 3
    // blocked; a new order here needs the same change there.
    page.sections = {std::move(friends), std::move(incoming), std::move(outgoing), std::move(blocked)};

    if (state.error) page.feedback.push_back(AccountPage::message(*state.error, inputs.english));
    // An operation error equal to the account's error is left out, so one failure is not told
    // twice.
    if (state.operationError && state.operationError != state.error) {
        page.feedback.push_back(AccountPage::message(*state.operationError, inputs.english));
    }
    if (inputs.confirmingRemoval) {
        page.removal = FriendsRemovalQuestion{t("删除这位好友？", "Remove this friend?"),
                                              t("删除好友", "Remove friend"), t("取消", "Cancel")};
    }
    return page;
}

// An exact fit counts: a label of 100 and buttons of 150 need 258 with the gap of 8, so 258 is
// wide enough and 257 is not.
bool FriendsPage::fitsWide(double available, double labelWidth, double buttonsWidth) {
    return labelWidth + kRowMinimumGap + buttonsWidth <= available;
}

} // namespace tessory::app
