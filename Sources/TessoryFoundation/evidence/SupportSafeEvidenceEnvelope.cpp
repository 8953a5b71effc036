/*
 * Writes and reads the typed wrapper around an evidence export, leaving the contents to the
 * export's own coding.
 */
#include "TessoryFoundation/evidence/SupportSafeEvidenceEnvelope.hpp"

#include "TessoryFoundation/evidence/SupportSafeEvidenceError.hpp"

namespace tessory::foundation {

nlohmann::json JsonCoding<SupportSafeEvidenceEnvelope>::encode(const SupportSafeEvidenceEnvelope& envelope) {
    return nlohmann::json{{"mediaType", envelope.mediaType()}, {"export", encodeJson(envelope.evidenceExport())}};
}

SupportSafeEvidenceEnvelope JsonCoding<SupportSafeEvidenceEnvelope>::decode(JsonValueReader reader) {
    auto object = reader.object();
    const auto mediaType = object.required("mediaType").readString();
    auto evidenceExport = decodeMember<SupportSafeEvidenceExport>(object, "export");
    // The text read serves only this comparison; the constructor below sets the media type itself,
    // so a decoded envelope carries the constant.
    if (mediaType != SupportSafeEvidenceEnvelope::kMediaType) {
        throw SupportSafeEvidenceError(SupportSafeEvidenceError::Case::corruptExport);
    }
    return SupportSafeEvidenceEnvelope(std::move(evidenceExport));
}

} // namespace tessory::foundation
