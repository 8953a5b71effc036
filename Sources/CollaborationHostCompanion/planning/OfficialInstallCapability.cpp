/*
 * Maps evidence levels, support statuses and features to their JSON words and back, and codes the
 * capability snapshot with them. Each enumeration has a table indexed by its numeric value;
 * rawValue reads it directly and the FromRaw functions search it. The snapshot's toJson flattens
 * the feature map into a list of words, and fromJson rebuilds the map two entries at a time.
 */
#include "CollaborationHostCompanion/planning/OfficialInstallCapability.hpp"

namespace tessory::hostcompanion {

namespace {

// These three tables must keep the order of their enumerations, since position is the only link
// between a word and its value. Inserting an enumerator in the middle without its word at the same
// place would shift every later name.
constexpr std::array<std::string_view, 4> kLevels{"official", "local_observed", "inferred", "unknown"};
constexpr std::array<std::string_view, 4> kStatuses{"supported", "unsupported", "conditional", "unknown"};
constexpr std::array<std::string_view, 12> kFeatures{
    "plugin_add",          "plugin_remove",      "plugin_list_json",      "marketplace_add",
    "marketplace_upgrade", "marketplace_remove", "marketplace_list_json", "skills_new_session",
    "generic_integrity_pin", "rollback",         "target_profile_channel", "direct_third_party_app_api"};

// Enum has to be named by the caller, as it appears only in the result; N is deduced from the
// table. Matching is exact: "inferred" in kLevels is index 2 and gives inferred, while "Inferred"
// gives nullopt.
template <typename Enum, std::size_t N>
std::optional<Enum> fromTable(const std::array<std::string_view, N>& table, std::string_view raw) {
    for (std::size_t index = 0; index < N; ++index) {
        if (table[index] == raw) return static_cast<Enum>(index);
    }
    return std::nullopt;
}

} // namespace

std::string_view rawValue(OfficialInstallEvidenceLevel level) { return kLevels[static_cast<std::size_t>(level)]; }
std::string_view rawValue(OfficialInstallSupportStatus status) { return kStatuses[static_cast<std::size_t>(status)]; }
std::string_view rawValue(OfficialInstallFeature feature) { return kFeatures[static_cast<std::size_t>(feature)]; }
std::optional<OfficialInstallEvidenceLevel> evidenceLevelFromRaw(std::string_view raw) {
    return fromTable<OfficialInstallEvidenceLevel>(kLevels, raw);
}
std::optional<OfficialInstallSupportStatus> supportStatusFromRaw(std::string_view raw) {
    return fromTable<OfficialInstallSupportStatus>(kStatuses, raw);
}
std::optional<OfficialInstallFeature> featureFromRaw(std::string_view raw) {
    return fromTable<OfficialInstallFeature>(kFeatures, raw);
}

const std::array<OfficialInstallFeature, 12>& allOfficialInstallFeatures() {
    // Built once, on the first call, and initialised safely even if several threads arrive
    // together; the returned reference stays valid until the program's static objects are
    // destroyed. The casts rely on the enumerators running from 0 to 11 without gaps, so the array
    // size must grow with the enumeration.
    static const auto all = [] {
        std::array<OfficialInstallFeature, 12> features{};
        for (std::size_t index = 0; index < features.size(); ++index) features[index] = static_cast<OfficialInstallFeature>(index);
        return features;
    }();
    return all;
}

// The caller supplies the time, so two fixtures compare equal only when given the same now. All
// twelve features are listed, none left to a default.
OfficialInstallCapabilitySnapshot OfficialInstallCapabilitySnapshot::syntheticFixture(platform::SystemTime now) {
    using F = OfficialInstallFeature;
    using S = OfficialInstallSupportStatus;
    return {"official-install-capability.v1",
            OfficialInstallEvidenceLevel::localObserved,
            now,
            {{F::pluginAdd, S::conditional},
             {F::pluginRemove, S::conditional},
             {F::pluginListJSON, S::supported},
             {F::marketplaceAdd, S::conditional},
             {F::marketplaceUpgrade, S::conditional},
             {F::marketplaceRemove, S::conditional},
             {F::marketplaceListJSON, S::supported},
             {F::skillsNewSession, S::supported},
             {F::genericIntegrityPin, S::unsupported},
             {F::rollback, S::unsupported},
             {F::targetProfileChannel, S::unsupported},
             {F::directThirdPartyAppAPI, S::unsupported}},
            {"fixture_only", "no_cli_execution", "no_real_install", "skills_tools_require_new_session"}};
}

officialjson::OrderedJson OfficialInstallCapabilitySnapshot::toJson() const {
    officialjson::OrderedJson json;
    json["schemaVersion"] = schemaVersion;
    json["evidenceLevel"] = std::string(rawValue(evidenceLevel));
    json["observedAt"] = officialjson::isoDate(observedAt);
    auto pairs = officialjson::OrderedJson::array();
    // The map iterates in enumerator order, so equal snapshots give the same list whatever order
    // their features were inserted in.
    for (const auto& [feature, status] : features) {
        pairs.push_back(std::string(rawValue(feature)));
        pairs.push_back(std::string(rawValue(status)));
    }
    json["features"] = std::move(pairs);
    json["limitations"] = limitations;
    return json;
}

OfficialInstallCapabilitySnapshot OfficialInstallCapabilitySnapshot::fromJson(const officialjson::Json& json) {
    using namespace officialjson;
    OfficialInstallCapabilitySnapshot snapshot;
    snapshot.schemaVersion = text(json, "schemaVersion");
    snapshot.evidenceLevel = enumeration<OfficialInstallEvidenceLevel>(json, "evidenceLevel", evidenceLevelFromRaw);
    snapshot.observedAt = date(json, "observedAt");
    const auto pairs = texts(json, "features");
    // Checked before the loop, which reads index + 1 and would otherwise run past the end on the
    // last step. An empty list passes and gives an empty map.
    if (pairs.size() % 2 != 0) throw OfficialInstallDecodingError("features of odd length");
    // With "plugin_add", "conditional", "rollback", "unsupported", index takes 0 and 2 and the map
    // gets two entries. Features not listed stay absent instead of being entered as unknown.
    for (std::size_t index = 0; index < pairs.size(); index += 2) {
        const auto feature = featureFromRaw(pairs[index]);
        const auto status = supportStatusFromRaw(pairs[index + 1]);
        if (!feature || !status) throw OfficialInstallDecodingError("unknown feature or status");
        snapshot.features[*feature] = *status;
    }
    snapshot.limitations = texts(json, "limitations");
    return snapshot;
}

} // namespace tessory::hostcompanion
