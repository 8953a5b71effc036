#pragma once
// The refresh of the panel's integration list: the discovery every adapter
// offers, the worker that runs one discovery away from the main thread, and
// the lifecycle that lets one refresh run at a time and hands its snapshot
// back on the main executor.
//
// Guarantees of the lifecycle: no second flight while one runs; for each
// accepted begin() exactly one call of its completion, on the main executor,
// after begin() returned, with the worker's snapshot; none for a refused
// begin(). A flight ends only when its worker delivers: nothing cancels one,
// and a lifecycle released meanwhile lets the flight run out and delivers
// nothing. Main executor only (begin, isInFlight, destruction).

#include "CollaborationCore/integrations/LocalIntegrationSnapshot.hpp"

#include "TessoryPlatform/runtime/MainExecutor.hpp"
#include "TessoryPlatform/runtime/WorkerPool.hpp"

#include <functional>
#include <memory>

namespace tessory::collaboration {

// Synchronous, never fails, and may take a while (it reads installed
// applications' files): what it did not find is said in the snapshot.
class LocalIntegrationDiscovering {
public:
    virtual ~LocalIntegrationDiscovering() = default;
    virtual LocalIntegrationSnapshot discover() = 0;
};

// A discovery run somewhere else, which delivers its snapshot once, from any thread.
using LocalIntegrationWorker =
    std::function<void(std::move_only_function<void(LocalIntegrationSnapshot)> deliver)>;

namespace LocalIntegrationRefreshWorker {

// Runs the discoverer's discover() on the pool and delivers what it gave.
LocalIntegrationWorker refresh(std::shared_ptr<LocalIntegrationDiscovering> discoverer, platform::WorkerPool& workers);

} // namespace LocalIntegrationRefreshWorker

class LocalIntegrationRefreshLifecycle : public std::enable_shared_from_this<LocalIntegrationRefreshLifecycle> {
public:
    using Completion = std::move_only_function<void(LocalIntegrationSnapshot)>;

    static std::shared_ptr<LocalIntegrationRefreshLifecycle> make(platform::MainExecutor& main,
                                                                  LocalIntegrationWorker worker);

    bool isInFlight() const noexcept { return inFlight_; }
    // True when a flight started; false, and the completion dropped uncalled,
    // while one runs (also from inside a completion).
    bool begin(Completion completion);

private:
    LocalIntegrationRefreshLifecycle(platform::MainExecutor& main, LocalIntegrationWorker worker)
        : main_(main), worker_(std::move(worker)) {}

    platform::MainExecutor& main_;
    LocalIntegrationWorker worker_;
    bool inFlight_ = false;
};

} // namespace tessory::collaboration
