#pragma once
// The closed words of support-safe evidence: section and item kinds,
// compatibility verdicts, and the evidence family's own provenance and
// freshness labels (same cases and raw values as the health family's, kept as
// separate types; they convert by raw value, exactly).
//
// Canonical order of sections and items: ascending raw-value text, which is
// not the declaration order.

#include "TessoryFoundation/health/FoundationOperationalHealthVocabulary.hpp"

#include "TessoryPlatform/base/RawValueEnum.hpp"

namespace tessory::foundation {

enum class SupportSafeEvidenceSectionKind {
    operationalHealth,
    storage,
    ledger,
    consent,
    compensation,
    projectContext,
    executionPlacement,
    compatibility,
};

enum class SupportSafeEvidenceItemKind {
    healthState,
    freshness,
    provenance,
    compatibility,
    recoveryRequirement,
    sourceCount,
    requirementCount,
    overflowCount,
};

enum class SupportSafeEvidenceCompatibility {
    compatible,
    degraded,
    incompatible,
    futureUnsupported,
    unavailable,
    unknown
};

enum class SupportSafeEvidenceProvenance {
    authoritativeHost,
    authoritativeLocal,
    packageLocal,
    synthetic,
    unavailable
};

enum class SupportSafeEvidenceFreshness { fresh, aging, stale, unknown };

} // namespace tessory::foundation

namespace tessory::platform {

template <>
struct RawValueTable<foundation::SupportSafeEvidenceSectionKind> {
    static constexpr std::array<std::pair<foundation::SupportSafeEvidenceSectionKind, std::string_view>, 8> entries{{
        {foundation::SupportSafeEvidenceSectionKind::operationalHealth, "operational_health"},
        {foundation::SupportSafeEvidenceSectionKind::storage, "storage"},
        {foundation::SupportSafeEvidenceSectionKind::ledger, "ledger"},
        {foundation::SupportSafeEvidenceSectionKind::consent, "consent"},
        {foundation::SupportSafeEvidenceSectionKind::compensation, "compensation"},
        {foundation::SupportSafeEvidenceSectionKind::projectContext, "project_context"},
        {foundation::SupportSafeEvidenceSectionKind::executionPlacement, "execution_placement"},
        {foundation::SupportSafeEvidenceSectionKind::compatibility, "compatibility"},
    }};
};

template <>
struct RawValueTable<foundation::SupportSafeEvidenceItemKind> {
    static constexpr std::array<std::pair<foundation::SupportSafeEvidenceItemKind, std::string_view>, 8> entries{{
        {foundation::SupportSafeEvidenceItemKind::healthState, "health_state"},
        {foundation::SupportSafeEvidenceItemKind::freshness, "freshness"},
        {foundation::SupportSafeEvidenceItemKind::provenance, "provenance"},
        {foundation::SupportSafeEvidenceItemKind::compatibility, "compatibility"},
        {foundation::SupportSafeEvidenceItemKind::recoveryRequirement, "recovery_requirement"},
        {foundation::SupportSafeEvidenceItemKind::sourceCount, "source_count"},
        {foundation::SupportSafeEvidenceItemKind::requirementCount, "requirement_count"},
        {foundation::SupportSafeEvidenceItemKind::overflowCount, "overflow_count"},
    }};
};

template <>
struct RawValueTable<foundation::SupportSafeEvidenceCompatibility> {
    static constexpr std::array<std::pair<foundation::SupportSafeEvidenceCompatibility, std::string_view>, 6> entries{{
        {foundation::SupportSafeEvidenceCompatibility::compatible, "compatible"},
        {foundation::SupportSafeEvidenceCompatibility::degraded, "degraded"},
        {foundation::SupportSafeEvidenceCompatibility::incompatible, "incompatible"},
        {foundation::SupportSafeEvidenceCompatibility::futureUnsupported, "future_unsupported"},
        {foundation::SupportSafeEvidenceCompatibility::unavailable, "unavailable"},
        {foundation::SupportSafeEvidenceCompatibility::unknown, "unknown"},
    }};
};

template <>
struct RawValueTable<foundation::SupportSafeEvidenceProvenance> {
    static constexpr std::array<std::pair<foundation::SupportSafeEvidenceProvenance, std::string_view>, 5> entries{{
        {foundation::SupportSafeEvidenceProvenance::authoritativeHost, "authoritative_host"},
        {foundation::SupportSafeEvidenceProvenance::authoritativeLocal, "authoritative_local"},
        {foundation::SupportSafeEvidenceProvenance::packageLocal, "package_local"},
        {foundation::SupportSafeEvidenceProvenance::synthetic, "synthetic"},
        {foundation::SupportSafeEvidenceProvenance::unavailable, "unavailable"},
    }};
};

template <>
struct RawValueTable<foundation::SupportSafeEvidenceFreshness> {
    static constexpr std::array<std::pair<foundation::SupportSafeEvidenceFreshness, std::string_view>, 4> entries{{
        {foundation::SupportSafeEvidenceFreshness::fresh, "fresh"},
        {foundation::SupportSafeEvidenceFreshness::aging, "aging"},
        {foundation::SupportSafeEvidenceFreshness::stale, "stale"},
        {foundation::SupportSafeEvidenceFreshness::unknown, "unknown"},
    }};
};

} // namespace tessory::platform

namespace tessory::foundation {

inline bool precedesInCanonicalOrder(SupportSafeEvidenceSectionKind left, SupportSafeEvidenceSectionKind right) {
    return platform::toRaw(left) < platform::toRaw(right);
}

inline bool precedesInCanonicalOrder(SupportSafeEvidenceItemKind left, SupportSafeEvidenceItemKind right) {
    return platform::toRaw(left) < platform::toRaw(right);
}

// The two provenances that cannot vouch for a healthy state.
constexpr bool isUnvouchedProvenance(SupportSafeEvidenceProvenance provenance) noexcept {
    return provenance == SupportSafeEvidenceProvenance::packageLocal ||
        provenance == SupportSafeEvidenceProvenance::synthetic;
}

} // namespace tessory::foundation
