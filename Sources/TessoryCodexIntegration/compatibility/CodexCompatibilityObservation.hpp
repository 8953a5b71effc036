#pragma once
// What discovery saw of the official Codex host and its companion plugin:
// whether a host was found, its bundle identifier and version, the plugin's
// version and manifest digest, when, from which component, whether discovery
// ran into trouble, and how far the evidence may be trusted.
//
// Evidence, not truth. isValidPendingEvidence() tests the fields for
// well-formedness; the evaluator takes an observation at its word only when it
// is well-formed AND its trust origin is trustedInput, which only the fixed
// production discovery sets. The public constructor and decoding always give
// pendingWire, and the trust origin never travels in JSON.
//
// Never persisted: an observation is judged once, against the current time,
// right after discovery made it. Its freshness is not stored but derived again
// from observedAt whenever it is judged, so an observation written out and
// read back later would be judged as if just seen and could pass old evidence
// off as fresh; and a decoded one is pending evidence anyway. The JSON form
// exists for diagnostics and tests, not for storage.
//
// Equality covers all nine fields, the trust origin included. Immutable value;
// any thread.

#include "TessoryCodexIntegration/compatibility/CodexObservationFreshness.hpp"

#include "TessoryFoundation/records/FoundationDate.hpp"
#include "TessoryFoundation/records/RecordProvenance.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"

#include <optional>
#include <string>

namespace tessory::codexintegration {

class CodexReadOnlyDiscovery;

class CodexCompatibilityObservation {
public:
    enum class TrustOrigin { trustedInput, pendingWire };

    static constexpr std::size_t maximumBundleIdentifierBytes = 128;
    static constexpr std::size_t maximumVersionBytes = 64;
    static constexpr std::size_t maximumSourceRecordIDBytes = 128;

    struct Fields {
        bool hostFound = false;
        std::optional<std::string> hostBundleIdentifier{};
        std::optional<std::string> hostVersion{};
        std::optional<std::string> observedPluginVersion{};
        std::optional<std::string> observedPluginManifestDigest{};
        std::optional<foundation::FoundationDate> observedAt{};
        foundation::RecordProvenance provenance;
        bool discoveryDegraded = false;

        friend bool operator==(const Fields&, const Fields&) = default;
    };

    // Stores the fields unchanged as pending evidence; validates nothing.
    explicit CodexCompatibilityObservation(Fields fields)
        : fields_(std::move(fields)), trustOrigin_(TrustOrigin::pendingWire) {}

    bool hostFound() const noexcept { return fields_.hostFound; }
    const std::optional<std::string>& hostBundleIdentifier() const noexcept { return fields_.hostBundleIdentifier; }
    const std::optional<std::string>& hostVersion() const noexcept { return fields_.hostVersion; }
    const std::optional<std::string>& observedPluginVersion() const noexcept { return fields_.observedPluginVersion; }
    const std::optional<std::string>& observedPluginManifestDigest() const noexcept {
        return fields_.observedPluginManifestDigest;
    }
    const std::optional<foundation::FoundationDate>& observedAt() const noexcept { return fields_.observedAt; }
    const foundation::RecordProvenance& provenance() const noexcept { return fields_.provenance; }
    bool discoveryDegraded() const noexcept { return fields_.discoveryDegraded; }
    TrustOrigin trustOrigin() const noexcept { return trustOrigin_; }
    const Fields& fields() const noexcept { return fields_; }

    // The fields only, never the trust origin: the integration adapter
    // produced it, texts within their bounds and free of control characters,
    // a digest of 64 lower-case hexadecimal digits, and no host texts when no
    // host was found.
    bool isValidPendingEvidence() const;

    friend bool operator==(const CodexCompatibilityObservation&, const CodexCompatibilityObservation&) = default;

    // The first eight fields; absent optionals left out; observedAt in
    // milliseconds since 1970.
    nlohmann::ordered_json toJson() const;
    // Strict, always pendingWire. "Unknown compatibility field" (also for
    // "trustOrigin"), "Invalid compatibility provenance", "Invalid
    // compatibility observation" for one that is not well-formed; the reader's
    // own errors for missing flags, wrong types and malformed dates.
    static CodexCompatibilityObservation fromJson(const platform::JsonValueReader& reader);

private:
    friend class CodexReadOnlyDiscovery;
    CodexCompatibilityObservation(Fields fields, TrustOrigin trustOrigin)
        : fields_(std::move(fields)), trustOrigin_(trustOrigin) {}

    Fields fields_;
    TrustOrigin trustOrigin_;
};

} // namespace tessory::codexintegration
