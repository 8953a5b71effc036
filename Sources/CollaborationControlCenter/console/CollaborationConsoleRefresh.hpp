#pragma once
// Which console the panel shows and how it is kept current. The board rule:
// read the project's status board and parse it at one time; a board gives
// its projection, any failure the unavailable one (the reason is not kept).
// At launch the arguments choose: no project flag gives the local preview,
// exactly one "--collaboration-project-root" followed by a root gives that
// root's board, anything else the unavailable console. Later refreshes read
// the board on the worker pool, one at a time, and hand the result back on
// the main executor.
//
// Guarantees of the lifecycle: no second flight while one runs; for each
// accepted begin() exactly one call of its completion, on the main executor,
// after begin() returned and before the flight mark clears (so a begin()
// from inside it is refused); none for a refused begin(). Nothing cancels a
// flight; a lifecycle released meanwhile delivers nothing. Main executor
// only (begin, isInFlight, destruction).

#include "CollaborationControlCenter/console/CollaborationControlCenterSnapshot.hpp"

#include "TessoryPlatform/runtime/MainExecutor.hpp"
#include "TessoryPlatform/runtime/WorkerPool.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace tessory::collaboration {

struct CollaborationLocalRefreshResult {
    CollaborationConsoleProjection collaboration;

    friend bool operator==(const CollaborationLocalRefreshResult&, const CollaborationLocalRefreshResult&) = default;
};

namespace CollaborationLocalMetadataBootstrap {

inline constexpr std::string_view projectRootFlag = "--collaboration-project-root";

// Over every argument, the program path included. Reads on the caller's thread.
CollaborationConsoleProjection projection(std::span<const std::string> arguments, platform::SystemTime now,
                                          const CollaborationLayerSources& sources =
                                              CollaborationLayerSources::processBundles());
// The board rule.
CollaborationConsoleProjection projection(std::string_view projectRoot, platform::SystemTime now);

} // namespace CollaborationLocalMetadataBootstrap

struct CollaborationProjectSelection {
    // Absent: the choice was cancelled.
    std::optional<std::string> selectedRoot;

    friend bool operator==(const CollaborationProjectSelection&, const CollaborationProjectSelection&) = default;
};

namespace CollaborationProjectSelectionResolver {

// Nothing for a cancelled choice: the current console stays.
std::optional<CollaborationConsoleProjection> replacement(const CollaborationProjectSelection& selection,
                                                          platform::SystemTime now);

} // namespace CollaborationProjectSelectionResolver

// A refresh of one root run somewhere else, delivering its result once, from any thread.
using CollaborationLocalRefreshWorkerFunction =
    std::function<void(std::string projectRoot, std::move_only_function<void(CollaborationLocalRefreshResult)> deliver)>;

namespace CollaborationLocalRefreshWorker {

// Takes the time and applies the board rule on the pool.
CollaborationLocalRefreshWorkerFunction refresh(platform::WorkerPool& workers,
                                                std::function<platform::SystemTime()> now = [] {
                                                    return std::chrono::system_clock::now();
                                                });

} // namespace CollaborationLocalRefreshWorker

class CollaborationLocalRefreshLifecycle : public std::enable_shared_from_this<CollaborationLocalRefreshLifecycle> {
public:
    using Completion = std::move_only_function<void(CollaborationLocalRefreshResult)>;

    static std::shared_ptr<CollaborationLocalRefreshLifecycle> make(platform::MainExecutor& main,
                                                                    CollaborationLocalRefreshWorkerFunction worker);

    bool isInFlight() const noexcept { return inFlight_; }
    // True when a flight started; false, and the completion dropped uncalled, while one runs.
    bool begin(std::string projectRoot, Completion completion);

private:
    CollaborationLocalRefreshLifecycle(platform::MainExecutor& main, CollaborationLocalRefreshWorkerFunction worker)
        : main_(main), worker_(std::move(worker)) {}

    platform::MainExecutor& main_;
    CollaborationLocalRefreshWorkerFunction worker_;
    bool inFlight_ = false;
};

} // namespace tessory::collaboration
