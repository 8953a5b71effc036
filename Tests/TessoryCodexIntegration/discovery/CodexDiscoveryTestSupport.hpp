#pragma once
// Fixture hosts for discovery tests: application bundles with XML or binary
// information property lists under a test folder, plugin manifests, a reader
// that answers from a table, and discovery built with the production trust
// over fixture roots (so the evaluator's trusted rows can be reached).

#include "TessoryCodexIntegration/discovery/CodexReadOnlyDiscovery.hpp"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tessory::codexintegration {

// Builds discovery with the authority of the fixed production discovery, over
// any candidates: the one way tests obtain trusted evidence.
class CodexReadOnlyDiscoveryTestAccess {
public:
    static CodexReadOnlyDiscovery trusted(std::vector<CodexMetadataCandidate> candidates,
                                          std::shared_ptr<const CodexMetadataReading> reader,
                                          CodexReadOnlyDiscovery::NowFunction now) {
        return CodexReadOnlyDiscovery(std::move(candidates), std::move(reader), std::move(now),
                                      CodexReadOnlyDiscovery::ObservationAuthority::fixedProduction);
    }
};

namespace testing {

enum class PlistFormat { xml, binary };

// An information property list with the given string keys (none absent).
std::string infoPlistXml(const std::map<std::string, std::string>& strings);

// Writes "<root>/Contents/Info.plist" in the format; the binary form is made
// by plistutil from the XML one. Returns the candidate that reads it.
CodexMetadataCandidate writeHostBundle(const std::filesystem::path& bundle, const std::string& identifier,
                                       const std::optional<std::string>& version, PlistFormat format);
// Writes any bytes as the bundle's information property list.
CodexMetadataCandidate writeHostBundleBytes(const std::filesystem::path& bundle, const std::string& bytes);
// Writes "<folder>/plugin.json".
CodexMetadataCandidate writePluginManifest(const std::filesystem::path& folder, const std::string& json);

// XML to binary through /usr/bin/plistutil. Throws when the tool fails.
std::string convertToBinaryPlist(const std::string& xml, const std::filesystem::path& scratch);

// A reader that answers from a table by relative path and counts its reads.
class TableMetadataReader final : public CodexMetadataReading {
public:
    using Answer = platform::Expected<platform::Bytes, CodexMetadataReadError>;
    void answer(const std::string& relativePath, Answer answer) { answers_.insert_or_assign(relativePath, answer); }

    Answer read(const CodexMetadataCandidate& candidate) const override;
    std::vector<std::string> reads() const;

private:
    std::map<std::string, Answer> answers_;
    mutable std::mutex mutex_;
    mutable std::vector<std::string> reads_;
};

platform::Bytes bytesOf(const std::string& text);

} // namespace testing
} // namespace tessory::codexintegration
