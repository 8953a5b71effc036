/*
 * Plans the storage bootstrap from fixed input and labels the result as production evidence. The
 * input is the same on each call, and no state is kept between calls.
 */
#include "Surface/projections/StorageBootstrapSurfaceAdapter.hpp"

namespace tessory::app {

AppStorageBootstrapCoordinatorInput StorageBootstrapSurfaceAdapter::productionInput() {
    return {foundation::StorageBootstrapFacts{std::nullopt, foundation::StorageObservedCondition::notObserved,
                                              std::nullopt, std::nullopt},
            foundation::StorageBootstrapIntent::health(), false};
}

std::optional<PreviewStorageBootstrapLaunchSelection> PreviewStorageBootstrapLaunchSelection::resolve(
    const std::vector<std::string>& arguments) {
    (void)arguments;
    return std::nullopt;
}

StorageBootstrapSurfaceProjection StorageBootstrapSurfaceAdapter::projection(
    const std::optional<PreviewStorageBootstrapLaunchSelection>& selection) {
    // No selection can be made from the launch arguments: every projection
    // is the production one.
    (void)selection;
    // The planner and the root resolver are created for this one call. The coordinator is a local,
    // so the projection has to hold its plan by value, as its coordination field does.
    const AppStorageBootstrapCoordinator coordinator(
        std::make_shared<foundation::StorageBootstrapPlanner>(),
        std::make_shared<UnavailableAppStorageRuntimePrivateRootResolver>());
    return {coordinator.plan(productionInput()), StorageBootstrapSurfaceEvidenceKind::production};
}

} // namespace tessory::app
