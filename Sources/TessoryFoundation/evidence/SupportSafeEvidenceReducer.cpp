/*
 * Turns a list of facts into a checked evidence envelope, and an operational health projection
 * into such facts. reduce() first drops exact repeats, then groups by section, sorts into
 * canonical order and cuts to the configured limits, counting what it leaves out. The export's
 * constructor checks the result again. The reducer's limits are set once at construction and
 * shared by its calls.
 */
#include "TessoryFoundation/evidence/SupportSafeEvidenceReducer.hpp"

#include "TessoryFoundation/evidence/SupportSafeEvidenceError.hpp"

#include <algorithm>
#include <map>
#include <string>
#include <utility>

namespace tessory::foundation {

namespace {

using ReducerError = SupportSafeEvidenceError;
using FactKey = std::pair<SupportSafeEvidenceSectionKind, SupportSafeEvidenceItemKind>;

// Runs before any cut, so an unvouched "healthy" fact fails the whole reduction even if the limits
// would have dropped it; the export's own check sees only the items that were kept.
void validateProvenance(const std::vector<const SupportSafeEvidenceFact*>& facts) {
    for (const auto* fact : facts) {
        if (fact->item() == SupportSafeEvidenceItemKind::healthState && fact->value().rawValue() == "healthy" &&
            isUnvouchedProvenance(fact->provenance())) {
            throw ReducerError(ReducerError::Case::provenanceEscalation);
        }
    }
}

std::string cappedCount(std::int64_t count) {
    return std::to_string(std::min(count, SupportSafeEvidenceReducer::kMaximumWrittenCount));
}

// Converts by raw value, so the two enumerations need matching raw values; one without a
// counterpart becomes unknown.
SupportSafeEvidenceFreshness evidenceFreshness(FoundationOperationalFreshness freshness) {
    return platform::fromRaw<SupportSafeEvidenceFreshness>(platform::toRaw(freshness))
        .value_or(SupportSafeEvidenceFreshness::unknown);
}

} // namespace

SupportSafeEvidenceReducer::SupportSafeEvidenceReducer(std::int64_t maximumSections,
                                                       std::int64_t maximumItemsPerSection, std::int64_t maximumItems)
    : maximumSections_(maximumSections), maximumItemsPerSection_(maximumItemsPerSection), maximumItems_(maximumItems) {
    // Limits out of range are refused, not clamped; zero is out of range too.
    const auto within = [](std::int64_t value, std::int64_t maximum) { return value >= 1 && value <= maximum; };
    if (!within(maximumSections, kMaximumSectionsBound) ||
        !within(maximumItemsPerSection, kMaximumItemsPerSectionBound) || !within(maximumItems, kMaximumItemsBound)) {
        throw ReducerError(ReducerError::Case::invalidBounds);
    }
}

SupportSafeEvidenceEnvelope SupportSafeEvidenceReducer::reduce(const std::vector<SupportSafeEvidenceFact>& facts,
                                                               FoundationDate generatedAt) const {
    // At most one fact survives per key: 8 section kinds times 8 item kinds.
    std::map<FactKey, const SupportSafeEvidenceFact*> kept;
    // Holds pointers into the caller's vector, which outlives this call, so facts are not copied
    // until items are built.
    std::vector<const SupportSafeEvidenceFact*> keptInOrder;
    for (const auto& fact : facts) {
        const auto [stored, inserted] = kept.emplace(FactKey{fact.section(), fact.item()}, &fact);
        if (inserted) {
            keptInOrder.push_back(&fact);
        } else if (!(*stored->second == fact)) {
            throw ReducerError(ReducerError::Case::conflictingDuplicate);
        }
    }
    validateProvenance(keptInOrder);

    std::map<SupportSafeEvidenceSectionKind, std::vector<const SupportSafeEvidenceFact*>> groups;
    for (const auto* fact : keptInOrder) groups[fact->section()].push_back(fact);
    std::vector<std::pair<SupportSafeEvidenceSectionKind, std::vector<const SupportSafeEvidenceFact*>>> ordered(
        groups.begin(), groups.end());
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& left, const auto& right) {
        return precedesInCanonicalOrder(left.first, right.first);
    });

    std::vector<SupportSafeEvidenceSection> sections;
    std::int64_t remainingBudget = maximumItems_;
    std::int64_t totalOverflow = 0;
    std::int64_t sectionIndex = 0;
    for (auto& [kind, group] : ordered) {
        const auto groupSize = static_cast<std::int64_t>(group.size());
        // Sections past the limit leave no entry of their own, so their facts show up only in the
        // overall count.
        if (sectionIndex++ >= maximumSections_) {
            totalOverflow += groupSize;
            continue;
        }
        std::stable_sort(group.begin(), group.end(), [](const auto* left, const auto* right) {
            return precedesInCanonicalOrder(left->item(), right->item());
        });
        // Example with maximumItemsPerSection_ 4 and a budget of 6, for groups of 5, 3 and 2: they
        // take 4, 2 and 0 items, overflow by 1, 1 and 2, and the total is 4. A section met with no
        // budget left is still added, with no items.
        const std::int64_t limit = std::min(maximumItemsPerSection_, remainingBudget);
        const std::int64_t taken = std::min(groupSize, limit);
        std::vector<SupportSafeEvidenceItem> items;
        items.reserve(static_cast<std::size_t>(taken));
        for (std::int64_t index = 0; index < taken; ++index) {
            const auto* fact = group[static_cast<std::size_t>(index)];
            items.emplace_back(fact->item(), fact->value(), fact->provenance(), fact->freshness());
        }
        sections.emplace_back(kind, std::move(items), groupSize - taken);
        totalOverflow += groupSize - taken;
        remainingBudget -= taken;
    }

    // Must come before the sections are moved away, and must use the same sections and total as
    // the export, whose check recomputes the lines.
    auto lines = SupportSafeEvidenceExport::makeLines(sections, totalOverflow);
    return SupportSafeEvidenceEnvelope(
        SupportSafeEvidenceExport(generatedAt, std::move(sections), totalOverflow, std::move(lines)));
}

// Gives four facts, or five when a requirement is present, all with the caller's provenance. That
// provenance is not judged here; reduce() does so.
std::vector<SupportSafeEvidenceFact>
SupportSafeEvidenceReducer::operationalHealthFacts(const FoundationOperationalHealthProjection& projection,
                                                   SupportSafeEvidenceProvenance provenance) const {
    const auto freshness = evidenceFreshness(projection.freshness());
    std::vector<std::pair<SupportSafeEvidenceItemKind, std::string>> texts{
        {SupportSafeEvidenceItemKind::healthState, std::string(platform::toRaw(projection.state()))},
        {SupportSafeEvidenceItemKind::freshness, std::string(platform::toRaw(projection.freshness()))},
        {SupportSafeEvidenceItemKind::sourceCount, cappedCount(projection.sourceCount())},
        {SupportSafeEvidenceItemKind::requirementCount, cappedCount(projection.requirementCount())},
    };
    if (const auto& kind = projection.highestPriorityRequirement()) {
        texts.emplace_back(SupportSafeEvidenceItemKind::recoveryRequirement, std::string(platform::toRaw(*kind)));
    }
    std::vector<SupportSafeEvidenceFact> facts;
    facts.reserve(texts.size());
    for (const auto& [item, text] : texts) {
        // A text that fails the value check throws out of the method, so no partial list is
        // returned.
        facts.emplace_back(SupportSafeEvidenceSectionKind::operationalHealth, item,
                           SupportSafeEvidenceValue::validating(text), provenance, freshness);
    }
    return facts;
}

} // namespace tessory::foundation
