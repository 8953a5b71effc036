#include "FileTray/reception/SurfaceFileReception.hpp"

#include "TessoryPlatform/runtime/MainExecutor.hpp"
#include "TessoryPlatform/runtime/WorkerPool.hpp"

#include <algorithm>

namespace tessory::filetray {

struct SurfaceFileReception::State {
    State(platform::MainExecutor& main, platform::WorkerPool& workers, Resolver resolver)
        : main(main), workers(workers), resolver(std::move(resolver)) {}

    platform::MainExecutor& main;
    platform::WorkerPool& workers;
    Resolver resolver;
    std::shared_ptr<SurfaceFileCancellation> cancellation = std::make_shared<SurfaceFileCancellation>();
    bool busy = false;
    bool stopped = false;
    std::uint64_t generation = 0;
    std::set<std::string> removed;
    // The running worker's own cancellation (its task handle).
    std::shared_ptr<std::atomic<bool>> worker;
    std::vector<std::function<void()>> drainReplies;

    void cancelWorker() {
        if (worker) worker->store(true);
    }

    void finish(Batch result, std::uint64_t started, const Completion& completion) {
        const bool current = !stopped && !cancellation->cancelled() && started == generation;
        std::erase_if(result, [this](const std::optional<SurfaceTrayItem>& entry) {
            return entry && removed.contains(entry->id);
        });
        worker.reset();
        busy = false;
        if (completion) completion(current ? std::optional<Batch>(std::move(result)) : std::nullopt);
        auto replies = std::move(drainReplies);
        drainReplies.clear();
        for (auto& reply : replies) reply();
    }
};

SurfaceFileReception::SurfaceFileReception(platform::MainExecutor& main, platform::WorkerPool& workers,
                                           Resolver resolver)
    : state_(std::make_shared<State>(main, workers, std::move(resolver))) {}

SurfaceFileReception::~SurfaceFileReception() {
    state_->cancellation->cancel();
    state_->cancelWorker();
}

bool SurfaceFileReception::receive(std::vector<std::filesystem::path> paths, Completion completion) {
    auto& state = *state_;
    if (state.busy || state.stopped || paths.empty()) return false;
    if (state.cancellation->cancelled()) return false;
    state.busy = true;
    state.removed.clear();
    const std::uint64_t started = state.generation;
    auto worker = std::make_shared<std::atomic<bool>>(false);
    state.worker = worker;
    std::weak_ptr<State> weak = state_;
    state.workers.post([paths = std::move(paths), worker, cancellation = state.cancellation,
                        resolver = state.resolver, weak, started, completion = std::move(completion),
                        &main = state.main]() mutable {
        Batch result;
        result.reserve(paths.size());
        for (const auto& path : paths) {
            if (worker->load() || cancellation->cancelled()) break;
            result.push_back(resolver(path));
        }
        main.post([weak = std::move(weak), result = std::move(result), started,
                   completion = std::move(completion)]() mutable {
            if (auto state = weak.lock()) state->finish(std::move(result), started, completion);
        });
    });
    return true;
}

void SurfaceFileReception::stop() {
    state_->stopped = true;
    ++state_->generation;
    state_->cancellation->cancel();
    state_->cancelWorker();
}

bool SurfaceFileReception::prepareForTermination(std::function<void()> reply) {
    stop();
    if (!state_->busy) return true;
    state_->drainReplies.push_back(std::move(reply));
    return false;
}

void SurfaceFileReception::supersede() {
    ++state_->generation;
    state_->cancelWorker();
}

void SurfaceFileReception::noteRemoved(const std::string& id) {
    if (state_->busy) state_->removed.insert(id);
}

bool SurfaceFileReception::busy() const noexcept { return state_->busy; }
bool SurfaceFileReception::stopped() const noexcept { return state_->stopped; }
std::uint64_t SurfaceFileReception::generation() const noexcept { return state_->generation; }
SurfaceFileCancellation& SurfaceFileReception::cancellation() noexcept { return *state_->cancellation; }

} // namespace tessory::filetray
