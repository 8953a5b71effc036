/*
 * Builds the files and readers that the discovery tests run on. Bundle fixtures start as XML text,
 * pass through plistutil when the binary form is wanted, and are then written under the bundle;
 * the writers return the candidate that points at the new file, ready to hand to a reader or to
 * discovery. The table reader takes the place of the disk: its answers are filled in first, and
 * each read is then recorded under a lock.
 */
#include "TessoryCodexIntegration/discovery/CodexDiscoveryTestSupport.hpp"

#include "TestSupport/TemporaryDirectory.hpp"

#include "TessoryPlatform/process/ProcessRunner.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tessory::codexintegration::testing {

namespace {

// Handles each source character once, so the ampersands it adds are not escaped again: "a&<"
// becomes "a&amp;&lt;". Quotes stay as they are, which is fine for element text but not for
// attributes.
std::string escapeXml(const std::string& text) {
    std::string escaped;
    for (const char character : text) {
        switch (character) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        default: escaped += character;
        }
    }
    return escaped;
}

// A file that can't be opened gives an empty string and no error, so callers have to check the
// content.
std::string readWhole(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream contents;
    contents << stream.rdbuf();
    return contents.str();
}

} // namespace

std::string infoPlistXml(const std::map<std::string, std::string>& strings) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                      "<plist version=\"1.0\">\n<dict>\n";
    for (const auto& [key, value] : strings) {
        xml += "\t<key>" + escapeXml(key) + "</key>\n\t<string>" + escapeXml(value) + "</string>\n";
    }
    // Present for every input, so even an empty map gives a dictionary with one entry.
    xml += "\t<key>LSMinimumSystemVersion</key>\n\t<string>12.0</string>\n";
    xml += "</dict>\n</plist>\n";
    return xml;
}

// The scratch file names are fixed, so two conversions must not share a scratch folder at the same
// time.
std::string convertToBinaryPlist(const std::string& xml, const std::filesystem::path& scratch) {
    std::filesystem::create_directories(scratch);
    const auto input = scratch / "in.plist";
    const auto output = scratch / "out.plist";
    tessory::testing::writeFixtureFile(input, xml);
    platform::ProcessRequest request;
    request.executable = "/usr/bin/plistutil";
    request.arguments = {"-i", input.string(), "-o", output.string(), "-f", "bin"};
    request.timeout = std::chrono::seconds(30);
    const auto result = platform::runProcess(request, {}, platform::SystemClock::shared());
    if (!result.succeeded()) throw std::runtime_error("plistutil failed");
    auto binary = readWhole(output);
    // Checks the header as well as the exit status. This also catches an output file that is
    // absent, since readWhole then returns an empty string.
    if (!binary.starts_with("bplist00")) throw std::runtime_error("plistutil wrote no binary property list");
    std::filesystem::remove(input);
    std::filesystem::remove(output);
    return binary;
}

CodexMetadataCandidate writeHostBundle(const std::filesystem::path& bundle, const std::string& identifier,
                                       const std::optional<std::string>& version, PlistFormat format) {
    std::map<std::string, std::string> strings{{"CFBundleIdentifier", identifier}, {"CFBundleName", "Fixture"}};
    // Without a version the key is left out altogether, which is not the same as an empty string.
    if (version) strings.emplace("CFBundleShortVersionString", *version);
    auto bytes = infoPlistXml(strings);
    // The scratch folder lies beside the bundle, so the bundle itself holds nothing but the list.
    if (format == PlistFormat::binary) bytes = convertToBinaryPlist(bytes, bundle.parent_path() / ".plist-scratch");
    return writeHostBundleBytes(bundle, bytes);
}

CodexMetadataCandidate writeHostBundleBytes(const std::filesystem::path& bundle, const std::string& bytes) {
    std::filesystem::create_directories(bundle / "Contents");
    tessory::testing::writeFixtureFile(bundle / "Contents" / "Info.plist", bytes);
    return CodexMetadataCandidate(CodexMetadataCandidateKind::hostBundleInfo, bundle, "Contents/Info.plist");
}

CodexMetadataCandidate writePluginManifest(const std::filesystem::path& folder, const std::string& json) {
    std::filesystem::create_directories(folder);
    tessory::testing::writeFixtureFile(folder / "plugin.json", json);
    return CodexMetadataCandidate(CodexMetadataCandidateKind::pluginManifest, folder, "plugin.json");
}

// Only the relative path selects the answer; root and kind are ignored. The path is recorded
// before the lookup, so reads that fail are counted too. The lock covers the record but not the
// table, so finish all answer() calls before reads start on other threads.
TableMetadataReader::Answer TableMetadataReader::read(const CodexMetadataCandidate& candidate) const {
    {
        const std::lock_guard lock(mutex_);
        reads_.push_back(candidate.relativePath());
    }
    const auto found = answers_.find(candidate.relativePath());
    if (found == answers_.end()) return platform::unexpected(CodexMetadataReadError::missing);
    return found->second;
}

// Returns a copy made under the lock, so the caller's list does not change with later reads.
std::vector<std::string> TableMetadataReader::reads() const {
    const std::lock_guard lock(mutex_);
    return reads_;
}

platform::Bytes bytesOf(const std::string& text) { return platform::Bytes(text.begin(), text.end()); }

} // namespace tessory::codexintegration::testing
