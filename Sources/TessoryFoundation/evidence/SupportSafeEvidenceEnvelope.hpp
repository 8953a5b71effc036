#pragma once
// The typed document around one evidence export: the fixed media type
// "application/vnd.tessory.support-safe-evidence+json;v=1" and the export. A
// reader can tell evidence from other JSON before it trusts the contents; the
// media type is compared as a whole text and never parsed.
// Immutable value; any thread. Nothing writes or sends an envelope.

#include "TessoryFoundation/records/FoundationJsonCoding.hpp"
#include "TessoryFoundation/evidence/SupportSafeEvidenceExport.hpp"

#include <string>
#include <string_view>

namespace tessory::foundation {

class SupportSafeEvidenceEnvelope {
public:
    static constexpr std::string_view kMediaType = "application/vnd.tessory.support-safe-evidence+json;v=1";

    // Never fails: every export has passed its check.
    explicit SupportSafeEvidenceEnvelope(SupportSafeEvidenceExport evidenceExport)
        : mediaType_(kMediaType), export_(std::move(evidenceExport)) {}

    const std::string& mediaType() const noexcept { return mediaType_; }
    const SupportSafeEvidenceExport& evidenceExport() const noexcept { return export_; }

    friend bool operator==(const SupportSafeEvidenceEnvelope&, const SupportSafeEvidenceEnvelope&) = default;

private:
    std::string mediaType_;
    SupportSafeEvidenceExport export_;
};

// {"mediaType", "export"}; other members are ignored. Decoding reads the media
// type as a string, then the export with its own decoding and check (whose
// error wins), then refuses any media type but the fixed one with
// SupportSafeEvidenceError::corruptExport.
template <>
struct JsonCoding<SupportSafeEvidenceEnvelope> {
    static nlohmann::json encode(const SupportSafeEvidenceEnvelope& envelope);
    static SupportSafeEvidenceEnvelope decode(JsonValueReader reader);
};

} // namespace tessory::foundation

template <>
struct std::hash<tessory::foundation::SupportSafeEvidenceEnvelope> {
    std::size_t operator()(const tessory::foundation::SupportSafeEvidenceEnvelope& envelope) const noexcept {
        std::size_t seed = std::hash<std::string>{}(envelope.mediaType());
        tessory::foundation::detail::combineHash(
            seed, std::hash<tessory::foundation::SupportSafeEvidenceExport>{}(envelope.evidenceExport()));
        return seed;
    }
};
