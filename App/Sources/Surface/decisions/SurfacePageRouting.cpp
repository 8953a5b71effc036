/*
 * Turns one page assignment into a list of steps without applying them. route first refuses a
 * departure from home that is not permitted, then adds a redirect step if the clipboard-only mode
 * needs one, and lets acceptedStep judge the rest. acceptedStep may still refuse, through the same
 * putBack helper.
 */
#include "Surface/decisions/SurfacePageRouting.hpp"

namespace tessory::app {

const std::vector<std::string_view>& SurfacePageRouting::pages() {
    static const std::vector<std::string_view> all{
        "home",     "settings", "aiWorkspace",   "clipboard", "files",      "permissions",
        "accounts", "plugins",  "myTessory",     "friends",   "sharing",    "moduleSettings",
        "aiServices", "market", "marketCalvessa", "accountOverview", "compactFacts"};
    return all;
}

namespace {

SurfacePageStep putBack(const SurfacePageChange& change, bool report) {
    SurfacePageStep step;
    step.outcome = SurfacePageStep::Outcome::putBack;
    step.oldPage = change.oldPage;
    step.page = change.oldPage;
    step.reportBlockedDeparture = report;
    return step;
}

// The rules after the departure gate and the redirect, for `current`.
SurfacePageStep acceptedStep(const SurfacePageChange& change, const std::string& current) {
    using R = SurfacePageRouting;
    const auto& old = change.oldPage;
    SurfacePageStep step;
    step.oldPage = old;
    step.page = current;
    // Tested before the equality check, so this page is put back even when it is also the old one.
    if (current == R::kAccountQueue) return putBack(change, false);
    // The redirect in route has already replaced settings with home when the old page is the
    // clipboard; from home, settings is refused here.
    if (change.isolatedClipboard && current != R::kClipboard && current != R::kHome) return putBack(change, false);
    if (current == old) {
        step.outcome = SurfacePageStep::Outcome::unchanged;
        return step;
    }
    step.outcome = SurfacePageStep::Outcome::accepted;
    step.resetSettingsSection = current == R::kSettings && old == R::kHome;
    step.endAICredentialEditor = old == R::kAIWorkspace && change.aiCredentialEditorActive;
    step.closeHomeWorkspace = old == R::kHome;
    step.cancelIconColorEditor = current != R::kSettings;
    step.recordNavigationEvent = true;
    step.refreshDiagnosticStatus = current == R::kSettings;
    step.cancelExternalConfiguration = change.externalConfigurationPickerInFlight;
    step.clearAccountSelection = true;
    // Between these two pages the list is hidden only on the way from clipboard to home; arriving
    // from elsewhere, such as settings, leaves the flag false.
    if (current == R::kHome || current == R::kClipboard) {
        step.hideClipboardList = old == R::kClipboard && current == R::kHome;
    } else {
        step.hideClipboardList = true;
    }
    step.notifyUpdater = old == R::kMyTessory || current == R::kMyTessory;
    return step;
}

} // namespace

std::vector<SurfacePageStep> SurfacePageRouting::route(const SurfacePageChange& change) {
    const auto& old = change.oldPage;
    const auto& current = change.newPage;
    // Checked before the redirect and the other rules, so a held workspace refuses whatever target
    // was named. The report flag is set only if unfinished work is the cause.
    if (old == kHome && current != old && !change.permitsHomeDeparture) {
        return {putBack(change, change.workspaceDepartureBlocked)};
    }
    std::vector<SurfacePageStep> steps;
    std::string shown = current;
    if (change.isolatedClipboard && old == kClipboard && current == kSettings) {
        // The redirect runs in full as a change from the settings to home.
        SurfacePageChange redirect = change;
        redirect.oldPage = std::string(kSettings);
        redirect.newPage = std::string(kHome);
        steps.push_back(acceptedStep(redirect, redirect.newPage));
        shown = std::string(kHome);
    }
    // After a redirect this step still starts from the clipboard: clipboard to settings yields
    // settings to home, then clipboard to home. Only the second sets hideClipboardList, and both
    // record a navigation event.
    steps.push_back(acceptedStep(change, shown));
    return steps;
}

} // namespace tessory::app
