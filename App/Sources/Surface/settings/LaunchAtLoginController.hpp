#pragma once
// The start-at-login setting: reads the login item's status from the
// service, applies the settings switch, and keeps the notice the settings row
// shows. On Linux the service is the XDG autostart entry, whose changes
// complete before the call returns, so nothing here waits.
//
// Main thread only. `onChange` runs after any of status, busy or notice
// changed.

#include "TessoryAppBoundary/identity/LaunchAtLoginPolicy.hpp"
#include "TessoryAppBoundary/identity/LaunchAtLoginXdgAutostart.hpp"
#include "TessoryProductModel/strings/ProductLanguage.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tessory::app {

class LaunchAtLoginController {
public:
    // `service` may be null: the controller then never touches a login item
    // (its test mode: status unknown, notice notSupported).
    // `preferences` may be null: no choice is remembered.
    // `existingInstallation`: an earlier installation was found, so the
    // first-launch question is never asked. On a fresh installation that may
    // use the service, creation stores the first choice as `pending`.
    // `runningBundleIdentifier`: the running build's identifier; only the
    // product's own channels may register a login item, so any other (or
    // none) leaves the service untouched as if there were none.
    LaunchAtLoginController(std::shared_ptr<boundary::LaunchAtLoginService> service,
                            std::shared_ptr<boundary::LaunchAtLoginDefaults> preferences,
                            bool existingInstallation = false,
                            const std::optional<std::string>& runningBundleIdentifier = "tessory.mac.stable");

    boundary::LaunchAtLoginStatus status() const noexcept { return status_; }
    bool busy() const noexcept { return busy_; }
    const std::optional<boundary::LaunchAtLoginNotice>& notice() const noexcept { return notice_; }
    bool allowsSystemService() const noexcept { return allowsSystemService_; }
    // The first-launch question is to be shown (in place of the page content).
    bool shouldOfferFirstChoice() const noexcept { return shouldOfferFirstChoice_; }
    bool canChangeSetting() const noexcept {
        return allowsSystemService() && boundary::isAvailable(status_) && !busy_;
    }

    // Reads the status again and keeps the notice that follows.
    void refresh();
    // The settings switch: remembers the choice, then brings the item there.
    void setEnabled(bool enabled);
    // Once launching has finished: refreshes, and the first time decides
    // whether to ask the first-launch question.
    void prepareFirstChoice();
    // The answer to the first-launch question; allow enables the item.
    void chooseFirstLaunch(bool allow);

    std::function<void()> onChange;

private:
    void applyEnabled(bool enable);
    void publish(boundary::LaunchAtLoginStatus status, std::optional<boundary::LaunchAtLoginNotice> notice,
                 bool busy);

    std::shared_ptr<boundary::LaunchAtLoginService> service_;
    bool allowsSystemService_ = false;
    std::shared_ptr<boundary::LaunchAtLoginDefaults> preferencesDefaults_;
    boundary::LaunchAtLoginStatus status_ = boundary::LaunchAtLoginStatus::unknown;
    bool busy_ = false;
    std::optional<boundary::LaunchAtLoginNotice> notice_;
    bool existingInstallation_ = false;
    bool shouldOfferFirstChoice_ = false;
    bool prepared_ = false;
};

// The settings row's text for a notice, in the language (already resolved).
std::string launchAtLoginNoticeText(boundary::LaunchAtLoginNotice notice, product::ProductLanguage language);

// The settings row's switch help and its busy indicator's label, in the
// language (already resolved).
struct LaunchAtLoginRowTexts {
    std::string help;
    std::string busy;
    friend bool operator==(const LaunchAtLoginRowTexts&, const LaunchAtLoginRowTexts&) = default;
};
LaunchAtLoginRowTexts launchAtLoginRowTexts(product::ProductLanguage language);

// The first-launch question's texts, in the language (already resolved).
struct LaunchAtLoginChoiceTexts {
    std::string title;
    std::string explanation;
    std::string notNow;
    std::string allow;
    friend bool operator==(const LaunchAtLoginChoiceTexts&, const LaunchAtLoginChoiceTexts&) = default;
};
LaunchAtLoginChoiceTexts launchAtLoginChoiceTexts(product::ProductLanguage language);

} // namespace tessory::app
