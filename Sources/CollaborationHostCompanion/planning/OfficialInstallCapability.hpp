#pragma once
// Whether each feature of the Codex command line's official plugin
// installation is usable, and how strong the evidence is: an inert record
// with JSON coding. The application makes only the fixture. Plain values.

#include "CollaborationHostCompanion/planning/OfficialInstallJson.hpp"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::hostcompanion {

enum class OfficialInstallEvidenceLevel { official, localObserved, inferred, unknown };
enum class OfficialInstallSupportStatus { supported, unsupported, conditional, unknown };
enum class OfficialInstallFeature {
    pluginAdd,
    pluginRemove,
    pluginListJSON,
    marketplaceAdd,
    marketplaceUpgrade,
    marketplaceRemove,
    marketplaceListJSON,
    skillsNewSession,
    genericIntegrityPin,
    rollback,
    targetProfileChannel,
    directThirdPartyAppAPI,
};

std::string_view rawValue(OfficialInstallEvidenceLevel level);
std::string_view rawValue(OfficialInstallSupportStatus status);
std::string_view rawValue(OfficialInstallFeature feature);
std::optional<OfficialInstallEvidenceLevel> evidenceLevelFromRaw(std::string_view raw);
std::optional<OfficialInstallSupportStatus> supportStatusFromRaw(std::string_view raw);
std::optional<OfficialInstallFeature> featureFromRaw(std::string_view raw);
// The twelve in their order.
const std::array<OfficialInstallFeature, 12>& allOfficialInstallFeatures();

struct OfficialInstallCapabilitySnapshot {
    std::string schemaVersion;
    OfficialInstallEvidenceLevel evidenceLevel = OfficialInstallEvidenceLevel::unknown;
    platform::SystemTime observedAt;
    std::map<OfficialInstallFeature, OfficialInstallSupportStatus> features;
    std::vector<std::string> limitations;

    static OfficialInstallCapabilitySnapshot syntheticFixture(platform::SystemTime now);

    // "features" as one flat array of feature and status texts, pairs in the
    // features' order; on reading, an odd length fails and a repeated
    // feature's last pair wins.
    officialjson::OrderedJson toJson() const;
    static OfficialInstallCapabilitySnapshot fromJson(const officialjson::Json& json);

    friend bool operator==(const OfficialInstallCapabilitySnapshot&, const OfficialInstallCapabilitySnapshot&) = default;
};

} // namespace tessory::hostcompanion
