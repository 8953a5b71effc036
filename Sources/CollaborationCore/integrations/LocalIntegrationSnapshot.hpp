#pragma once
// The local integrations one discovery run found, as the panel shows them:
// each record with its capabilities and the evidence about its AI service,
// and the rules by which the panel keeps one of them selected. The one rule
// with logic is the evidence's acceptance: evidence that is inconsistent or
// out of date is never kept but becomes the fixed not-observed value. Pure
// values and functions; nothing here reads files or fails at run time
// (decoding aside, which throws CollaborationRecordError). Any thread.

#include "CollaborationCore/reports/CollaborationStatusBoard.hpp"

#include "TessoryPlatform/base/RawValueEnum.hpp"
#include "TessoryPlatform/base/JsonDate.hpp"

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::collaboration {

enum class LocalIntegrationAvailability { installed, available, unavailable };
enum class LocalIntegrationHostCondition { installed, notInstalled, metadataUnavailable, incompatible };
// This subsystem's own three-step maturity, not the foundation's.
enum class IntegrationCapabilityMaturity { ready, preview, planned };
enum class IntegrationAIAvailability { available, unavailable, unknown };
enum class IntegrationAIEvidenceProvenance {
    notObserved,
    trustedLocalIdentityEvidence,
    trustedServiceAvailabilityEvidence,
    syntheticFixture,
};
enum class IntegrationAIEvidenceConfidence { none, low, medium, high };
enum class IntegrationAIEvidenceFreshness { notObserved, fresh, stale };

struct LocalIntegrationCapability {
    std::string id;
    std::string displayName;
    IntegrationCapabilityMaturity maturity = IntegrationCapabilityMaturity::planned;

    friend bool operator==(const LocalIntegrationCapability&, const LocalIntegrationCapability&) = default;
};

// Either notObserved or evidence that passed the acceptance rule when it was made.
class IntegrationAIAvailabilityEvidence {
public:
    // The largest age at which evidence counts as fresh.
    static constexpr std::chrono::seconds freshInterval{300};

    static const IntegrationAIAvailabilityEvidence& notObserved();
    // The values as given when they pass the acceptance rule at `now`
    // (observed, not in the future, some confidence, a freshness that fits
    // the age, a provenance that allows the claim), else notObserved.
    static IntegrationAIAvailabilityEvidence make(IntegrationAIAvailability availability,
                                                  IntegrationAIEvidenceProvenance provenance,
                                                  IntegrationAIEvidenceConfidence confidence,
                                                  IntegrationAIEvidenceFreshness freshness,
                                                  std::optional<platform::SystemTime> observedAt,
                                                  platform::SystemTime now);

    IntegrationAIAvailability availability() const noexcept { return availability_; }
    IntegrationAIEvidenceProvenance provenance() const noexcept { return provenance_; }
    IntegrationAIEvidenceConfidence confidence() const noexcept { return confidence_; }
    IntegrationAIEvidenceFreshness freshness() const noexcept { return freshness_; }
    const std::optional<platform::SystemTime>& observedAt() const noexcept { return observedAt_; }

    friend bool operator==(const IntegrationAIAvailabilityEvidence&, const IntegrationAIAvailabilityEvidence&) = default;

private:
    IntegrationAIAvailabilityEvidence() = default;

    IntegrationAIAvailability availability_ = IntegrationAIAvailability::unknown;
    IntegrationAIEvidenceProvenance provenance_ = IntegrationAIEvidenceProvenance::notObserved;
    IntegrationAIEvidenceConfidence confidence_ = IntegrationAIEvidenceConfidence::none;
    IntegrationAIEvidenceFreshness freshness_ = IntegrationAIEvidenceFreshness::notObserved;
    std::optional<platform::SystemTime> observedAt_;
};

struct LocalIntegrationRecord {
    std::string id;
    std::string displayName;
    LocalIntegrationAvailability availability = LocalIntegrationAvailability::installed;
    LocalIntegrationHostCondition hostCondition = LocalIntegrationHostCondition::installed;
    std::string displayVersion;
    std::string displayBuild;
    std::string sourceLabel;
    IntegrationAIAvailabilityEvidence aiAvailabilityEvidence = IntegrationAIAvailabilityEvidence::notObserved();
    std::vector<LocalIntegrationCapability> capabilities;

    // notInstalled for an unavailable integration, installed otherwise.
    static LocalIntegrationHostCondition defaultHostCondition(LocalIntegrationAvailability availability) noexcept;
    // An absent host condition is the default one for the availability.
    static LocalIntegrationRecord make(std::string id, std::string displayName, LocalIntegrationAvailability availability,
                                       std::optional<LocalIntegrationHostCondition> hostCondition,
                                       std::string displayVersion, std::string displayBuild, std::string sourceLabel,
                                       IntegrationAIAvailabilityEvidence evidence,
                                       std::vector<LocalIntegrationCapability> capabilities);

    friend bool operator==(const LocalIntegrationRecord&, const LocalIntegrationRecord&) = default;
};

struct LocalIntegrationSnapshot {
    std::vector<LocalIntegrationRecord> records;
    // Absent when no discovery ever ran.
    std::optional<platform::SystemTime> checkedAt;
    std::string sourceLabel;

    // No records, never checked, "来源未知".
    static LocalIntegrationSnapshot empty();

    friend bool operator==(const LocalIntegrationSnapshot&, const LocalIntegrationSnapshot&) = default;
};

// Dates are ISO 8601 date-times; absent ones leave their key out. Decoding
// judges the evidence at `now` (the caller's clock), so fresh evidence read
// back too late comes back not observed.
nlohmann::json toJson(const IntegrationAIAvailabilityEvidence& evidence);
nlohmann::json toJson(const LocalIntegrationRecord& record);
nlohmann::json toJson(const LocalIntegrationSnapshot& snapshot);
IntegrationAIAvailabilityEvidence decodeAIAvailabilityEvidence(std::string_view json, platform::SystemTime now);
LocalIntegrationRecord decodeLocalIntegrationRecord(std::string_view json, platform::SystemTime now);
LocalIntegrationSnapshot decodeLocalIntegrationSnapshot(std::string_view json, platform::SystemTime now);

enum class LocalIntegrationSelectionDirection { previous, next };

// Records are told apart by identifier; where two share one, the first
// counts. The selection never wraps around.
namespace LocalIntegrationSelectionReducer {

// Nothing for no records; the current identifier when listed, else the
// first record's.
std::optional<std::string> normalizedSelection(const std::optional<std::string>& currentID,
                                               const std::vector<LocalIntegrationRecord>& records);
// The requested identifier when listed, else the normalised current one.
std::optional<std::string> select(const std::string& requestedID, const std::optional<std::string>& currentID,
                                  const std::vector<LocalIntegrationRecord>& records);
// One step from the current record (the first when none is listed), held at
// either end.
std::optional<std::string> movedSelection(LocalIntegrationSelectionDirection direction,
                                          const std::optional<std::string>& currentID,
                                          const std::vector<LocalIntegrationRecord>& records);

} // namespace LocalIntegrationSelectionReducer

} // namespace tessory::collaboration

