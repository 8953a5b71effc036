#pragma once
// The records of the companion's resource bundle: the manifest that lists
// its fifteen files, one entry per file, the summary a successful
// validation returns, and the bundle's error with its codes.
//
// JSON: keys match exactly; unknown keys are ignored; a required key absent
// or null, a wrong JSON type (a fraction for an integer, a string for a
// Boolean) or an install state other than "not_installed" fails the whole
// manifest (HostCompanionValidationError malformedManifest, the cause
// dropped). Optionals may be absent or null and are left out on writing.
// Plain values; any thread.

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::hostcompanion {

enum class HostCompanionInstallState { notInstalled };

std::optional<HostCompanionInstallState> installStateFromRaw(std::string_view raw);
std::string_view rawValue(HostCompanionInstallState state);

struct HostCompanionResourceSource {
    std::string name;
    std::optional<std::string> path;
    std::optional<std::string> snapshot;
    std::optional<std::string> adaptationNote;

    friend bool operator==(const HostCompanionResourceSource&, const HostCompanionResourceSource&) = default;
};

struct HostCompanionResourceEntry {
    std::string id;
    std::string version;
    std::string path;
    std::string kind;
    std::string sha256;
    std::int64_t size = 0;
    std::string provenance;
    HostCompanionResourceSource source;
    std::string license;
    std::string status;
    bool executable = false;
    HostCompanionInstallState installState = HostCompanionInstallState::notInstalled;
    std::optional<std::string> executionOwner;
    std::optional<bool> guidanceOnly;
    std::string semanticReview;

    friend bool operator==(const HostCompanionResourceEntry&, const HostCompanionResourceEntry&) = default;
};

struct HostCompanionManifest {
    std::string schemaVersion;
    std::string manifestVersion;
    std::string resourceRoot;
    std::string generatedBy;
    std::string manifestHashPolicy;
    std::optional<std::string> digest;
    std::int64_t selfExcludedManifestCount = 0;
    std::vector<HostCompanionResourceEntry> resources;

    // Throws HostCompanionValidationError(malformedManifest).
    static HostCompanionManifest decode(std::string_view json);
    // Keys in the records' own order, absent optionals left out.
    std::string encode() const;

    friend bool operator==(const HostCompanionManifest&, const HostCompanionManifest&) = default;
};

struct HostCompanionValidationSummary {
    std::int64_t resourceCount = 0;
    std::int64_t selfExcludedManifestCount = 0;
    std::int64_t executableCount = 0;
    std::map<std::string, std::int64_t> installStateCounts;
    std::map<std::string, std::int64_t> provenanceCounts;
    std::int64_t rejectedCount = 0;
    std::string resourceRoot;
    std::string manifestVersion;
    std::string nextGate;

    friend bool operator==(const HostCompanionValidationSummary&, const HostCompanionValidationSummary&) = default;
};

// The 26 cases in their order; what() is the code: the case's prefix and
// its payload unquoted.
class HostCompanionValidationError : public std::runtime_error {
public:
    enum class Case {
        unsupportedSchemaVersion,
        invalidManifestHashPolicy,
        manifestEntryCount,
        invalidResourcePath,
        duplicatePath,
        casefoldDuplicate,
        missingResource,
        extraResource,
        hashMismatch,
        sizeMismatch,
        executableResource,
        blockedExtension,
        machOSignature,
        launchAgentSignature,
        hookOrMCPInstallerSignature,
        symlinkEscape,
        pathTraversal,
        oversizedResource,
        missingProvenance,
        missingLicense,
        invalidInstallState,
        unsafeMarker,
        schemaExampleDecode,
        missingBundleRoot,
        missingManifest,
        malformedManifest,
    };

    // A case with a text payload (none for the last three).
    HostCompanionValidationError(Case errorCase, std::string payload = {});
    static HostCompanionValidationError manifestEntryCount(std::int64_t expected, std::int64_t actual);

    Case errorCase() const noexcept { return case_; }
    const std::string& payload() const noexcept { return payload_; }
    std::optional<std::int64_t> expected() const noexcept { return expected_; }
    std::optional<std::int64_t> actual() const noexcept { return actual_; }

    static std::string code(Case errorCase, std::string_view payload);

    friend bool operator==(const HostCompanionValidationError& a, const HostCompanionValidationError& b) noexcept {
        return a.case_ == b.case_ && a.payload_ == b.payload_ && a.expected_ == b.expected_ && a.actual_ == b.actual_;
    }

private:
    Case case_;
    std::string payload_;
    std::optional<std::int64_t> expected_;
    std::optional<std::int64_t> actual_;
};

} // namespace tessory::hostcompanion
