#pragma once
// The counts the console shows of a manifest's resources, and the one fixed
// copy policy of the project kit. Plain values; any thread.

#include "CollaborationCore/manifest/CollaborationManifest.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace tessory::collaboration {

struct CollaborationProjectKitInventory {
    std::int64_t projectKitCount = 0;
    std::int64_t schemaCount = 0;
    std::int64_t templateCount = 0;
    // Schemas that are excluded; excluded entries of other kinds count nowhere.
    std::int64_t excludedSchemaCandidateCount = 0;
    // Canonical paths awaiting semantic review, by code point after NFC;
    // duplicates stay.
    std::vector<std::string> semanticReviewPaths;
    // An included entry that is executable or lies in a scripts folder.
    bool hasExecutableScripts = false;

    CollaborationProjectKitInventory() = default;
    explicit CollaborationProjectKitInventory(const CollaborationManifest& manifest);

    std::int64_t totalIncluded() const noexcept { return projectKitCount + schemaCount + templateCount; }

    friend bool operator==(const CollaborationProjectKitInventory&, const CollaborationProjectKitInventory&) = default;
};

struct CollaborationProjectKitPolicy {
    bool allowsRealProjectWrite = false;
    bool requiresRiskGuardGateForFutureWrites = false;
    std::string missingResourcesPolicy;
    std::string mismatchPolicy;

    static const CollaborationProjectKitPolicy& batch1A();

    friend bool operator==(const CollaborationProjectKitPolicy&, const CollaborationProjectKitPolicy&) = default;
};

} // namespace tessory::collaboration
