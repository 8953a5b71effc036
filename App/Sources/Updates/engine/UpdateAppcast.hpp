#pragma once
// The update feed: an RSS document whose items offer builds of the
// application. Our own elements (prefix "tessory:", namespaces are not
// resolved) carry what an item offers:
//
//   <item>
//     <title>Tessory 2.0</title>
//     <tessory:version>200</tessory:version>                 the build
//     <tessory:shortVersionString>2.0</tessory:shortVersionString>
//     <tessory:informationalUpdate/>                         optional
//     <tessory:archive>
//       <tessory:url>https://…/Tessory-200.tar.gz</tessory:url>
//       <tessory:length>123456</tessory:length>
//       <tessory:edSignature>Base64 of 64 bytes</tessory:edSignature>
//     </tessory:archive>
//   </item>
//
// The feed's own bytes are signed apart (UpdateSignature); this only reads
// a document whose signature already held. The reader refuses entities (the
// platform's XML reader), more than kMaximumItems items and texts longer than
// kMaximumTextBytes; an item without a version is refused with the document.
// Pure; any thread.

#include "TessoryPlatform/base/Bytes.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessory::updates {

struct UpdateFeedItem {
    std::string title;
    std::string version; // the build, compared as dotted numbers
    std::string displayVersion; // shortVersionString, else the build
    bool informationOnly = false;
    std::optional<std::string> archiveURL;
    std::optional<std::uint64_t> archiveLength;
    std::optional<std::string> archiveSignature; // Base64

    friend bool operator==(const UpdateFeedItem&, const UpdateFeedItem&) = default;
};

inline constexpr std::size_t kMaximumAppcastItems = 256;
inline constexpr std::size_t kMaximumAppcastTextBytes = 8 * 1024;

// Throws UpdateEngineError(feedMalformed).
std::vector<UpdateFeedItem> parseAppcast(platform::ByteView document);

// Dotted decimal builds ("200", "2.0.1"): -1, 0 or 1; nothing when either is
// not such a build (missing parts count as 0, so "2" equals "2.0").
std::optional<int> compareBuilds(std::string_view left, std::string_view right);

// The newest item whose build is above `installedBuild`; nothing when none is.
std::optional<UpdateFeedItem> newestUpdate(const std::vector<UpdateFeedItem>& items, std::string_view installedBuild);

} // namespace tessory::updates
