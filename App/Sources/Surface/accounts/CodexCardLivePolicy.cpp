/*
 * Runs an expanded card's collapse as a chain of single deferred checks. update() binds a view and
 * starts the chain, scheduleCheck() queues the next link, and check() reads the pointer and
 * decides whether to continue. checkPending_ keeps one current check queued at a time, while
 * generation_ turns checks queued before a rebind or reset into no-ops.
 */
#include "Surface/accounts/CodexCardLivePolicy.hpp"

#include <algorithm>

namespace tessory::app {

SurfaceAccountActivity SurfaceAccountActivity::of(const boundary::SurfaceRenderedChromeValue& chrome) noexcept {
    return {chrome.targetStage == boundary::SurfaceStage::controlCenter && chrome.isVisible,
            chrome.interactionAdmitted};
}

std::shared_ptr<CodexCardPointerBoundary> CodexCardPointerBoundary::make(Environment environment) {
    return std::shared_ptr<CodexCardPointerBoundary>(new CodexCardPointerBoundary(std::move(environment)));
}

void CodexCardPointerBoundary::update(std::uintptr_t view, bool expanded, bool reduceMotion,
                                      std::function<void()> onExit) {
    const auto previous = view_;
    view_ = view;
    onExit_ = onExit ? std::move(onExit) : [] {};
    // Same view and state: the new callback is kept, but arming and settle time survive, so
    // repeated updates cannot postpone the collapse.
    if (previous != 0 && previous == view && expanded == expanded_) {
        if (expanded_) scheduleCheck(kPollInterval);
        return;
    }
    expanded_ = expanded;
    ++generation_;
    checkPending_ = false;
    if (!expanded_) {
        armed_ = false;
        return;
    }
    armed_ = environment_.containsPointer().value_or(false);
    settlesAt_ = environment_.uptime() + (reduceMotion ? 0 : kSettleTime);
    scheduleCheck(0);
}

void CodexCardPointerBoundary::scheduleCheck(double delay) {
    if (!expanded_ || checkPending_) return;
    checkPending_ = true;
    const auto generation = generation_;
    // A check asked for with a 0.08 s delay 0.10 s after expanding waits the remaining 0.15 s;
    // once settled, the delay alone counts.
    const double wait = std::max(delay, settlesAt_ - environment_.uptime());
    environment_.defer(wait, [weak = weak_from_this(), generation] {
        if (auto boundary = weak.lock()) boundary->check(generation);
    });
}

void CodexCardPointerBoundary::hoverEvent() {
    if (!expanded_) return;
    if (environment_.containsPointer().value_or(false)) armed_ = true;
    if (expanded_) scheduleCheck(0);
}

void CodexCardPointerBoundary::reset() {
    ++generation_;
    checkPending_ = false;
    expanded_ = false;
    armed_ = false;
    view_ = 0;
}

void CodexCardPointerBoundary::check(std::uint64_t generation) {
    if (generation != generation_) return;
    checkPending_ = false;
    if (!expanded_) return;
    const auto inside = environment_.containsPointer();
    if (!inside) return;
    if (*inside) {
        armed_ = true;
        scheduleCheck(kPollInterval);
    } else if (armed_) {
        // Runs a copy, because the callback may re-enter update() and replace onExit_ while it
        // executes; no further check is queued here.
        auto exit = onExit_;
        exit();
    } else {
        scheduleCheck(kPollInterval);
    }
}

} // namespace tessory::app
