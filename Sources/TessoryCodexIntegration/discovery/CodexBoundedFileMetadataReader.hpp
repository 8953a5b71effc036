#pragma once
// Reads one metadata candidate, bounded and read-only.
//
// The reader never writes, never lists a folder and never leaves the
// candidate's root: the relative path must be plain (1 to 128 bytes, no
// leading "/", no "\", no "~", no empty, "." or ".." piece); root and target
// are resolved through their symbolic links, and a target that then lies
// outside the resolved root is refused (a link inside the bundle that points
// out of it, even a dangling one). Before a byte is read the file must exist,
// be a regular file (never a FIFO or a device: it is looked at without
// following a link and opened with O_NOFOLLOW|O_NONBLOCK) and hold at most
// maximumBytes. The opened descriptor must be the file that was looked at,
// unchanged (device, inode, change time, size), and still lie inside the root;
// bytes past the limit that arrive while reading are refused too. Every
// failure is a value; no file-system text leaves the reader.
//
// Stateless and thread-safe; blocks on the file system.

#include "TessoryCodexIntegration/discovery/CodexMetadataCandidate.hpp"

#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/base/Expected.hpp"

#include <cstddef>
#include <functional>

namespace tessory::codexintegration {

enum class CodexMetadataReadError { missing, invalidRelativePath, pathEscape, notRegularFile, oversized, unreadable };

// How discovery reads its candidates; fixtures implement it in tests.
class CodexMetadataReading {
public:
    virtual ~CodexMetadataReading() = default;
    // Never throws: every failure is a CodexMetadataReadError.
    virtual platform::Expected<platform::Bytes, CodexMetadataReadError>
    read(const CodexMetadataCandidate& candidate) const = 0;
};

class CodexBoundedFileMetadataReader final : public CodexMetadataReading {
public:
    static constexpr std::size_t maximumBytes = 65'536;
    static constexpr std::size_t maximumRelativePathBytes = 128;

    CodexBoundedFileMetadataReader() = default;
    // `afterAttributesForTesting` runs with the target's resolved path after
    // its attributes were checked and before it is opened: lets a test change
    // the file in between.
    explicit CodexBoundedFileMetadataReader(std::function<void(const std::filesystem::path&)> afterAttributesForTesting)
        : afterAttributes_(std::move(afterAttributesForTesting)) {}

    platform::Expected<platform::Bytes, CodexMetadataReadError>
    read(const CodexMetadataCandidate& candidate) const override;

    // The path rule on its own.
    static bool isValidRelativePath(std::string_view relativePath);

private:
    std::function<void(const std::filesystem::path&)> afterAttributes_;
};

} // namespace tessory::codexintegration

namespace tessory::platform {

template <>
struct RawValueTable<codexintegration::CodexMetadataReadError> {
    using Error = codexintegration::CodexMetadataReadError;
    static constexpr std::array<std::pair<Error, std::string_view>, 6> entries{{
        {Error::missing, "missing"},
        {Error::invalidRelativePath, "invalidRelativePath"},
        {Error::pathEscape, "pathEscape"},
        {Error::notRegularFile, "notRegularFile"},
        {Error::oversized, "oversized"},
        {Error::unreadable, "unreadable"},
    }};
};

} // namespace tessory::platform
