/*
 * Turns the collaboration manifest and the receipt state between JSON text and plain structs, and
 * holds a decoded manifest against values fixed in this code. Loading runs from a bounded file
 * read through decode, which hands each nested object to a small decode helper, and the first bad
 * field ends it with a CollaborationManifestError. Encoding builds the same keys by hand, so a
 * field added to a struct needs its line on both sides to survive a round trip. Decoding does not
 * validate: a caller that needs conformance asks validationIssues afterwards, which reports codes
 * instead of throwing.
 */
#include "CollaborationCore/manifest/CollaborationManifest.hpp"

#include "CollaborationCore/json/CollaborationJsonFields.hpp"
#include "TessoryPlatform/files/FileBelowRoot.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace tessory::collaboration {

using platform::JsonValueReader;

// The function-local static is built once, on the first call, even when threads race for it, and
// the reference stays valid until static destruction at program exit. The texts fill the struct by
// position, in its declaration order. validationIssues compares a manifest's whole previewIdentity
// with this value, so changing any text here makes manifests written with the old one report
// preview_identity_mismatch.
const TessoryPreviewIdentityContract& TessoryPreviewIdentityContract::current() {
    static const TessoryPreviewIdentityContract identity{"Tessory",
                                                         "Tessory Next",
                                                         "TessoryNextPreview",
                                                         "TessoryNextPreview",
                                                         "tessory.mac.preview",
                                                         "Tessory Preview.app"};
    return identity;
}

// Of these values validationIssues uses productCapability, sourceProvenanceName and diskFormat;
// changing one makes manifests that carry the old text report an issue. The other three serve only
// the label tests below and comparisons of whole values.
const CollaborationNames& CollaborationNames::current() {
    static const CollaborationNames names{"Collaboration",
                                          {"协作", "协作控制台", "Collaboration", "Collaboration Console"},
                                          "Codex-Veltrane",
                                          "CVT",
                                          "cvt.",
                                          ".veltrane/"};
    return names;
}

// Reads this object's own list, so a decoded manifest answers by its names and current() by the
// built-in ones. An empty list matches no label.
bool CollaborationNames::isUserFacingLabel(std::string_view label) const {
    return std::any_of(userFacingNames.begin(), userFacingNames.end(),
                       [&](const std::string& name) { return sameText(name, label); });
}

// With the values of current(), "CVT" matches as the namespace and "cvt.task" by the prefix, while
// "Codex-Veltrane-2" is neither equal to a name nor under "cvt." and gives false.
bool CollaborationNames::isCompatibilityOnly(std::string_view label) const {
    // Both sides are normalized to NFC before the prefix test, because starts_with compares bytes
    // and would miss a prefix whose accented letters are composed on one side and decomposed on
    // the other.
    return sameText(label, sourceProvenanceName) || sameText(label, compatibilityNamespace) ||
           platform::toNFC(label).starts_with(platform::toNFC(schemaPrefix));
}

