#include "Surface/projections/AccountSeatPoolSurfaceProjection.hpp"

#include "TessoryPlatform/text/Text.hpp"

#include <algorithm>
#include <cmath>

namespace tessory::app {

namespace {

constexpr const char* kPlanUnavailable = "套餐不可用";
constexpr const char* kPlanAwaitingRecheck = "套餐待复核";

} // namespace

AccountSeatPoolSurfaceProjection AccountSeatPoolSurfaceProjection::productionUnavailable() {
    AccountSeatPoolSurfaceProjection projection;
    projection.sourceLabel = "Tessory Seat Registry · 不可用";
    return projection;
}

std::string AccountSeatPool::activityLabel(bool isPreferred, std::int64_t boundTaskCount) {
    if (isPreferred) return "新任务首选";
    if (boundTaskCount > 0) {
        return "已绑定 " + std::to_string(std::min(boundTaskCount, kMaximumShownTaskCount)) + " 个任务";
    }
    return "未激活";
}

std::pair<AccountSeatSurfaceStatus, std::string> AccountSeatPool::status(const AccountSeatStatusReading& reading) {
    using Outcome = AccountSeatStatusReading::Outcome;
    switch (reading.outcome) {
    case Outcome::loaded:
        if (reading.verified && std::isfinite(reading.ageSeconds) && reading.ageSeconds >= 0 &&
            reading.ageSeconds <= kStatusFreshSeconds) {
            return {AccountSeatSurfaceStatus::verified, std::string(storage::safeDisplayLabel(reading.plan))};
        }
        return {AccountSeatSurfaceStatus::awaitingAuthoritativeRead, kPlanAwaitingRecheck};
    case Outcome::unavailable: return {AccountSeatSurfaceStatus::awaitingAuthoritativeRead, kPlanAwaitingRecheck};
    case Outcome::recoveryRequired:
    case Outcome::futureUnsupported: return {AccountSeatSurfaceStatus::recoveryRequired, kPlanUnavailable};
    case Outcome::storageUnavailable: return {AccountSeatSurfaceStatus::unavailable, kPlanUnavailable};
    }
    return {AccountSeatSurfaceStatus::unavailable, kPlanUnavailable};
}

AccountSeatPoolSurfaceProjection AccountSeatPool::project(
    const AccountSeatRegistryFacts& registry,
    const std::function<AccountSeatStatusReading(const AccountSeatRegistryFacts::Seat&)>& readStatus) {
    struct Kept {
        const AccountSeatRegistryFacts::Seat* seat;
        std::string label;
        std::string seatID;
    };
    std::vector<Kept> kept;
    for (const auto& seat : registry.seats) {
        if (seat.registered && seat.integrationID == "chatgpt") {
            kept.push_back({&seat, platform::toNFC(seat.label), platform::toNFC(seat.seatID)});
        }
    }
    // Code point order of the canonical forms, never the locale's.
    std::stable_sort(kept.begin(), kept.end(), [](const Kept& left, const Kept& right) {
        return std::tie(left.label, left.seatID) < std::tie(right.label, right.seatID);
    });

    AccountSeatPoolSurfaceProjection projection;
    projection.sourceLabel = "Tessory Seat Registry · 本机只读";
    projection.registeredSeatCount = static_cast<std::int64_t>(kept.size());
    const auto shown = std::min(kept.size(), kMaximumItems);
    for (std::size_t index = 0; index < shown; ++index) {
        const auto& seat = *kept[index].seat;
        AccountSeatSurfaceItem item;
        item.id = static_cast<std::int64_t>(index + 1);
        item.displayLabel = seat.label;
        item.boundTaskCount = std::count(registry.taskBindingSeatIDs.begin(), registry.taskBindingSeatIDs.end(),
                                         seat.seatID);
        item.isPreferred = registry.preferredSeatID == seat.seatID;
        item.activityLabel = activityLabel(item.isPreferred, item.boundTaskCount);
        std::tie(item.status, item.planLabel) = status(readStatus(seat));
        if (item.status == AccountSeatSurfaceStatus::verified && !item.isPreferred) {
            item.preferenceSelectionTarget = AccountSeatPreferenceSelectionTarget{seat.seatID};
        }
        projection.futureTaskPreferenceSelectionEnabled =
            projection.futureTaskPreferenceSelectionEnabled || item.preferenceSelectionTarget.has_value();
        projection.items.push_back(std::move(item));
    }
    projection.overflowCount =
        std::max<std::int64_t>(0, projection.registeredSeatCount - static_cast<std::int64_t>(projection.items.size()));
    return projection;
}

} // namespace tessory::app
