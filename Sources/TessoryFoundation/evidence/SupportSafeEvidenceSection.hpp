#pragma once
// An export's building blocks: an item is a fact placed in its section (kind,
// value, provenance, freshness), a section is a kind, its items and the number
// of its facts that were left out. Their constructors check nothing; the
// export's check fixes bounds, order and uniqueness. Immutable values; any thread.

#include "TessoryFoundation/records/FoundationJsonCoding.hpp"
#include "TessoryFoundation/evidence/SupportSafeEvidenceValue.hpp"
#include "TessoryFoundation/evidence/SupportSafeEvidenceVocabulary.hpp"

#include <cstdint>
#include <vector>

namespace tessory::foundation {

class SupportSafeEvidenceItem {
public:
    SupportSafeEvidenceItem(SupportSafeEvidenceItemKind kind, SupportSafeEvidenceValue value,
                            SupportSafeEvidenceProvenance provenance, SupportSafeEvidenceFreshness freshness)
        : kind_(kind), value_(std::move(value)), provenance_(provenance), freshness_(freshness) {}

    SupportSafeEvidenceItemKind kind() const noexcept { return kind_; }
    const SupportSafeEvidenceValue& value() const noexcept { return value_; }
    SupportSafeEvidenceProvenance provenance() const noexcept { return provenance_; }
    SupportSafeEvidenceFreshness freshness() const noexcept { return freshness_; }

    friend bool operator==(const SupportSafeEvidenceItem&, const SupportSafeEvidenceItem&) = default;

private:
    SupportSafeEvidenceItemKind kind_;
    SupportSafeEvidenceValue value_;
    SupportSafeEvidenceProvenance provenance_;
    SupportSafeEvidenceFreshness freshness_;
};

class SupportSafeEvidenceSection {
public:
    SupportSafeEvidenceSection(SupportSafeEvidenceSectionKind kind, std::vector<SupportSafeEvidenceItem> items,
                               std::int64_t overflowCount)
        : kind_(kind), items_(std::move(items)), overflowCount_(overflowCount) {}

    SupportSafeEvidenceSectionKind kind() const noexcept { return kind_; }
    const std::vector<SupportSafeEvidenceItem>& items() const noexcept { return items_; }
    std::int64_t overflowCount() const noexcept { return overflowCount_; }

    friend bool operator==(const SupportSafeEvidenceSection&, const SupportSafeEvidenceSection&) = default;

private:
    SupportSafeEvidenceSectionKind kind_;
    std::vector<SupportSafeEvidenceItem> items_;
    std::int64_t overflowCount_;
};

// {"kind", "value", "provenance", "freshness"}, all required, null refused.
template <>
struct JsonCoding<SupportSafeEvidenceItem> {
    static nlohmann::json encode(const SupportSafeEvidenceItem& item);
    static SupportSafeEvidenceItem decode(JsonValueReader reader);
};

// {"kind", "items", "overflowCount"}; counts and orders are not checked here.
template <>
struct JsonCoding<SupportSafeEvidenceSection> {
    static nlohmann::json encode(const SupportSafeEvidenceSection& section);
    static SupportSafeEvidenceSection decode(JsonValueReader reader);
};

} // namespace tessory::foundation

template <>
struct std::hash<tessory::foundation::SupportSafeEvidenceItem> {
    std::size_t operator()(const tessory::foundation::SupportSafeEvidenceItem& item) const noexcept {
        using tessory::foundation::detail::combineHash;
        std::size_t seed = static_cast<std::size_t>(item.kind());
        combineHash(seed, std::hash<tessory::foundation::SupportSafeEvidenceValue>{}(item.value()));
        combineHash(seed, static_cast<std::size_t>(item.provenance()));
        combineHash(seed, static_cast<std::size_t>(item.freshness()));
        return seed;
    }
};

template <>
struct std::hash<tessory::foundation::SupportSafeEvidenceSection> {
    std::size_t operator()(const tessory::foundation::SupportSafeEvidenceSection& section) const noexcept {
        using tessory::foundation::detail::combineHash;
        std::size_t seed = static_cast<std::size_t>(section.kind());
        for (const auto& item : section.items()) {
            combineHash(seed, std::hash<tessory::foundation::SupportSafeEvidenceItem>{}(item));
        }
        combineHash(seed, std::hash<std::int64_t>{}(section.overflowCount()));
        return seed;
    }
};
