/*
 * Control moves from shouldTerminate through seal to replyOnce, whether the panel prepares at once
 * or completes later. Callbacks check a weak reference to alive_ before touching the object, and a
 * completion from another thread also goes through route_, whose mutex lets the destructor close
 * that path while a completion may be running.
 */
#include "Surface/application/ApplicationTermination.hpp"

#include "TessoryPlatform/runtime/MainExecutor.hpp"

namespace tessory::app {

ApplicationTermination::ApplicationTermination(Dependencies dependencies) : dependencies_(std::move(dependencies)) {}

ApplicationTermination::~ApplicationTermination() {
    {
        // Waits for a completion that is posting at this moment; a later one finds no executor and
        // returns.
        const std::lock_guard lock(route_->mutex);
        route_->executor = nullptr;
    }
    *alive_ = false;
    deadline_.cancel();
}

ApplicationTermination::Reply ApplicationTermination::shouldTerminate() {
    if (!dependencies_.permitsTermination()) {
        if (dependencies_.onRefused) dependencies_.onRefused();
        return Reply::terminateCancel;
    }
    // A repeated request while the first is under way waits for the same reply and prepares
    // nothing again.
    if (prepared_) return Reply::terminateLater;
    prepared_ = true;
    std::weak_ptr<bool> alive = alive_;
    const bool complete = dependencies_.prepareForTermination([this, alive] {
        const auto living = alive.lock();
        if (living && *living) seal();
    });
    if (complete) seal();
    return Reply::terminateLater;
}

void ApplicationTermination::seal() {
    if (sealing_) return;
    sealing_ = true;
    if (dependencies_.recordSealingEvent) dependencies_.recordSealingEvent();
    std::weak_ptr<bool> alive = alive_;
    {
        // The route must be open before finishDiagnostics is called, since its completion may come
        // at once.
        const std::lock_guard lock(route_->mutex);
        route_->executor = &dependencies_.scheduler->executor();
    }
    dependencies_.finishDiagnostics([this, alive, route = route_] {
        const std::lock_guard lock(route->mutex);
        if (route->executor == nullptr) return;
        route->executor->post([this, alive] {
            const auto living = alive.lock();
            if (living && *living) replyOnce();
        });
    });
    deadline_ = dependencies_.scheduler->scheduleAfter(platform::MonotonicClock::uptime, kDiagnosticsDeadline,
                                                       [this] { replyOnce(); });
}

void ApplicationTermination::replyOnce() {
    if (replied_) return;
    replied_ = true;
    deadline_.cancel();
    dependencies_.reply();
}

} // namespace tessory::app