namespace tessory::platform {

template <>
struct RawValueTable<collaboration::LocalIntegrationAvailability> {
    using E = collaboration::LocalIntegrationAvailability;
    static constexpr std::array<std::pair<E, std::string_view>, 3> entries{{
        {E::installed, "installed"}, {E::available, "available"}, {E::unavailable, "unavailable"}}};
};

template <>
struct RawValueTable<collaboration::LocalIntegrationHostCondition> {
    using E = collaboration::LocalIntegrationHostCondition;
    static constexpr std::array<std::pair<E, std::string_view>, 4> entries{{{E::installed, "installed"},
                                                                           {E::notInstalled, "notInstalled"},
                                                                           {E::metadataUnavailable, "metadataUnavailable"},
                                                                           {E::incompatible, "incompatible"}}};
};

template <>
struct RawValueTable<collaboration::IntegrationCapabilityMaturity> {
    using E = collaboration::IntegrationCapabilityMaturity;
    static constexpr std::array<std::pair<E, std::string_view>, 3> entries{{
        {E::ready, "ready"}, {E::preview, "preview"}, {E::planned, "planned"}}};
};

template <>
struct RawValueTable<collaboration::IntegrationAIAvailability> {
    using E = collaboration::IntegrationAIAvailability;
    static constexpr std::array<std::pair<E, std::string_view>, 3> entries{{
        {E::available, "available"}, {E::unavailable, "unavailable"}, {E::unknown, "unknown"}}};
};

template <>
struct RawValueTable<collaboration::IntegrationAIEvidenceProvenance> {
    using E = collaboration::IntegrationAIEvidenceProvenance;
    static constexpr std::array<std::pair<E, std::string_view>, 4> entries{
        {{E::notObserved, "notObserved"},
         {E::trustedLocalIdentityEvidence, "trustedLocalIdentityEvidence"},
         {E::trustedServiceAvailabilityEvidence, "trustedServiceAvailabilityEvidence"},
         {E::syntheticFixture, "syntheticFixture"}}};
};

template <>
struct RawValueTable<collaboration::IntegrationAIEvidenceConfidence> {
    using E = collaboration::IntegrationAIEvidenceConfidence;
    static constexpr std::array<std::pair<E, std::string_view>, 4> entries{{
        {E::none, "none"}, {E::low, "low"}, {E::medium, "medium"}, {E::high, "high"}}};
};

template <>
struct RawValueTable<collaboration::IntegrationAIEvidenceFreshness> {
    using E = collaboration::IntegrationAIEvidenceFreshness;
    static constexpr std::array<std::pair<E, std::string_view>, 3> entries{{
        {E::notObserved, "notObserved"}, {E::fresh, "fresh"}, {E::stale, "stale"}}};
};

} // namespace tessory::platform
