#include "TessoryCodexIntegration/discovery/CodexMetadataCandidate.hpp"

#include "TessoryPlatform/files/PathResolution.hpp"

namespace tessory::codexintegration {

CodexMetadataCandidate::CodexMetadataCandidate(CodexMetadataCandidateKind kind, const std::filesystem::path& root,
                                               std::string relativePath)
    : kind_(kind), root_(platform::standardPath(root)), relativePath_(std::move(relativePath)) {}

const std::vector<CodexMetadataCandidate>& CodexMetadataCandidate::officialHostCandidates() {
    static const std::vector<CodexMetadataCandidate> candidates{
        {CodexMetadataCandidateKind::hostBundleInfo, "/Applications/ChatGPT.app", "Contents/Info.plist"},
        {CodexMetadataCandidateKind::hostBundleInfo, "/Applications/Codex.app", "Contents/Info.plist"},
    };
    return candidates;
}

} // namespace tessory::codexintegration
