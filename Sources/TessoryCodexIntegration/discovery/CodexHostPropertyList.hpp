#pragma once
// Reads the two keys discovery needs from an application's information
// property list, XML or binary, through libplist.
//
// The top level must be a non-empty dictionary whose "CFBundleIdentifier" is
// a string; "CFBundleShortVersionString" is taken when it is a string. A text
// that holds a NUL or is not well-formed UTF-8 is not taken. Nothing else of
// the list is looked at. Callers bound the input (discovery reads at most 64
// KiB).
//
// Pure function; thread-safe (libplist keeps no shared state for parsing).

#include "TessoryPlatform/base/Bytes.hpp"

#include <optional>
#include <string>

namespace tessory::codexintegration {

struct CodexHostBundleInfo {
    std::string bundleIdentifier;
    std::optional<std::string> shortVersion;

    friend bool operator==(const CodexHostBundleInfo&, const CodexHostBundleInfo&) = default;
};

// Nothing when the bytes are not a property list, the top level is not a
// dictionary, the dictionary is empty, or the identifier is missing or not a
// (well-formed) string.
std::optional<CodexHostBundleInfo> readHostBundleInfo(platform::ByteView bytes);

// The same rules over a list libplist has read already: `root` is its root
// node (a plist_t; nullptr reads as nothing), which stays the caller's.
std::optional<CodexHostBundleInfo> hostBundleInfoFromPropertyList(void* root);

} // namespace tessory::codexintegration
