/*
 * Carries one discovery from begin() to its completion in three hops: a post to the main executor,
 * the worker's job on the pool, and a post back to the main executor. The in-flight flag is
 * touched only on the main executor, so it needs no lock.
 */
#include "CollaborationCore/integrations/LocalIntegrationRefresh.hpp"

namespace tessory::collaboration {

namespace LocalIntegrationRefreshWorker {

LocalIntegrationWorker refresh(std::shared_ptr<LocalIntegrationDiscovering> discoverer, platform::WorkerPool& workers) {
    // The discoverer is shared and stays alive with the job, but the pool is held by reference and
    // must outlive the returned worker.
    return [discoverer = std::move(discoverer), &workers](std::move_only_function<void(LocalIntegrationSnapshot)> deliver) {
        workers.post([discoverer, deliver = std::move(deliver)]() mutable { deliver(discoverer->discover()); });
    };
}

} // namespace LocalIntegrationRefreshWorker

std::shared_ptr<LocalIntegrationRefreshLifecycle> LocalIntegrationRefreshLifecycle::make(platform::MainExecutor& main,
                                                                                         LocalIntegrationWorker worker) {
    return std::shared_ptr<LocalIntegrationRefreshLifecycle>(new LocalIntegrationRefreshLifecycle(main, std::move(worker)));
}

bool LocalIntegrationRefreshLifecycle::begin(Completion completion) {
    if (inFlight_) return false;
    inFlight_ = true;
    // The flight goes on only once the work that called begin() is done, and
    // holds the lifecycle weakly: one released meanwhile delivers nothing.
    std::weak_ptr<LocalIntegrationRefreshLifecycle> weak = weak_from_this();
    // Captured apart from the lifecycle, which may be gone when the worker delivers; the executor
    // itself must outlive the flight.
    auto& main = main_;
    main_.post([weak, &main, worker = worker_, completion = std::move(completion)]() mutable {
        worker([weak, &main, completion = std::move(completion)](LocalIntegrationSnapshot snapshot) mutable {
            main.post([weak, completion = std::move(completion), snapshot = std::move(snapshot)]() mutable {
                // The locked pointer keeps the lifecycle alive through the completion, which may
                // drop the last other owner before the flag is cleared.
                const auto lifecycle = weak.lock();
                if (!lifecycle) return;
                completion(std::move(snapshot));
                lifecycle->inFlight_ = false;
            });
        });
    });
    return true;
}

} // namespace tessory::collaboration
