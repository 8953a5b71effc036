#pragma once
// The vocabulary of the compatibility manifest: how mature a capability of the
// host integration is, the one mutation policy (explicit confirmation), a
// capability declaration, and the integrity expected of the companion
// plugin's manifest file.
//
// Constructors check only their preconditions (the program passes built-in
// constants); the strict decoders check everything a record from outside must
// satisfy. Immutable values; any thread.

#include "TessoryCodexIntegration/versions/CodexSemanticVersion.hpp"

#include "TessoryFoundation/records/IntegrityMetadata.hpp"
#include "TessoryFoundation/records/RecordProvenance.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"

#include <string>

namespace tessory::codexintegration {

enum class CodexCapabilityMaturity { ready, preview, planned, deferred };
enum class CodexMutationPolicy { explicitConfirmation };

} // namespace tessory::codexintegration

namespace tessory::platform {

template <>
struct RawValueTable<codexintegration::CodexCapabilityMaturity> {
    static constexpr std::array<std::pair<codexintegration::CodexCapabilityMaturity, std::string_view>, 4> entries{{
        {codexintegration::CodexCapabilityMaturity::ready, "ready"},
        {codexintegration::CodexCapabilityMaturity::preview, "preview"},
        {codexintegration::CodexCapabilityMaturity::planned, "planned"},
        {codexintegration::CodexCapabilityMaturity::deferred, "deferred"},
    }};
};

template <>
struct RawValueTable<codexintegration::CodexMutationPolicy> {
    static constexpr std::array<std::pair<codexintegration::CodexMutationPolicy, std::string_view>, 1> entries{{
        {codexintegration::CodexMutationPolicy::explicitConfirmation, "explicit_confirmation"},
    }};
};

} // namespace tessory::platform

namespace tessory::codexintegration {

class CodexCapabilityDeclaration {
public:
    static constexpr std::size_t maximumIDBytes = 64;

    // Requires: `id` is 1 to 64 UTF-8 bytes (std::invalid_argument otherwise).
    CodexCapabilityDeclaration(std::string id, CodexCapabilityMaturity maturity);

    const std::string& id() const noexcept { return id_; }
    CodexCapabilityMaturity maturity() const noexcept { return maturity_; }

    friend bool operator==(const CodexCapabilityDeclaration&, const CodexCapabilityDeclaration&) = default;

    nlohmann::ordered_json toJson() const;
    // Unknown keys refused; the id must also be ASCII letters, digits, "-", "."
    // and "_" ("Invalid capability identifier", checked before the maturity is
    // read); an unknown maturity fails with the reader's invalidValue.
    static CodexCapabilityDeclaration fromJson(const platform::JsonValueReader& reader);

private:
    std::string id_;
    CodexCapabilityMaturity maturity_;
};

class CodexIntegrityExpectation {
public:
    static constexpr std::size_t maximumArtifactBytes = 64;

    // Requires: `artifact` is 1 to 64 UTF-8 bytes (std::invalid_argument otherwise).
    CodexIntegrityExpectation(std::string artifact, CodexSemanticVersion version,
                              foundation::IntegrityMetadata metadata);

    const std::string& artifact() const noexcept { return artifact_; }
    const CodexSemanticVersion& version() const noexcept { return version_; }
    const foundation::IntegrityMetadata& metadata() const noexcept { return metadata_; }

    friend bool operator==(const CodexIntegrityExpectation&, const CodexIntegrityExpectation&) = default;

    nlohmann::ordered_json toJson() const;
    // "Invalid integrity artifact", the version's errors, and "Invalid
    // compatibility integrity metadata" for metadata that cannot be read or built.
    static CodexIntegrityExpectation fromJson(const platform::JsonValueReader& reader);

private:
    std::string artifact_;
    CodexSemanticVersion version_;
    foundation::IntegrityMetadata metadata_;
};

// The strict readers of the foundation records the manifest and the
// observation nest. Unknown keys are refused as everywhere; any other failure
// (a missing or unknown producer, a refused source identifier, an algorithm
// other than "sha256", a digest that is not 64 hexadecimal digits) becomes
// "Invalid compatibility provenance" or "Invalid compatibility integrity
// metadata", without the underlying error.
namespace CodexStrictRecords {
foundation::RecordProvenance decodeProvenance(const platform::JsonValueReader& reader);
foundation::IntegrityMetadata decodeIntegrityMetadata(const platform::JsonValueReader& reader);
nlohmann::json encodeProvenance(const foundation::RecordProvenance& provenance);
} // namespace CodexStrictRecords

} // namespace tessory::codexintegration
