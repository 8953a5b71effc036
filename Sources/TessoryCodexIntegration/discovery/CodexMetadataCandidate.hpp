#pragma once
// One small metadata file discovery may read: what it is, the folder the read
// must not leave, and the file's path below that folder.
//
// The constructor stores the root in standard form ("." and ".." components
// and doubled separators removed, without touching the disk). The production
// list names the information property lists of the two places the official
// host may be installed; it has no plugin manifest candidate.
// Immutable value; any thread.

#include "TessoryPlatform/base/RawValueEnum.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace tessory::codexintegration {

enum class CodexMetadataCandidateKind { hostBundleInfo, pluginManifest };

class CodexMetadataCandidate {
public:
    CodexMetadataCandidate(CodexMetadataCandidateKind kind, const std::filesystem::path& root,
                           std::string relativePath);

    CodexMetadataCandidateKind kind() const noexcept { return kind_; }
    const std::filesystem::path& root() const noexcept { return root_; }
    const std::string& relativePath() const noexcept { return relativePath_; }

    // "/Applications/ChatGPT.app" then "/Applications/Codex.app", each with
    // "Contents/Info.plist"; built once.
    static const std::vector<CodexMetadataCandidate>& officialHostCandidates();

    friend bool operator==(const CodexMetadataCandidate&, const CodexMetadataCandidate&) = default;

    // {"kind":…,"root":"file:///Applications/ChatGPT.app/","relativePath":…}:
    // the root as a directory file URL, bytes outside the URL path characters
    // percent-encoded.
    nlohmann::ordered_json toJson() const;
    // The root is stored as decoded (its directory slash dropped), not
    // standardised. A root that is not an absolute file URL, or a malformed
    // escape, fails with the reader's invalidValue.
    static CodexMetadataCandidate fromJson(const platform::JsonValueReader& reader);

private:
    struct Decoded {};
    CodexMetadataCandidate(Decoded, CodexMetadataCandidateKind kind, std::filesystem::path root,
                           std::string relativePath)
        : kind_(kind), root_(std::move(root)), relativePath_(std::move(relativePath)) {}

    CodexMetadataCandidateKind kind_;
    std::filesystem::path root_;
    std::string relativePath_;
};

} // namespace tessory::codexintegration

namespace tessory::platform {

template <>
struct RawValueTable<codexintegration::CodexMetadataCandidateKind> {
    static constexpr std::array<std::pair<codexintegration::CodexMetadataCandidateKind, std::string_view>, 2> entries{{
        {codexintegration::CodexMetadataCandidateKind::hostBundleInfo, "hostBundleInfo"},
        {codexintegration::CodexMetadataCandidateKind::pluginManifest, "pluginManifest"},
    }};
};

} // namespace tessory::platform
