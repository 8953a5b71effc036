/*
 * Builds the status menu from two flags and a language, maps page actions to page names, and holds
 * back what is chosen while the menu is open. The choose methods share pending_ with endTracking,
 * which empties it and returns at most one choice. Outside tracking they store nothing and leave
 * the action to the caller.
 */
#include "Surface/menu/StatusMenuModel.hpp"

#include "TessoryProductModel/strings/ProductStrings.hpp"

namespace tessory::app {

namespace {

std::string text(const char* chinese, product::ProductLanguage language) {
    return product::ProductStrings::text(chinese, language).str();
}

} // namespace

std::vector<StatusMenuItem> StatusMenuModel::items(bool notchVisible, bool canConfirmHiddenQuit,
                                                   product::ProductLanguage language) {
    // Empty while the notch is visible. When it is hidden, the page items stay listed but are
    // disabled, and this tip tells the user to show the notch first.
    const std::string hiddenTip = notchVisible ? std::string() : text("先显示 Tessory 刘海", language);
    const auto page = [&](const char* title, StatusMenuAction action, const char* identifier) {
        return StatusMenuItem{text(title, language), action, identifier, notchVisible, hiddenTip, {}};
    };
    std::vector<StatusMenuItem> items;
    items.push_back(page("打开主面板", StatusMenuAction::openProductSurface, "tessory.menu.home"));
    items.push_back({text(notchVisible ? "隐藏 Tessory 刘海" : "显示 Tessory 刘海", language),
                     StatusMenuAction::toggleProductNotchVisibility,
                     "tessory.menu.notch-visibility",
                     true,
                     "",
                     {}});
    // A default item has an empty title, which is what isSeparator tests.
    items.push_back({});
    items.push_back(page("我的 Tessory", StatusMenuAction::openMyTessory, "tessory.menu.my-tessory"));
    items.push_back(page("ChatGPT 账号", StatusMenuAction::openAccounts, "tessory.menu.accounts"));
    items.push_back(page("剪贴板", StatusMenuAction::openClipboard, "tessory.menu.clipboard"));
    items.push_back(page("插件市场", StatusMenuAction::openOfficialPlugins, "tessory.menu.market"));
    items.push_back(page("插件管理", StatusMenuAction::openPlugins, "tessory.menu.plugins"));
    items.push_back({});
    items.push_back(page("设置…", StatusMenuAction::openSettings, "tessory.menu.settings"));
    items.push_back({});
    StatusMenuItem quit{
        text("退出 Tessory", language), StatusMenuAction::quitApplication, "tessory.menu.quit", true, "", {}};
    // With the notch hidden, quitting takes a second step: the item gives up its own action and
    // opens a submenu whose single entry confirms. Parent and entry are both enabled by
    // canConfirmHiddenQuit, so the submenu is not offered when its entry could not be used.
    if (!notchVisible) {
        quit.action.reset();
        quit.toolTip = hiddenTip;
        quit.submenu.push_back({text("确认退出 Tessory", language),
                                StatusMenuAction::confirmHiddenQuit,
                                "tessory.menu.quit-confirm",
                                canConfirmHiddenQuit,
                                "",
                                {}});
        quit.enabled = canConfirmHiddenQuit;
    }
    items.push_back(std::move(quit));
    return items;
}

std::optional<std::string> StatusMenuModel::page(StatusMenuAction action) {
    switch (action) {
    case StatusMenuAction::openProductSurface: return "home";
    case StatusMenuAction::openMyTessory: return "myTessory";
    case StatusMenuAction::openAccounts: return "accountOverview";
    case StatusMenuAction::openClipboard: return "clipboard";
    case StatusMenuAction::openOfficialPlugins: return "market";
    case StatusMenuAction::openPlugins: return "plugins";
    case StatusMenuAction::openSettings: return "settings";
    // Toggling the notch and both quit actions open no page.
    default: return std::nullopt;
    }
}

StatusMenuChoices::Deferred StatusMenuChoices::endTracking() {
    tracking_ = false;
    Deferred chosen = std::move(pending_);
    // A moved-from optional still holds a value and the flags are merely copied, so without this
    // reset the next closing would carry out the same choice again.
    pending_ = {};
    Deferred result;
    // Tests that a choice was made, not its value: a stored false, meaning hide the notch, still
    // wins over a quit or a page.
    if (chosen.notchVisibility) {
        result.notchVisibility = chosen.notchVisibility;
    } else if (chosen.confirmedHiddenQuit) {
        result.confirmedHiddenQuit = true;
    } else if (chosen.userQuit) {
        result.userQuit = true;
    } else {
        result.page = std::move(chosen.page);
    }
    return result;
}

bool StatusMenuChoices::chooseNotchVisibility(bool visible) {
    if (!tracking_) return true;
    pending_.notchVisibility = visible;
    return false;
}

bool StatusMenuChoices::chooseConfirmedHiddenQuit() {
    if (!tracking_) return true;
    pending_.confirmedHiddenQuit = true;
    return false;
}

bool StatusMenuChoices::chooseUserQuit() {
    if (!tracking_) return true;
    pending_.userQuit = true;
    return false;
}

bool StatusMenuChoices::choosePage(std::string page) {
    if (!tracking_) return true;
    // A later choice of the same kind replaces the earlier one; choices of different kinds are
    // kept side by side until endTracking ranks them.
    pending_.page = std::move(page);
    return false;
}

} // namespace tessory::app
