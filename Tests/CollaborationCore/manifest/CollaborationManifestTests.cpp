// The collaboration manifest: its lenient JSON form (unknown keys ignored,
// optionals absent or null, exact raw values), the read-only views over its
// resources, the names' label rules, and the validation's codes in rule
// order from a conforming manifest with one fault planted at a time.

#include "CollaborationCore/manifest/CollaborationManifest.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace tessory::collaboration {
namespace {

using Issues = std::vector<std::string>;

// An entry that passes every test made of an included resource. The number makes its path unique,
// and so the codes that end in that path; it also alternates the kind, even numbers being
// projectKit. `executable` and the three legacy fields with optional values stay at their
// defaults.
CollaborationResourceEntry includedEntry(int number) {
    CollaborationResourceEntry entry;
    entry.canonicalNormalizedPath = "kit/resource-" + std::to_string(number) + ".md";
    entry.bundledPath = entry.canonicalNormalizedPath;
    entry.frozenPackagePath = "package/" + entry.canonicalNormalizedPath;
    entry.sourcePackage = "kit";
    entry.sha256 = std::string(64, 'a');
    entry.size = 10;
    entry.legacyHashStatus = "exact";
    entry.provenanceStatus = "frozen_exact";
    entry.kind = number % 2 == 0 ? CollaborationResourceKind::projectKit : CollaborationResourceKind::template_;
    entry.inclusion = CollaborationResourceInclusion::included;
    entry.reason = "frozen exact";
    return entry;
}

// The starting point of the validation tests: it has no issues, so any code that appears comes
// from the fault planted afterwards. A new validation rule has to be satisfied here first.
CollaborationManifest conformingManifest() {
    CollaborationManifest manifest;
    manifest.schemaVersion = "1";
    manifest.generatedForBatch = "batch-1a";
    manifest.previewIdentity = TessoryPreviewIdentityContract::current();
    manifest.names = CollaborationNames::current();
    manifest.compatibility = {"CVT", "cvt.", ".veltrane/", true};
    manifest.provenance = {"ours", "this project", "1", "head", "none", {"written here"}};
    // The declared count and the 18 entries added below are checked against each other, and the
    // declared count also against 18 itself, so changing one of them alone raises a code.
    manifest.includedSummary.includedExact = 18;
    for (int number = 0; number < 18; ++number) manifest.resources.push_back(includedEntry(number));
    // Filled by position. The two booleans, and likewise the texts, could be swapped without the
    // compiler objecting, so the order has to follow the struct.
    manifest.boundaries = {false, "projection", "runtime_ledger_process", false, "manual"};
    manifest.stopLines = {"no-real-project-write"};
    return manifest;
}

TEST(CollaborationManifestTests, AConformingManifestHasNoIssuesAndSurvivesItsOwnJson) {
    const auto manifest = conformingManifest();
    EXPECT_EQ(manifest.validationIssues(), Issues{});
    EXPECT_EQ(CollaborationManifest::decode(manifest.encode()), manifest);
}

TEST(CollaborationManifestTests, OptionalFieldsMayBeAbsentOrNullAndAreLeftOutWhenAbsent) {
    auto manifest = conformingManifest();
    auto& entry = manifest.resources[0];
    // Clears the four optionals that includedEntry() fills. Together with the legacy fields it
    // leaves empty, all seven keys looked up below have no value.
    entry.bundledPath.reset();
    entry.frozenPackagePath.reset();
    entry.sha256.reset();
    entry.size.reset();
    auto document = nlohmann::json::parse(manifest.encode());
    auto& resource = document["resources"][0];
    for (const char* key : {"bundledPath", "frozenPackagePath", "sha256", "size", "legacyPath", "legacySha256",
                            "legacySize"}) {
        EXPECT_FALSE(resource.contains(key)) << key;
    }
    // Two of the keys are now null and the other five are still missing; both forms have to read
    // back as the same empty optional for the final comparison to hold.
    resource["legacyPath"] = nullptr;
    resource["size"] = nullptr;
    // Keys no record defines are ignored, anywhere.
    document["extra"] = 1;
    resource["extra"] = "x";
    document["boundaries"]["extra"] = true;
    EXPECT_EQ(CollaborationManifest::decode(document.dump()), manifest);
}

// Required keys have no fallback: a missing `executable` is an error rather than false. Types are
// not converted either, so "18" is no integer and 0 no boolean, and raw values have to match to
// the letter.
TEST(CollaborationManifestTests, AMissingRequiredFieldOrARawValueNotInTheTableFailsTheWholeDocument) {
    const auto encoded = nlohmann::json::parse(conformingManifest().encode());
    const struct {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything and each
        // works on the document it is given.
        void (*change)(nlohmann::json&);
    } cases[] = {
        {"no reason", [](nlohmann::json& d) { d["resources"][0].erase("reason"); }},
        {"no executable", [](nlohmann::json& d) { d["resources"][0].erase("executable"); }},
        {"null required text", [](nlohmann::json& d) { d["schemaVersion"] = nullptr; }},
        {"integer as text", [](nlohmann::json& d) { d["includedSummary"]["includedExact"] = "18"; }},
        {"boolean as integer", [](nlohmann::json& d) { d["boundaries"]["cvtWorkerIsExecutionSeat"] = 0; }},
        {"kind in another case", [](nlohmann::json& d) { d["resources"][0]["kind"] = "ProjectKit"; }},
        {"kind with an underscore", [](nlohmann::json& d) { d["resources"][0]["kind"] = "project_kit"; }},
        {"inclusion with hyphens", [](nlohmann::json& d) { d["resources"][0]["inclusion"] = "semantic-review-required"; }},
        {"no stop lines", [](nlohmann::json& d) { d.erase("stopLines"); }},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // A fresh copy for each row keeps the faults from adding up.
        auto document = encoded;
        each.change(document);
        EXPECT_THROW(CollaborationManifest::decode(document.dump()), CollaborationManifestError);
    }
    // The counterpart to the refused spellings: with the exact raw values the same fields decode.
    // Decoding does not validate, for the second change leaves 17 included entries against a
    // declared 18 and still does not throw.
    auto document = encoded;
    document["resources"][0]["kind"] = "projectKit";
    document["resources"][1]["inclusion"] = "semantic_review_required";
    EXPECT_NO_THROW(CollaborationManifest::decode(document.dump()));
}

TEST(CollaborationManifestTests, AReceiptStateDecodesAndEncodesItsThreeFields) {
    const CollaborationReceiptState state{"task-1", CollaborationTerminalTaskState::timedOut,
                                          CollaborationShortReportDeliveryState::manualFallback};
    const std::string text = encodeReceiptState(state);
    // The comparison is on the exact text: compact, with the keys in alphabetical order. The two
    // states spell their raw values differently, "timedOut" in camel case but "manual_fallback"
    // with an underscore.
    EXPECT_EQ(text, R"({"deliveryState":"manual_fallback","taskID":"task-1","terminalState":"timedOut"})");
    EXPECT_EQ(decodeReceiptState(text), state);
    // Reading depends neither on the order of the keys nor on the absence of unknown ones.
    EXPECT_EQ(decodeReceiptState(R"({"terminalState":"completed","other":1,"deliveryState":"none","taskID":"t"})"),
              (CollaborationReceiptState{"t", CollaborationTerminalTaskState::completed,
                                         CollaborationShortReportDeliveryState::none}));
    // In turn: a missing field, a raw value in the wrong style, one in the wrong case, a null in a
    // required field, and a document that is not an object.
    for (const char* refused : {R"({"taskID":"t","terminalState":"completed"})",
                                R"({"taskID":"t","terminalState":"timed_out","deliveryState":"none"})",
                                R"({"taskID":"t","terminalState":"completed","deliveryState":"Sent"})",
                                R"({"taskID":null,"terminalState":"completed","deliveryState":"sent"})", R"([])"}) {
        EXPECT_THROW(decodeReceiptState(refused), CollaborationManifestError) << refused;
    }
}

// Both views filter by inclusion and keep the order of the manifest, so the excluded entry between
// `first` and `third` leaves no trace in the result.
TEST(CollaborationManifestTests, TheViewsKeepManifestOrderAndCountOnlyIncludedExecutables) {
    CollaborationManifest manifest;
    auto first = includedEntry(1);
    auto excluded = includedEntry(2);
    excluded.inclusion = CollaborationResourceInclusion::excluded;
    excluded.executable = true;
    auto review = includedEntry(3);
    review.inclusion = CollaborationResourceInclusion::semanticReviewRequired;
    review.executable = true;
    auto third = includedEntry(4);
    manifest.resources = {first, excluded, third, review};
    EXPECT_EQ(manifest.includedResources(), (std::vector{first, third}));
    EXPECT_EQ(manifest.semanticReviewResources(), std::vector{review});
    // Two entries are executable at this point, one excluded and one awaiting review, and neither
    // counts.
    EXPECT_FALSE(manifest.containsExecutableResource());
    // Index 2 is `third`, an included entry, so setting this flag alone changes the answer.
    manifest.resources[2].executable = true;
    EXPECT_TRUE(manifest.containsExecutableResource());
}

TEST(CollaborationManifestTests, LabelRulesCompareExactly) {
    const auto& names = CollaborationNames::current();
    EXPECT_TRUE(names.isUserFacingLabel("Collaboration Console"));
    EXPECT_TRUE(names.isUserFacingLabel("协作控制台"));
    EXPECT_FALSE(names.isUserFacingLabel("collaboration console"));
    // The first label matches by the schema prefix, with more text after it; the prefix does not
    // have to be the whole label.
    for (const char* label : {"cvt.status_board.v1", "CVT", "Codex-Veltrane"}) EXPECT_TRUE(names.isCompatibilityOnly(label)) << label;
    EXPECT_FALSE(names.isCompatibilityOnly("Collaboration"));
    auto emptyPrefix = names;
    // Every text begins with the empty prefix, so clearing it makes any label count as
    // compatibility only.
    emptyPrefix.schemaPrefix.clear();
    EXPECT_TRUE(emptyPrefix.isCompatibilityOnly("anything"));
}

// A label, and a manifest's texts, match when they are the same characters
// composed another way; letter case still tells them apart.
TEST(CollaborationManifestTests, LabelsAndRecordsMatchTheirCanonicallyEquivalentTexts) {
    // In both strings the escapes name code points, not bytes, so the two spellings arrive as
    // UTF-8 only if the compiler uses that as its execution character set.
    const std::string composed = "caf\u00e9", decomposed = "cafe\u0301";
    auto names = CollaborationNames::current();
    names.userFacingNames = {composed};
    names.sourceProvenanceName = "\u00c5ngstr\u00f6m";
    // The prefix is given composed, while the label tested below spells it with two code points.
    // Their bytes differ from the first one on, so the prefix has to be compared after
    // normalising, not as raw bytes.
    names.schemaPrefix = "\u00e9.";
    EXPECT_TRUE(names.isUserFacingLabel(decomposed));
    EXPECT_FALSE(names.isUserFacingLabel("CAFE\u0301"));
    EXPECT_TRUE(names.isCompatibilityOnly("A\u030angstro\u0308m"));
    EXPECT_TRUE(names.isCompatibilityOnly("e\u0301.v1"));
    // Normalising does not strip the accent: a plain "e" is a different character and does not
    // match the prefix.
    EXPECT_FALSE(names.isCompatibilityOnly("e.v1"));

    CollaborationManifest manifest;
    manifest.resources = {includedEntry(1)};
    manifest.resources[0].reason = composed;
    manifest.stopLines = {composed};
    // The copy then gets the other spelling in a field of a resource and in an item of a list, so
    // equality has to hold inside nested records as well as at the top level.
    auto equivalent = manifest;
    equivalent.resources[0].reason = decomposed;
    equivalent.stopLines = {decomposed};
    EXPECT_EQ(manifest, equivalent);
    // The lists still agree item by item as far as the shorter one goes, so the difference in
    // length alone must make them unequal.
    equivalent.stopLines.push_back(composed);
    EXPECT_NE(manifest, equivalent);
}

// Each row changes one conforming manifest and states the complete list of codes expected, so a
// code too many, one missing or two in another order all fail. New rules therefore have to take
// their place in this order with care.
TEST(CollaborationManifestTests, EachRuleAppendsItsCodeInRuleOrder) {
    const struct {
        const char* name;
        void (*change)(CollaborationManifest&);
        Issues issues;
    } cases[] = {
        {"two identity fields differ: once",
         [](CollaborationManifest& m) {
             // The identity is compared as a whole: two differing fields still give one code.
             m.previewIdentity.publicBrand = "x";
             m.previewIdentity.previewBundleID = "y";
         },
         {"preview_identity_mismatch"}},
        {"only the compatibility's disk format counts",
         [](CollaborationManifest& m) { m.names.diskFormat = "other/"; }, {}},
        {"compatibility disk format", [](CollaborationManifest& m) { m.compatibility.diskFormat = "other/"; },
         {"veltrane_disk_format_must_remain_compatible"}},
        {"a capital P is another role", [](CollaborationManifest& m) { m.boundaries.statusBoardRole = "Projection"; },
         {"status_board_must_be_projection"}},
        {"two included executables: once",
         [](CollaborationManifest& m) {
             // The executable rule also speaks once for the manifest and does not name the
             // entries, unlike the codes that carry a path.
             m.resources[0].executable = true;
             m.resources[5].executable = true;
         },
         {"included_resources_must_not_be_executable"}},
        {"an executable excluded entry does not count",
         [](CollaborationManifest& m) {
             // The extra entry is excluded, so its executable flag and its missing provenance go
             // unreported, and it does not raise the included count above 18.
             auto extra = includedEntry(99);
             extra.inclusion = CollaborationResourceInclusion::excluded;
             extra.executable = true;
             extra.provenanceStatus = "missing";
             m.resources.push_back(extra);
         },
         {}},
        {"17 declared, 17 included",
         [](CollaborationManifest& m) {
             // Count and declaration agree at 17, so the mismatch rule is silent and the fixed
             // number of 18 alone is at fault. The next row leaves the declaration at 18 and gets
             // the opposite result.
             m.includedSummary.includedExact = 17;
             m.resources.pop_back();
         },
         {"included_exact_must_be_18"}},
        {"18 declared, 17 included",
         [](CollaborationManifest& m) { m.resources.pop_back(); }, {"included_resource_count_mismatch"}},
        {"17 declared, 18 included",
         [](CollaborationManifest& m) { m.includedSummary.includedExact = 17; },
         {"included_exact_must_be_18", "included_resource_count_mismatch"}},
        {"one entry failing all three tests",
         [](CollaborationManifest& m) {
             // The three tests of an entry are independent, so one failure does not hide the next.
             // The hash and the size are both missing here but belong to the same test, which adds
             // its code once.
             auto& entry = m.resources[2];
             entry.provenanceStatus = "frozen";
             entry.legacyHashStatus = "mismatch";
             entry.sha256.reset();
             entry.size.reset();
         },
         {"included_resource_not_frozen_exact:kit/resource-2.md",
          "included_resource_legacy_hash_not_exact:kit/resource-2.md",
          "included_resource_missing_required_provenance:kit/resource-2.md"}},
        {"an empty path or a size of 0 is present",
         [](CollaborationManifest& m) {
             // The test asks whether the optional holds a value, not what the value is, so "" and
             // 0 both satisfy it.
             m.resources[0].bundledPath = "";
             m.resources[0].size = 0;
         },
         {}},
        {"an empty canonical path gives the bare prefix",
         [](CollaborationManifest& m) {
             // The code is the prefix, a colon and the canonical path, written even when the path
             // is empty.
             m.resources[0].canonicalNormalizedPath = "";
             m.resources[0].provenanceStatus = "x";
         },
         {"included_resource_not_frozen_exact:"}},
        {"codes go entry by entry, not rule by rule",
         [](CollaborationManifest& m) {
             // Entry 1 fails the second and third tests, entry 3 the first and second. Both codes
             // of entry 1 come before those of entry 3, though going rule by rule would put entry
             // 3's not_frozen_exact first.
             m.resources[1].legacyHashStatus = "x";
             m.resources[1].frozenPackagePath.reset();
             m.resources[3].provenanceStatus = "x";
             m.resources[3].legacyHashStatus = "x";
         },
         {"included_resource_legacy_hash_not_exact:kit/resource-1.md",
          "included_resource_missing_required_provenance:kit/resource-1.md",
          "included_resource_not_frozen_exact:kit/resource-3.md",
          "included_resource_legacy_hash_not_exact:kit/resource-3.md"}},
        {"every rule before the resources, no included entries",
         [](CollaborationManifest& m) {
             // With no resources left, nothing can raise an executable or a per-entry code, which
             // leaves the rules about the manifest itself. The 5 declared break two of them: 5 is
             // not 18, and it does not match the 0 entries included.
             m.resources.clear();
             m.includedSummary.includedExact = 5;
             m.includedSummary.includedSchemas = 1;
             m.previewIdentity.previewTarget = "x";
             // The product capability and the source name each have a code of their own, whereas a
             // changed `names.diskFormat` in an earlier row raised none.
             m.names.productCapability = "Collab";
             m.names.sourceProvenanceName = "x";
             m.compatibility.diskFormat = "x";
             // Breaks four boundary rules at once; the last text changes too, but no code in the
             // expected list answers to it.
             m.boundaries = {true, "x", "x", true, "x"};
         },
         {"preview_identity_mismatch", "product_capability_must_be_collaboration",
          "source_name_must_remain_provenance", "veltrane_disk_format_must_remain_compatible",
          "cvt_worker_must_not_equal_execution_seat", "status_board_must_be_projection",
          "runtime_truth_source_must_be_ledger_process", "short_report_delivery_must_not_change_terminal_state",
          "included_exact_must_be_18", "schemas_must_not_be_included_in_batch1a", "included_resource_count_mismatch"}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // Built anew for each row, so one fault cannot carry over into the next.
        auto manifest = conformingManifest();
        each.change(manifest);
        EXPECT_EQ(manifest.validationIssues(), each.issues);
    }
}

TEST(CollaborationManifestTests, LoadingReadsABoundedFileAndReportsWhatCannotBeRead) {
    tessory::testing::TemporaryDirectory folder{"collaboration-manifest"};
    const auto file = folder.path() / "manifest.json";
    // The stream is a temporary, destroyed at the end of the statement, so the text is flushed and
    // the file closed before load() opens it. A named stream would still be open and might not
    // have written everything.
    std::ofstream(file) << conformingManifest().encode();
    EXPECT_EQ(CollaborationManifest::load(file), conformingManifest());
    // A file that is not there is reported with the same exception type as a document that cannot
    // be decoded.
    EXPECT_THROW(CollaborationManifest::load(folder.path() / "missing.json"), CollaborationManifestError);
    // Replaces the valid manifest with a file one byte longer than the limit, at the same path
    // that loaded before.
    std::ofstream(file, std::ios::trunc) << std::string(CollaborationManifest::kMaximumBytes + 1, ' ');
    EXPECT_THROW(CollaborationManifest::load(file), CollaborationManifestError);
}

} // namespace
} // namespace tessory::collaboration
