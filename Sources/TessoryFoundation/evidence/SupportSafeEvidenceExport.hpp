#pragma once
// The support-safe evidence document: schema version 1, when it was made, up
// to 8 sections of items, the number of facts left out, the safe lines (fixed
// preview lines computed from the sections) and the one preview-only plan.
//
// Every export that exists, built or decoded, has passed one check: schema 1;
// at most 8 sections in canonical order without a repeated kind, each with at
// most 8 items in canonical order without a repeated kind and an overflow count
// of 0 to 32; an overall overflow count of 0 to 64; the one plan; no "healthy"
// health state vouched for only by package-local or synthetic evidence; and
// safe lines equal to the lines computed from the sections. Nothing is sorted,
// merged, cut or recomputed to make an export pass.
//
// Nothing here writes, copies or sends a document. Immutable value; any thread.

#include "TessoryFoundation/records/FoundationDate.hpp"
#include "TessoryFoundation/records/FoundationJsonCoding.hpp"
#include "TessoryFoundation/evidence/SupportSafeEvidenceExportPlan.hpp"
#include "TessoryFoundation/evidence/SupportSafeEvidenceSection.hpp"
#include "TessoryFoundation/evidence/SupportSafeEvidenceValue.hpp"

#include <cstdint>
#include <vector>

namespace tessory::foundation {

class SupportSafeEvidenceReducer;

class SupportSafeEvidenceExport {
public:
    static constexpr std::int64_t kSchemaVersion = 1;
    static constexpr std::size_t kMaximumSections = 8;
    static constexpr std::size_t kMaximumItemsPerSection = 8;
    static constexpr std::size_t kMaximumSafeLines = 8;
    static constexpr std::int64_t kMaximumOverflowCount = 64;
    static constexpr std::int64_t kMaximumSectionOverflowCount = 32;

    // Stores the values unchanged with schema 1 and the one plan, then checks.
    // Throws SupportSafeEvidenceError (corruptExport, provenanceEscalation,
    // unsafeValue); lines other than the computed ones are corruptExport.
    SupportSafeEvidenceExport(FoundationDate generatedAt, std::vector<SupportSafeEvidenceSection> sections,
                              std::int64_t overflowCount, std::vector<SupportSafeEvidenceValue> safeLines);

    std::int64_t schemaVersion() const noexcept { return schemaVersion_; }
    FoundationDate generatedAt() const noexcept { return generatedAt_; }
    const std::vector<SupportSafeEvidenceSection>& sections() const noexcept { return sections_; }
    std::int64_t overflowCount() const noexcept { return overflowCount_; }
    const std::vector<SupportSafeEvidenceValue>& safeLines() const noexcept { return safeLines_; }
    const SupportSafeEvidenceExportPlan& plan() const noexcept { return plan_; }

    friend bool operator==(const SupportSafeEvidenceExport&, const SupportSafeEvidenceExport&) = default;

private:
    friend class SupportSafeEvidenceReducer;
    friend struct JsonCoding<SupportSafeEvidenceExport>;

    SupportSafeEvidenceExport(std::int64_t schemaVersion, FoundationDate generatedAt,
                              std::vector<SupportSafeEvidenceSection> sections, std::int64_t overflowCount,
                              std::vector<SupportSafeEvidenceValue> safeLines, SupportSafeEvidenceExportPlan plan);

    // The preview lines for these sections; throws unsafeValue.
    static std::vector<SupportSafeEvidenceValue> makeLines(const std::vector<SupportSafeEvidenceSection>& sections,
                                                           std::int64_t overflowCount);
    // Throws provenanceEscalation.
    static void validateProvenance(const std::vector<SupportSafeEvidenceSection>& sections);
    void validate() const;

    std::int64_t schemaVersion_;
    FoundationDate generatedAt_;
    std::vector<SupportSafeEvidenceSection> sections_;
    std::int64_t overflowCount_;
    std::vector<SupportSafeEvidenceValue> safeLines_;
    SupportSafeEvidenceExportPlan plan_;
};

// {"schemaVersion", "generatedAt" (milliseconds since 1970), "sections",
//  "overflowCount", "safeLines", "plan"}, all required. Every member is decoded
// first (its error wins, a wrong plan is executablePlanRejected), then the
// export's check runs (futureUnsupported, migrationUnsupported, corruptExport, ...).
template <>
struct JsonCoding<SupportSafeEvidenceExport> {
    static nlohmann::json encode(const SupportSafeEvidenceExport& evidenceExport);
    static SupportSafeEvidenceExport decode(JsonValueReader reader);
};

} // namespace tessory::foundation

template <>
struct std::hash<tessory::foundation::SupportSafeEvidenceExport> {
    std::size_t operator()(const tessory::foundation::SupportSafeEvidenceExport& evidenceExport) const noexcept {
        using tessory::foundation::detail::combineHash;
        std::size_t seed = std::hash<std::int64_t>{}(evidenceExport.schemaVersion());
        combineHash(seed,
                    std::hash<double>{}(tessory::foundation::millisecondsSince1970(evidenceExport.generatedAt())));
        for (const auto& section : evidenceExport.sections()) {
            combineHash(seed, std::hash<tessory::foundation::SupportSafeEvidenceSection>{}(section));
        }
        combineHash(seed, std::hash<std::int64_t>{}(evidenceExport.overflowCount()));
        for (const auto& line : evidenceExport.safeLines()) {
            combineHash(seed, std::hash<tessory::foundation::SupportSafeEvidenceValue>{}(line));
        }
        combineHash(seed, std::hash<tessory::foundation::SupportSafeEvidenceExportPlan>{}(evidenceExport.plan()));
        return seed;
    }
};
