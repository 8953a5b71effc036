#include "TessoryCodexIntegration/compatibility/CodexCapabilityDeclaration.hpp"

#include "TessoryCodexIntegration/versions/CodexWireValidation.hpp"

#include "TessoryFoundation/records/FoundationJsonCoding.hpp"
#include "TessoryFoundation/records/RecordProvenance.hpp"

#include <stdexcept>

namespace tessory::codexintegration {

namespace {

bool isWireCapabilityID(std::string_view id) {
    if (id.empty() || id.size() > CodexCapabilityDeclaration::maximumIDBytes) return false;
    for (const char character : id) {
        const bool allowed = (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
            (character >= '0' && character <= '9') || character == '-' || character == '.' || character == '_';
        if (!allowed) return false;
    }
    return true;
}

using CodexWireValidation::decodeRaw;

} // namespace

CodexCapabilityDeclaration::CodexCapabilityDeclaration(std::string id, CodexCapabilityMaturity maturity)
    : id_(std::move(id)), maturity_(maturity) {
    if (id_.empty() || id_.size() > maximumIDBytes) throw std::invalid_argument("capability identifier length");
}

nlohmann::ordered_json CodexCapabilityDeclaration::toJson() const {
    return nlohmann::ordered_json{{"id", id_}, {"maturity", std::string(platform::toRaw(maturity_))}};
}

CodexCapabilityDeclaration CodexCapabilityDeclaration::fromJson(const platform::JsonValueReader& reader) {
    auto object = CodexWireValidation::rejectUnknownKeys(reader, {"id", "maturity"});
    auto id = object.required("id").readString();
    if (!isWireCapabilityID(id)) {
        throw CodexDataCorruptedError(reader.path(), CodexWireDescription::invalidCapabilityIdentifier);
    }
    const auto maturity = decodeRaw<CodexCapabilityMaturity>(object.required("maturity"));
    return CodexCapabilityDeclaration(std::move(id), maturity);
}

CodexIntegrityExpectation::CodexIntegrityExpectation(std::string artifact, CodexSemanticVersion version,
                                                     foundation::IntegrityMetadata metadata)
    : artifact_(std::move(artifact)), version_(version), metadata_(std::move(metadata)) {
    if (artifact_.empty() || artifact_.size() > maximumArtifactBytes) {
        throw std::invalid_argument("integrity artifact length");
    }
}

nlohmann::ordered_json CodexIntegrityExpectation::toJson() const {
    return nlohmann::ordered_json{
        {"artifact", artifact_}, {"version", version_.toJson()}, {"metadata", foundation::encodeJson(metadata_)}};
}

CodexIntegrityExpectation CodexIntegrityExpectation::fromJson(const platform::JsonValueReader& reader) {
    auto object = CodexWireValidation::rejectUnknownKeys(reader, {"artifact", "version", "metadata"});
    auto artifact = object.required("artifact").readString();
    if (artifact.empty() || artifact.size() > maximumArtifactBytes) {
        throw CodexDataCorruptedError(reader.path(), CodexWireDescription::invalidIntegrityArtifact);
    }
    const auto version = CodexSemanticVersion::fromJson(object.required("version"));
    auto metadata = CodexStrictRecords::decodeIntegrityMetadata(object.required("metadata"));
    return CodexIntegrityExpectation(std::move(artifact), version, std::move(metadata));
}

foundation::RecordProvenance CodexStrictRecords::decodeProvenance(const platform::JsonValueReader& reader) {
    auto object = CodexWireValidation::rejectUnknownKeys(reader, {"producer", "sourceRecordID"});
    try {
        const auto producer = decodeRaw<foundation::FoundationComponent>(object.required("producer"));
        std::optional<std::string> source;
        if (auto member = object.optional("sourceRecordID")) source = member->readString();
        return foundation::RecordProvenance(producer, std::move(source));
    } catch (const std::exception&) {
        throw CodexDataCorruptedError(reader.path(), CodexWireDescription::invalidProvenance);
    }
}

foundation::IntegrityMetadata CodexStrictRecords::decodeIntegrityMetadata(const platform::JsonValueReader& reader) {
    auto object = CodexWireValidation::rejectUnknownKeys(reader, {"algorithm", "digest"});
    try {
        const auto algorithm = decodeRaw<foundation::IntegrityMetadata::Algorithm>(object.required("algorithm"));
        return foundation::IntegrityMetadata(algorithm, object.required("digest").stringRef());
    } catch (const std::exception&) {
        throw CodexDataCorruptedError(reader.path(), CodexWireDescription::invalidIntegrityMetadata);
    }
}

nlohmann::json CodexStrictRecords::encodeProvenance(const foundation::RecordProvenance& provenance) {
    return foundation::encodeJson(provenance);
}

} // namespace tessory::codexintegration
