// The user's reset of the account queue's store.

#include "AccountController/ZudoRerazAccountController.hpp"
#include "AccountController/core/PublicationFields.hpp"
#include "AccountController/core/ResettableQueueStorage.hpp"

namespace tessory::app {

bool ZudoRerazAccountController::resetAccountQueueStore() {
    auto* queue = dynamic_cast<ResettableQueueStorage*>(dependencies_.queueStorage.get());
    auto& state = fields_.publication.state;
    if (!queue || !queue->refusedForAnotherCopy() || gate_.anyTaskRunning() ||
        state.phase != ZudoRerazSurfaceState::Phase::idle) {
        return false;
    }
    try {
        queue->reset();
        state.notice = std::string(kAccountQueueResetNotice);
    } catch (const std::exception&) {
        // Nothing was removed; the refusal and the offer stay.
        state.notice = std::string(kAccountQueueResetFailedNotice);
    }
    publish(false);
    return true;
}

} // namespace tessory::app
