// The evidence export's check and safe lines, its fixed preview-only plan, and
// the envelope's media type, for exports built in memory and decoded.

#include "TessoryFoundation/evidence/SupportSafeEvidenceTestSupport.hpp"

#include "TessoryFoundation/evidence/SupportSafeEvidenceEnvelope.hpp"
#include "TessoryFoundation/evidence/SupportSafeEvidenceError.hpp"
#include "TessoryFoundation/evidence/SupportSafeEvidenceExport.hpp"

#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <gtest/gtest.h>

namespace tessory::foundation {
namespace {

using namespace testing::evidence;

// One fixed instant is stamped on each export built here, so two exports differ only in the
// sections, overflow and lines a test passes in.
const auto kGeneratedAt = dateFromMillisecondsSince1970(1'700'000'000'000);

// Freshness is fixed at fresh because no test here varies it. Provenance matters only to the
// healthy rule, so it has a default and the tests of that rule pass their own.
SupportSafeEvidenceItem item(ItemKind kind, const std::string& value, Provenance provenance = Provenance::unavailable) {
    return SupportSafeEvidenceItem(kind, SupportSafeEvidenceValue::validating(value), provenance, Freshness::fresh);
}

std::vector<SupportSafeEvidenceValue> lines(std::initializer_list<const char*> texts) {
    std::vector<SupportSafeEvidenceValue> values;
    for (const auto* text : texts) values.push_back(SupportSafeEvidenceValue::validating(text));
    return values;
}

// Runs the action and yields the Error case it throws, so a test can tell one refusal from
// another. It serves direct construction and decoding alike, since both report through the same
// Error type.
const auto errorOfExport = [](auto&& action) { return testing::errorCaseOf<Error>(action); };

// The safe lines come from the caller and are not derived from the sections, which lets a test
// hand over lines that disagree with the content and see them refused.
SupportSafeEvidenceExport exportOf(std::vector<SupportSafeEvidenceSection> sections, std::int64_t overflow,
                                   std::vector<SupportSafeEvidenceValue> safeLines) {
    return SupportSafeEvidenceExport(kGeneratedAt, std::move(sections), overflow, std::move(safeLines));
}

// Feeds two safe lines: the health state gives "Health degraded", and the recovery item adds one
// to the recovery count. The state stays at index 0, where the decoding tests edit it by position.
SupportSafeEvidenceSection healthSection() {
    return SupportSafeEvidenceSection(
        SectionKind::operationalHealth,
        {item(ItemKind::healthState, "degraded"), item(ItemKind::recoveryRequirement, "consent_required")}, 0);
}

// Holds a second recovery requirement, so together with healthSection the count must be 2, which
// shows that it is summed across sections.
SupportSafeEvidenceSection storageSection() {
    return SupportSafeEvidenceSection(SectionKind::storage, {item(ItemKind::recoveryRequirement, "storage_recovery")},
                                      0);
}

TEST(SupportSafeEvidenceExportTests, SafeLinesFollowTheSections) {
    // With no sections and no overflow, four lines remain: the two counts are written even at
    // zero, while the health and additional facts lines are left out.
    const auto empty = exportOf(
        {}, 0,
        lines({"Evidence preview schema 1", "Sections 0", "Recovery requirements 0", "Preview only no actions"}));
    EXPECT_EQ(empty.schemaVersion(), 1);
    EXPECT_TRUE(empty.plan().previewOnly());
    EXPECT_FALSE(empty.plan().willExecute());

    // An overflow of 3 adds its line after the recovery count and before the closing preview line.
    // Position matters as well as text.
    EXPECT_NO_THROW(exportOf({}, 3,
                             lines({"Evidence preview schema 1", "Sections 0", "Recovery requirements 0",
                                    "Additional facts 3", "Preview only no actions"})));
    EXPECT_NO_THROW(exportOf({healthSection(), storageSection()}, 0,
                             lines({"Evidence preview schema 1", "Sections 2", "Health degraded",
                                    "Recovery requirements 2", "Preview only no actions"})));
    // The section kind alone does not produce a health line; a healthState item does. This section
    // still counts, so the line reads "Sections 1".
    const SupportSafeEvidenceSection healthWithoutState(SectionKind::operationalHealth,
                                                        {item(ItemKind::freshness, "fresh")}, 0);
    EXPECT_NO_THROW(exportOf(
        {healthWithoutState}, 0,
        lines({"Evidence preview schema 1", "Sections 1", "Recovery requirements 0", "Preview only no actions"})));

    // Stale or missing lines are never recomputed.
    EXPECT_EQ(errorOfExport([] {
                  // Two sections are passed but the line says 1. The export throws and does not
                  // correct the number.
                  exportOf({healthSection(), storageSection()}, 0,
                           lines({"Evidence preview schema 1", "Sections 1", "Health degraded",
                                  "Recovery requirements 2", "Preview only no actions"}));
              }),
              Error::Case::corruptExport);
    // Only the closing preview line is absent here, and that is enough for a refusal.
    EXPECT_EQ(errorOfExport([] {
                  exportOf({}, 0, lines({"Evidence preview schema 1", "Sections 0", "Recovery requirements 0"}));
              }),
              Error::Case::corruptExport);

    // A health value of 74 bytes makes a line of 81.
    const SupportSafeEvidenceSection longHealth(SectionKind::operationalHealth,
                                                {item(ItemKind::healthState, std::string(74, 'x'))}, 0);
    // The empty list of lines would also be a mismatch, yet the result is unsafeValue and not
    // corruptExport: the derived line is validated before the given lines are compared with it.
    EXPECT_EQ(errorOfExport([&] { exportOf({longHealth}, 0, {}); }), Error::Case::unsafeValue);
}

TEST(SupportSafeEvidenceExportTests, StructuralRules) {
    // Builds the lines that match a given section count and overflow, so a refusal in the table
    // comes from the structure and not from a stale line. It writes no health line and a recovery
    // count of 0, so it fits only sections without such items.
    const auto expectedLines = [](std::size_t sectionCount, std::int64_t overflow) {
        auto values = lines({"Evidence preview schema 1"});
        values.push_back(SupportSafeEvidenceValue::validating("Sections " + std::to_string(sectionCount)));
        values.push_back(SupportSafeEvidenceValue::validating("Recovery requirements 0"));
        // Zero and negative overflow get no line. For -1 the export is refused because of the
        // number itself.
        if (overflow > 0)
            values.push_back(SupportSafeEvidenceValue::validating("Additional facts " + std::to_string(overflow)));
        values.push_back(SupportSafeEvidenceValue::validating("Preview only no actions"));
        return values;
    };
    // Sections with an overflow of 33 or -1, or with items out of order, are built while the table
    // is filled, outside any check. The section constructor therefore has to accept them, and the
    // export is what rejects them.
    const auto section = [](SectionKind kind, std::vector<SupportSafeEvidenceItem> items = {},
                            std::int64_t overflow = 0) {
        return SupportSafeEvidenceSection(kind, std::move(items), overflow);
    };
    // Each limit is tried on both sides: 64 against 65 for the export, 32 against 33 for a
    // section. A section's own overflow does not reach the "Additional facts" line, which is why
    // the case with 32 passes with an export overflow of 0. Order is strict for sections and for
    // items, so a repeated kind fails just as a reversed pair does.
    const struct {
        const char* name;
        std::vector<SupportSafeEvidenceSection> sections;
        std::int64_t overflow;
        bool valid;
    } cases[] = {
        {"overflow 64", {}, 64, true},
        {"overflow 65", {}, 65, false},
        {"overflow -1", {}, -1, false},
        {"section overflow 32", {section(SectionKind::ledger, {}, 32)}, 0, true},
        {"section overflow 33", {section(SectionKind::ledger, {}, 33)}, 0, false},
        {"section overflow -1", {section(SectionKind::ledger, {}, -1)}, 0, false},
        {"canonical order", {section(SectionKind::compatibility), section(SectionKind::storage)}, 0, true},
        {"reversed order", {section(SectionKind::storage), section(SectionKind::compatibility)}, 0, false},
        {"kind twice", {section(SectionKind::ledger), section(SectionKind::ledger)}, 0, false},
        {"items in order",
         {section(SectionKind::ledger,
                  {item(ItemKind::compatibility, "compatible"), item(ItemKind::sourceCount, "1")})},
         0,
         true},
        {"items reversed",
         {section(SectionKind::ledger,
                  {item(ItemKind::sourceCount, "1"), item(ItemKind::compatibility, "compatible")})},
         0,
         false},
        {"item twice",
         {section(SectionKind::ledger, {item(ItemKind::sourceCount, "1"), item(ItemKind::sourceCount, "1")})},
         0,
         false},
    };
    for (const auto& c : cases) {
        // The line count is taken from the case's own sections, so a new row needs no lines of its
        // own.
        const auto build = [&] { exportOf(c.sections, c.overflow, expectedLines(c.sections.size(), c.overflow)); };
        if (c.valid) {
            EXPECT_NO_THROW(build()) << c.name;
        } else {
            EXPECT_EQ(errorOfExport(build), Error::Case::corruptExport) << c.name;
        }
    }
    std::vector<SupportSafeEvidenceSection> nine;
    for (const auto kind : platform::allCases<SectionKind>()) nine.push_back(section(kind));
    // The enumeration order need not be the canonical one, so the kinds are sorted first. The
    // repeated storage section is then what breaks the list. Since a kind may appear once, a valid
    // export can't hold more sections than there are kinds.
    std::sort(nine.begin(), nine.end(),
              [](const auto& l, const auto& r) { return precedesInCanonicalOrder(l.kind(), r.kind()); });
    nine.push_back(section(SectionKind::storage));
    EXPECT_EQ(errorOfExport([&] { exportOf(nine, 0, expectedLines(9, 0)); }), Error::Case::corruptExport);
}

TEST(SupportSafeEvidenceExportTests, HealthyNeedsAVouchingProvenance) {
    const auto healthLines = lines({"Evidence preview schema 1", "Sections 1", "Health healthy",
                                    "Recovery requirements 0", "Preview only no actions"});
    // Going through all enumerators means a provenance added later is tested without a change
    // here. The sections and lines stay the same in each round, so the provenance alone decides
    // the outcome.
    for (const auto provenance : platform::allCases<Provenance>()) {
        const SupportSafeEvidenceSection health(SectionKind::operationalHealth,
                                                {item(ItemKind::healthState, "healthy", provenance)}, 0);
        if (isUnvouchedProvenance(provenance)) {
            EXPECT_EQ(errorOfExport([&] { exportOf({health}, 0, healthLines); }), Error::Case::provenanceEscalation)
                << platform::toRaw(provenance);
        } else {
            EXPECT_NO_THROW(exportOf({health}, 0, healthLines)) << platform::toRaw(provenance);
        }
    }
    // The rule guards only the claim of being healthy. A degraded state is accepted from synthetic
    // provenance, although the same provenance is refused for "healthy".
    const SupportSafeEvidenceSection degraded(SectionKind::operationalHealth,
                                              {item(ItemKind::healthState, "degraded", Provenance::synthetic)}, 0);
    EXPECT_NO_THROW(exportOf({degraded}, 0,
                             lines({"Evidence preview schema 1", "Sections 1", "Health degraded",
                                    "Recovery requirements 0", "Preview only no actions"})));
}

// Gives each test a valid envelope and its JSON form. The tests copy the JSON before changing it,
// so each change is the only difference from a document that decodes.
class SupportSafeEvidenceEnvelopeTests : public ::testing::Test {
protected:
    // The overflow of 2 makes all six kinds of line appear. Tests address them by index: 1 is the
    // section count, 2 the health line, 5 the closing line. Adding or moving a line here shifts
    // those edits.
    SupportSafeEvidenceEnvelope envelope_{
        exportOf({healthSection(), storageSection()}, 2,
                 lines({"Evidence preview schema 1", "Sections 2", "Health degraded", "Recovery requirements 2",
                        "Additional facts 2", "Preview only no actions"}))};
    // Must stay declared after envelope_, because members are initialised in declaration order and
    // this one encodes the other.
    nlohmann::json document_ = encodeJson(envelope_);

