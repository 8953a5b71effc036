#pragma once
// What a pin keeps to find its application again, in place of a
// security-scoped bookmark: the entry's canonical path, the device and inode
// of the file there when it was pinned, and its desktop-file id.
//
// Resolving never searches: the path is looked at without following a link.
// No file there (the entry was moved or removed), or a link or anything but a
// regular file, fails with WorkspaceNativeError("找不到可运行的 App，请重新选择其位置。"),
// and nothing is launched. A regular file with another device or inode is
// the application replaced in place: the reference resolves as stale, and the
// caller validates the file again (its id must still be the pinned one)
// before it renews the reference and launches.
//
// The bytes are canonical JSON {"desktopFileID","device","inode","path"},
// stored Base64 in the pin's "bookmark". Pure functions; thread-safe.

#include "NativeModules/pinned/WorkspaceDesktopApplication.hpp"
#include "TessoryPlatform/base/Bytes.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tessory::app {

struct WorkspaceApplicationReference {
    std::string path;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::string desktopFileID;

    friend bool operator==(const WorkspaceApplicationReference&, const WorkspaceApplicationReference&) = default;
};

platform::Bytes encodeWorkspaceApplicationReference(const WorkspaceApplicationReference& reference);
// Throws platform::JsonReadError for bytes that are no reference.
WorkspaceApplicationReference decodeWorkspaceApplicationReference(platform::ByteView bytes);

// The reference bytes of a validated application as its file is now; nothing
// when the file cannot be looked at.
std::optional<platform::Bytes> makeWorkspaceApplicationReference(const WorkspaceDesktopApplication& application);

struct WorkspaceResolvedApplication {
    std::filesystem::path path;
    bool stale = false;
};

// Throws WorkspaceNativeError as described above (also for bytes that do not
// decode).
WorkspaceResolvedApplication resolveWorkspaceApplicationReference(platform::ByteView bytes);

} // namespace tessory::app