namespace {

using namespace jsonfields;

// The braces fill the struct by position, so the reads must follow its declaration order. All six
// members are strings: two swapped reads would still compile and put each text in the wrong field.
// Braced initializers also run left to right, so the first bad key in this order is the one
// reported. The other helpers that return a braced list work the same way.
TessoryPreviewIdentityContract decodeIdentity(JsonValueReader value) {
    auto object = value.object();
    return {text(object, "publicBrand"),       text(object, "internalCodename"), text(object, "previewTarget"),
            text(object, "previewExecutable"), text(object, "previewBundleID"),  text(object, "visiblePreviewAppName")};
}

// userFacingNames is read as an array and keeps its order; an empty array is accepted, but the key
// itself is required.
CollaborationNames decodeNames(JsonValueReader value) {
    auto object = value.object();
    return {text(object, "productCapability"), texts(object, "userFacingNames"), text(object, "sourceProvenanceName"),
            text(object, "compatibilityNamespace"), text(object, "schemaPrefix"), text(object, "diskFormat")};
}

// schemaPrefix and diskFormat also appear under "names". The two copies are read independently,
// and validationIssues checks the diskFormat held here.
CollaborationCompatibility decodeCompatibility(JsonValueReader value) {
    auto object = value.object();
    return {text(object, "namespace"), text(object, "schemaPrefix"), text(object, "diskFormat"),
            boolean(object, "sourceNameIsProvenanceOnly")};
}

CollaborationProvenance decodeProvenance(JsonValueReader value) {
    auto object = value.object();
    return {text(object, "verdict"),       text(object, "publicSource"),
            text(object, "frozenSnapshotVersion"), text(object, "downloadsHead"),
            text(object, "historicalSourceCommitEvidence"), texts(object, "notes")};
}

// Four counts of one type, told apart only by position. They are carried as written:
// validationIssues does not compare them with each other or with the resource list.
CollaborationDistributionSummary decodeDistribution(JsonValueReader value) {
    auto object = value.object();
    return {integer(object, "selectedCount"), integer(object, "exact"), integer(object, "mismatch"),
            integer(object, "missing")};
}

// validationIssues reads includedExact and includedSchemas from this summary; the other five
// counts are only stored and written back.
CollaborationIncludedSummary decodeIncluded(JsonValueReader value) {
    auto object = value.object();
    return {integer(object, "includedExact"),        integer(object, "includedProjectKit"),
            integer(object, "includedTemplates"),    integer(object, "includedSchemas"),
            integer(object, "schemaCandidatesExcluded"), integer(object, "mismatchSemanticReview"),
            integer(object, "remainingMissingExcluded")};
}

CollaborationPackageHash decodePackageHash(JsonValueReader value) {
    auto object = value.object();
    return {text(object, "name"), text(object, "sha256"), text(object, "role")};
}

// Filled by member name instead of by position, so the reads may be reordered without moving a
// value to another field; the order decides only which bad key is reported first. An optional key
// that is absent or null leaves its member empty, and a text outside either enumeration's table
// throws, which fails the whole manifest.
CollaborationResourceEntry decodeResource(JsonValueReader value) {
    auto object = value.object();
    CollaborationResourceEntry entry;
    entry.canonicalNormalizedPath = text(object, "canonicalNormalizedPath");
    entry.bundledPath = optionalText(object, "bundledPath");
    entry.frozenPackagePath = optionalText(object, "frozenPackagePath");
    entry.sourcePackage = text(object, "sourcePackage");
    entry.sha256 = optionalText(object, "sha256");
    entry.size = optionalInteger(object, "size");
    entry.legacyPath = optionalText(object, "legacyPath");
    entry.legacySha256 = optionalText(object, "legacySha256");
    entry.legacySize = optionalInteger(object, "legacySize");
    entry.legacyHashStatus = text(object, "legacyHashStatus");
    entry.provenanceStatus = text(object, "provenanceStatus");
    entry.kind = enumeration<CollaborationResourceKind>(object, "kind");
    entry.inclusion = enumeration<CollaborationResourceInclusion>(object, "inclusion");
    entry.reason = text(object, "reason");
    entry.executable = boolean(object, "executable");
    return entry;
}

// Booleans and texts alternate by position here. The two role texts are kept as written, so an
// unknown role still decodes and shows up later as a validation issue.
CollaborationBoundary decodeBoundary(JsonValueReader value) {
    auto object = value.object();
    return {boolean(object, "cvtWorkerIsExecutionSeat"), text(object, "statusBoardRole"),
            text(object, "runtimeTruthSource"), boolean(object, "shortReportDeliveryChangesTerminalTaskState"),
            text(object, "hostBridge")};
}

// The inverse of decodeResource. The required keys are written unconditionally, and both
// enumerations go out as the raw texts that decoding looks up.
nlohmann::json encodeResource(const CollaborationResourceEntry& entry) {
    nlohmann::json object = {
        {"canonicalNormalizedPath", entry.canonicalNormalizedPath},
        {"sourcePackage", entry.sourcePackage},
        {"legacyHashStatus", entry.legacyHashStatus},
        {"provenanceStatus", entry.provenanceStatus},
        {"kind", std::string(platform::toRaw(entry.kind))},
        {"inclusion", std::string(platform::toRaw(entry.inclusion))},
        {"reason", entry.reason},
        {"executable", entry.executable},
    };
    // Leaves the key out when the optional is empty instead of writing null. The generic
    // parameters let one helper serve both the text and the integer members.
    const auto put = [&object](const char* key, const auto& optional) {
        if (optional) object[key] = *optional;
    };
    put("bundledPath", entry.bundledPath);
    put("frozenPackagePath", entry.frozenPackagePath);
    put("sha256", entry.sha256);
    put("size", entry.size);
    put("legacyPath", entry.legacyPath);
    put("legacySha256", entry.legacySha256);
    put("legacySize", entry.legacySize);
    return object;
}

} // namespace

