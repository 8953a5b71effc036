#include "TessoryFoundation/records/DurableReadOutcome.hpp"

#include "TessoryFoundation/records/FoundationJsonCoding.hpp"

namespace tessory::foundation {

nlohmann::json PersistenceDiagnostic::toJson() const {
    nlohmann::json object{{"code", encodeRawEnum(code)}, {"recordID", recordID.rawValue()}};
    if (formatVersion) object["formatVersion"] = *formatVersion;
    if (schemaMajor) object["schemaMajor"] = *schemaMajor;
    if (digest) object["digest"] = *digest;
    return object;
}

PersistenceDiagnostic PersistenceDiagnostic::fromJson(const nlohmann::json& json) {
    JsonValueReader root(json);
    auto object = root.object();
    PersistenceDiagnostic diagnostic{decodeRawEnum<Code>(object.required("code")),
                                     decodeMember<DomainID<RecordDomain>>(object, "recordID"), std::nullopt,
                                     std::nullopt, std::nullopt};
    if (auto member = object.optional("formatVersion")) diagnostic.formatVersion = member->readInt64();
    if (auto member = object.optional("schemaMajor")) diagnostic.schemaMajor = member->readInt64();
    if (auto member = object.optional("digest")) diagnostic.digest = member->readString();
    return diagnostic;
}

} // namespace tessory::foundation
