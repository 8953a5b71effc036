#include "TessoryCodexIntegration/discovery/CodexHostPropertyList.hpp"

#include "TessoryPlatform/text/Text.hpp"

#include <plist/plist.h>

#include <cstdint>
#include <limits>
#include <memory>

namespace tessory::codexintegration {

namespace {

struct PlistFree {
    void operator()(plist_t node) const noexcept { plist_free(node); }
};
using PlistNode = std::unique_ptr<void, PlistFree>;

// The node's text when it is a string node holding well-formed UTF-8 without
// a NUL. Read with its length: libplist's copying getter asserts, and so ends
// the process, on a string with a NUL inside, which a binary list can hold.
std::optional<std::string> stringValue(plist_t node) {
    if (node == nullptr || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
    std::uint64_t length = 0;
    const char* raw = plist_get_string_ptr(node, &length);
    if (raw == nullptr) return std::nullopt;
    std::string text(raw, static_cast<std::size_t>(length));
    if (text.find('\0') != std::string::npos || !platform::isValidUtf8(text)) return std::nullopt;
    return text;
}

} // namespace

std::optional<CodexHostBundleInfo> readHostBundleInfo(platform::ByteView bytes) {
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    plist_t parsed = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()), &parsed);
    const PlistNode root(parsed);
    return hostBundleInfoFromPropertyList(root.get());
}

std::optional<CodexHostBundleInfo> hostBundleInfoFromPropertyList(void* root) {
    if (root == nullptr || plist_get_node_type(root) != PLIST_DICT || plist_dict_get_size(root) == 0) {
        return std::nullopt;
    }
    auto identifier = stringValue(plist_dict_get_item(root, "CFBundleIdentifier"));
    if (!identifier) return std::nullopt;
    return CodexHostBundleInfo{std::move(*identifier),
                               stringValue(plist_dict_get_item(root, "CFBundleShortVersionString"))};
}

} // namespace tessory::codexintegration
