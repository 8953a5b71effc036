/*
 * Checks that an observation is well formed and carries it to and from JSON. fromJson() reads the
 * members, builds the observation and then applies isValidPendingEvidence(), the same check the
 * evaluator runs before it uses one. Passing says nothing about the trust origin: the check
 * ignores it and toJson() does not write it, so the evaluator asks for it separately.
 */
#include "TessoryCodexIntegration/compatibility/CodexCompatibilityObservation.hpp"

#include "TessoryCodexIntegration/compatibility/CodexCapabilityDeclaration.hpp"
#include "TessoryCodexIntegration/versions/CodexWireValidation.hpp"

#include "TessoryFoundation/records/FoundationJsonCoding.hpp"

namespace tessory::codexintegration {

namespace {

// Upper-case digits are refused because the evaluator compares digests as plain text, and the
// expected one is kept in lower case. The same digest in capitals would otherwise read as a
// mismatch.
bool isLowerHexDigest(std::string_view digest) {
    if (digest.size() != 64) return false;
    for (const char character : digest) {
        if (!((character >= '0' && character <= '9') || (character >= 'a' && character <= 'f'))) return false;
    }
    return true;
}

// The result points into the given string and owns nothing, so it must not outlive it. The calls
// below use it within a single expression.
std::optional<std::string_view> view(const std::optional<std::string>& text) {
    return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

// Only a missing member gives nothing; a present one is handed to readString(), so a wrong type is
// not taken for absence.
std::optional<std::string> optionalText(platform::JsonObjectReader& object, std::string_view key) {
    auto member = object.optional(key);
    if (!member) return std::nullopt;
    return member->readString();
}

} // namespace

bool CodexCompatibilityObservation::isValidPendingEvidence() const {
    const auto& f = fields_;
    if (f.provenance.producer() != foundation::FoundationComponent::integrationAdapter) return false;
    if (!CodexWireValidation::boundedString(view(f.provenance.sourceRecordID()), maximumSourceRecordIDBytes)) {
        return false;
    }
    if (!CodexWireValidation::boundedString(view(f.hostBundleIdentifier), maximumBundleIdentifierBytes)) return false;
    if (!CodexWireValidation::boundedString(view(f.hostVersion), maximumVersionBytes)) return false;
    if (!CodexWireValidation::boundedString(view(f.observedPluginVersion), maximumVersionBytes)) return false;
    if (f.observedPluginManifestDigest && !isLowerHexDigest(*f.observedPluginManifestDigest)) return false;
    // Without a host there can be no details about it or its plugin. hostFound false together with
    // plugin version 0.2.7 is refused, while hostFound false with all four details absent passes.
    return f.hostFound ||
        (!f.hostBundleIdentifier && !f.hostVersion && !f.observedPluginVersion && !f.observedPluginManifestDigest);
}

nlohmann::ordered_json CodexCompatibilityObservation::toJson() const {
    const auto& f = fields_;
    auto object = nlohmann::ordered_json::object();
    object["hostFound"] = f.hostFound;
    // Absent values leave their key out, which fromJson() reads back as absent.
    if (f.hostBundleIdentifier) object["hostBundleIdentifier"] = *f.hostBundleIdentifier;
    if (f.hostVersion) object["hostVersion"] = *f.hostVersion;
    if (f.observedPluginVersion) object["observedPluginVersion"] = *f.observedPluginVersion;
    if (f.observedPluginManifestDigest) object["observedPluginManifestDigest"] = *f.observedPluginManifestDigest;
    if (f.observedAt) object["observedAt"] = foundation::encodeJson(*f.observedAt);
    object["provenance"] = CodexStrictRecords::encodeProvenance(f.provenance);
    object["discoveryDegraded"] = f.discoveryDegraded;
    return object;
}

CodexCompatibilityObservation CodexCompatibilityObservation::fromJson(const platform::JsonValueReader& reader) {
    // The trust origin is not among the known keys, so a record that tries to state one is refused
    // here.
    auto object = CodexWireValidation::rejectUnknownKeys(reader,
                                                         {"hostFound", "hostBundleIdentifier", "hostVersion",
                                                          "observedPluginVersion", "observedPluginManifestDigest",
                                                          "observedAt", "provenance", "discoveryDegraded"});
    const bool hostFound = object.required("hostFound").readBool();
    auto bundleIdentifier = optionalText(object, "hostBundleIdentifier");
    auto hostVersion = optionalText(object, "hostVersion");
    auto pluginVersion = optionalText(object, "observedPluginVersion");
    auto digest = optionalText(object, "observedPluginManifestDigest");
    const auto observedAt = foundation::decodeOptionalMember<foundation::FoundationDate>(object, "observedAt");
    auto provenance = CodexStrictRecords::decodeProvenance(object.required("provenance"));
    const bool degraded = object.required("discoveryDegraded").readBool();
    CodexCompatibilityObservation observation(Fields{
        .hostFound = hostFound,
        .hostBundleIdentifier = std::move(bundleIdentifier),
        .hostVersion = std::move(hostVersion),
        .observedPluginVersion = std::move(pluginVersion),
        .observedPluginManifestDigest = std::move(digest),
        .observedAt = observedAt,
        .provenance = std::move(provenance),
        .discoveryDegraded = degraded,
    });
    // Each member may read well and the whole still be refused, for example a 63-digit digest or a
    // host version given with hostFound false.
    if (!observation.isValidPendingEvidence()) {
        throw CodexDataCorruptedError(reader.path(), CodexWireDescription::invalidObservation);
    }
    return observation;
}

} // namespace tessory::codexintegration
