#pragma once
// Turns evidence facts into one bounded, preview-only export in its envelope:
// exact duplicates are dropped, two different facts for one (section, item)
// refused, a "healthy" health state from package-local or synthetic evidence
// refused, facts grouped into sections in canonical order, and at most
// maximumSections sections, maximumItemsPerSection items per section and
// maximumItems items in all are kept; everything left out is counted. The
// result does not depend on the order of the input facts.
//
// It also turns a health projection into the facts of the operational-health
// section. Such facts hold only raw values of closed vocabularies and counts,
// never a key, source or time of the projection.
//
// Pure and immutable: no clock, files or settings; any thread, also at once.

#include "TessoryFoundation/records/FoundationDate.hpp"
#include "TessoryFoundation/health/FoundationOperationalHealthProjection.hpp"
#include "TessoryFoundation/evidence/SupportSafeEvidenceEnvelope.hpp"
#include "TessoryFoundation/evidence/SupportSafeEvidenceFact.hpp"

#include <cstdint>
#include <vector>

namespace tessory::foundation {

class SupportSafeEvidenceReducer {
public:
    static constexpr std::int64_t kMaximumSectionsBound = 8;
    static constexpr std::int64_t kMaximumItemsPerSectionBound = 8;
    static constexpr std::int64_t kMaximumItemsBound = 32;
    // Counts written into health facts are capped at this.
    static constexpr std::int64_t kMaximumWrittenCount = 999;

    // Throws SupportSafeEvidenceError::invalidBounds unless the bounds lie in
    // 1...8, 1...8 and 1...32. No defaults, no clamping.
    SupportSafeEvidenceReducer(std::int64_t maximumSections, std::int64_t maximumItemsPerSection,
                               std::int64_t maximumItems);

    std::int64_t maximumSections() const noexcept { return maximumSections_; }
    std::int64_t maximumItemsPerSection() const noexcept { return maximumItemsPerSection_; }
    std::int64_t maximumItems() const noexcept { return maximumItems_; }

    // Throws SupportSafeEvidenceError: conflictingDuplicate, then
    // provenanceEscalation, then the export's own errors.
    SupportSafeEvidenceEnvelope reduce(const std::vector<SupportSafeEvidenceFact>& facts,
                                       FoundationDate generatedAt) const;

    // health_state, freshness, source_count, requirement_count and, when the
    // projection has one, recovery_requirement, all in the operational-health
    // section with the given provenance and the projection's freshness.
    // Throws SupportSafeEvidenceError::unsafeValue.
    std::vector<SupportSafeEvidenceFact> operationalHealthFacts(const FoundationOperationalHealthProjection& projection,
                                                                SupportSafeEvidenceProvenance provenance) const;

    friend bool operator==(const SupportSafeEvidenceReducer&, const SupportSafeEvidenceReducer&) = default;

private:
    std::int64_t maximumSections_;
    std::int64_t maximumItemsPerSection_;
    std::int64_t maximumItems_;
};

} // namespace tessory::foundation
