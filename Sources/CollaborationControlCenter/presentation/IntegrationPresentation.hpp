#pragma once
// The presentation rules of the panel's integration list: the fixed row
// geometry, the texts of a record, its host condition, its AI evidence, its
// version and build and the age of the last check, and a bounded view of its
// capabilities. The texts are the system's Chinese (looked up for English by
// the views). Pure functions; the current time is passed in; any thread.

#include "CollaborationCore/integrations/LocalIntegrationSnapshot.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::collaboration {

namespace IntegrationListLayout {

inline constexpr double rowHeight = 18;
inline constexpr std::int64_t maximumVisibleRows = 3;

// 0, 18, 36 or 54 points.
double stableHeight(std::int64_t recordCount) noexcept;

} // namespace IntegrationListLayout

struct IntegrationCapabilityPresentationItem {
    std::string id;
    std::string displayName;
    IntegrationCapabilityMaturity maturity = IntegrationCapabilityMaturity::planned;
    std::string statusLabel;
    bool claimsExecution = false;

    friend bool operator==(const IntegrationCapabilityPresentationItem&,
                           const IntegrationCapabilityPresentationItem&) = default;
};

struct IntegrationCapabilityDetail {
    // The first three capabilities, in order.
    std::vector<IntegrationCapabilityPresentationItem> items;
    std::int64_t overflowCount = 0;

    std::string summary() const;

    friend bool operator==(const IntegrationCapabilityDetail&, const IntegrationCapabilityDetail&) = default;
};

namespace IntegrationSnapshotPresentation {

std::string compactSummary(const LocalIntegrationRecord& record);
std::string aiAvailabilityLabel(IntegrationAIAvailability availability);
std::string aiEvidenceSummary(const IntegrationAIAvailabilityEvidence& evidence);
std::string versionBuildLabel(std::string_view version, std::string_view build);
std::string hostConditionLabel(LocalIntegrationHostCondition condition);
std::string checkedAtLabel(const std::optional<platform::SystemTime>& checkedAt, platform::SystemTime now);
IntegrationCapabilityDetail capabilityDetail(const std::vector<LocalIntegrationCapability>& capabilities);

} // namespace IntegrationSnapshotPresentation

} // namespace tessory::collaboration