CollaborationManifest CollaborationManifest::decode(std::string_view textToRead) {
    try {
        platform::StrictJsonOptions options;
        // load applies the same limit while reading the file; setting it here too covers text
        // handed straight to decode.
        options.maximumBytes = kMaximumBytes;
        const auto document = platform::parseStrictJson(textToRead, options);
        auto object = JsonValueReader(document).object();
        CollaborationManifest manifest;
        manifest.schemaVersion = text(object, "schemaVersion");
        manifest.generatedForBatch = text(object, "generatedForBatch");
        manifest.previewIdentity = decodeIdentity(object.required("previewIdentity"));
        manifest.names = decodeNames(object.required("names"));
        manifest.compatibility = decodeCompatibility(object.required("compatibility"));
        manifest.provenance = decodeProvenance(object.required("provenance"));
        manifest.distributionSummary = decodeDistribution(object.required("distributionSummary"));
        manifest.includedSummary = decodeIncluded(object.required("includedSummary"));
        // Entries keep their order in the document, which includedResources,
        // semanticReviewResources and the issue list then follow. One bad entry throws out of the
        // whole decode, so no partly filled manifest is returned.
        manifest.packageHashes = list<CollaborationPackageHash>(object, "packageHashes", decodePackageHash);
        manifest.resources = list<CollaborationResourceEntry>(object, "resources", decodeResource);
        manifest.boundaries = decodeBoundary(object.required("boundaries"));
        manifest.stopLines = texts(object, "stopLines");
        return manifest;
    } catch (const platform::JsonReadError& error) {
        throw CollaborationManifestError(failureText("collaboration manifest", error));
    }
}

CollaborationManifest CollaborationManifest::load(const std::filesystem::path& file) {
    std::string bytes;
    try {
        // A bare file name has an empty parent path, so "." stands in as the root: "manifest.json"
        // is read below ".", and "data/manifest.json" as "manifest.json" below "data".
        bytes = platform::readFileBelowRoot(file.parent_path().empty() ? "." : file.parent_path(), {},
                                            file.filename().string(), kMaximumBytes);
    } catch (const platform::FileBelowRootError&) {
        throw CollaborationManifestError("the collaboration manifest cannot be read");
    }
    // Outside the try block, since decode already throws CollaborationManifestError with its own
    // message.
    return decode(bytes);
}

