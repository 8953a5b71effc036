/*
 * Answers the content frame's questions from a page id and a few state flags. The id selects the
 * body, title, back target and component name, and unlisted ids mostly fall through to a settings
 * default. The navigation gap is worked out first, because the width rules and the rail offset
 * take it as input. The size rules share fixed reserves, so a number changed in one of them
 * usually has to change in its partner too.
 */
#include "Surface/shell/ProductContentFrameRules.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace tessory::app::ProductContentFrameRules {

namespace {
// The array size must grow with a new id. Each id starts with a lowercase ASCII letter, which the
// component name relies on.
constexpr std::array<std::string_view, 19> kPages{
    "home",      "aiWorkspace",     "settings",        "files",    "myTessory",   "friends",    "sharing",
    "plugins",   "moduleSettings",  "aiServices",      "permissions", "accounts", "accountOverview",
    "accountQueue", "diagnostics", "clipboard",       "compactFacts", "market",  "marketCalvessa",
};
} // namespace

bool isKnownPage(std::string_view page) noexcept {
    return std::find(kPages.begin(), kPages.end(), page) != kPages.end();
}

// The order of the tests is the priority: the launch choice covers even the home, while an account
// interaction covers the other pages but not the home.
ProductPageBody pageBody(const ProductPageFacts& facts) {
    if (facts.offersLaunchAtLoginChoice) return ProductPageBody::launchAtLoginChoice;
    if (facts.page == "home") return ProductPageBody::home;
    if (facts.accountInteractionPresented) return ProductPageBody::accountInteraction;
    if (facts.page == "aiWorkspace") return ProductPageBody::aiWorkspace;
    if (facts.page == "settings" || facts.page == "files") return ProductPageBody::settingsFixed;
    return ProductPageBody::settingsMeasured;
}

double navigationGap(std::string_view page, bool hasNaturalModal) noexcept {
    return (page == "home" || page == "aiWorkspace") && !hasNaturalModal ? 0 : 12;
}

double pageMaximumWidth(double maximumSurfaceWidth, double navigationGap) noexcept {
    // Takes off 44, the gap and the 36 wide rail: a surface of 640 with a gap of 12 leaves 548. No
    // lower bound is applied here, unlike the fixed width below.
    return maximumSurfaceWidth - 44 - (navigationGap + kRailWidth);
}

double fixedSettingsWidth(double expandedSurfaceWidth, double navigationGap) noexcept {
    return std::max(expandedSurfaceWidth - 44 - (navigationGap + kRailWidth), 1.0);
}

double reservedBodyHeight(std::string_view page, double clipboardBodyHeight, double maximumSurfaceHeight,
                          double pageChromeHeight, std::optional<double> naturalBodyHeight) noexcept {
    if (page == "clipboard") return clipboardBodyHeight;
    // With a surface of 700 and chrome of 120 there is room for 580: a natural height of 900
    // reserves 580, one of 300 reserves 300.
    return std::min(std::max(maximumSurfaceHeight - pageChromeHeight, 1.0), naturalBodyHeight.value_or(1));
}

bool railDisabled(const ProductRailFacts& facts) noexcept {
    return facts.updateInstallationLocked || facts.quitConfirmationOpen || facts.accountInteractionPresented ||
           facts.offersLaunchAtLoginChoice;
}

double railHeight(double fullContentHeight, double launcherHeight) noexcept {
    // The 16 is the same reserve that the least content height adds back to the rail.
    return std::max(fullContentHeight - launcherHeight - 16, 0.0);
}

double leastContentHeight(bool railShowsUpdateItem) noexcept {
    // Settings, language, AI, plugins and arrangement at the top, quit at the
    // foot, at least one spacing below the others.
    const int top = railShowsUpdateItem ? 6 : 5;
    // Five top buttons give 4 + 160 + 32 + 8 + 32 + 4 = 240, and with the 16 below exactly the 256
    // minimum. With the update item it is 280, so the content needs 296.
    const double rail = 4 + top * 32 + (top - 1) * 8 + 8 + 32 + 4;
    return std::max(rail + 16, 256.0);
}

double railOffset(const ProductRailOffsetFacts& facts) noexcept {
    const bool home = facts.page == "home";
    if (!(home || facts.page == "aiWorkspace") || facts.hasNaturalModal || facts.offersLaunchAtLoginChoice) return 0;
    const double cap = facts.hasInlinePlugins ? facts.layoutGap - 5 : 12;
    const double r = std::min(facts.panelWidth * 0.025, cap);
    // Half the difference between the wanted gap (5 on the home, 10 on the AI page) and the actual
    // one. On the home with no navigation gap, a panel width of 400, no inline plugins and a
    // padding limit of 8, r is 10, the limit makes it 8, and the rail moves by (5 - 8) * 0.5 =
    // -1.5.
    return ((home ? 5.0 : 10.0) - (facts.navigationGap + std::min(facts.trailingPaddingLimit, r))) * 0.5;
}

bool languageGuideMayAppear(const LanguageGuideFacts& facts) noexcept {
    return facts.page == "home" && !facts.moduleExpanded && !facts.hasNaturalModal && !facts.arrangementUnlocked &&
           !facts.departureBlocked && !facts.textEntryActive && !facts.accountAddPresented &&
           !facts.updateInstallationLocked && !facts.quitConfirmationOpen && !facts.accountInteractionPresented;
}

