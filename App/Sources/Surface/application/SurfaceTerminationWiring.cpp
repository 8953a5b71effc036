#include "Surface/application/SurfaceTerminationWiring.hpp"

#include "Surface/coordinator/PreviewPanelCoordinator.hpp"

namespace tessory::app {

ApplicationTermination::Dependencies surfaceTerminationDependencies(PreviewPanelCoordinator& coordinator,
                                                                    platform::Scheduler& scheduler,
                                                                    SurfaceTerminationSeal seal,
                                                                    std::function<void()> reply) {
    ApplicationTermination::Dependencies dependencies;
    dependencies.scheduler = &scheduler;
    dependencies.permitsTermination = [&coordinator] {
        return coordinator.surfaceModel().permitsWorkspaceTermination();
    };
    dependencies.onRefused = [&coordinator] {
        // Shows presence with reduced motion.
        if (!coordinator.surfaceModel().productNotchVisible()) coordinator.setProductNotchVisible(true);
        coordinator.openProductPage("home");
    };
    dependencies.prepareForTermination = [&coordinator](std::function<void()> completion) {
        // Whichever way the quit came (the panel's confirm, SIGTERM, the
        // session's end), the one quit confirmation is committed now: an open
        // card turns to "quitting" and takes no more clicks.
        auto& model = coordinator.surfaceModel();
        auto confirmation = model.userQuitConfirmation();
        confirmation.request();
        if (confirmation.confirm()) model.setUserQuitConfirmation(confirmation);
        return coordinator.prepareForTermination(std::move(completion));
    };
    dependencies.recordSealingEvent = std::move(seal.recordSealingEvent);
    dependencies.finishDiagnostics = std::move(seal.finishDiagnostics);
    dependencies.reply = std::move(reply);
    return dependencies;
}

} // namespace tessory::app
