/*
 * Defines five enumerations and ties each to its texts through a RawValueTable specialisation,
 * which is what makes toRaw, fromRaw and allCases work for them. The precedesInCanonicalOrder
 * overloads compare those same texts, so changing a table string can move a section or item in the
 * canonical order as well as rename it.
 */
#pragma once
// The closed words of support-safe evidence: section and item kinds,
// compatibility verdicts, and the evidence family's own provenance and
// freshness labels (same cases and raw values as the health family's, kept as
// separate types; they convert by raw value, exactly).
//
// Canonical order of sections and items: ascending raw-value text, which is
// not the declaration order.

#include "TessoryFoundation/FoundationOperationalHealthVocabulary.hpp"
#include "TessoryFoundation/RawValueEnum.hpp"

namespace tessory::foundation {

// A new case also needs an entry in the table below and a larger array size. Without the entry
// toRaw returns an empty view, which sorts before every named section, and fromRaw can never yield
// the case.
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

// The word "compatibility" is a section kind too, so a raw text alone does not tell which
// enumeration it belongs to; the template argument given to fromRaw does.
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

enum class SupportSafeEvidenceCompatibility { compatible, degraded, incompatible, futureUnsupported, unavailable, unknown };

enum class SupportSafeEvidenceProvenance { authoritativeHost, authoritativeLocal, packageLocal, synthetic, unavailable };

// unknown is a value of its own, not a fallback: for a text that matches no entry fromRaw gives
// nullopt.
enum class SupportSafeEvidenceFreshness { fresh, aging, stale, unknown };

template <>
struct RawValueTable<SupportSafeEvidenceSectionKind> {
    // Entries follow the declaration, and allCases returns them that way: operational_health comes
    // first here, while compatibility is first in canonical order.
    static constexpr std::array<std::pair<SupportSafeEvidenceSectionKind, std::string_view>, 8> entries{{
        {SupportSafeEvidenceSectionKind::operationalHealth, "operational_health"},
        {SupportSafeEvidenceSectionKind::storage, "storage"},
        {SupportSafeEvidenceSectionKind::ledger, "ledger"},
        {SupportSafeEvidenceSectionKind::consent, "consent"},
        {SupportSafeEvidenceSectionKind::compensation, "compensation"},
        {SupportSafeEvidenceSectionKind::projectContext, "project_context"},
        {SupportSafeEvidenceSectionKind::executionPlacement, "execution_placement"},
        {SupportSafeEvidenceSectionKind::compatibility, "compatibility"},
    }};
};

template <>
struct RawValueTable<SupportSafeEvidenceItemKind> {
    // In canonical order these run compatibility, freshness, health_state, overflow_count,
    // provenance, recovery_requirement, requirement_count, source_count.
    static constexpr std::array<std::pair<SupportSafeEvidenceItemKind, std::string_view>, 8> entries{{
        {SupportSafeEvidenceItemKind::healthState, "health_state"},
        {SupportSafeEvidenceItemKind::freshness, "freshness"},
        {SupportSafeEvidenceItemKind::provenance, "provenance"},
        {SupportSafeEvidenceItemKind::compatibility, "compatibility"},
        {SupportSafeEvidenceItemKind::recoveryRequirement, "recovery_requirement"},
        {SupportSafeEvidenceItemKind::sourceCount, "source_count"},
        {SupportSafeEvidenceItemKind::requirementCount, "requirement_count"},
        {SupportSafeEvidenceItemKind::overflowCount, "overflow_count"},
    }};
};

template <>
struct RawValueTable<SupportSafeEvidenceCompatibility> {
    // Lookup is exact, so "future_unsupported" is found and "futureUnsupported" is not.
    static constexpr std::array<std::pair<SupportSafeEvidenceCompatibility, std::string_view>, 6> entries{{
        {SupportSafeEvidenceCompatibility::compatible, "compatible"},
        {SupportSafeEvidenceCompatibility::degraded, "degraded"},
        {SupportSafeEvidenceCompatibility::incompatible, "incompatible"},
        {SupportSafeEvidenceCompatibility::futureUnsupported, "future_unsupported"},
        {SupportSafeEvidenceCompatibility::unavailable, "unavailable"},
        {SupportSafeEvidenceCompatibility::unknown, "unknown"},
    }};
};

template <>
struct RawValueTable<SupportSafeEvidenceProvenance> {
    // These texts have to stay equal to the health family's, because conversion between the two
    // types goes through them.
    static constexpr std::array<std::pair<SupportSafeEvidenceProvenance, std::string_view>, 5> entries{{
        {SupportSafeEvidenceProvenance::authoritativeHost, "authoritative_host"},
        {SupportSafeEvidenceProvenance::authoritativeLocal, "authoritative_local"},
        {SupportSafeEvidenceProvenance::packageLocal, "package_local"},
        {SupportSafeEvidenceProvenance::synthetic, "synthetic"},
        {SupportSafeEvidenceProvenance::unavailable, "unavailable"},
    }};
};

template <>
struct RawValueTable<SupportSafeEvidenceFreshness> {
    static constexpr std::array<std::pair<SupportSafeEvidenceFreshness, std::string_view>, 4> entries{{
        {SupportSafeEvidenceFreshness::fresh, "fresh"},
        {SupportSafeEvidenceFreshness::aging, "aging"},
        {SupportSafeEvidenceFreshness::stale, "stale"},
        {SupportSafeEvidenceFreshness::unknown, "unknown"},
    }};
};

// A strict order, fit for std::sort: equal kinds give false both ways. compatibility precedes
// compensation because they part at the fifth letter, "a" before "e".
inline bool precedesInCanonicalOrder(SupportSafeEvidenceSectionKind left, SupportSafeEvidenceSectionKind right) {
    return toRaw(left) < toRaw(right);
}

// recovery_requirement precedes requirement_count: the texts part at the third letter, "c" before
// "q".
inline bool precedesInCanonicalOrder(SupportSafeEvidenceItemKind left, SupportSafeEvidenceItemKind right) {
    return toRaw(left) < toRaw(right);
}

// The two provenances that cannot vouch for a healthy state.
constexpr bool isUnvouchedProvenance(SupportSafeEvidenceProvenance provenance) noexcept {
    // unavailable gives false here, so a caller that must also rule out missing provenance has to
    // test for it separately.
    return provenance == SupportSafeEvidenceProvenance::packageLocal ||
           provenance == SupportSafeEvidenceProvenance::synthetic;
}

} // namespace tessory::foundation
