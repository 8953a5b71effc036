/*
 * Builds the one canonical manifest, recognises it again, names it in a text and carries it to and
 * from JSON. The constants and small functions at the top feed both canonicalFields() and
 * isValid(), so what is built and what is accepted change together. Every way in ends in the same
 * constructor, which only shortens lists; validity is a separate question that canonicalBinding()
 * and fromJson() put to isValid(). The evaluator relies on that binding to tie a health to its
 * manifest.
 */
#include "TessoryCodexIntegration/compatibility/CodexCompatibilityManifest.hpp"

#include "TessoryCodexIntegration/versions/CodexWireValidation.hpp"

#include "TessoryFoundation/records/FoundationJsonCoding.hpp"

namespace tessory::codexintegration {

namespace {

// Compared byte for byte in isValid(), and also the value the evaluator requires of the observed
// host. A change here makes manifests encoded with the former value fail to decode.
constexpr std::string_view kOfficialHostBundleIdentifier = "var.erizoz.avodu";
// Part of the provenance that isValid() checks, but not of the binding text, so changing it alone
// leaves the binding as it was.
constexpr std::string_view kSourceRecordID = "codex.fixed-candidates.v1";
constexpr std::string_view kIntegrityArtifact = "cvt-plugin-manifest";

CodexSemanticVersion canonicalAdapterVersion() { return CodexSemanticVersion(1, 0, 0); }
CodexVersionRange canonicalPluginRange() {
    return CodexVersionRange(CodexSemanticVersion(0, 2, 4), CodexSemanticVersion(0, 3, 0));
}
// Must stay inside the plugin range, or the evaluator would call the preferred version itself
// incompatible. It is also the version an integrity expectation is tied to, so a digest handed to
// current() has to belong to this version's file.
CodexSemanticVersion canonicalPreferredVersion() { return CodexSemanticVersion(0, 2, 7); }

// The order counts, since isValid() compares whole vectors: the same two names swapped are not
// canonical.
std::vector<std::string> candidateNames() { return {"ChatGPT.app", "Codex.app"}; }

foundation::RecordProvenance canonicalProvenance() {
    return foundation::RecordProvenance(foundation::FoundationComponent::integrationAdapter,
                                        std::string(kSourceRecordID));
}

using CodexWireValidation::decodeRaw;

} // namespace

const CodexIntegrationID& CodexCompatibilityManifest::defaultIntegrationID() {
    static const CodexIntegrationID id("official.codex.host");
    return id;
}

const std::vector<CodexCapabilityDeclaration>& CodexCompatibilityManifest::defaultCapabilities() {
    // Order, ids and maturities all enter both isValid() and the binding text. Editing an entry
    // therefore gives a new binding, and a health that holds the former one is refused by the
    // projection.
    static const std::vector<CodexCapabilityDeclaration> capabilities{
        {"fixed-host-discovery", CodexCapabilityMaturity::ready},
        {"plugin-compatibility-health", CodexCapabilityMaturity::preview},
        {"live-thread-callback", CodexCapabilityMaturity::deferred},
        {"account-mutation", CodexCapabilityMaturity::deferred},
    };
    return capabilities;
}

// Shortening cannot turn a wrong list into the canonical one: five names become four and seventeen
// capabilities become sixteen, while the canonical lists hold two and four.
CodexCompatibilityManifest::CodexCompatibilityManifest(Fields fields) : fields_(std::move(fields)) {
    if (fields_.officialHostCandidateNames.size() > maximumCandidateNames) {
        fields_.officialHostCandidateNames.resize(maximumCandidateNames);
    }
    if (fields_.capabilities.size() > maximumCapabilities) {
        // Erasing the tail needs no default constructor for the element type, which resize() would
        // require.
        fields_.capabilities.erase(fields_.capabilities.begin() + maximumCapabilities, fields_.capabilities.end());
    }
}

// The mutation policies and the two enabled flags are not named here and take their member
// defaults: explicit confirmation, and off.
CodexCompatibilityManifest::Fields CodexCompatibilityManifest::canonicalFields() {
    return Fields{
        .manifestSchema = currentSchema,
        .integrationID = defaultIntegrationID(),
        .officialHostBundleIdentifier = std::string(kOfficialHostBundleIdentifier),
        .officialHostCandidateNames = candidateNames(),
        .adapterContractVersion = canonicalAdapterVersion(),
        .requiredPluginRange = canonicalPluginRange(),
        .preferredPluginVersion = canonicalPreferredVersion(),
        .capabilities = defaultCapabilities(),
        .provenance = canonicalProvenance(),
        .integrityExpectation = std::nullopt,
    };
}

CodexCompatibilityManifest
CodexCompatibilityManifest::current(std::optional<std::string_view> expectedPluginManifestDigest) {
    auto fields = canonicalFields();
    // Without a digest the manifest is still valid but carries no expectation, and the evaluator
    // then judges the plugin by version alone.
    if (expectedPluginManifestDigest) {
        // The metadata is built first because this is where a malformed digest is refused, before
        // any manifest exists.
        foundation::IntegrityMetadata metadata(foundation::IntegrityMetadata::Algorithm::sha256,
                                               *expectedPluginManifestDigest);
        // Artifact and version are the same values isValid() demands, so a digest that was
        // accepted above always leads to a valid manifest.
        fields.integrityExpectation = CodexIntegrityExpectation(std::string(kIntegrityArtifact),
                                                                canonicalPreferredVersion(), std::move(metadata));
    }
    return CodexCompatibilityManifest(std::move(fields));
}

bool CodexCompatibilityManifest::isValid() const {
    const auto& f = fields_;
    if (f.manifestSchema != currentSchema) return false;
    if (f.integrationID != defaultIntegrationID()) return false;
    if (f.officialHostBundleIdentifier != kOfficialHostBundleIdentifier) return false;
    // Whole-list comparison: a missing, additional, repeated or reordered name fails.
    if (f.officialHostCandidateNames != candidateNames()) return false;
    if (f.adapterContractVersion != canonicalAdapterVersion()) return false;
    if (f.requiredPluginRange != canonicalPluginRange()) return false;
    if (f.preferredPluginVersion != canonicalPreferredVersion()) return false;
    if (f.capabilities != defaultCapabilities()) return false;
    if (f.provenance.producer() != foundation::FoundationComponent::integrationAdapter) return false;
    // The constant is wrapped in an optional so that a provenance without a record ID also counts
    // as different.
    if (f.provenance.sourceRecordID() != std::optional<std::string>(kSourceRecordID)) return false;
    // An absent expectation passes. A present one must name the canonical artifact and preferred
    // version, while its digest is left free.
    if (f.integrityExpectation &&
        (f.integrityExpectation->artifact() != kIntegrityArtifact ||
         f.integrityExpectation->version() != canonicalPreferredVersion())) {
        return false;
    }
    return !f.liveCallbackEnabled && !f.accountMutationEnabled;
}

// For the canonical manifest without a digest, the text after the prefix begins
// official.codex.host|1.0.0|0.2.4|0.3.0|0.2.7|none| and ends with the capabilities. Two texts are
// compared as a whole, so field order and separators must stay stable.
std::optional<std::string> CodexCompatibilityManifest::canonicalBinding() const {
    if (!isValid()) return std::nullopt;
    const auto& f = fields_;
    std::string binding = "codex-compatibility-manifest-v1|";
    binding += f.integrationID.rawValue() + "|";
    binding += f.adapterContractVersion.description() + "|";
    binding += f.requiredPluginRange.minimumInclusive().description() + "|";
    binding += f.requiredPluginRange.maximumExclusive().description() + "|";
    binding += f.preferredPluginVersion.description() + "|";
    // The only part that can differ between two valid manifests. A health judged with a digest is
    // therefore refused against a manifest without one, even though all the versions agree.
    binding += f.integrityExpectation ? f.integrityExpectation->metadata().digest() : std::string("none");
    binding += "|";
    for (std::size_t index = 0; index < f.capabilities.size(); ++index) {
        // The comma goes before each entry but the first, so the text has no trailing separator.
        if (index > 0) binding += ",";
        binding += f.capabilities[index].id() + ":" + std::string(platform::toRaw(f.capabilities[index].maturity()));
    }
    return binding;
}

nlohmann::ordered_json CodexCompatibilityManifest::toJson() const {
    const auto& f = fields_;
    auto capabilities = nlohmann::ordered_json::array();
    for (const auto& capability : f.capabilities) capabilities.push_back(capability.toJson());
    auto object = nlohmann::ordered_json::object();
    object["manifestSchema"] = f.manifestSchema;
    object["integrationID"] = f.integrationID.rawValue();
    object["officialHostBundleIdentifier"] = f.officialHostBundleIdentifier;
    object["officialHostCandidateNames"] = f.officialHostCandidateNames;
    object["adapterContractVersion"] = f.adapterContractVersion.toJson();
    object["requiredPluginRange"] = f.requiredPluginRange.toJson();
    object["preferredPluginVersion"] = f.preferredPluginVersion.toJson();
    object["capabilities"] = std::move(capabilities);
    object["provenance"] = CodexStrictRecords::encodeProvenance(f.provenance);
    if (f.integrityExpectation) object["integrityExpectation"] = f.integrityExpectation->toJson();
    object["installPolicy"] = std::string(platform::toRaw(f.installPolicy));
    object["upgradePolicy"] = std::string(platform::toRaw(f.upgradePolicy));
    object["liveCallbackEnabled"] = f.liveCallbackEnabled;
    object["accountMutationEnabled"] = f.accountMutationEnabled;
    return object;
}

// Members are read in a fixed order and the first one that fails decides which error the caller
// sees. The canonical check comes last, on the complete manifest.
CodexCompatibilityManifest CodexCompatibilityManifest::fromJson(const platform::JsonValueReader& reader) {
    auto object = CodexWireValidation::rejectUnknownKeys(
        reader,
        {"manifestSchema", "integrationID", "officialHostBundleIdentifier", "officialHostCandidateNames",
         "adapterContractVersion", "requiredPluginRange", "preferredPluginVersion", "capabilities", "provenance",
         "integrityExpectation", "installPolicy", "upgradePolicy", "liveCallbackEnabled", "accountMutationEnabled"});
    const auto schema = object.required("manifestSchema").readInt64();
    auto integrationID = foundation::decodeJson<CodexIntegrationID>(object.required("integrationID"));
    auto bundleIdentifier = object.required("officialHostBundleIdentifier").readString();
    std::vector<std::string> names;
    object.required("officialHostCandidateNames").array().forEach([&](const platform::JsonValueReader& name) {
        names.push_back(name.readString());
    });
    const auto adapterVersion = CodexSemanticVersion::fromJson(object.required("adapterContractVersion"));
    const auto range = CodexVersionRange::fromJson(object.required("requiredPluginRange"));
    const auto preferred = CodexSemanticVersion::fromJson(object.required("preferredPluginVersion"));
    std::vector<CodexCapabilityDeclaration> capabilities;
    object.required("capabilities").array().forEach([&](const platform::JsonValueReader& capability) {
        capabilities.push_back(CodexCapabilityDeclaration::fromJson(capability));
    });
    auto provenance = CodexStrictRecords::decodeProvenance(object.required("provenance"));
    std::optional<CodexIntegrityExpectation> expectation;
    // The one member that may be missing; leaving it out gives a manifest whose binding says
    // "none".
    if (auto member = object.optional("integrityExpectation")) {
        expectation = CodexIntegrityExpectation::fromJson(*member);
    }
    const auto installPolicy = decodeRaw<CodexMutationPolicy>(object.required("installPolicy"));
    const auto upgradePolicy = decodeRaw<CodexMutationPolicy>(object.required("upgradePolicy"));
    const auto liveCallback = object.required("liveCallbackEnabled").readBool();
    const auto accountMutation = object.required("accountMutationEnabled").readBool();

    // Counted before the manifest is built, because the lists are moved into it and its
    // constructor shortens them. Counting afterwards would never find a list over the limit.
    const bool overlong = names.size() > maximumCandidateNames || capabilities.size() > maximumCapabilities;
    CodexCompatibilityManifest manifest(Fields{
        .manifestSchema = schema,
        .integrationID = std::move(integrationID),
        .officialHostBundleIdentifier = std::move(bundleIdentifier),
        .officialHostCandidateNames = std::move(names),
        .adapterContractVersion = adapterVersion,
        .requiredPluginRange = range,
        .preferredPluginVersion = preferred,
        .capabilities = std::move(capabilities),
        .provenance = std::move(provenance),
        .integrityExpectation = std::move(expectation),
        .installPolicy = installPolicy,
        .upgradePolicy = upgradePolicy,
        .liveCallbackEnabled = liveCallback,
        .accountMutationEnabled = accountMutation,
    });
    // The error carries the path of the manifest as a whole, since the fault may lie in the
    // combination rather than in one member.
    if (overlong || !manifest.isValid()) {
        throw CodexDataCorruptedError(reader.path(), CodexWireDescription::nonCanonicalManifest);
    }
    return manifest;
}

} // namespace tessory::codexintegration
