#pragma once
// The built-in statement of what this build accepts from the official Codex
// host application: its bundle identifier and bundle names, the adapter
// contract version, the companion plugin's version range and preferred
// version, the integration's capabilities, where the statement comes from, an
// optional integrity expectation for the plugin's manifest file, and the
// read-only mutation policy.
//
// Exactly one manifest is valid: the one current() builds; the only freedom
// is whether an integrity expectation is present and which digest it holds.
// canonicalBinding() names that manifest in one text, so a health or an
// adapter can prove which manifest it was judged against.
//
// The constructor stores what it is given (keeping the first 4 candidate
// names and the first 16 capabilities) and checks nothing: such a manifest is
// usually not valid. fromJson accepts only the canonical manifest.
// Immutable value; any thread.

#include "TessoryCodexIntegration/compatibility/CodexCapabilityDeclaration.hpp"
#include "TessoryCodexIntegration/versions/CodexSemanticVersion.hpp"

#include "TessoryFoundation/records/DomainID.hpp"
#include "TessoryFoundation/records/RecordProvenance.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::codexintegration {

using CodexIntegrationID = foundation::DomainID<foundation::IntegrationDomain>;

class CodexCompatibilityManifest {
public:
    static constexpr std::int64_t currentSchema = 1;
    static constexpr std::size_t maximumCandidateNames = 4;
    static constexpr std::size_t maximumCapabilities = 16;
    // SHA-256 of the companion plugin's manifest file at the preferred version,
    // the compact file {"name":"codex-veltrane","version":"0.2.7"}; pass it to
    // current() to have the plugin's integrity checked. Pinned here until a
    // published plugin file replaces it.
    static constexpr std::string_view preferredPluginManifestDigest =
        "0c0957370282c3d2587276ad2c067f68a641db84ff0e712d3739de77570aeabf";

    // "official.codex.host", made once (thread-safe) and kept for the process.
    static const CodexIntegrationID& defaultIntegrationID();
    // fixed-host-discovery ready, plugin-compatibility-health preview,
    // live-thread-callback deferred, account-mutation deferred.
    static const std::vector<CodexCapabilityDeclaration>& defaultCapabilities();

    struct Fields {
        std::int64_t manifestSchema;
        CodexIntegrationID integrationID;
        std::string officialHostBundleIdentifier;
        std::vector<std::string> officialHostCandidateNames;
        CodexSemanticVersion adapterContractVersion;
        CodexVersionRange requiredPluginRange;
        CodexSemanticVersion preferredPluginVersion;
        std::vector<CodexCapabilityDeclaration> capabilities = defaultCapabilities();
        foundation::RecordProvenance provenance;
        std::optional<CodexIntegrityExpectation> integrityExpectation;
        CodexMutationPolicy installPolicy = CodexMutationPolicy::explicitConfirmation;
        CodexMutationPolicy upgradePolicy = CodexMutationPolicy::explicitConfirmation;
        bool liveCallbackEnabled = false;
        bool accountMutationEnabled = false;

        friend bool operator==(const Fields&, const Fields&) = default;
    };

    explicit CodexCompatibilityManifest(Fields fields);

    // The canonical manifest. Throws foundation::FoundationValidationError
    // (invalidDigest) when the digest is not 64 hexadecimal digits; an
    // upper-case digest is kept in lower case.
    static CodexCompatibilityManifest current(std::optional<std::string_view> expectedPluginManifestDigest = {});
    // The fields of the canonical manifest without a digest, for callers that
    // change one to build another manifest.
    static Fields canonicalFields();

    const Fields& fields() const noexcept { return fields_; }
    std::int64_t manifestSchema() const noexcept { return fields_.manifestSchema; }
    const CodexIntegrationID& integrationID() const noexcept { return fields_.integrationID; }
    const std::string& officialHostBundleIdentifier() const noexcept { return fields_.officialHostBundleIdentifier; }
    const std::vector<std::string>& officialHostCandidateNames() const noexcept {
        return fields_.officialHostCandidateNames;
    }
    const CodexSemanticVersion& adapterContractVersion() const noexcept { return fields_.adapterContractVersion; }
    const CodexVersionRange& requiredPluginRange() const noexcept { return fields_.requiredPluginRange; }
    const CodexSemanticVersion& preferredPluginVersion() const noexcept { return fields_.preferredPluginVersion; }
    const std::vector<CodexCapabilityDeclaration>& capabilities() const noexcept { return fields_.capabilities; }
    const foundation::RecordProvenance& provenance() const noexcept { return fields_.provenance; }
    const std::optional<CodexIntegrityExpectation>& integrityExpectation() const noexcept {
        return fields_.integrityExpectation;
    }
    CodexMutationPolicy installPolicy() const noexcept { return fields_.installPolicy; }
    CodexMutationPolicy upgradePolicy() const noexcept { return fields_.upgradePolicy; }
    bool liveCallbackEnabled() const noexcept { return fields_.liveCallbackEnabled; }
    bool accountMutationEnabled() const noexcept { return fields_.accountMutationEnabled; }

    // Whether this is the canonical manifest (the integrity metadata itself is
    // not compared: any valid digest is accepted).
    bool isValid() const;
    // "codex-compatibility-manifest-v1|<integration>|<adapter>|<min>|<max>|
    // <preferred>|<digest or none>|<id:maturity,...>"; nothing when not valid.
    std::optional<std::string> canonicalBinding() const;

    friend bool operator==(const CodexCompatibilityManifest&, const CodexCompatibilityManifest&) = default;

    // Every field under its name, the integrity expectation left out when absent.
    nlohmann::ordered_json toJson() const;
    // Strict: unknown keys refused at every level, every field but
    // "integrityExpectation" required, nested errors passed on with their own
    // description, and "Non-canonical compatibility manifest" for a manifest
    // that reads but is not the canonical one. Lists are not truncated.
    static CodexCompatibilityManifest fromJson(const platform::JsonValueReader& reader);

private:
    Fields fields_;
};

} // namespace tessory::codexintegration
