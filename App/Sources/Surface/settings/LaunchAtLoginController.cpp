/*
 * Drives a launch-at-login switch and a first-launch question from the status the system reports,
 * not from what the user asked for. prepareFirstChoice() refreshes and then decides once whether
 * to ask; chooseFirstLaunch() and setEnabled() record the choice and pass it to applyEnabled(),
 * which makes the change and reads the status again. Status, notice and busy flag change together
 * in publish(), while the question's flag is announced by separate onChange calls. While busy,
 * refreshes and further changes are turned away. The functions at the end supply the texts in
 * English or Chinese.
 */
#include "Surface/settings/LaunchAtLoginController.hpp"

#include <utility>

namespace tessory::app {

using boundary::LaunchAtLoginChoice;
using boundary::LaunchAtLoginNotice;
using boundary::LaunchAtLoginOperation;
using boundary::LaunchAtLoginStatus;

// The support flag is worked out from the service_ member because the parameter has been moved
// from, so service_ must be declared before allowsSystemService_ in the class. A missing service
// rules out support whatever the bundle identifier; a missing identifier is passed to the policy
// as such.
LaunchAtLoginController::LaunchAtLoginController(std::shared_ptr<boundary::LaunchAtLoginService> service,
                                                 std::shared_ptr<boundary::LaunchAtLoginDefaults> preferences,
                                                 bool existingInstallation,
                                                 const std::optional<std::string>& runningBundleIdentifier)
    : service_(std::move(service)),
      allowsSystemService_(service_ != nullptr && boundary::LaunchAtLoginPolicy::allowsBundleIdentifier(
                                                      runningBundleIdentifier
                                                          ? std::optional<std::string_view>(*runningBundleIdentifier)
                                                          : std::nullopt)),
      preferencesDefaults_(std::move(preferences)),
      existingInstallation_(existingInstallation) {
    // Runs at construction, ahead of the refreshes and the first-choice plan that use the same
    // preferences. Without preferences, choices are not recorded and the question is not offered.
    if (preferencesDefaults_) {
        boundary::LaunchAtLoginPreferences(*preferencesDefaults_)
            .beginFreshInstallation(existingInstallation_, allowsSystemService());
    }
}

void LaunchAtLoginController::publish(LaunchAtLoginStatus status, std::optional<LaunchAtLoginNotice> notice,
                                      bool busy) {
    // Compared before the members are overwritten. onChange runs after all three are set, so a
    // listener sees them as one consistent state, and an identical publish stays silent.
    const bool changed = status != status_ || notice != notice_ || busy != busy_;
    status_ = status;
    notice_ = notice;
    busy_ = busy;
    if (changed && onChange) onChange();
}

void LaunchAtLoginController::refresh() {
    // A change in progress publishes its own final status, so a refresh in the middle of it has
    // nothing to add.
    if (busy_) return;
    // Must come before any use of service_, which may be null when the system service is not
    // allowed.
    if (!allowsSystemService_) {
        const bool closed = std::exchange(shouldOfferFirstChoice_, false);
        publish(LaunchAtLoginStatus::unknown, LaunchAtLoginNotice::notSupported, false);
        // The question's flag is not part of what publish() compares, so closing it needs its own
        // call. A listener may thus hear twice from one refresh.
        if (closed && onChange) onChange();
        return;
    }
    const auto previous = status_;
    const auto status = service_->status();
    if (preferencesDefaults_) boundary::LaunchAtLoginPreferences(*preferencesDefaults_).observeSystemStatus(status);
    // An item the system already has settles the first-launch question.
    const bool settled = status == LaunchAtLoginStatus::enabled || status == LaunchAtLoginStatus::requiresApproval;
    // The short circuit matters: the flag is cleared only when the status settles the question,
    // and closed is true only if it was open until now.
    const bool closed = settled && std::exchange(shouldOfferFirstChoice_, false);
    // The old status and the current notice go in as well, so the notice after a refresh can
    // depend on what was shown before it.
    publish(status, boundary::afterRefresh(previous, status, notice_), false);
    if (closed && onChange) onChange();
}

void LaunchAtLoginController::prepareFirstChoice() {
    // Comes first because the plan below takes status_. Later calls do this refresh and stop at
    // prepared_, so the question is planned once per controller.
    refresh();
    if (prepared_) return;
    prepared_ = true;
    if (!preferencesDefaults_) return;
    const auto plan = boundary::LaunchAtLoginPreferences(*preferencesDefaults_)
                          .prepare(existingInstallation_, status_, allowsSystemService());
    if (plan.shouldOffer == shouldOfferFirstChoice_) return;
    shouldOfferFirstChoice_ = plan.shouldOffer;
    if (onChange) onChange();
}

void LaunchAtLoginController::chooseFirstLaunch(bool allow) {
    // Once answered, the question is no longer offered, so a second click ends here without
    // recording anything.
    if (!shouldOfferFirstChoice_ || busy_ || !allowsSystemService_) return;
    // Recorded before the system is asked, so the choice is kept even if registration then fails.
    if (preferencesDefaults_) {
        boundary::LaunchAtLoginPreferences(*preferencesDefaults_)
            .record(allow ? LaunchAtLoginChoice::allow : LaunchAtLoginChoice::notNow);
    }
    shouldOfferFirstChoice_ = false;
    if (onChange) onChange();
    if (allow) {
        applyEnabled(true);
        return;
    }
    // Declining leaves the system's item alone: the notice is cleared, then the refresh works out
    // a new one from the status it reads.
    publish(status_, std::nullopt, false);
    refresh();
}

void LaunchAtLoginController::setEnabled(bool enabled) {
    if (busy_) return;
    if (!allowsSystemService_) {
        // Unlike the first-launch answer, the switch explains why nothing happens; the shown
        // status stays as it was.
        publish(status_, LaunchAtLoginNotice::notSupported, false);
        return;
    }
    if (preferencesDefaults_) {
        boundary::LaunchAtLoginPreferences(*preferencesDefaults_)
            .record(enabled ? LaunchAtLoginChoice::allow : LaunchAtLoginChoice::notNow);
    }
    // Using the switch also answers the first-launch question. The exchange stands on the left of
    // && so that the flag is cleared even without a listener.
    if (std::exchange(shouldOfferFirstChoice_, false) && onChange) onChange();
    applyEnabled(enabled);
}

// Both callers have checked allowsSystemService_, so service_ is not null here. The whole change
// runs within this call.
void LaunchAtLoginController::applyEnabled(bool enable) {
    if (busy_) return;
    // Going busy first clears the old notice and turns away a listener that calls back into
    // setEnabled() or refresh() from onChange.
    publish(status_, std::nullopt, true);
    const auto status = service_->status();
    publish(status, std::nullopt, true);
    std::optional<LaunchAtLoginNotice> notice;
    LaunchAtLoginStatus after = status;
    // The step is chosen from the wish and a status read just now, not from the one last shown, as
    // the item may have been changed elsewhere. With none, that status is published without a
    // notice.
    switch (boundary::LaunchAtLoginPolicy::operation(enable, status)) {
    case LaunchAtLoginOperation::none: break;
    case LaunchAtLoginOperation::needsSystemApproval: notice = LaunchAtLoginNotice::needsSystemApproval; break;
    case LaunchAtLoginOperation::unavailable: notice = LaunchAtLoginNotice::serviceUnavailable; break;
    case LaunchAtLoginOperation::registerItem:
    case LaunchAtLoginOperation::unregisterItem: {
        const bool registering = enable;
        bool failed = false;
        try {
            // A std::exception from either call becomes a notice instead of leaving this method,
            // which would keep busy_ set and block later changes.
            if (registering) service_->registerItem();
            else service_->unregisterItem();
        } catch (const std::exception&) {
            failed = true;
        }
        // The status read afterwards is what the switch shows, failed or not.
        after = service_->status();
        // A failed call outranks what the status says: if registering throws and the status still
        // reads enabled, the switch shows on together with registrationFailed.
        if (failed) {
            notice = registering ? LaunchAtLoginNotice::registrationFailed : LaunchAtLoginNotice::unregistrationFailed;
        } else if (registering) {
            // A call that returns normally is not proof: registering and then reading
            // requiresApproval asks for approval, while reading notRegistered gives
            // changeNotConfirmed.
            if (after == LaunchAtLoginStatus::requiresApproval) notice = LaunchAtLoginNotice::needsSystemApproval;
            else if (after != LaunchAtLoginStatus::enabled) notice = LaunchAtLoginNotice::changeNotConfirmed;
        } else if (after != LaunchAtLoginStatus::notRegistered) {
            // When turning off, notRegistered alone confirms the change; even unknown counts as
            // unconfirmed.
            notice = LaunchAtLoginNotice::changeNotConfirmed;
        }
        break;
    }
    }
    // Releases busy_ for each outcome of the switch, in the same publish as the final status and
    // notice.
    publish(after, notice, false);
}

// Any language other than English gets the Chinese text.
std::string launchAtLoginNoticeText(LaunchAtLoginNotice notice, product::ProductLanguage language) {
    const bool english = language == product::ProductLanguage::english;
    switch (notice) {
    case LaunchAtLoginNotice::needsSystemApproval:
        return english ? "Allow this login item in System Settings." : "需要在系统设置中允许。";
    case LaunchAtLoginNotice::serviceUnavailable:
        return english ? "The login item is unavailable for this app." : "当前 App 的登录项暂不可用。";
    case LaunchAtLoginNotice::notSupported:
        return english ? "This test mode does not change login items." : "此测试模式不修改登录项。";
    case LaunchAtLoginNotice::notFoundCanAttempt:
        // The desktop session stands in for "macOS": it is what starts the entry.
        return english ? "Not registered with the desktop session or temporarily unreadable. You can try enabling it."
                       : "系统尚未登记此登录项，或暂时无法读取。你可以尝试开启。";
    case LaunchAtLoginNotice::registrationFailed:
        return english ? "Could not enable launch at login. Try again." : "未能开启随开机启动，请重试。";
    case LaunchAtLoginNotice::unregistrationFailed:
        return english ? "Could not disable launch at login. Try again." : "未能关闭随开机启动，请重试。";
    case LaunchAtLoginNotice::changeNotConfirmed:
        return english ? "The change is not confirmed. Showing the actual system status."
                       : "系统尚未确认更改，已显示实际状态。";
    }
    // Reached only by a value outside the listed notices. Having no default case lets compilers
    // warn when a new notice lacks a text.
    return {};
}

LaunchAtLoginRowTexts launchAtLoginRowTexts(product::ProductLanguage language) {
    // The session this computer signs in to stands in for "this Mac".
    if (language == product::ProductLanguage::english) {
        return {"Automatically open Tessory after signing in to this computer.", "Updating login item"};
    }
    return {"登录这台电脑后自动打开 Tessory。", "正在更新登录项"};
}

// The texts are positional: question, explanation, refusal, consent. Both languages must keep this
// order, or the buttons would swap their meaning.
LaunchAtLoginChoiceTexts launchAtLoginChoiceTexts(product::ProductLanguage language) {
    // As on the settings row, the computer stands in for "your Mac".
    if (language == product::ProductLanguage::english) {
        return {"Open Tessory when you sign in to your computer?",
                "This only affects startup after sign-in. You can change it in Settings anytime.", "Not now", "Allow"};
    }
    return {"登录电脑后自动启动 Tessory？", "这只影响登录后的启动，你可以随时在设置中更改。", "暂不", "允许"};
}

} // namespace tessory::app
