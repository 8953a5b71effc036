#pragma once
// A pinned application and the stored form of the pinned list.
//
// The list is stored as one data value: a JSON array of the records in dock
// order, each an object with "id" (upper-case UUID text), "name",
// "bundleIdentifier" (here the desktop-file id) and "bookmark" (Base64 of the
// application reference's bytes). No version field: the version is part of
// the defaults key. Decoding accepts the keys in any order and ignores other
// keys; a missing key or a value of the wrong type makes the whole list
// unreadable. The encoding is deterministic (sorted keys), so the controller
// can compare the bytes it wrote with the bytes it reads back.
// Value types and pure functions; thread-compatible.

#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <string>
#include <vector>

namespace tessory::app {

struct WorkspacePinnedApp {
    platform::Uuid id;
    std::string name;
    std::string bundleIdentifier;
    platform::Bytes bookmark;

    friend bool operator==(const WorkspacePinnedApp&, const WorkspacePinnedApp&) = default;
};

inline constexpr const char* kWorkspacePinnedAppsKey = "dev2.workspace.pinnedApps.v1";

platform::Bytes encodeWorkspacePinnedApps(const std::vector<WorkspacePinnedApp>& apps);
// Throws platform::JsonReadError when the bytes are no such list.
std::vector<WorkspacePinnedApp> decodeWorkspacePinnedApps(platform::ByteView bytes);

} // namespace tessory::app