std::string CollaborationManifest::encode() const {
    const auto& identity = previewIdentity;
    // Started explicitly as an array: a default json value is null, so a manifest without
    // resources would be written with null under a required key and decode would refuse it. The
    // hashes list below starts the same way.
    nlohmann::json resourceList = nlohmann::json::array();
    for (const auto& entry : resources) resourceList.push_back(encodeResource(entry));
    nlohmann::json hashes = nlohmann::json::array();
    for (const auto& hash : packageHashes) hashes.push_back({{"name", hash.name}, {"sha256", hash.sha256}, {"role", hash.role}});
    // A braced list becomes a JSON object when each element is a pair that begins with a string,
    // which is how the nested groups turn into objects. The keys must match those the decode
    // helpers ask for, letter by letter.
    const nlohmann::json document = {
        {"schemaVersion", schemaVersion},
        {"generatedForBatch", generatedForBatch},
        {"previewIdentity",
         {{"publicBrand", identity.publicBrand},
          {"internalCodename", identity.internalCodename},
          {"previewTarget", identity.previewTarget},
          {"previewExecutable", identity.previewExecutable},
          {"previewBundleID", identity.previewBundleID},
          {"visiblePreviewAppName", identity.visiblePreviewAppName}}},
        {"names",
         {{"productCapability", names.productCapability},
          {"userFacingNames", names.userFacingNames},
          {"sourceProvenanceName", names.sourceProvenanceName},
          {"compatibilityNamespace", names.compatibilityNamespace},
          {"schemaPrefix", names.schemaPrefix},
          {"diskFormat", names.diskFormat}}},
        {"compatibility",
         {{"namespace", compatibility.namespace_},
          {"schemaPrefix", compatibility.schemaPrefix},
          {"diskFormat", compatibility.diskFormat},
          {"sourceNameIsProvenanceOnly", compatibility.sourceNameIsProvenanceOnly}}},
        {"provenance",
         {{"verdict", provenance.verdict},
          {"publicSource", provenance.publicSource},
          {"frozenSnapshotVersion", provenance.frozenSnapshotVersion},
          {"downloadsHead", provenance.downloadsHead},
          {"historicalSourceCommitEvidence", provenance.historicalSourceCommitEvidence},
          {"notes", provenance.notes}}},
        {"distributionSummary",
         {{"selectedCount", distributionSummary.selectedCount},
          {"exact", distributionSummary.exact},
          {"mismatch", distributionSummary.mismatch},
          {"missing", distributionSummary.missing}}},
        {"includedSummary",
         {{"includedExact", includedSummary.includedExact},
          {"includedProjectKit", includedSummary.includedProjectKit},
          {"includedTemplates", includedSummary.includedTemplates},
          {"includedSchemas", includedSummary.includedSchemas},
          {"schemaCandidatesExcluded", includedSummary.schemaCandidatesExcluded},
          {"mismatchSemanticReview", includedSummary.mismatchSemanticReview},
          {"remainingMissingExcluded", includedSummary.remainingMissingExcluded}}},
        {"packageHashes", hashes},
        {"resources", resourceList},
        {"boundaries",
         {{"cvtWorkerIsExecutionSeat", boundaries.cvtWorkerIsExecutionSeat},
          {"statusBoardRole", boundaries.statusBoardRole},
          {"runtimeTruthSource", boundaries.runtimeTruthSource},
          {"shortReportDeliveryChangesTerminalTaskState", boundaries.shortReportDeliveryChangesTerminalTaskState},
          {"hostBridge", boundaries.hostBridge}}},
        {"stopLines", stopLines},
    };
    // Keys are sorted here, so the order in which the document is put together above does not
    // affect the text.
    return platform::canonicalJson(document);
}

CollaborationReceiptState decodeReceiptState(std::string_view document) {
    using namespace jsonfields;
    // The lambda runs inside decodeDocument's try block, so a missing key or an unknown state in
    // it also surfaces as CollaborationManifestError. No options are passed, so the reader's
    // default limits apply and not kMaximumBytes.
    return decodeDocument<CollaborationManifestError>(document, "collaboration receipt state", [](JsonValueReader value) {
        auto object = value.object();
        return CollaborationReceiptState{
            text(object, "taskID"), enumeration<CollaborationTerminalTaskState>(object, "terminalState"),
            enumeration<CollaborationShortReportDeliveryState>(object, "deliveryState")};
    });
}

// Both states are written through raw, giving the texts that enumeration looks up when
// decodeReceiptState reads them back.
std::string encodeReceiptState(const CollaborationReceiptState& state) {
    using jsonfields::raw;
    return platform::canonicalJson(nlohmann::json{{"taskID", state.taskID},
                                                  {"terminalState", raw(state.terminalState)},
                                                  {"deliveryState", raw(state.deliveryState)}});
}

// Returns copies, so the result outlives the manifest and does not follow later changes to it.
// Entries marked semanticReviewRequired are not counted as included.
std::vector<CollaborationResourceEntry> CollaborationManifest::includedResources() const {
    std::vector<CollaborationResourceEntry> included;
    for (const auto& entry : resources) {
        if (entry.inclusion == CollaborationResourceInclusion::included) included.push_back(entry);
    }
    return included;
}

