/*
 * Maps a fact to a JSON object and back, with the closed vocabularies going through the raw-enum
 * helpers and the value through its own coding.
 */
#include "TessoryFoundation/evidence/SupportSafeEvidenceFact.hpp"

namespace tessory::foundation {

nlohmann::json JsonCoding<SupportSafeEvidenceFact>::encode(const SupportSafeEvidenceFact& fact) {
    return nlohmann::json{
        {"section", encodeRawEnum(fact.section())},
        {"item", encodeRawEnum(fact.item())},
        {"value", encodeJson(fact.value())},
        {"provenance", encodeRawEnum(fact.provenance())},
        {"freshness", encodeRawEnum(fact.freshness())},
    };
}

SupportSafeEvidenceFact JsonCoding<SupportSafeEvidenceFact>::decode(JsonValueReader reader) {
    auto object = reader.object();
    const auto section = decodeRawEnum<SupportSafeEvidenceSectionKind>(object.required("section"));
    const auto item = decodeRawEnum<SupportSafeEvidenceItemKind>(object.required("item"));
    // The value passes its own check while being decoded, so the constructor below has nothing
    // left to test. It accepts any pairing of section and item.
    auto value = decodeMember<SupportSafeEvidenceValue>(object, "value");
    const auto provenance = decodeRawEnum<SupportSafeEvidenceProvenance>(object.required("provenance"));
    const auto freshness = decodeRawEnum<SupportSafeEvidenceFreshness>(object.required("freshness"));
    return SupportSafeEvidenceFact(section, item, std::move(value), provenance, freshness);
}

} // namespace tessory::foundation