    static SupportSafeEvidenceEnvelope decode(const nlohmann::json& document) {
        return decodeJson<SupportSafeEvidenceEnvelope>(JsonValueReader(document));
    }
};

TEST_F(SupportSafeEvidenceEnvelopeTests, RoundTripsThroughCanonicalText) {
    EXPECT_EQ(envelope_.mediaType(), "application/vnd.tessory.support-safe-evidence+json;v=1");
    EXPECT_EQ(envelope_.mediaType().size(), 54u);
    // Goes through text and the strict parser, not straight from the JSON value, so the canonical
    // form has to be readable by the strict reader too.
    const auto decoded = decode(platform::parseStrictJson(canonicalText(document_)));
    EXPECT_EQ(decoded, envelope_);
    EXPECT_EQ(std::hash<SupportSafeEvidenceEnvelope>{}(decoded), std::hash<SupportSafeEvidenceEnvelope>{}(envelope_));
    // Compares the whole object, so an added, missing or flipped plan flag fails the test.
    EXPECT_EQ(document_["export"]["plan"],
              (nlohmann::json{{"previewOnly", true},
                              {"willExecute", false},
                              {"savingDeferred", true},
                              {"copyingDeferred", true},
                              {"sharingDeferred", true},
                              {"uploadingDeferred", true}}));

    // An unknown key at the top level is skipped, and it leaves no trace in the decoded envelope,
    // which still equals the original.
    auto extra = document_;
    extra["note"] = "ignored";
    EXPECT_EQ(decode(extra), envelope_);
}

TEST_F(SupportSafeEvidenceEnvelopeTests, MediaTypeIsComparedWhole) {
    // Another version, an added space, a capital letter and a different type are all refused:
    // there is no parsing of parameters and no case folding.
    for (const auto* mediaType : {"application/vnd.tessory.support-safe-evidence+json;v=2",
                                  "application/vnd.tessory.support-safe-evidence+json; v=1",
                                  "Application/vnd.tessory.support-safe-evidence+json;v=1", "application/json"}) {
        auto changed = document_;
        changed["mediaType"] = mediaType;
        EXPECT_EQ(errorOfExport([&] { decode(changed); }), Error::Case::corruptExport) << mediaType;
    }
    // A media type that is absent or not a string is a read failure and throws JsonReadError. A
    // string with the wrong content is an Error case instead, so callers have two exception types
    // to handle.
    auto missing = document_;
    missing.erase("mediaType");
    EXPECT_THROW(decode(missing), platform::JsonReadError);
    auto wrongType = document_;
    wrongType["mediaType"] = 1;
    EXPECT_THROW(decode(wrongType), platform::JsonReadError);
}

TEST_F(SupportSafeEvidenceEnvelopeTests, DecodedExportsAreChecked) {
    // Copies the valid document and passes only its "export" object to the change, so cases can't
    // affect one another.
    const auto withExport = [&](const std::function<void(nlohmann::json&)>& change) {
        auto changed = document_;
        change(changed["export"]);
        return changed;
    };
    // The expected cases also fix the order of checks. Schema 2 alone gives futureUnsupported, but
    // with an executable plan the plan's error comes first. An unsafe line reports unsafeValue,
    // not the mismatch it would also be.
    const struct {
        const char* name;
        nlohmann::json document;
        Error::Case expected;
    } cases[] = {
        {"schema 2", withExport([](auto& e) { e["schemaVersion"] = 2; }), Error::Case::futureUnsupported},
        {"schema 0", withExport([](auto& e) { e["schemaVersion"] = 0; }), Error::Case::migrationUnsupported},
        {"schema 2, executable plan", withExport([](auto& e) {
             e["schemaVersion"] = 2;
             e["plan"]["willExecute"] = true;
         }),
         Error::Case::executablePlanRejected},
        {"uploading not deferred", withExport([](auto& e) { e["plan"]["uploadingDeferred"] = false; }),
         Error::Case::executablePlanRejected},
        {"line dropped", withExport([](auto& e) { e["safeLines"].erase(5); }), Error::Case::corruptExport},
        {"section count line", withExport([](auto& e) { e["safeLines"][1] = "Sections 3"; }),
         Error::Case::corruptExport},
        {"unsafe line", withExport([](auto& e) { e["safeLines"][2] = "Health /home/alice"; }),
         Error::Case::unsafeValue},
        {"sections reordered", withExport([](auto& e) { std::swap(e["sections"][0], e["sections"][1]); }),
         Error::Case::corruptExport},
        {"synthetic healthy", withExport([](auto& e) {
             // The health line is changed along with the value, so the lines still match and the
             // provenance is the one thing left to refuse.
             e["sections"][0]["items"][0]["value"] = "healthy";
             e["sections"][0]["items"][0]["provenance"] = "synthetic";
             e["safeLines"][2] = "Health healthy";
         }),
         Error::Case::provenanceEscalation},
    };
    for (const auto& c : cases) EXPECT_EQ(errorOfExport([&] { decode(c.document); }), c.expected) << c.name;

    // The export's error wins over a wrong media type.
    auto both = withExport([](auto& e) { e["schemaVersion"] = 2; });
    both["mediaType"] = "application/json";
    EXPECT_EQ(errorOfExport([&] { decode(both); }), Error::Case::futureUnsupported);

    // A null plan fails while being read, so it surfaces as JsonReadError and not as
    // executablePlanRejected.
    auto nullPlan = withExport([](auto& e) { e["plan"] = nullptr; });
    EXPECT_THROW(decode(nullPlan), platform::JsonReadError);
}

} // namespace
} // namespace tessory::foundation
