#pragma once
// The companion package an official installation would bring: identifier,
// version, two SHA-256 pins, licence, provenance, the oldest Codex it
// needs, the features it relies on and the kinds of content it carries. An
// inert record with JSON coding; the application makes only the fixture.

#include "CollaborationHostCompanion/planning/OfficialInstallCapability.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::hostcompanion {

enum class HostCompanionDigestPolicy { preflightArtifactVerifiedByTessory };
std::optional<HostCompanionDigestPolicy> digestPolicyFromRaw(std::string_view raw);
std::string_view rawValue(HostCompanionDigestPolicy policy);

struct HostCompanionPackageComponents {
    bool includesSkills = false;
    bool includesTemplates = false;
    bool includesHooks = false;
    bool includesMCP = false;
    bool includesApps = false;

    bool requiresSeparateConsent() const noexcept { return includesHooks || includesMCP || includesApps; }

    // The five long keys on writing; on reading each long key, else its short
    // key ("skills", "templates", "hooks", "mcp", "apps"), else false.
    officialjson::OrderedJson toJson() const;
    static HostCompanionPackageComponents fromJson(const officialjson::Json& json);

    friend bool operator==(const HostCompanionPackageComponents&, const HostCompanionPackageComponents&) = default;
};

struct HostCompanionPackageIdentity {
    std::string packageID;
    std::string semanticVersion;
    std::string contentManifestDigest;
    std::string detachedDigest;
    HostCompanionDigestPolicy detachedDigestPolicy = HostCompanionDigestPolicy::preflightArtifactVerifiedByTessory;
    std::string license;
    std::string provenance;
    std::string minimumCodexVersion;
    std::vector<OfficialInstallFeature> capabilitySet;
    HostCompanionPackageComponents components;

    static constexpr bool officialCLIIntegrityEnforced = false;
    static constexpr bool executable = false;

    static HostCompanionPackageIdentity syntheticFixture();

    officialjson::OrderedJson toJson() const;
    static HostCompanionPackageIdentity fromJson(const officialjson::Json& json);

    friend bool operator==(const HostCompanionPackageIdentity&, const HostCompanionPackageIdentity&) = default;
};

} // namespace tessory::hostcompanion
