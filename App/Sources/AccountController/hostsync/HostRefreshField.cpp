#include "AccountController/hostsync/HostRefreshField.hpp"
#include "TessoryPlatform/runtime/WallDate.hpp"

#include <chrono>
#include <cmath>

namespace tessory::app {

namespace {

using platform::swiftDate;

double seconds(platform::WallTime::duration duration) { return std::chrono::duration<double>(duration).count(); }

} // namespace

std::optional<ZudoRerazAccount> exactHostRefreshUpdate(const ZudoRerazAccount& account,
                                                       const storage::DesktopCurrentAccessAdmission& admission,
                                                       platform::WallTime now) {
    if (account.sourceLastRefreshAt || !admission.grant || account.loginGrant() != *admission.grant)
        return std::nullopt;
    if (!admission.lastRefreshAt || seconds(*admission.lastRefreshAt - now) > kClickWindowSeconds) return std::nullopt;
    auto updated = account;
    updated.sourceLastRefreshAt = swiftDate(*admission.lastRefreshAt);
    return updated;
}

bool clickIsFresh(platform::WallTime now, platform::WallTime clickStartedAt, UptimeSeconds uptimeNow,
                  UptimeSeconds clickStartedUptime) {
    const double wallAge = seconds(now - clickStartedAt);
    const double uptimeAge = uptimeNow - clickStartedUptime;
    const auto within = [](double age) { return age >= 0 && age <= kClickWindowSeconds; };
    // Every comparison with a value that is not a number is false.
    return within(wallAge) && within(uptimeAge) && std::fabs(wallAge - uptimeAge) <= kClickWindowSeconds;
}

bool hostSyncPreparationAllowed(std::size_t pendingImports, const ZudoRerazAccount& saved,
                                const ZudoRerazAccount& updated) {
    return pendingImports < 128 && saved.queueBindingID && updated.queueBindingID && saved.seatID() == updated.seatID();
}

} // namespace tessory::app
