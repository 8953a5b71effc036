#include "TessoryAppBoundary/identity/LaunchAtLoginPolicy.hpp"

namespace tessory::boundary {

namespace {

bool isSystemConfigured(LaunchAtLoginStatus status) noexcept {
    return status == LaunchAtLoginStatus::enabled || status == LaunchAtLoginStatus::requiresApproval;
}

bool canBeOffered(LaunchAtLoginStatus status) noexcept {
    return status == LaunchAtLoginStatus::notRegistered || status == LaunchAtLoginStatus::notFound;
}

} // namespace

bool LaunchAtLoginPolicy::allowsBundleIdentifier(const std::optional<std::string_view>& bundleIdentifier) noexcept {
    if (!bundleIdentifier) return false;
    return *bundleIdentifier == "tessory.mac.dev2" || *bundleIdentifier == "tessory.mac" ||
        *bundleIdentifier == "tessory.mac.stable";
}

LaunchAtLoginFirstChoicePlan LaunchAtLoginPolicy::firstChoice(std::optional<LaunchAtLoginChoice> storedChoice,
                                                              bool existingInstallation, LaunchAtLoginStatus status,
                                                              bool allowsSystemService) noexcept {
    if (!allowsSystemService) return {false, std::nullopt};
    if (storedChoice && *storedChoice != LaunchAtLoginChoice::pending) return {false, std::nullopt};
    if (isSystemConfigured(status)) return {false, LaunchAtLoginChoice::systemConfigured};
    if (storedChoice == LaunchAtLoginChoice::pending) return {canBeOffered(status), std::nullopt};
    if (existingInstallation) return {false, LaunchAtLoginChoice::existingInstallation};
    if (canBeOffered(status)) return {true, LaunchAtLoginChoice::pending};
    return {false, std::nullopt};
}

std::optional<LaunchAtLoginChoice>
LaunchAtLoginPolicy::configuredMigration(std::optional<LaunchAtLoginChoice> storedChoice,
                                         LaunchAtLoginStatus status) noexcept {
    const bool open = !storedChoice || *storedChoice == LaunchAtLoginChoice::pending;
    if (open && isSystemConfigured(status)) return LaunchAtLoginChoice::systemConfigured;
    return std::nullopt;
}

LaunchAtLoginOperation LaunchAtLoginPolicy::operation(bool enabling, LaunchAtLoginStatus status) noexcept {
    using Operation = LaunchAtLoginOperation;
    switch (status) {
    case LaunchAtLoginStatus::enabled: return enabling ? Operation::none : Operation::unregisterItem;
    case LaunchAtLoginStatus::notRegistered: return enabling ? Operation::registerItem : Operation::none;
    case LaunchAtLoginStatus::requiresApproval:
        return enabling ? Operation::needsSystemApproval : Operation::unregisterItem;
    case LaunchAtLoginStatus::notFound: return enabling ? Operation::registerItem : Operation::unregisterItem;
    case LaunchAtLoginStatus::unknown: return Operation::unavailable;
    }
    return Operation::unavailable;
}

std::optional<LaunchAtLoginNotice> afterRefresh(LaunchAtLoginStatus previousStatus, LaunchAtLoginStatus status,
                                                std::optional<LaunchAtLoginNotice> previousNotice) noexcept {
    if (status == previousStatus &&
        (previousNotice == LaunchAtLoginNotice::registrationFailed ||
         previousNotice == LaunchAtLoginNotice::unregistrationFailed ||
         previousNotice == LaunchAtLoginNotice::changeNotConfirmed)) {
        return previousNotice;
    }
    switch (status) {
    case LaunchAtLoginStatus::requiresApproval: return LaunchAtLoginNotice::needsSystemApproval;
    case LaunchAtLoginStatus::notFound: return LaunchAtLoginNotice::notFoundCanAttempt;
    case LaunchAtLoginStatus::unknown: return LaunchAtLoginNotice::serviceUnavailable;
    case LaunchAtLoginStatus::enabled:
    case LaunchAtLoginStatus::notRegistered: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<LaunchAtLoginChoice> LaunchAtLoginPreferences::choice() const {
    const auto stored = defaults_.string(choiceKey);
    if (!stored) return std::nullopt;
    return platform::fromRaw<LaunchAtLoginChoice>(*stored);
}

void LaunchAtLoginPreferences::record(LaunchAtLoginChoice choice) {
    defaults_.setString(choiceKey, platform::toRaw(choice));
}

void LaunchAtLoginPreferences::beginFreshInstallation(bool existingInstallation, bool allowsSystemService) {
    if (!allowsSystemService || existingInstallation || choice()) return;
    record(LaunchAtLoginChoice::pending);
}

LaunchAtLoginFirstChoicePlan LaunchAtLoginPreferences::prepare(bool existingInstallation, LaunchAtLoginStatus status,
                                                               bool allowsSystemService) {
    const auto plan = LaunchAtLoginPolicy::firstChoice(choice(), existingInstallation, status, allowsSystemService);
    if (plan.migration) record(*plan.migration);
    return plan;
}

void LaunchAtLoginPreferences::observeSystemStatus(LaunchAtLoginStatus status) {
    const auto stored = choice();
    if (stored && *stored != LaunchAtLoginChoice::pending) return;
    if (isSystemConfigured(status)) record(LaunchAtLoginChoice::systemConfigured);
}

} // namespace tessory::boundary
