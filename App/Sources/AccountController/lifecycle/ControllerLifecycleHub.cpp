#include "AccountController/lifecycle/ControllerLifecycleHub.hpp"

#include <vector>

namespace tessory::app {

ControllerLifecycleNotifications::Token ControllerLifecycleHub::observe(ControllerLifecycleEvent event,
                                                                        std::function<void()> handler) {
    const std::uint64_t id = registry_->nextID++;
    registry_->handlers.emplace(id, Registration{event, std::make_shared<std::function<void()>>(std::move(handler))});
    // The token removes its observer when dropped; a hub already gone has
    // nothing left to remove. It points at a live object, so a held token
    // never reads as empty.
    struct Removal {
        std::weak_ptr<Registry> registry;
        std::uint64_t id;
        ~Removal() {
            if (auto strong = registry.lock()) strong->handlers.erase(id);
        }
    };
    return std::shared_ptr<Removal>(new Removal{registry_, id});
}

void ControllerLifecycleHub::deliver(ControllerLifecycleEvent event) {
    // Ids, not handlers: one dropped during this delivery must not run.
    std::vector<std::uint64_t> due;
    const auto registry = registry_;
    for (const auto& [id, registration] : registry->handlers)
        if (registration.event == event) due.push_back(id);
    for (const auto id : due) {
        const auto found = registry->handlers.find(id);
        if (found == registry->handlers.end()) continue;
        // Kept alive while it runs, though its token may be dropped inside.
        const auto handler = found->second.handler;
        (*handler)();
    }
}

} // namespace tessory::app
