/*
 * Builds, checks and reads evidence exports and their plan. Both constructors end in validate(),
 * so the reducer and the decoder alike get either a checked export or an exception. validate()
 * recomputes the preview text with makeLines() from the stored sections and compares, which is why
 * the reducer calls that same function before constructing. Decoding hands the schema number it
 * read to the private constructor, so the check judges the document's number and not the built-in
 * one.
 */
#include "TessoryFoundation/evidence/SupportSafeEvidenceExport.hpp"

#include "TessoryFoundation/evidence/SupportSafeEvidenceError.hpp"

#include <algorithm>
#include <set>
#include <string>

namespace tessory::foundation {

namespace {

using ExportError = SupportSafeEvidenceError;

[[noreturn]] void corrupt() { throw ExportError(ExportError::Case::corruptExport); }

// Tells whether the elements already stand in canonical order with distinct kinds, by sorting a
// copy and comparing it with the input, which is left as it was. The stable sort keeps elements of
// equal kind in their given order, so a repeated kind alone does not make the copy differ.
template <class Element, class Kind>
bool isCanonicallyOrderedWithoutRepeats(const std::vector<Element>& elements, Kind kindOf) {
    auto sorted = elements;
    std::stable_sort(sorted.begin(), sorted.end(), [&](const Element& left, const Element& right) {
        return precedesInCanonicalOrder(kindOf(left), kindOf(right));
    });
    if (!(sorted == elements)) return false;
    // Repeats need this second test because they can pass the first: three elements of two kinds
    // give a set of 2 against a size of 3, and the result is false.
    std::set<decltype(kindOf(elements.front()))> kinds;
    for (const auto& element : elements) kinds.insert(kindOf(element));
    return kinds.size() == elements.size();
}

} // namespace

// Passes on the fixed schema number and the one plan, so neither of the two schema errors can
// arise on this path.
SupportSafeEvidenceExport::SupportSafeEvidenceExport(FoundationDate generatedAt,
                                                     std::vector<SupportSafeEvidenceSection> sections,
                                                     std::int64_t overflowCount,
                                                     std::vector<SupportSafeEvidenceValue> safeLines)
    : SupportSafeEvidenceExport(kSchemaVersion, generatedAt, std::move(sections), overflowCount, std::move(safeLines),
                                SupportSafeEvidenceExportPlan()) {}

SupportSafeEvidenceExport::SupportSafeEvidenceExport(std::int64_t schemaVersion, FoundationDate generatedAt,
                                                     std::vector<SupportSafeEvidenceSection> sections,
                                                     std::int64_t overflowCount,
                                                     std::vector<SupportSafeEvidenceValue> safeLines,
                                                     SupportSafeEvidenceExportPlan plan)
    : schemaVersion_(schemaVersion), generatedAt_(generatedAt), sections_(std::move(sections)),
      overflowCount_(overflowCount), safeLines_(std::move(safeLines)), plan_(plan) {
    // Works on the members, since the vector parameters have been moved from by now. A throw here
    // means that no object comes into being.
    validate();
}

// Example: one operationalHealth section with healthState "healthy" and a recoveryRequirement, and
// overflowCount 3, gives "Evidence preview schema 1", "Sections 1", "Health healthy", "Recovery
// requirements 1", "Additional facts 3", "Preview only no actions". Wording and order are part of
// the format: validate() compares stored lines with these, so changing a word makes documents
// encoded before the change fail as corruptExport.
std::vector<SupportSafeEvidenceValue>
SupportSafeEvidenceExport::makeLines(const std::vector<SupportSafeEvidenceSection>& sections,
                                     std::int64_t overflowCount) {
    std::vector<std::string> lines;
    lines.emplace_back("Evidence preview schema 1");
    lines.push_back("Sections " + std::to_string(sections.size()));
    const auto health = std::find_if(sections.begin(), sections.end(), [](const SupportSafeEvidenceSection& section) {
        return section.kind() == SupportSafeEvidenceSectionKind::operationalHealth;
    });
    // The health line is left out, not written empty, when there is no such section or it holds no
    // healthState item.
    if (health != sections.end()) {
        const auto& items = health->items();
        const auto state = std::find_if(items.begin(), items.end(), [](const SupportSafeEvidenceItem& item) {
            return item.kind() == SupportSafeEvidenceItemKind::healthState;
        });
        if (state != items.end()) lines.push_back("Health " + state->value().rawValue());
    }
    // Counts over all sections, not just operationalHealth, and is written even when zero, unlike
    // the overflow line.
    std::int64_t recoveryRequirements = 0;
    for (const auto& section : sections) {
        recoveryRequirements += std::count_if(section.items().begin(), section.items().end(), [](const auto& item) {
            return item.kind() == SupportSafeEvidenceItemKind::recoveryRequirement;
        });
    }
    lines.push_back("Recovery requirements " + std::to_string(recoveryRequirements));
    if (overflowCount >= 1) lines.push_back("Additional facts " + std::to_string(overflowCount));
    lines.emplace_back("Preview only no actions");
    if (lines.size() > kMaximumSafeLines) lines.resize(kMaximumSafeLines);

    std::vector<SupportSafeEvidenceValue> values;
    values.reserve(lines.size());
    for (const auto& line : lines) values.push_back(SupportSafeEvidenceValue::validating(line));
    return values;
}

void SupportSafeEvidenceExport::validateProvenance(const std::vector<SupportSafeEvidenceSection>& sections) {
    for (const auto& section : sections) {
        for (const auto& item : section.items()) {
            // Applies to healthState items in whichever section they stand. Only the exact text
            // "healthy" is held to this rule; another state passes with the same provenance.
            if (item.kind() == SupportSafeEvidenceItemKind::healthState && item.value().rawValue() == "healthy" &&
                isUnvouchedProvenance(item.provenance())) {
                throw ExportError(ExportError::Case::provenanceEscalation);
            }
        }
    }
}

void SupportSafeEvidenceExport::validate() const {
    // Judged before everything else, so a document of another schema is not reported as corrupt: 0
    // gives migrationUnsupported, 2 gives futureUnsupported.
    if (schemaVersion_ < kSchemaVersion) throw ExportError(ExportError::Case::migrationUnsupported);
    if (schemaVersion_ > kSchemaVersion) throw ExportError(ExportError::Case::futureUnsupported);
    if (sections_.size() > kMaximumSections) corrupt();
    if (overflowCount_ < 0 || overflowCount_ > kMaximumOverflowCount) corrupt();
    if (safeLines_.size() > kMaximumSafeLines) corrupt();
    if (!sections_.empty() &&
        !isCanonicallyOrderedWithoutRepeats(sections_,
                                            [](const SupportSafeEvidenceSection& section) { return section.kind(); })) {
        corrupt();
    }
    for (const auto& section : sections_) {
        const auto& items = section.items();
        if (items.size() > kMaximumItemsPerSection) corrupt();
        if (section.overflowCount() < 0 || section.overflowCount() > kMaximumSectionOverflowCount) corrupt();
        if (!items.empty() && !isCanonicallyOrderedWithoutRepeats(items, [](const SupportSafeEvidenceItem& item) {
                return item.kind();
            })) {
            corrupt();
        }
    }
    if (!plan_.isPreviewOnlyPlan()) corrupt();
    validateProvenance(sections_);
    // Comes last, when the sections have passed the other tests. The comparison covers number,
    // order and text of the lines, so a stored "Sections 2" above a single section is refused.
    if (makeLines(sections_, overflowCount_) != safeLines_) corrupt();
}

nlohmann::json JsonCoding<SupportSafeEvidenceExportPlan>::encode(const SupportSafeEvidenceExportPlan& plan) {
    return nlohmann::json{
        {"previewOnly", plan.previewOnly()},         {"willExecute", plan.willExecute()},
        {"savingDeferred", plan.savingDeferred()},   {"copyingDeferred", plan.copyingDeferred()},
        {"sharingDeferred", plan.sharingDeferred()}, {"uploadingDeferred", plan.uploadingDeferred()},
    };
}

SupportSafeEvidenceExportPlan JsonCoding<SupportSafeEvidenceExportPlan>::decode(JsonValueReader reader) {
    auto object = reader.object();
    const bool previewOnly = object.required("previewOnly").readBool();
    const bool willExecute = object.required("willExecute").readBool();
    const bool savingDeferred = object.required("savingDeferred").readBool();
    const bool copyingDeferred = object.required("copyingDeferred").readBool();
    const bool sharingDeferred = object.required("sharingDeferred").readBool();
    const bool uploadingDeferred = object.required("uploadingDeferred").readBool();
    // All six flags are read before they are judged, so an error in reading one comes ahead of
    // this refusal. The values are then dropped, because the plan type stores none.
    if (!previewOnly || willExecute || !savingDeferred || !copyingDeferred || !sharingDeferred || !uploadingDeferred) {
        throw ExportError(ExportError::Case::executablePlanRejected);
    }
    return SupportSafeEvidenceExportPlan();
}

nlohmann::json JsonCoding<SupportSafeEvidenceExport>::encode(const SupportSafeEvidenceExport& evidenceExport) {
    return nlohmann::json{
        {"schemaVersion", evidenceExport.schemaVersion()},
        {"generatedAt", encodeJson(evidenceExport.generatedAt())},
        {"sections", encodeJson(evidenceExport.sections())},
        {"overflowCount", evidenceExport.overflowCount()},
        {"safeLines", encodeJson(evidenceExport.safeLines())},
        {"plan", encodeJson(evidenceExport.plan())},
    };
}

SupportSafeEvidenceExport JsonCoding<SupportSafeEvidenceExport>::decode(JsonValueReader reader) {
    auto object = reader.object();
    const auto schemaVersion = object.required("schemaVersion").readInt64();
    const auto generatedAt = decodeMember<FoundationDate>(object, "generatedAt");
    auto sections = decodeMember<std::vector<SupportSafeEvidenceSection>>(object, "sections");
    const auto overflowCount = object.required("overflowCount").readInt64();
    auto safeLines = decodeMember<std::vector<SupportSafeEvidenceValue>>(object, "safeLines");
    const auto plan = decodeMember<SupportSafeEvidenceExportPlan>(object, "plan");
    // A document with schemaVersion 2 whose members all decode fails only here, with
    // futureUnsupported; had its plan differed as well, executablePlanRejected would have come
    // first.
    return SupportSafeEvidenceExport(schemaVersion, generatedAt, std::move(sections), overflowCount,
                                     std::move(safeLines), plan);
}

} // namespace tessory::foundation