std::vector<CollaborationResourceEntry> CollaborationManifest::semanticReviewResources() const {
    std::vector<CollaborationResourceEntry> review;
    for (const auto& entry : resources) {
        if (entry.inclusion == CollaborationResourceInclusion::semanticReviewRequired) review.push_back(entry);
    }
    return review;
}

// An executable entry that is excluded or awaiting review gives false, as does an empty resource
// list.
bool CollaborationManifest::containsExecutableResource() const {
    return std::any_of(resources.begin(), resources.end(), [](const CollaborationResourceEntry& entry) {
        return entry.inclusion == CollaborationResourceInclusion::included && entry.executable;
    });
}

// Every rule runs even after an earlier one has failed, so one call can return several codes. The
// order of the checks is the order of the result.
std::vector<std::string> CollaborationManifest::validationIssues() const {
    const auto& expectedNames = CollaborationNames::current();
    std::vector<std::string> issues;
    // The condition states the violation, not the requirement: true adds the code.
    const auto check = [&issues](bool violated, const char* code) {
        if (violated) issues.emplace_back(code);
    };
    // The identity is compared as a whole, but only single fields of names and compatibility are,
    // so a manifest with other userFacingNames raises no issue.
    check(previewIdentity != TessoryPreviewIdentityContract::current(), "preview_identity_mismatch");
    check(names.productCapability != expectedNames.productCapability, "product_capability_must_be_collaboration");
    check(names.sourceProvenanceName != expectedNames.sourceProvenanceName, "source_name_must_remain_provenance");
    check(compatibility.diskFormat != expectedNames.diskFormat, "veltrane_disk_format_must_remain_compatible");
    check(boundaries.cvtWorkerIsExecutionSeat, "cvt_worker_must_not_equal_execution_seat");
    check(boundaries.statusBoardRole != platform::toRaw(CollaborationStatusBoardRole::projection),
          "status_board_must_be_projection");
    check(boundaries.runtimeTruthSource != platform::toRaw(CollaborationRuntimeTruthSource::runtimeLedgerProcess),
          "runtime_truth_source_must_be_ledger_process");
    check(boundaries.shortReportDeliveryChangesTerminalTaskState,
          "short_report_delivery_must_not_change_terminal_state");
    check(containsExecutableResource(), "included_resources_must_not_be_executable");
    // This rule and the count check below work together, and only 18 included entries with a
    // summary of 18 pass both. A summary of 18 with 17 entries reports just the count mismatch; 17
    // with 17 reports just this one.
    check(includedSummary.includedExact != 18, "included_exact_must_be_18");
    check(includedSummary.includedSchemas != 0, "schemas_must_not_be_included_in_batch1a");
    const auto included = includedResources();
    // The size is cast to the summary's signed type so that a negative count from the document is
    // compared as negative instead of wrapping to a large unsigned number.
    check(static_cast<std::int64_t>(included.size()) != includedSummary.includedExact,
          "included_resource_count_mismatch");
    // These codes carry the entry's path after a colon, as in
    // "included_resource_not_frozen_exact:docs/a.md", so a caller matching codes must allow for
    // the suffix. One entry can add up to three issues.
    for (const auto& entry : included) {
        const auto& path = entry.canonicalNormalizedPath;
        if (entry.provenanceStatus != "frozen_exact") issues.push_back("included_resource_not_frozen_exact:" + path);
        if (entry.legacyHashStatus != "exact") issues.push_back("included_resource_legacy_hash_not_exact:" + path);
        // Fields that decode as optional become required once an entry is included. Only their
        // presence is tested, and an entry lacking both sha256 and size still adds a single issue.
        if (!entry.frozenPackagePath || !entry.bundledPath || !entry.sha256 || !entry.size) {
            issues.push_back("included_resource_missing_required_provenance:" + path);
        }
    }
    return issues;
}

} // namespace tessory::collaboration
