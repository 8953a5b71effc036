#pragma once
// The collaboration manifest: the JSON document that describes the
// collaboration capability delivered with the application (the preview
// build it belongs to, its names, where its resources came from, which are
// included, the boundaries it keeps and its stop lines), with the two fixed
// values a manifest is held against.
//
// The JSON form is lenient on reading: keys a record does not define are
// ignored, an optional field may be absent or null, and an absent optional
// is left out on writing. A missing required field, a null in one, a value
// of the wrong JSON type or an enumeration text outside its table fails the
// whole document (CollaborationManifestError, which names the field's path,
// never its value). Plain values; any thread.

#include "CollaborationCore/manifest/CollaborationVocabulary.hpp"
#include "CollaborationCore/text/CollaborationTextEquality.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::collaboration {

struct TessoryPreviewIdentityContract {
    std::string publicBrand;
    std::string internalCodename;
    std::string previewTarget;
    std::string previewExecutable;
    std::string previewBundleID;
    std::string visiblePreviewAppName;

    static const TessoryPreviewIdentityContract& current();
    friend bool operator==(const TessoryPreviewIdentityContract& a, const TessoryPreviewIdentityContract& b) {
        return textequality::sameFields(
            a, b, &TessoryPreviewIdentityContract::publicBrand, &TessoryPreviewIdentityContract::internalCodename,
            &TessoryPreviewIdentityContract::previewTarget, &TessoryPreviewIdentityContract::previewExecutable,
            &TessoryPreviewIdentityContract::previewBundleID, &TessoryPreviewIdentityContract::visiblePreviewAppName);
    }
};

struct CollaborationNames {
    std::string productCapability;
    std::vector<std::string> userFacingNames;
    std::string sourceProvenanceName;
    std::string compatibilityNamespace;
    std::string schemaPrefix;
    std::string diskFormat;

    static const CollaborationNames& current();
    // Exact, case-sensitive comparisons.
    bool isUserFacingLabel(std::string_view label) const;
    // The provenance name, the namespace, or a label under the schema prefix
    // (an empty prefix holds every label).
    bool isCompatibilityOnly(std::string_view label) const;
    friend bool operator==(const CollaborationNames& a, const CollaborationNames& b) {
        return textequality::sameFields(a, b, &CollaborationNames::productCapability,
                                        &CollaborationNames::userFacingNames, &CollaborationNames::sourceProvenanceName,
                                        &CollaborationNames::compatibilityNamespace, &CollaborationNames::schemaPrefix,
                                        &CollaborationNames::diskFormat);
    }
};

struct CollaborationCompatibility {
    // "namespace": the word is the language's own.
    std::string namespace_;
    std::string schemaPrefix;
    std::string diskFormat;
    bool sourceNameIsProvenanceOnly = false;

    friend bool operator==(const CollaborationCompatibility& a, const CollaborationCompatibility& b) {
        return textequality::sameFields(
            a, b, &CollaborationCompatibility::namespace_, &CollaborationCompatibility::schemaPrefix,
            &CollaborationCompatibility::diskFormat, &CollaborationCompatibility::sourceNameIsProvenanceOnly);
    }
};

struct CollaborationProvenance {
    std::string verdict;
    std::string publicSource;
    std::string frozenSnapshotVersion;
    std::string downloadsHead;
    std::string historicalSourceCommitEvidence;
    std::vector<std::string> notes;

    friend bool operator==(const CollaborationProvenance& a, const CollaborationProvenance& b) {
        return textequality::sameFields(
            a, b, &CollaborationProvenance::verdict, &CollaborationProvenance::publicSource,
            &CollaborationProvenance::frozenSnapshotVersion, &CollaborationProvenance::downloadsHead,
            &CollaborationProvenance::historicalSourceCommitEvidence, &CollaborationProvenance::notes);
    }
};

struct CollaborationDistributionSummary {
    std::int64_t selectedCount = 0;
    std::int64_t exact = 0;
    std::int64_t mismatch = 0;
    std::int64_t missing = 0;

    friend bool operator==(const CollaborationDistributionSummary&, const CollaborationDistributionSummary&) = default;
};

struct CollaborationIncludedSummary {
    std::int64_t includedExact = 0;
    std::int64_t includedProjectKit = 0;
    std::int64_t includedTemplates = 0;
    std::int64_t includedSchemas = 0;
    std::int64_t schemaCandidatesExcluded = 0;
    std::int64_t mismatchSemanticReview = 0;
    std::int64_t remainingMissingExcluded = 0;

    friend bool operator==(const CollaborationIncludedSummary&, const CollaborationIncludedSummary&) = default;
};

struct CollaborationPackageHash {
    std::string name;
    std::string sha256;
    std::string role;

    friend bool operator==(const CollaborationPackageHash& a, const CollaborationPackageHash& b) {
        return textequality::sameFields(a, b, &CollaborationPackageHash::name, &CollaborationPackageHash::sha256,
                                        &CollaborationPackageHash::role);
    }
};

