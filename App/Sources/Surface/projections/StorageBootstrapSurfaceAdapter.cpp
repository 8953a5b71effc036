#include "Surface/projections/StorageBootstrapSurfaceAdapter.hpp"

namespace tessory::app {

AppStorageBootstrapCoordinatorInput StorageBootstrapSurfaceAdapter::productionInput() {
    return {foundation::StorageBootstrapFacts{std::nullopt, foundation::StorageObservedCondition::notObserved,
                                              std::nullopt, std::nullopt},
            foundation::StorageBootstrapIntent::health(), false};
}

StorageBootstrapSurfaceProjection StorageBootstrapSurfaceAdapter::projection() {
    const AppStorageBootstrapCoordinator coordinator(
        std::make_shared<foundation::StorageBootstrapPlanner>(),
        std::make_shared<UnavailableAppStorageRuntimePrivateRootResolver>());
    return {coordinator.plan(productionInput()), StorageBootstrapSurfaceEvidenceKind::production};
}

} // namespace tessory::app
