#pragma once
// The storage bootstrap as the panel holds it from start-up: the plan for a
// root not observed yet that asks only for a health read, and where its facts
// came from. Built once; no state. Pure; any thread.

#include "Surface/projections/AppStorageBootstrapCoordinator.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tessory::app {

enum class StorageBootstrapSurfaceEvidenceKind { production, previewFixture };

struct StorageBootstrapSurfaceProjection {
    AppStorageBootstrapCoordinationPlan coordination;
    StorageBootstrapSurfaceEvidenceKind evidenceKind = StorageBootstrapSurfaceEvidenceKind::production;
    friend bool operator==(const StorageBootstrapSurfaceProjection&,
                           const StorageBootstrapSurfaceProjection&) = default;
};

// A preview of the storage bootstrap chosen at launch. No launch argument
// chooses one: start-up resolves its empty list, and every list, to none.
struct PreviewStorageBootstrapLaunchSelection {
    static std::optional<PreviewStorageBootstrapLaunchSelection> resolve(const std::vector<std::string>& arguments);

    friend bool operator==(const PreviewStorageBootstrapLaunchSelection&,
                           const PreviewStorageBootstrapLaunchSelection&) = default;
};

class StorageBootstrapSurfaceAdapter {
public:
    StorageBootstrapSurfaceAdapter() = delete;

    // No root, condition not observed, no consent, a health read, no
    // expected revision.
    static AppStorageBootstrapCoordinatorInput productionInput();
    // The production plan: the foundation planner over a private root that
    // cannot be reached yet.
    // Without a selection (always, in the product).
    static StorageBootstrapSurfaceProjection projection(
        const std::optional<PreviewStorageBootstrapLaunchSelection>& selection = std::nullopt);
};

} // namespace tessory::app

namespace tessory::platform {

template <>
struct RawValueTable<app::StorageBootstrapSurfaceEvidenceKind> {
    static constexpr std::array<std::pair<app::StorageBootstrapSurfaceEvidenceKind, std::string_view>, 2> entries{{
        {app::StorageBootstrapSurfaceEvidenceKind::production, "production"},
        {app::StorageBootstrapSurfaceEvidenceKind::previewFixture, "previewFixture"},
    }};
};

} // namespace tessory::platform