struct CollaborationResourceEntry {
    std::string canonicalNormalizedPath;
    std::optional<std::string> bundledPath;
    std::optional<std::string> frozenPackagePath;
    std::string sourcePackage;
    std::optional<std::string> sha256;
    std::optional<std::int64_t> size;
    std::optional<std::string> legacyPath;
    std::optional<std::string> legacySha256;
    std::optional<std::int64_t> legacySize;
    std::string legacyHashStatus;
    std::string provenanceStatus;
    CollaborationResourceKind kind = CollaborationResourceKind::projectKit;
    CollaborationResourceInclusion inclusion = CollaborationResourceInclusion::excluded;
    std::string reason;
    bool executable = false;

    friend bool operator==(const CollaborationResourceEntry& a, const CollaborationResourceEntry& b) {
        return textequality::sameFields(
            a, b, &CollaborationResourceEntry::canonicalNormalizedPath, &CollaborationResourceEntry::bundledPath,
            &CollaborationResourceEntry::frozenPackagePath, &CollaborationResourceEntry::sourcePackage,
            &CollaborationResourceEntry::sha256, &CollaborationResourceEntry::size,
            &CollaborationResourceEntry::legacyPath, &CollaborationResourceEntry::legacySha256,
            &CollaborationResourceEntry::legacySize, &CollaborationResourceEntry::legacyHashStatus,
            &CollaborationResourceEntry::provenanceStatus, &CollaborationResourceEntry::kind,
            &CollaborationResourceEntry::inclusion, &CollaborationResourceEntry::reason,
            &CollaborationResourceEntry::executable);
    }
};

struct CollaborationBoundary {
    bool cvtWorkerIsExecutionSeat = false;
    // Texts, not enumerations: any text decodes, and validation holds them
    // against the one case each may be.
    std::string statusBoardRole;
    std::string runtimeTruthSource;
    bool shortReportDeliveryChangesTerminalTaskState = false;
    std::string hostBridge;

    friend bool operator==(const CollaborationBoundary& a, const CollaborationBoundary& b) {
        return textequality::sameFields(
            a, b, &CollaborationBoundary::cvtWorkerIsExecutionSeat, &CollaborationBoundary::statusBoardRole,
            &CollaborationBoundary::runtimeTruthSource,
            &CollaborationBoundary::shortReportDeliveryChangesTerminalTaskState, &CollaborationBoundary::hostBridge);
    }
};

class CollaborationManifestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The receipt state's JSON form, by the manifest's rules: its three keys
// required, unknown keys ignored, exact raw values; written with sorted keys
// and no white space. decode throws CollaborationManifestError.
CollaborationReceiptState decodeReceiptState(std::string_view text);
std::string encodeReceiptState(const CollaborationReceiptState& state);

struct CollaborationManifest {
    std::string schemaVersion;
    std::string generatedForBatch;
    TessoryPreviewIdentityContract previewIdentity;
    CollaborationNames names;
    CollaborationCompatibility compatibility;
    CollaborationProvenance provenance;
    CollaborationDistributionSummary distributionSummary;
    CollaborationIncludedSummary includedSummary;
    std::vector<CollaborationPackageHash> packageHashes;
    std::vector<CollaborationResourceEntry> resources;
    CollaborationBoundary boundaries;
    std::vector<std::string> stopLines;

    // The largest manifest text read.
    static constexpr std::size_t kMaximumBytes = 1'048'576;

    // Throws CollaborationManifestError.
    static CollaborationManifest decode(std::string_view text);
    // Reads the file (at most kMaximumBytes) and decodes it; nothing is
    // validated. Throws CollaborationManifestError for a file that cannot be
    // read as well as for one that does not decode.
    static CollaborationManifest load(const std::filesystem::path& file);
    // Sorted keys, no white space; absent optionals left out.
    std::string encode() const;

    // In manifest order.
    std::vector<CollaborationResourceEntry> includedResources() const;
    std::vector<CollaborationResourceEntry> semanticReviewResources() const;
    // An included entry that is executable; others never count.
    bool containsExecutableResource() const;

    // The issue codes this manifest violates, in rule order; empty when it
    // conforms. Never fails.
    std::vector<std::string> validationIssues() const;

    friend bool operator==(const CollaborationManifest& a, const CollaborationManifest& b) {
        return textequality::sameFields(
            a, b, &CollaborationManifest::schemaVersion, &CollaborationManifest::generatedForBatch,
            &CollaborationManifest::previewIdentity, &CollaborationManifest::names,
            &CollaborationManifest::compatibility, &CollaborationManifest::provenance,
            &CollaborationManifest::distributionSummary, &CollaborationManifest::includedSummary,
            &CollaborationManifest::packageHashes, &CollaborationManifest::resources,
            &CollaborationManifest::boundaries, &CollaborationManifest::stopLines);
    }
};

} // namespace tessory::collaboration