QuitCardGeometry quitCard(double frameWidth, double frameHeight, double launcherHeight) noexcept {
    // The card keeps 28 of the frame's width free until it reaches its cap: a frame of 300 gives
    // 272, and from 354 up it stays 326.
    return {frameWidth, std::max(frameHeight - launcherHeight, 0.0), std::min(std::max(frameWidth - 28, 1.0), 326.0)};
}

bool accountCardsPageEligible(std::string_view page) noexcept {
    return page == "home" || page == "accountOverview";
}

PermissionGuideCompletion permissionGuideCompletion(std::string_view page) noexcept {
    return page == "permissions" ? PermissionGuideCompletion::openSettings : PermissionGuideCompletion::markFinished;
}

std::optional<InlineStatus> inlineStatus(std::string_view page, bool viewportInsufficient,
                                         const std::optional<std::string>& homeStatus) {
    if (page != "accountOverview") return std::nullopt;
    // Lack of room outranks the home's status. Only this fixed text is flagged for translation;
    // the home's status is passed on as it is.
    if (viewportInsufficient) return InlineStatus{"当前可用空间不足，请扩大面板后重试。", true};
    if (!homeStatus || homeStatus->empty()) return std::nullopt;
    return InlineStatus{*homeStatus, false};
}

std::string_view pageTitle(std::string_view page) noexcept {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kTitles{{
        {"myTessory", "我的 Tessory"},
        {"friends", "好友"},
        {"sharing", "好友账号共享"},
        {"plugins", "ChatGPT 插件"},
        {"moduleSettings", "模块"},
        {"aiServices", "AI 服务"},
        {"permissions", "系统权限"},
        {"accounts", "已保存授权管理"},
        {"diagnostics", "开发诊断"},
        {"clipboard", "剪贴板"},
        {"files", "文件暂存"},
        {"accountOverview", "ChatGPT"},
        {"compactFacts", "紧凑栏详情"},
        {"market", "官方插件"},
        {"marketCalvessa", "官方插件"},
    }};
    // An id without an entry, such as "accountQueue", takes the default title, as "settings"
    // itself does.
    for (const auto& [id, title] : kTitles)
        if (id == page) return title;
    return "设置";
}

bool hasPageFrame(std::string_view page) noexcept {
    return page != "home" && page != "aiWorkspace";
}

PageBodyLayout pageBodyLayout(std::string_view page) noexcept {
    if (!hasPageFrame(page)) return PageBodyLayout::none;
    if (page == "clipboard") return PageBodyLayout::clipboard;
    if (page == "files") return PageBodyLayout::files;
    if (page == "settings") return PageBodyLayout::console;
    return PageBodyLayout::scrolling;
}

// Back follows a fixed hierarchy, not the visited history: "accounts" leads to "plugins", which
// reaches "settings" through the final default, and from there "home". The targets are string
// literals, so the returned view does not depend on the lifetime of `page`.
PageBackNavigation backNavigation(std::string_view page) noexcept {
    using Kind = PageBackNavigation::Kind;
    if (page == "accounts") return {Kind::openPage, "plugins"};
    if (page == "friends" || page == "sharing") return {Kind::openPage, "myTessory"};
    if (page == "myTessory") return {Kind::cancelAccountEntry, {}};
    if (page == "moduleSettings" || page == "aiServices" || page == "permissions") return {Kind::openPage, "settings"};
    for (const std::string_view home : {"settings", "files", "market", "marketCalvessa", "clipboard",
                                        "accountOverview", "compactFacts"})
        if (page == home) return {Kind::openPage, "home"};
    return {Kind::openPage, "settings"};
}

std::string pageComponentName(std::string_view page) {
    // This check must come first: it keeps an empty id from being indexed and the letter
    // arithmetic below within a to z. An unknown id yields an empty name.
    if (!isKnownPage(page)) return {};
    std::string name(page);
    name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return name + "Page";
}

// A page never stands empty under its title: the friends and sharing pages
// say their state where the friends list (the account view's friends form)
// or the shared accounts would stand.
std::string fallbackPageComponentName(std::string_view page) {
    if (page == "friends") return "FriendsStatePage";
    if (page == "sharing") return "SharingStatePage";
    return {};
}

// The service is tested before the sign-in, so without a service the notice never asks the user to
// sign in. Signed in, the two pages differ: friends returns nothing because its list is shown,
// while sharing still returns its "nothing shared" notice.
std::optional<SocialPageNotice> socialPageNotice(std::string_view page, bool accountService, bool signedIn) noexcept {
    if (page == "friends") {
        if (!accountService)
            return SocialPageNotice{"好友暂不可用", "本机尚未设置 Tessory 账号服务，设置后即可在这里添加和查看好友。"};
        if (!signedIn)
            return SocialPageNotice{"登录后查看好友",
                                    "在“我的 Tessory”中登录账号后，这里会显示你的好友、好友申请和已屏蔽的用户。"};
        return std::nullopt;
    }
    if (page == "sharing") {
        if (!accountService)
            return SocialPageNotice{"好友账号共享暂不可用", "本机尚未设置 Tessory 账号服务，设置后即可在这里查看与好友共享的账号。"};
        if (!signedIn)
            return SocialPageNotice{"登录后查看共享", "在“我的 Tessory”中登录账号后，这里会显示你与好友共享的账号。"};
        return SocialPageNotice{"暂无共享", "你还没有与好友共享账号，好友也没有与你共享账号。"};
    }
    return std::nullopt;
}

} // namespace tessory::app::ProductContentFrameRules
