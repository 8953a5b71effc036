/*
 * Shares one process-wide handler pointer, not owned here, between installFaultHandler(), which
 * swaps it, and faultPoint(), which calls through it.
 */
#include "TessoryPlatform/base/FaultInjection.hpp"

#include <atomic>

namespace tessory::platform {

namespace {
std::atomic<FaultHandler*> installedHandler{nullptr};
}

FaultHandler* installFaultHandler(FaultHandler* handler) noexcept {
    return installedHandler.exchange(handler, std::memory_order_acq_rel);
}

void faultPoint(std::string_view name) {
    // Acquire pairs with the exchange's release, so the handler's earlier setup is visible here.
    if (auto* handler = installedHandler.load(std::memory_order_acquire)) {
        handler->reached(name);
    }
}

InjectedFault::InjectedFault(std::string_view point)
    : std::runtime_error("injected fault at " + std::string(point)), point_(point) {}

} // namespace tessory::platform
