#include "TessoryFoundation/evidence/SupportSafeEvidenceSection.hpp"

namespace tessory::foundation {

nlohmann::json JsonCoding<SupportSafeEvidenceItem>::encode(const SupportSafeEvidenceItem& item) {
    return nlohmann::json{
        {"kind", encodeRawEnum(item.kind())},
        {"value", encodeJson(item.value())},
        {"provenance", encodeRawEnum(item.provenance())},
        {"freshness", encodeRawEnum(item.freshness())},
    };
}

SupportSafeEvidenceItem JsonCoding<SupportSafeEvidenceItem>::decode(JsonValueReader reader) {
    auto object = reader.object();
    const auto kind = decodeRawEnum<SupportSafeEvidenceItemKind>(object.required("kind"));
    auto value = decodeMember<SupportSafeEvidenceValue>(object, "value");
    const auto provenance = decodeRawEnum<SupportSafeEvidenceProvenance>(object.required("provenance"));
    const auto freshness = decodeRawEnum<SupportSafeEvidenceFreshness>(object.required("freshness"));
    return SupportSafeEvidenceItem(kind, std::move(value), provenance, freshness);
}

nlohmann::json JsonCoding<SupportSafeEvidenceSection>::encode(const SupportSafeEvidenceSection& section) {
    return nlohmann::json{
        {"kind", encodeRawEnum(section.kind())},
        {"items", encodeJson(section.items())},
        {"overflowCount", section.overflowCount()},
    };
}

SupportSafeEvidenceSection JsonCoding<SupportSafeEvidenceSection>::decode(JsonValueReader reader) {
    auto object = reader.object();
    const auto kind = decodeRawEnum<SupportSafeEvidenceSectionKind>(object.required("kind"));
    auto items = decodeMember<std::vector<SupportSafeEvidenceItem>>(object, "items");
    const auto overflowCount = object.required("overflowCount").readInt64();
    return SupportSafeEvidenceSection(kind, std::move(items), overflowCount);
}

} // namespace tessory::foundation
