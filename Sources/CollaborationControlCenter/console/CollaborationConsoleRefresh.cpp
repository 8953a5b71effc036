/*
 * Builds a console projection from a project root or from the launch arguments, and runs later
 * refreshes as a chain of posted steps. The launch path, the picked project and the pool job end
 * in the same load-then-parse function, so they show a given board alike. A refresh goes from
 * begin() to a main-executor step, then to the worker function, then back to the main executor.
 * The in-flight mark has no lock: it is set in begin() and cleared in that last step.
 */
#include "CollaborationControlCenter/console/CollaborationConsoleRefresh.hpp"

#include <algorithm>

namespace tessory::collaboration {

namespace CollaborationLocalMetadataBootstrap {

CollaborationConsoleProjection projection(std::string_view projectRoot, platform::SystemTime now) {
    const auto bytes = CollaborationLocalMetadataFileAdapter::load(projectRoot);
    if (!bytes) return CollaborationConsoleProjection::unavailable();
    const auto metadata = CollaborationLocalStatusBoardParser::parse(bytes.value(), now);
    if (!metadata) return CollaborationConsoleProjection::unavailable();
    return CollaborationConsoleProjection::localStatusBoard(metadata.value());
}

CollaborationConsoleProjection projection(std::span<const std::string> arguments, platform::SystemTime now,
                                          const CollaborationLayerSources& sources) {
    // The joined form "--collaboration-project-root=/p" is refused, and before the flag is
    // searched for, so a correct separate pair beside it does not rescue the launch.
    const std::string joined = std::string(projectRootFlag) + "=";
    if (std::ranges::any_of(arguments, [&](const std::string& argument) { return argument.starts_with(joined); }))
        return CollaborationConsoleProjection::unavailable();
    std::vector<std::size_t> positions;
    for (std::size_t index = 0; index < arguments.size(); ++index)
        if (arguments[index] == projectRootFlag) positions.push_back(index);
    if (positions.empty()) return collaborationLocalPreview(sources);
    // With arguments {"app", flag} the position is 1 and 1 + 1 equals the size 2: no root follows.
    // A flag followed by itself counts as two positions and is refused too.
    if (positions.size() > 1 || positions.front() + 1 == arguments.size())
        return CollaborationConsoleProjection::unavailable();
    return projection(arguments[positions.front() + 1], now);
}

} // namespace CollaborationLocalMetadataBootstrap

namespace CollaborationProjectSelectionResolver {

std::optional<CollaborationConsoleProjection> replacement(const CollaborationProjectSelection& selection,
                                                          platform::SystemTime now) {
    if (!selection.selectedRoot) return std::nullopt;
    return CollaborationLocalMetadataBootstrap::projection(*selection.selectedRoot, now);
}

} // namespace CollaborationProjectSelectionResolver

namespace CollaborationLocalRefreshWorker {

CollaborationLocalRefreshWorkerFunction refresh(platform::WorkerPool& workers,
                                                std::function<platform::SystemTime()> now) {
    return [&workers, now = std::move(now)](std::string projectRoot,
                                            std::move_only_function<void(CollaborationLocalRefreshResult)> deliver) {
        workers.post([now, projectRoot = std::move(projectRoot), deliver = std::move(deliver)]() mutable {
            // The clock is read when the job runs, not when it was posted, so waiting in the pool
            // queue does not distort the board's age. The clock function must therefore be
            // callable from a pool thread.
            deliver({CollaborationLocalMetadataBootstrap::projection(projectRoot, now())});
        });
    };
}

} // namespace CollaborationLocalRefreshWorker

std::shared_ptr<CollaborationLocalRefreshLifecycle>
CollaborationLocalRefreshLifecycle::make(platform::MainExecutor& main, CollaborationLocalRefreshWorkerFunction worker) {
    // The constructor is private, which rules out make_shared. Shared ownership is required
    // because begin() calls weak_from_this().
    return std::shared_ptr<CollaborationLocalRefreshLifecycle>(
        new CollaborationLocalRefreshLifecycle(main, std::move(worker)));
}

bool CollaborationLocalRefreshLifecycle::begin(std::string projectRoot, Completion completion) {
    if (inFlight_) return false;
    inFlight_ = true;
    // The flight goes on only once the work that called begin() is done, and
    // holds the lifecycle weakly: one released meanwhile delivers nothing.
    std::weak_ptr<CollaborationLocalRefreshLifecycle> weak = weak_from_this();
    // A local reference lets the closures capture the executor without capturing this, which may
    // be gone by then. The executor must outlive the flight.
    auto& main = main_;
    main_.post([weak, &main, worker = worker_, projectRoot = std::move(projectRoot),
                completion = std::move(completion)]() mutable {
        worker(std::move(projectRoot),
               [weak, &main, completion = std::move(completion)](CollaborationLocalRefreshResult result) mutable {
                   main.post([weak, completion = std::move(completion), result = std::move(result)]() mutable {
                       // The locked pointer keeps the lifecycle alive through the completion,
                       // which may drop the owner's last reference, so the write after it still
                       // hits a live object.
                       const auto lifecycle = weak.lock();
                       if (!lifecycle) return;
                       completion(std::move(result));
                       lifecycle->inFlight_ = false;
                   });
               });
    });
    return true;
}

} // namespace tessory::collaboration
