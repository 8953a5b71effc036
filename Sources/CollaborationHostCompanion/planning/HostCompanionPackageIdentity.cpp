/*
 * Converts the package identity and its component flags to JSON and back, and builds the one fixed
 * fixture. The identity delegates its nested "components" object to
 * HostCompanionPackageComponents, and its feature names to the table behind rawValue and
 * featureFromRaw. Decoding is all or nothing: an exception leaves the function before any partly
 * filled record is returned.
 */
#include "CollaborationHostCompanion/planning/HostCompanionPackageIdentity.hpp"

namespace tessory::hostcompanion {

std::optional<HostCompanionDigestPolicy> digestPolicyFromRaw(std::string_view raw) {
    if (raw == "preflightArtifactVerifiedByTessory") return HostCompanionDigestPolicy::preflightArtifactVerifiedByTessory;
    return std::nullopt;
}

// The argument is ignored because the enumeration has a single value. A second policy needs a real
// choice here and a matching case in digestPolicyFromRaw, or it would be written under the first
// one's name.
std::string_view rawValue(HostCompanionDigestPolicy) { return "preflightArtifactVerifiedByTessory"; }

namespace {

// Long key first, short key second. The rows run parallel to the flags arrays in toJson and
// fromJson, so a row moved here without moving the same entry in both would store one component's
// flag under another's name.
constexpr std::array<std::pair<const char*, const char*>, 5> kComponentKeys{{{"includesSkills", "skills"},
                                                                             {"includesTemplates", "templates"},
                                                                             {"includesHooks", "hooks"},
                                                                             {"includesMCP", "mcp"},
                                                                             {"includesApps", "apps"}}};

// The first key that is present and not null decides. With "includesHooks": false and "hooks":
// true the result is false, since the long key is found first; with "includesHooks": null the
// short key is used and the result is true. A value that is neither null nor Boolean throws, even
// when the other key holds a good one.
bool componentFlag(const officialjson::Json& json, const char* longKey, const char* shortKey) {
    for (const char* key : {longKey, shortKey}) {
        const auto found = json.find(key);
        if (found == json.end() || found->is_null()) continue;
        if (!found->is_boolean()) throw OfficialInstallDecodingError(std::string("not a Boolean: ") + key);
        return found->get<bool>();
    }
    return false;
}

} // namespace

officialjson::OrderedJson HostCompanionPackageComponents::toJson() const {
    officialjson::OrderedJson json;
    const bool flags[] = {includesSkills, includesTemplates, includesHooks, includesMCP, includesApps};
    for (std::size_t index = 0; index < kComponentKeys.size(); ++index) json[kComponentKeys[index].first] = flags[index];
    return json;
}

HostCompanionPackageComponents HostCompanionPackageComponents::fromJson(const officialjson::Json& json) {
    // Needed because a key lookup on a non-object finds nothing: without this check, a number or a
    // list would pass as a package with all five components absent.
    if (!json.is_object()) throw OfficialInstallDecodingError("components not an object");
    HostCompanionPackageComponents components;
    // Pointers let the loop write each member by index, in the row order of kComponentKeys.
    bool* flags[] = {&components.includesSkills, &components.includesTemplates, &components.includesHooks,
                     &components.includesMCP, &components.includesApps};
    for (std::size_t index = 0; index < kComponentKeys.size(); ++index) {
        *flags[index] = componentFlag(json, kComponentKeys[index].first, kComponentKeys[index].second);
    }
    return components;
}

HostCompanionPackageIdentity HostCompanionPackageIdentity::syntheticFixture() {
    using F = OfficialInstallFeature;
    // Filled by position, so the values must follow the declaration order of the non-static
    // members. The final five flags are skills, templates, hooks, MCP and apps; with the last
    // three false, requiresSeparateConsent() is false for the fixture.
    return {"tessory.collaboration.host-companion",
            "0.1.0-fixture",
            // Fixed pins of the fixture: the digests of the texts
            // "tessory host companion content manifest fixture" and
            // "tessory host companion detached artifact fixture".
            "84c35de73ab19cc31b6f5cb22d74e7d24c337b0971c25919bb323e37b4760635",
            "7f50517557eadf89283fee77d2481396c63019000639cfa7f7e8c49161e4cf6f",
            HostCompanionDigestPolicy::preflightArtifactVerifiedByTessory,
            "MIT",
            "tessory_authored_new",
            "26.707.31428",
            {F::pluginAdd, F::pluginRemove, F::pluginListJSON, F::marketplaceListJSON, F::skillsNewSession},
            {true, true, false, false, false}};
}

officialjson::OrderedJson HostCompanionPackageIdentity::toJson() const {
    officialjson::OrderedJson json;
    json["packageID"] = packageID;
    json["semanticVersion"] = semanticVersion;
    json["contentManifestDigest"] = contentManifestDigest;
    json["detachedDigest"] = detachedDigest;
    json["detachedDigestPolicy"] = std::string(rawValue(detachedDigestPolicy));
    // This key and "executable" come from static constants of the type. They are written for
    // readers of the JSON, and fromJson takes no value for them from the document.
    json["officialCLIIntegrityEnforced"] = officialCLIIntegrityEnforced;
    json["license"] = license;
    json["provenance"] = provenance;
    json["minimumCodexVersion"] = minimumCodexVersion;
    auto features = officialjson::OrderedJson::array();
    for (const auto feature : capabilitySet) features.push_back(std::string(rawValue(feature)));
    json["capabilitySet"] = std::move(features);
    json["executable"] = executable;
    json["components"] = components.toJson();
    return json;
}

HostCompanionPackageIdentity HostCompanionPackageIdentity::fromJson(const officialjson::Json& json) {
    using namespace officialjson;
    HostCompanionPackageIdentity identity;
    identity.packageID = text(json, "packageID");
    identity.semanticVersion = text(json, "semanticVersion");
    identity.contentManifestDigest = text(json, "contentManifestDigest");
    identity.detachedDigest = text(json, "detachedDigest");
    identity.detachedDigestPolicy = enumeration<HostCompanionDigestPolicy>(json, "detachedDigestPolicy", digestPolicyFromRaw);
    identity.license = text(json, "license");
    identity.provenance = text(json, "provenance");
    identity.minimumCodexVersion = text(json, "minimumCodexVersion");
    // Order and duplicates are kept, and operator== compares the lists element by element, so the
    // same features in another order make a different identity. A single unknown name rejects the
    // whole identity.
    for (const auto& raw : texts(json, "capabilitySet")) {
        const auto feature = featureFromRaw(raw);
        if (!feature) throw OfficialInstallDecodingError("unknown feature");
        identity.capabilitySet.push_back(*feature);
    }
    identity.components = HostCompanionPackageComponents::fromJson(member(json, "components"));
    return identity;
}

} // namespace tessory::hostcompanion
