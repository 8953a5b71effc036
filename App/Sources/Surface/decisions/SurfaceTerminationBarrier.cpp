/*
 * Keeps a set of unfinished participants and releases the reply when an armed barrier sees it
 * empty.
 */
#include "Surface/decisions/SurfaceTerminationBarrier.hpp"

#include <utility>

namespace tessory::app {

SurfaceTerminationBarrier::SurfaceTerminationBarrier(std::function<void()> completion)
    : remaining_{kFiles, kClipboard, kDiagnostics}, completion_(std::move(completion)) {}

void SurfaceTerminationBarrier::finish(const std::string& participant) {
    remaining_.erase(participant);
    if (!armed_ || !remaining_.empty()) return;
    // Emptied before the call, so a finish made from inside the reply, or a later one, finds
    // nothing to run.
    auto completion = std::exchange(completion_, nullptr);
    if (completion) completion();
}

bool SurfaceTerminationBarrier::armOrDrop() {
    if (remaining_.empty()) {
        completion_ = nullptr;
        return true;
    }
    armed_ = true;
    return false;
}

} // namespace tessory::app
