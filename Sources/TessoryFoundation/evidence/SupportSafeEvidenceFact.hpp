#pragma once
// The unit a producer hands to the evidence reducer: a section, an item within
// it, a checked value and the labels of where it came from and how current it
// is. Only closed vocabularies and a SupportSafeEvidenceValue make a fact, so a
// fact cannot hold unchecked text. Immutable value; any thread.

#include "TessoryFoundation/records/FoundationJsonCoding.hpp"
#include "TessoryFoundation/evidence/SupportSafeEvidenceValue.hpp"
#include "TessoryFoundation/evidence/SupportSafeEvidenceVocabulary.hpp"

namespace tessory::foundation {

class SupportSafeEvidenceFact {
public:
    SupportSafeEvidenceFact(SupportSafeEvidenceSectionKind section, SupportSafeEvidenceItemKind item,
                            SupportSafeEvidenceValue value, SupportSafeEvidenceProvenance provenance,
                            SupportSafeEvidenceFreshness freshness)
        : section_(section), item_(item), value_(std::move(value)), provenance_(provenance), freshness_(freshness) {}

    SupportSafeEvidenceSectionKind section() const noexcept { return section_; }
    SupportSafeEvidenceItemKind item() const noexcept { return item_; }
    const SupportSafeEvidenceValue& value() const noexcept { return value_; }
    SupportSafeEvidenceProvenance provenance() const noexcept { return provenance_; }
    SupportSafeEvidenceFreshness freshness() const noexcept { return freshness_; }

    friend bool operator==(const SupportSafeEvidenceFact&, const SupportSafeEvidenceFact&) = default;

private:
    SupportSafeEvidenceSectionKind section_;
    SupportSafeEvidenceItemKind item_;
    SupportSafeEvidenceValue value_;
    SupportSafeEvidenceProvenance provenance_;
    SupportSafeEvidenceFreshness freshness_;
};

// {"section", "item", "value", "provenance", "freshness"}, all required, null
// refused; an unsafe "value" is SupportSafeEvidenceError::unsafeValue.
template <>
struct JsonCoding<SupportSafeEvidenceFact> {
    static nlohmann::json encode(const SupportSafeEvidenceFact& fact);
    static SupportSafeEvidenceFact decode(JsonValueReader reader);
};

} // namespace tessory::foundation

template <>
struct std::hash<tessory::foundation::SupportSafeEvidenceFact> {
    std::size_t operator()(const tessory::foundation::SupportSafeEvidenceFact& fact) const noexcept {
        using tessory::foundation::detail::combineHash;
        std::size_t seed = static_cast<std::size_t>(fact.section());
        combineHash(seed, static_cast<std::size_t>(fact.item()));
        combineHash(seed, std::hash<tessory::foundation::SupportSafeEvidenceValue>{}(fact.value()));
        combineHash(seed, static_cast<std::size_t>(fact.provenance()));
        combineHash(seed, static_cast<std::size_t>(fact.freshness()));
        return seed;
    }
};
