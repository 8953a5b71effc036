#pragma once
// The status menu: its items for the notch's visibility and the menu's
// language, and the choices made while it is open, carried out only after it
// has closed (at most one, by precedence: notch visibility, confirmed hidden
// quit, quit, page). Pure; main thread.

#include "TessoryProductModel/strings/ProductLanguage.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tessory::app {

enum class StatusMenuAction {
    openProductSurface,
    toggleProductNotchVisibility,
    openMyTessory,
    openAccounts,
    openClipboard,
    openOfficialPlugins,
    openPlugins,
    openSettings,
    quitApplication,
    confirmHiddenQuit,
};

struct StatusMenuItem {
    // Empty for a separator.
    std::string title;
    std::optional<StatusMenuAction> action;
    std::string accessibilityIdentifier;
    bool enabled = false;
    std::string toolTip;
    std::vector<StatusMenuItem> submenu;

    bool isSeparator() const noexcept { return title.empty(); }
};

class StatusMenuModel {
public:
    StatusMenuModel() = delete;

    static std::vector<StatusMenuItem> items(bool notchVisible, bool canConfirmHiddenQuit,
                                             product::ProductLanguage language);
    // The page a page action opens; nothing for the other actions.
    static std::optional<std::string> page(StatusMenuAction action);
};

// What the user chose while the menu was open.
class StatusMenuChoices {
public:
    struct Deferred {
        std::optional<bool> notchVisibility;
        bool confirmedHiddenQuit = false;
        bool userQuit = false;
        std::optional<std::string> page;
    };

    bool isTracking() const noexcept { return tracking_; }
    void beginTracking() noexcept { tracking_ = true; }
    // Ends tracking and hands over the one choice to carry out, if any.
    Deferred endTracking();

    // While tracking these record the choice and answer false; otherwise they
    // answer true: carry it out now.
    bool chooseNotchVisibility(bool visible);
    bool chooseConfirmedHiddenQuit();
    bool chooseUserQuit();
    bool choosePage(std::string page);

private:
    bool tracking_ = false;
    Deferred pending_;
};

} // namespace tessory::app
