/*
 * Turns two stored values, an opt-out flag and a last-shown date, into a wait in seconds. Nothing
 * is cached here: each query reads the suite again and measures against the time the caller passes
 * in.
 */
#include "TessoryProductModel/preferences/WorkspaceLanguageGuidePreferences.hpp"

#include "TessoryPlatform/defaults/UserDefaults.hpp"

#include <algorithm>
#include <cmath>

namespace tessory::product {

WorkspaceLanguageGuidePreferences::WorkspaceLanguageGuidePreferences(std::shared_ptr<platform::UserDefaults> defaults)
    : defaults_(std::move(defaults)) {}

std::optional<double> WorkspaceLanguageGuidePreferences::delayUntilEligible(platform::SwiftDate now) const {
    if (defaults_->boolean(disabledKey) == true) return std::nullopt;
    const auto lastShown = defaults_->date(lastShownKey);
    if (!lastShown) return 0.0;
    const double elapsed = now.secondsSinceReferenceDate - lastShown->secondsSinceReferenceDate;
    // A clock that gives no usable time waits the full interval rather than
    // showing the guide on every check.
    if (!std::isfinite(elapsed)) return intervalSeconds;
    // Shown 600 seconds ago leaves 3000; shown 5000 seconds ago gives -1400, raised to 0. A
    // last-shown date 100 seconds ahead gives 3700, cut to 3600.
    return std::clamp(intervalSeconds - elapsed, 0.0, intervalSeconds);
}

void WorkspaceLanguageGuidePreferences::setDisabled(bool disabled) {
    defaults_->set(disabledKey, platform::UserDefaultsValue::boolean(disabled));
}

void WorkspaceLanguageGuidePreferences::recordShown(platform::SwiftDate date) {
    defaults_->set(lastShownKey, platform::UserDefaultsValue::date(date));
}

} // namespace tessory::product
