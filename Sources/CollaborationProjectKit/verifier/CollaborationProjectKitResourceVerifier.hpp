#pragma once
// Holds a manifest's included resources against the files a bundle ships:
// the manifest's own validation issues first, then for each included entry,
// in manifest order, the first of these that applies (each a prefix ending
// in ":" followed by the entry's canonical path):
//   included_resource_missing_bundle_url:     no bundled path or no bundle
//   included_resource_missing_hash_or_size:   nothing to compare with
//   included_resource_unreadable:             no such regular file below the
//                                             bundle, a link on the way, a
//                                             bundled path that is not plain
//                                             relative names, or a recorded
//                                             size over kMaximumResourceBytes
//   included_resource_hash_mismatch:          then, independently,
//   included_resource_size_mismatch:
// A file is read at most one byte past its recorded size, so a longer file
// shows both mismatches from its first bytes and is never read whole.
// Never throws for a problem of the bundle; any thread.

#include "CollaborationProjectKit/resources/CollaborationProjectKitResources.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace tessory::collaboration {

class CollaborationProjectKitResourceVerifier {
public:
    CollaborationProjectKitResourceVerifier() = delete;

    static constexpr std::int64_t kMaximumResourceBytes = 64LL * 1024 * 1024;

    // Over the process's own bundle.
    static std::vector<std::string> validateIncludedResources(const CollaborationManifest& manifest);
    static std::vector<std::string> validateIncludedResources(const CollaborationManifest& manifest,
                                                              const CollaborationProjectKitBundle& bundle);
};

} // namespace tessory::collaboration
