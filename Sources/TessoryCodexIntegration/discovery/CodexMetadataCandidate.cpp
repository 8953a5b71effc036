/*
 * Describes a metadata file as a kind, a root folder and a relative path, and converts that
 * description to and from JSON. The root travels as a percent-encoded directory URL, so fileURL
 * and pathOfFileURL must stay inverses: what one escapes or appends, the other undoes. The
 * relative path is carried as plain text and is not checked here; CodexBoundedFileMetadataReader
 * applies its path rule when it reads the candidate.
 */
#include "TessoryCodexIntegration/discovery/CodexMetadataCandidate.hpp"

#include "TessoryPlatform/files/PathResolution.hpp"

#include <optional>
#include <string_view>

namespace tessory::codexintegration {

namespace {

constexpr std::string_view kFileScheme = "file://";

// The percent sign is left out on purpose: written unescaped, it would be taken for the start of
// an escape when the URL is decoded. "?" and "#" are escaped too, as they would end the path part
// of a URL.
bool isPathCharacter(unsigned char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
        std::string_view("-._~/!$&'()*+,;=:@").find(static_cast<char>(byte)) != std::string_view::npos;
}

std::string fileURL(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url(kFileScheme);
    for (const char character : path) {
        // A plain char may be signed, and a byte above 0x7F would then give a negative index into
        // the digits. The byte 0xC3 becomes "%C3", and a space becomes "%20".
        const auto byte = static_cast<unsigned char>(character);
        if (isPathCharacter(byte)) {
            url += character;
        } else {
            url += '%';
            url += kHex[byte >> 4];
            url += kHex[byte & 0x0f];
        }
    }
    if (!url.ends_with('/')) url += '/';
    return url;
}

int hexValue(char character) {
    if (character >= '0' && character <= '9') return character - '0';
    if (character >= 'a' && character <= 'f') return character - 'a' + 10;
    if (character >= 'A' && character <= 'F') return character - 'A' + 10;
    return -1;
}

std::optional<std::string> pathOfFileURL(std::string_view url) {
    if (!url.starts_with(kFileScheme)) return std::nullopt;
    url.remove_prefix(kFileScheme.size());
    if (!url.starts_with('/')) return std::nullopt;
    std::string path;
    for (std::size_t index = 0; index < url.size(); ++index) {
        if (url[index] != '%') {
            path += url[index];
            continue;
        }
        // Both digits must be present: in "/a%4" the sign stands at index 2 of 4 characters, and 2
        // + 2 reaches the size, so it is refused.
        if (index + 2 >= url.size()) return std::nullopt;
        const int high = hexValue(url[index + 1]);
        const int low = hexValue(url[index + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        path += static_cast<char>(high * 16 + low);
        index += 2;
    }
    // An escape "%00" decodes to a NUL, which would cut the path short in system calls that take C
    // strings.
    if (path.find('\0') != std::string::npos) return std::nullopt;
    if (path.size() > 1 && path.ends_with('/')) path.pop_back();
    return path;
}

} // namespace

CodexMetadataCandidate::CodexMetadataCandidate(CodexMetadataCandidateKind kind, const std::filesystem::path& root,
                                               std::string relativePath)
    : kind_(kind), root_(platform::standardPath(root)), relativePath_(std::move(relativePath)) {}

const std::vector<CodexMetadataCandidate>& CodexMetadataCandidate::officialHostCandidates() {
    // The order matters to discovery, which stops looking at host lists once one has given the
    // official identifier.
    static const std::vector<CodexMetadataCandidate> candidates{
        {CodexMetadataCandidateKind::hostBundleInfo, "/Applications/ChatGPT.app", "Contents/Info.plist"},
        {CodexMetadataCandidateKind::hostBundleInfo, "/Applications/Codex.app", "Contents/Info.plist"},
    };
    return candidates;
}

nlohmann::ordered_json CodexMetadataCandidate::toJson() const {
    return nlohmann::ordered_json{{"kind", std::string(platform::toRaw(kind_))},
                          {"root", fileURL(root_.native())},
                          {"relativePath", relativePath_}};
}

CodexMetadataCandidate CodexMetadataCandidate::fromJson(const platform::JsonValueReader& reader) {
    auto object = reader.object();
    const auto kindReader = object.required("kind");
    const auto kind = platform::fromRaw<CodexMetadataCandidateKind>(kindReader.stringRef());
    // The lines below dereference the kind and the root unchecked, so they rely on fail() not
    // returning.
    if (!kind) kindReader.fail(platform::JsonReadErrorCategory::invalidValue);
    const auto rootReader = object.required("root");
    auto root = pathOfFileURL(rootReader.stringRef());
    if (!root) rootReader.fail(platform::JsonReadErrorCategory::invalidValue);
    auto relativePath = object.required("relativePath").readString();
    return CodexMetadataCandidate(Decoded{}, *kind, std::filesystem::path(std::move(*root)), std::move(relativePath));
}

} // namespace tessory::codexintegration
