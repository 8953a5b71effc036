#pragma once
// Finds out, read-only, which official host application is installed and in
// which version, and (when a plugin manifest candidate is given) which
// companion plugin version is present with the digest of its manifest file.
//
// Reads a short fixed list of small files, each once, through its reader:
// never writes, never lists a folder, never starts a process. A failing
// candidate never stops discovery: any failure but `missing` marks the
// observation degraded (an absent application is no degradation), and an
// empty candidate list is degraded too. Texts kept from the files must pass
// the metadata value rule (1 to 64 bytes of letters, marks, numbers and
// ". - _ + ( )" and the space); a text that breaks it is dropped without
// degrading.
//
// Trust: the discovery built by the default constructor, over the fixed
// production candidates and the bounded file reader, yields trustedInput
// evidence; a discovery over injected candidates or an injected reader yields
// pendingWire evidence, which the evaluator never trusts. On Linux the fixed
// production locations do not exist, so production discovery answers that no
// host was found.
//
// At most maximumCandidates candidates (the rest are dropped) of at most 64
// KiB each. discover() is synchronous and blocking; the discovery holds no
// shared mutable state, so it may run on any thread; the clock must be safe to
// call from any thread.

#include "TessoryCodexIntegration/compatibility/CodexCompatibilityObservation.hpp"
#include "TessoryCodexIntegration/discovery/CodexBoundedFileMetadataReader.hpp"
#include "TessoryCodexIntegration/discovery/CodexMetadataCandidate.hpp"

#include "TessoryFoundation/records/FoundationDate.hpp"

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace tessory::codexintegration {

class CodexReadOnlyDiscoveryTestAccess;

class CodexReadOnlyDiscovery {
public:
    static constexpr std::size_t maximumCandidates = 6;
    static constexpr std::size_t maximumPluginManifestMembers = 32;
    static constexpr std::string_view pluginName = "codex-veltrane";
    static constexpr std::string_view officialHostBundleIdentifier = "var.erizoz.avodu";
    static constexpr std::string_view sourceRecordID = "codex.fixed-candidates.v1";

    using NowFunction = std::function<foundation::FoundationDate()>;

    // The production discovery: the fixed host candidates, the bounded file
    // reader and the system clock; trusted evidence.
    CodexReadOnlyDiscovery();
    // Injected candidates (the first six kept), reader and clock; pending evidence.
    // Requires: reader and now are set.
    CodexReadOnlyDiscovery(std::vector<CodexMetadataCandidate> candidates,
                           std::shared_ptr<const CodexMetadataReading> reader, NowFunction now);

    const std::vector<CodexMetadataCandidate>& candidates() const noexcept { return candidates_; }

    // Throws foundation::FoundationValidationError only when the provenance
    // cannot be built, which its fixed source identifier never causes.
    CodexCompatibilityObservation discover() const;

    // The metadata value rule.
    static bool isAcceptableMetadataValue(std::string_view text);

private:
    friend class CodexReadOnlyDiscoveryTestAccess;
    enum class ObservationAuthority { fixedProduction, injectedPending };

    CodexReadOnlyDiscovery(std::vector<CodexMetadataCandidate> candidates,
                           std::shared_ptr<const CodexMetadataReading> reader, NowFunction now,
                           ObservationAuthority authority);

    std::vector<CodexMetadataCandidate> candidates_;
    std::shared_ptr<const CodexMetadataReading> reader_;
    NowFunction now_;
    ObservationAuthority observationAuthority_;
};

} // namespace tessory::codexintegration
